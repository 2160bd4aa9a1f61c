/*
 * Supplies the vocabulary that turns markup text into tokens, plus a test for elements that hold
 * no nested content. Two constant row tables feed the keyword and operator dictionaries. Both are
 * built once, when the first token dictionary is constructed, and then shared by the later ones,
 * while identifiers are numbered in each dictionary separately. A tokenizer creates its own token
 * dictionary and leaves the scanning to its base class. The leaf test goes the other way, from a
 * token's id back to the keyword object and its flag.
 */
#include "text/TokenizeHTML.h"

#include "core/Lifelong.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_DATA_OBJECT(HtmlKeyword, Keyword)
LARK_IMPLEMENT_CLASS(HTMLKeywords, KeywordDictionary)
LARK_IMPLEMENT_CLASS(HTMLOperators, OperatorDictionary)
LARK_IMPLEMENT_CLASS(HTMLTokenDictionary, TokenDictionary)
LARK_IMPLEMENT_CLASS(TokenizeHTML, Tokenizer)

namespace {

struct KeywordRow {
    int id;
    const char* text;
    // Rows that leave this out get false, so only the leaf elements spell it out.
    bool leaf = false;
};

// The ids are fixed numbers used elsewhere: the HtmlId constants (kScript is 12, kPublic is 192)
// and the switch in isInlineLeafId repeat them, so renumbering a row means changing those too.
// Each id must stay within 1 to kKeywordCount, because it indexes s_keywordSlots directly.
const KeywordRow s_keywordRows[HTMLKeywords::kKeywordCount] = {
    {1, "HTML"}, {2, "HEAD"}, {3, "META", true}, {4, "BODY"}, {5, "TBODY"}, {6, "TR"}, {7, "TD"}, {8, "A"},
    {9, "IMG", true}, {10, "OBJECT"}, {11, "APPLET"}, {12, "SCRIPT"}, {13, "FONT"}, {14, "BASEFONT"},
    {15, "MAP"}, {16, "Q"}, {17, "BR", true}, {18, "SUB"}, {19, "SUP"}, {20, "SPAN"}, {21, "BDO"},
    {22, "IFRAME"}, {23, "AREA", true}, {24, "INPUT", true}, {25, "SELECT", true}, {26, "TEXTAREA", true},
    {27, "LABEL", true}, {28, "BUTTON", true}, {29, "OPTION"}, {30, "OPTGROUP"}, {31, "LEGEND"}, {32, "NOBR"},
    {33, "P"}, {34, "NOSCRIPT"}, {35, "NOFRAMES"}, {36, "BLOCKQUOTE"}, {37, "FORM"}, {38, "ISINDEX"},
    {39, "HR", true}, {40, "TABLE"}, {41, "FIELDSET"}, {42, "ADDRESS"}, {43, "DL"}, {44, "DIV"}, {45, "H1"},
    {46, "H2"}, {47, "H3"}, {48, "H4"}, {49, "H5"}, {50, "H6"}, {51, "PRE"}, {52, "UL"}, {53, "OL"},
    {54, "DIR"}, {55, "MENU"}, {56, "LI"}, {57, "DD"}, {58, "DT"}, {59, "B"}, {60, "I"}, {61, "U"}, {62, "S"},
    {63, "STRIKE"}, {64, "BIG"}, {65, "SMALL"}, {66, "TT"}, {67, "EM"}, {68, "STRONG"}, {69, "DFN"},
    {70, "CODE"}, {71, "SAMP"}, {72, "KBD"}, {73, "VAR"}, {74, "CITE"}, {75, "ABBR"}, {76, "ACRONYM"},
    {77, "CENTER"}, {78, "LEFT"}, {79, "RIGHT"}, {80, "JUSTIFY"}, {81, "INS"}, {82, "DEL"}, {83, "PARAM", true},
    {84, "CLASS"}, {85, "STYLE"}, {86, "TITLE"}, {87, "LANG"}, {88, "ONCLICK"}, {89, "ONDBLCLICK"},
    {90, "ONMOUSEDOWN"}, {91, "ONMOUSEUP"}, {92, "ONMOUSEOVER"}, {93, "ONMOUSEMOVE"}, {94, "ONMOUSEOUT"},
    {95, "ONKEYPRESS"}, {96, "ONKEYDOWN"}, {97, "ONKEYUP"}, {98, "ALIGN"}, {99, "BGCOLOR"}, {100, "LINK", true},
    {101, "TEXT"}, {102, "VLINK"}, {103, "ALINK"}, {104, "SIZE"}, {105, "FACE"}, {106, "CLEAR"}, {107, "ALL"},
    {108, "NONE"}, {109, "ONLOAD"}, {110, "ONUNLOAD"}, {111, "BACKGROUND"}, {112, "CHARSET"}, {113, "TYPE"},
    {114, "NAME"}, {115, "HREF"}, {116, "HREFLANG"}, {117, "TARGET"}, {118, "REL"}, {119, "REV"},
    {120, "ACCESSKEY"}, {121, "SHAPE"}, {122, "COORDS"}, {123, "TABINDEX"}, {124, "ONFOCUS"}, {125, "ONBLUR"},
    {126, "RECT"}, {127, "CIRCLE"}, {128, "POLY"}, {129, "DEFAULT"}, {130, "LTR"}, {131, "RTL"},
    {132, "DATASRC"}, {133, "DATAFLD"}, {134, "DATAFORMATS"}, {135, "PLAINTEXT"}, {136, "NOHREF"}, {137, "ALT"},
    {138, "MEDIA"}, {139, "SRC"}, {140, "LONGDESC"}, {141, "HEIGHT"}, {142, "WIDTH"}, {143, "USEMAP"},
    {144, "ISMAP"}, {145, "BORDER"}, {146, "HSPACE"}, {147, "VSPACE"}, {148, "DECLARE"}, {149, "CLASSID"},
    {150, "CODEBASE"}, {151, "DATA"}, {152, "CODETYPE"}, {153, "ARCHIVE"}, {154, "STANDBY"}, {155, "VALUE"},
    {156, "VALUETYPE"}, {157, "REF"}, {158, "NOSHADE"}, {159, "DATETIME"}, {160, "COMPACT"}, {161, "START"},
    {162, "ACTION"}, {163, "METHOD"}, {164, "ENCTYPE"}, {165, "ACCEPT"}, {166, "ONSUBMIT"}, {167, "ONRESET"},
    {168, "FOR"}, {169, "CHECKED"}, {170, "DISABLED"}, {171, "READONLY"}, {172, "MAXLENGTH"}, {173, "ONSELECT"},
    {174, "ONCHANGE"}, {175, "PASSWORD"}, {176, "CHECKBOX"}, {177, "RADIO"}, {178, "SUBMIT"}, {179, "RESET"},
    {180, "FILE"}, {181, "HIDDEN"}, {182, "IMAGE"}, {183, "MULTIPLE"}, {184, "SELECTED"}, {185, "ROWS"},
    {186, "COLS"}, {187, "DOCTYPE"}, {188, "ELEMENT"}, {189, "ATTLIST"}, {190, "ENTITY"}, {191, "NOTATION"},
    {192, "PUBLIC"}, {193, "SYSTEM"}, {194, "CDATA"}, {195, "ID"}, {196, "IDREF"}, {197, "IDREFS"},
    {198, "ENTITIES"}, {199, "NMTOKEN"}, {200, "NMTOKENS"}, {201, "IMPLIED"}, {202, "REQUIRED"}, {203, "FIXED"},
    {204, "EMPTY"}, {205, "ANY"}, {206, "IGNORE"}, {207, "INCLUDE"}, {208, "NUMBER"}, {209, "PCDATA"},
    {210, "COLOR"}, {211, "TEXT-DECORATION"}, {212, "BACKGROUND-COLOR"}, {213, "PADDING-TOP"},
};

struct OperatorRow {
    const char* text;
    // Matches the HtmlOp constants, for example 29 for "<!--", and may not exceed kLastOperatorId.
    // The numbering has gaps: 29 operators are spread over ids up to 72.
    int id;
};

// In the order the rows are entered into the operator trie.
const OperatorRow s_operatorRows[HTMLOperators::kOperatorCount] = {
    {"'", 11},  {"\"", 3},  {",", 19},  {"&", 8},   {"%", 6},    {";", 34},  {"=", 39},  {"(", 12},
    {")", 13},  {"*", 14},  {"+", 16},  {"?", 47},  {"|", 55},   {".", 25},  {"#", 4},   {"-", 20},
    {":", 32},  {"[", 48},  {"/", 28},  {"<", 35},  {"</", 66},  {"<?", 68}, {">", 41},  {"?>", 69},
    {"<!--", 29}, {"<!", 70}, {"<![", 71}, {"]]>", 72}, {"--", 60},
};

// The rows by id, kept until the program ends; slot 0 stays empty.
SmartObject<HtmlKeyword> s_keywordSlots[HTMLKeywords::kKeywordCount + 1];

// The inline elements that close at once although their rows carry no leaf bit.
bool isInlineLeafId(int id) {
    switch (id) {
    case 13: case 33: case 56: case 57: case 58: case 59: case 60: case 61:
        return true;
    default:
        return false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// HtmlKeyword

void HtmlKeyword::getFields(ObjectFields* table) {
    // The size is that of the ByteArray struct itself, not of elements it might hold. The flags
    // are described as a single byte, so widening m_flags means changing this entry as well.
    FieldTable<HtmlKeyword>(table)
        .addBinary("m_subTags", "ByteArray", static_cast<int32_t>(sizeof(ByteArray)), &HtmlKeyword::m_subTags)
        .addByte("m_flags", &HtmlKeyword::m_flags);
}

HtmlKeyword::~HtmlKeyword() { m_subTags.freeStorage(); }

void HtmlKeyword::setKeyword(const String& name, int id, bool leaf) {
    m_name = name;
    m_id = id;
    m_type = tokenKeyword;
    // Only the leaf bit changes and the other flag bits survive, so a keyword can be set again
    // with a different leaf value. The cast is there because the bit operations yield an int.
    m_flags = static_cast<uint8_t>(leaf ? (m_flags | kLeaf) : (m_flags & ~kLeaf));
}

// Either source is enough: BR (17) is a leaf through its flag, P (33) through the id list although
// its flag is clear.
bool HtmlKeyword::isLeafElement() const { return (m_flags & kLeaf) != 0 || isInlineLeafId(m_id); }

// ---------------------------------------------------------------------------
// The shared dictionaries

void HTMLKeywords::initKeywords() {
    for (const KeywordRow& row : s_keywordRows) {
        SmartObject<HtmlKeyword> keyword = makeObject<HtmlKeyword>();
        keyword->setKeyword(String(row.text), row.id, row.leaf);
        // Storing by id makes the second loop run in id order, however the rows are arranged. A
        // repeated id would replace the earlier keyword here, and constructing another
        // HTMLKeywords refills the same slots with new objects.
        s_keywordSlots[row.id] = keyword;
    }
    setIdRange(1, kKeywordCount);
    for (int id = 1; id <= kKeywordCount; id++) {
        HtmlKeyword* keyword = s_keywordSlots[id].get();
        // Every id from 1 to 213 has a row at present; the test lets an id without one be passed
        // over.
        if (keyword && keyword->m_id > 0) addKeyword(keyword);
    }
}

void HTMLOperators::initOperators() {
    setIdRange(1, kLastOperatorId);
    for (const OperatorRow& row : s_operatorRows) addKeyword(String(row.text), row.id, tokenOperator);
}

// The function-local statics are built on the first call only, so later dictionaries just point at
// the same two tables. Changing a shared keyword therefore affects every HTML dictionary in the
// process.
HTMLTokenDictionary::HTMLTokenDictionary() {
    // The shared tables are never destroyed: nodes that render through them
    // may still be reported when the class pools are torn down at exit.
    static LifelongObject<HTMLKeywords> s_keywords;
    static LifelongObject<HTMLOperators> s_operators;
    setKeywords(s_keywords.get());
    setOperators(s_operators.get());
    // Folding is switched on but not towards lower case, which agrees with the upper-case spelling
    // of the keyword rows. Other flag bits set by the base class are kept.
    m_flags = static_cast<uint8_t>((m_flags | kFoldCase) & ~kFoldToLower);
    // Identifiers start at 73, one past the last operator id. They still overlap keyword ids,
    // which run to 213, so an id means something only together with the token's type.
    getIdentifiers()->setIdRange(kFirstIdentifierId, -1);
}

// Markup files are read as UTF-8: a letter of more than one byte belongs
// to its word, so a text shows as written.
TokenizeHTML::TokenizeHTML() {
    setDictionary(makeObject<HTMLTokenDictionary>());
    m_rowTokenizer.m_utf8InIdentifiers = 1;
}

bool isHtmlLeafTag(const TokenDictionary* dictionary, const Token& tag) {
    // The type check has to come first because ids are shared between kinds: an identifier
    // numbered 83 would otherwise be looked up as PARAM and reported as a leaf.
    if (!tag.isKeyword() || !dictionary || !dictionary->getKeywords()) return false;
    Keyword* keyword = dictionary->getKeywords()->getKeyword(static_cast<int32_t>(tag.id()));
    // The caller may pass any token dictionary, whose keywords need not be HtmlKeyword objects.
    // This check is what makes the static_cast below valid; a keyword of another class counts as
    // no leaf.
    if (!keyword || !HtmlKeyword::s_class.isKindOf(keyword)) return false;
    return static_cast<HtmlKeyword*>(keyword)->isLeafElement();
}

void registerTokenizeHTMLClasses() {
    // Block sizes are set before the classes are registered. The keyword and operator tables get a
    // block size but are not registered here.
    HtmlKeyword::s_class.setElementsPerBlock(64);
    HTMLKeywords::s_class.setElementsPerBlock(4);
    HTMLOperators::s_class.setElementsPerBlock(4);
    HTMLTokenDictionary::s_class.setElementsPerBlock(32);
    TokenizeHTML::s_class.setElementsPerBlock(32);
    HtmlKeyword::registerDataObject();
    TokenizeHTML::registerClass();
    HTMLTokenDictionary::registerClass();
}
