/*
 * Builds the keyword and operator tables once and cuts source rows into tokens with them.
 * fillSlots turns the constant rows into entries, keeps each in the slot of its id and files it in
 * a dictionary; VBKeyword then reads the slots by id to answer questions about flags. Each
 * VBTokenDictionary refers to the two shared dictionaries but numbers its own identifiers.
 * TokenizerVB reads string literals and hex numbers itself, moving the row tokenizer's position
 * past them, and leaves other tokens to the base class. The last functions supply the form and
 * control words.
 */
#include "langs/vb/TokenizerVB.h"

#include "core/Lifelong.h"
#include "reflect/ObjectFields.h"
#include "util/Vector.h"

LARK_IMPLEMENT_DATA_OBJECT(VBKeyword, Keyword)
LARK_IMPLEMENT_CLASS(VBTokenDictionary, TokenDictionary)
LARK_IMPLEMENT_CLASS(TokenizerVB, Tokenizer)

namespace {

// Operator ids are used as array indexes, so each id in s_operatorRows must stay below this
// number.
constexpr int kOperatorSlots = 66;
// This id and the next two must match the rows for the quote, "&H" and the apostrophe in
// s_operatorRows, because makeToken and isLineCommentStart compare against them.
constexpr int kQuoteOperator = 3;
constexpr int kHexPrefixOperator = 62;
constexpr int kLineCommentOperator = 30;
// Identifier ids start right after the operator slots but overlap the keyword ids 66 to 106, so an
// id has a meaning only together with the token's kind.
constexpr int kFirstIdentifierId = 66;

struct KeywordRow {
    int id;
    const char* text;
    uint32_t flags;
};

// The ids must agree with VBKeywordId. Flags combine the vb bits: 0x9 for "For" is
// vbStatementStart with vbControlWord, and 0x410 for "String" is vbTypeName with
// vbBuiltInFunction. "Begin" and "BEGIN", like "End" and "END", are separate rows because lookup
// is by exact case.
const KeywordRow s_keywordRows[] = {
    {1, "For", 0x9}, {2, "Each", 0}, {3, "In", 0}, {4, "To", 0}, {5, "Step", 0}, {6, "Next", 0x9},
    {7, "If", 0x9}, {8, "Then", 0}, {9, "Else", 0x9}, {10, "Do", 0x9}, {11, "While", 0x8}, {12, "Until", 0},
    {13, "Loop", 0x9}, {14, "ElseIf", 0x9}, {15, "GoTo", 0x1}, {16, "Exit", 0x1}, {17, "Select", 0x9},
    {18, "Case", 0x9}, {19, "With", 0x1}, {20, "Wend", 0x1}, {21, "And", 0}, {22, "Or", 0}, {23, "Xor", 0},
    {24, "Eqv", 0}, {25, "Imp", 0}, {26, "Not", 0}, {27, "Is", 0}, {28, "Like", 0}, {29, "Mod", 0},
    {30, "AddressOf", 0}, {31, "True", 0x100}, {32, "False", 0x100}, {33, "Null", 0x100},
    {34, "Nothing", 0x100}, {35, "Me", 0}, {36, "Public", 0x5}, {37, "Private", 0x5}, {38, "Friend", 0x5},
    {39, "Static", 0x5}, {40, "WithEvents", 0x5}, {41, "On", 0}, {42, "Error", 0}, {43, "Local", 0},
    {44, "Resume", 0}, {45, "Sub", 0x1}, {46, "Function", 0x1}, {47, "Event", 0x1}, {48, "Enum", 0x1},
    {49, "Type", 0x801}, {50, "Declare", 0x1}, {51, "Lib", 0}, {52, "Alias", 0}, {53, "End", 0x1},
    {54, "Implements", 0}, {55, "As", 0}, {56, "ByVal", 0}, {57, "ByRef", 0}, {58, "ParamArray", 0},
    {59, "Dim", 0x1}, {60, "Optional", 0}, {61, "ReDim", 0x201}, {62, "Preserve", 0}, {63, "Const", 0x20},
    {64, "Byte", 0x10}, {65, "Integer", 0x10}, {66, "Long", 0x10}, {67, "Boolean", 0x10},
    {68, "String", 0x410}, {69, "Variant", 0x10}, {70, "Single", 0x10}, {71, "Double", 0x10},
    {72, "Currency", 0x10}, {73, "Decimal", 0x10}, {74, "Date", 0x410}, {75, "Option", 0},
    {76, "Explicit", 0}, {77, "Attribute", 0}, {78, "Begin", 0x1}, {79, "BeginProperty", 0x1},
    {80, "EndProperty", 0x1}, {81, "VERSION", 0x1}, {82, "BEGIN", 0x1}, {83, "END", 0x1},
    {84, "Property", 0x1}, {85, "Set", 0}, {86, "Get", 0}, {87, "Let", 0}, {88, "New", 0}, {91, "Call", 0x1},
    {92, "Open", 0x201}, {93, "Binary", 0x1000}, {94, "Input", 0x1200}, {95, "Output", 0x1000},
    {96, "Append", 0x1000}, {97, "Random", 0x1000}, {98, "Access", 0}, {99, "Len", 0x400},
    {100, "Read", 0x2000}, {101, "Write", 0x2000}, {102, "Lock", 0}, {103, "Shared", 0x2000},
    {104, "Line", 0x201}, {105, "Print", 0x201}, {106, "Close", 0x201},
};

struct OperatorRow {
    int id;
    const char* text;
    uint16_t flags;
};

// The ids have gaps, such as 5 and 7, whose slots stay null.
const OperatorRow s_operatorRows[] = {
    {1, "!", 0x20},  {2, "<>", 0x4},  {3, "\"", 0},   {4, "#", 0x20},  {6, "%", 0x21},  {8, "&", 0x21},
    {9, "&&", 0x4},  {12, "(", 0x8},  {13, ")", 0x8}, {14, "*", 0x1},  {16, "+", 0x1},  {19, ",", 0x8},
    {20, "-", 0x1},  {25, ".", 0x10}, {28, "/", 0x1}, {30, "'", 0},    {32, ":", 0x8},  {35, "<", 0x4},
    {38, "<=", 0x4}, {39, "=", 0x6},  {40, "==", 0x4}, {41, ">", 0x4}, {42, ">=", 0x4}, {48, "[", 0x8},
    {50, "\\", 0x1}, {51, "]", 0x8},  {52, "^", 0x1}, {54, "{", 0x8},  {57, "||", 0x4}, {58, "}", 0x8},
    {62, "&H", 0},   {63, "$", 0x20}, {64, "@", 0x20},
};

// The order must follow VBWord, which gives each word's index: "Caption" is 10 in both. One word
// too few would leave a null pointer at the end of the array.
const char* const s_controlWords[VBWord::kCount] = {
    "init", "Form", "CommandButton", "Label", "TextBox", "CheckBox", "OptionButton", "ListBox", "Frame",
    "PictureBox", "Caption", "Left", "Top", "Width", "Height", "TabIndex", "BackColor", "Enabled",
    "ClientLeft", "ClientTop", "ClientWidth", "ClientHeight", "ScaleWidth", "ScaleHeight", "Name", "Size",
    "Charset", "Weight", "Underline", "Italic", "Strikethrough", "MaxLength", "MultiLine", "ScrollBars",
    "BorderStyle",
};

// Owning slots, filled with the shared dictionaries and kept until the
// program ends.
SmartObject<VBKeyword> s_keywords[VBKeywordId::kTableSize];
SmartObject<CodeOperator> s_operators[kOperatorSlots];

// One entry per row, kept in its id's slot, then filed in id order.
template <class Entry, class Row, size_t kRows, size_t kSlots, class Dictionary>
void fillSlots(const Row (&rows)[kRows], SmartObject<Entry> (&slots)[kSlots], Dictionary& dictionary,
               int lastId) {
    for (const Row& row : rows) {
        SmartObject<Entry> entry = makeObject<Entry>();
        entry->m_name = String(row.text);
        entry->m_id = row.id;
        entry->m_flags = row.flags;
        // The id is not checked here, so it must be below kSlots; a second row with the same id
        // would replace the first in its slot.
        slots[row.id] = entry;
    }
    dictionary.setIdRange(1, lastId);
    // This walk goes by slot, so the rows may stand in any order; the test skips ids without a
    // row.
    for (size_t id = 1; id < kSlots; id++)
        if (slots[id]) dictionary.addKeyword(slots[id].get());
}

// 106 is the highest keyword id and also the limit in VBKeyword::get. A keyword above it needs
// both raised, and from id 108 on a larger kTableSize too.
void fillKeywords(KeywordDictionary& keywords) { fillSlots(s_keywordRows, s_keywords, keywords, 106); }

void fillOperators(OperatorDictionary& operators) {
    operators.m_lineContinuation = String::borrowConstant("_");
    fillSlots(s_operatorRows, s_operators, operators, kOperatorSlots - 1);
}

// The dictionaries every VB dictionary shares, made once and never destroyed.
KeywordDictionary* sharedKeywords() {
    static LifelongObject<KeywordDictionary> s_dictionary(fillKeywords);
    return s_dictionary.get();
}

OperatorDictionary* sharedOperators() {
    static LifelongObject<OperatorDictionary> s_dictionary(fillOperators);
    return s_dictionary.get();
}

}  // namespace

// ---------------------------------------------------------------------------
// VBKeyword

VBKeyword::~VBKeyword() {}

void VBKeyword::getFields(ObjectFields* table) { FieldTable<VBKeyword>(table).addDword("m_flags", &VBKeyword::m_flags); }

void VBKeyword::initTables() {
    sharedKeywords();
    sharedOperators();
}

// The slots are read only once the dictionary that fills them is made.
VBKeyword* VBKeyword::get(int id) {
    if (id < 1 || id > 106) return nullptr;
    sharedKeywords();
    return s_keywords[id].get();
}

CodeOperator* VBKeyword::getOperator(int id) {
    if (id < 1 || id >= kOperatorSlots) return nullptr;
    sharedOperators();
    return s_operators[id].get();
}

bool VBKeyword::keywordHas(const Token& token, uint32_t flag) {
    // Ids repeat across kinds: 1 is both the keyword "For" and the operator "!".
    if (!token.isKeyword()) return false;
    VBKeyword* entry = get(static_cast<int>(token.id()));
    // "For" carries 0x9, so asking for vbStatementStart (0x1) gives true and for vbModifier (0x4)
    // false. An id without an entry gives false.
    return entry && entry->hasFlag(flag);
}

bool VBKeyword::operatorHas(const Token& token, uint16_t flag) {
    if (!token.isOperator()) return false;
    CodeOperator* entry = getOperator(static_cast<int>(token.id()));
    return entry && entry->hasFlag(flag);
}

KeywordDictionary* VBKeyword::keywords() { return sharedKeywords(); }

OperatorDictionary* VBKeyword::operators() { return sharedOperators(); }

// ---------------------------------------------------------------------------
// VBTokenDictionary and TokenizerVB

VBTokenDictionary::VBTokenDictionary() {
    setKeywords(sharedKeywords());
    setOperators(sharedOperators());
    getIdentifiers()->setIdRange(kFirstIdentifierId, -1);
}

TokenizerVB::TokenizerVB() {
    setDictionary(makeObject<VBTokenDictionary>());
    m_rowTokenizer.m_specialChars = String::borrowConstant("_$");
    m_rowTokenizer.m_highCharsInIdentifiers = 0;
    m_rowTokenizer.m_escapeChar = '"';
    m_continuationChar = '_';
}

bool TokenizerVB::isLineCommentStart(const Token& token) { return token.isOperator(kLineCommentOperator); }

Token TokenizerVB::makeToken(int code) {
    // For these two codes the matched characters only open the token; the rest has to be read from
    // the row.
    if (code == kQuoteOperator) return makeStringToken();
    if (code == kHexPrefixOperator) return makeHexNumberToken();
    return Tokenizer::makeToken(code);
}

// The literal runs to the closing quote on its row, a doubled quote
// standing for one quote; without a closing quote the quote stays an
// operator and the rest of the row is read as code.
Token TokenizerVB::makeStringToken() {
    const char* chars = m_rowTokenizer.getRowChars();
    int length = m_rowTokenizer.getRowLength();
    int start = m_rowTokenizer.getTokenStart();
    // The scan begins after the opening quote. In the row s = "a""b" the literal starts at 4 and
    // the scan at 5; the pair at 6 and 7 is passed over, the quote at 9 closes it, and the token
    // is the 6 characters from 4 to 9.
    for (int i = m_rowTokenizer.getPosition(); i < length; i++) {
        if (chars[i] != '"') continue;
        if (i + 1 < length && chars[i + 1] == '"') {
            // With the loop's own step this passes both quotes of the pair.
            i++;
            continue;
        }
        m_rowTokenizer.m_position = i + 1;
        // The token's text keeps its outer quotes, and doubled quotes stay doubled.
        Token text = dictionary().getStringToken(String(chars + start, i + 1 - start));
        m_rowTokenizer.skipToken();
        return text;
    }
    // The position has not been moved on this path, so the base class sees the quote alone.
    return Tokenizer::makeToken(kQuoteOperator);
}

// "&H" and the letters and digits after it are one number.
Token TokenizerVB::makeHexNumberToken() {
    const char* chars = m_rowTokenizer.getRowChars();
    int length = m_rowTokenizer.getRowLength();
    int start = m_rowTokenizer.getTokenStart();
    // The scan begins after the prefix: in &H1F) it stops at the bracket, and the number is the 4
    // characters &H1F. The cast in the loop keeps bytes above 127 from becoming negative.
    int end = m_rowTokenizer.getPosition();
    while (end < length && m_rowTokenizer.isIdentifierCharacter(static_cast<unsigned char>(chars[end]))) end++;
    m_rowTokenizer.m_position = end;
    // The text includes the prefix, and a bare "&H" gives a number token of those two characters.
    Token number = dictionary().getNumberTokenOfChars(chars + start, end - start);
    m_rowTokenizer.skipToken();
    return number;
}

// ---------------------------------------------------------------------------
// The form and control words

VectorString* vbControlPropertyNames() {
    // The list is filled once and shared, so a change made by one caller would show up for all
    // later ones.
    static LifelongObject<VectorString> s_words([](VectorString& words) {
        for (const char* word : s_controlWords) words.add(String(word));
    });
    return s_words.get();
}

TokenArray* vbControlPropertyTokens(TokenDictionary* dictionary) {
    VectorString* words = vbControlPropertyNames();
    TokenArray* tokens = new TokenArray(words->size());
    // Without a dictionary each place gets an empty token, so the VBWord indexes still fit the
    // array.
    for (int i = 0; i < words->size(); i++) tokens->add(dictionary ? dictionary->getToken(words->get(i)) : Token());
    return tokens;
}

void registerTokenizerVBClasses() {
    VBKeyword::s_class.setElementsPerBlock(64);
    TokenizerVB::s_class.setElementsPerBlock(32);
    VBTokenDictionary::s_class.setElementsPerBlock(32);
    VBKeyword::registerDataObject();
    TokenizerVB::registerClass();
    VBTokenDictionary::registerClass();
}
