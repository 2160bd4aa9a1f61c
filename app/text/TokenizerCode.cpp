/*
 * Cuts C, C++, Java and C# text into tokens and fills the dictionaries that give them their ids.
 * parseCodeToken takes a scan code from the base scanner, and makeToken turns it into a literal, a
 * "#" word, a comment or whatever the base makes of it. A method that builds its own token reads
 * the piece first and calls skipToken last, so the next scan starts behind it. The line tokenizers
 * test m_inComment before all this, because a row inside a block comment must not be scanned as
 * code.
 */
#include "text/TokenizerCode.h"

#include <cstring>
#include <mutex>

#include "core/Lifelong.h"
#include "lang/PrivateString.h"

LARK_IMPLEMENT_CLASS(TokenDictionaryC, TokenDictionary)
LARK_IMPLEMENT_CLASS(TokenDictionaryCpp, TokenDictionary)
LARK_IMPLEMENT_CLASS(TokenDictionaryJava, TokenDictionary)
LARK_IMPLEMENT_CLASS(TokenDictionaryCSharp, TokenDictionary)
LARK_IMPLEMENT_CLASS(TokenizerCode, Tokenizer)
LARK_IMPLEMENT_CLASS(LineTokenizerCode, TokenizerCode)
LARK_IMPLEMENT_CLASS(TokenizerCpp, TokenizerCode)
LARK_IMPLEMENT_CLASS(LineTokenizerC, LineTokenizerCode)
LARK_IMPLEMENT_CLASS(LineTokenizerCpp, LineTokenizerCode)
LARK_IMPLEMENT_CLASS(LineTokenizerJava, LineTokenizerCode)
LARK_IMPLEMENT_CLASS(LineTokenizerCSharp, LineTokenizerCode)

namespace Sets = CodeKeywordSets;

namespace {

constexpr char kBackslash = '\\';
const char* const kCommentEnd = "*/";
constexpr int kCommentEndLength = 2;

// "asm" has two further spellings, entered before it so that the id's
// text stays "asm". Made once and kept until the program ends.
SmartObject<CodeKeyword> s_asmSpellings[2];

// Runs from addSet while build holds its lock, so a plain null check on the first slot can stand
// for both. The flags come from the "asm" entry, which has to be looked up first.
void makeAsmSpellings() {
    if (!s_asmSpellings[0].isNull()) return;
    static const char* const kTexts[2] = {"__asm", "_asm"};
    CodeKeyword* asmEntry = CodeKeyword::get(KeywordId::kAsm);
    for (int i = 0; i < 2; i++) {
        s_asmSpellings[i] = makeObject<CodeKeyword>();
        s_asmSpellings[i]->m_name = String(kTexts[i]);
        s_asmSpellings[i]->m_id = KeywordId::kAsm;
        s_asmSpellings[i]->m_flags = asmEntry ? asmEntry->m_flags : 0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Dictionaries

void CodeDictionaryTables::addSet(const CodeIdList& set) {
    for (int i = 0; i < set.count; i++) {
        int id = set.ids[i];
        if (id == KeywordId::kAsm) {
            makeAsmSpellings();
            for (auto& spelling : s_asmSpellings) m_keywords.addKeyword(spelling.get());
        }
        if (CodeKeyword* entry = CodeKeyword::get(id)) m_keywords.addKeyword(entry);
    }
}

// Every C-family tokenizer continues lines with a backslash, so the text
// of a line-continuation token is a backslash in each language. The
// languages share their keyword and operator entries and the tables those
// are built in once, so one language's tables are filled at a time.
void CodeDictionaryTables::build(int lastKeywordId, std::initializer_list<CodeIdList> sets) {
    static std::mutex s_fillLock;
    std::lock_guard<std::mutex> lock(s_fillLock);
    CodeKeyword::initTables();
    m_keywords.setIdRange(0, lastKeywordId);
    for (const CodeIdList& set : sets) addSet(set);
    m_operators.m_lineContinuation = String::borrowConstant("\\");
    m_operators.setIdRange(1, OperatorId::kCount - 1);
    for (int id = 1; id < OperatorId::kCount; id++)
        if (CodeOperator* entry = CodeOperator::get(id)) m_operators.addKeyword(entry);
    // Shared by the dictionaries of every thread (Find in Files tokenizes on
    // helper threads): a look-up that made an entry's object or name on
    // first use would change the tables under the others.
    m_keywords.makeEveryKeyword();
    m_operators.makeEveryKeyword();
}

// Hands out the addresses of two members, so the tables must outlive every dictionary attached to
// them; the Lifelong statics in the constructors below see to that.
void CodeDictionaryTables::attachTo(TokenDictionary* dictionary) {
    dictionary->setKeywords(&m_keywords);
    dictionary->setOperators(&m_operators);
    dictionary->getIdentifiers()->setIdRange(kFirstIdentifierId, -1);
}

// Each language's tables are made once and never destroyed.
TokenDictionaryC::TokenDictionaryC() {
    // The first constructor to get here makes the tables. The language lets other threads wait
    // while a local static is being initialised, and the lock in build covers what the languages
    // share.
    static Lifelong<CodeDictionaryTables> s_tables([](CodeDictionaryTables& tables) {
        tables.build(79, {Sets::control, Sets::basicTypes, Sets::preprocessor, Sets::c});
    });
    s_tables->attachTo(this);
}

TokenDictionaryCpp::TokenDictionaryCpp() {
    static Lifelong<CodeDictionaryTables> s_tables([](CodeDictionaryTables& tables) {
        tables.build(79, {Sets::control, Sets::basicTypes, Sets::cpp, Sets::preprocessor, Sets::c, Sets::object});
    });
    s_tables->attachTo(this);
}

TokenDictionaryJava::TokenDictionaryJava() {
    static Lifelong<CodeDictionaryTables> s_tables([](CodeDictionaryTables& tables) {
        tables.build(79, {Sets::control, Sets::javaBasicTypes, Sets::object, Sets::java});
    });
    s_tables->attachTo(this);
}

TokenDictionaryCSharp::TokenDictionaryCSharp() {
    static Lifelong<CodeDictionaryTables> s_tables([](CodeDictionaryTables& tables) {
        tables.build(88, {Sets::control, Sets::basicTypes, Sets::object, Sets::csharp});
    });
    s_tables->attachTo(this);
}

// ---------------------------------------------------------------------------
// Scanning

TokenizerCode::TokenizerCode() {
    // The first setting joins a row that ends in a backslash to the next one; the second keeps an
    // escaped quote from closing a literal, so "a\"b" is one token.
    m_continuationChar = kBackslash;
    m_rowTokenizer.m_escapeChar = kBackslash;
}

Token TokenizerCode::nextToken() { return makeToken(parseCodeToken()); }

int TokenizerCode::parseCodeToken() {
    // A token start of 0 before the scan marks a new row, where a "//" from the row above no
    // longer counts. After parseToken the start could not tell this.
    if (m_rowTokenizer.getTokenStart() == 0) m_inLineComment = false;
    int code = parseToken();
    if (code == OperatorId::kLineComment) m_inLineComment = true;
    if (code != OperatorId::kCommentStart || !m_inLineComment) return code;
    m_rowTokenizer.goBackChar(1);
    return OperatorId::kSlash;
}

Token TokenizerCode::makeToken(int code) {
    switch (code) {
    case OperatorId::kQuote:
        return makeLiteral(code, '"');
    case OperatorId::kApostrophe:
        return makeLiteral(code, '\'');
    case OperatorId::kHash:
        return makePreprocessorWord();
    case OperatorId::kCommentStart: {
        Token comment = dictionary().getCommentToken(parseMultiLineText(String::borrowConstant(kCommentEnd)),
                                                     tokenComment);
        skipToken();
        return comment;
    }
    case kWord: {
        // Taken before the base makes the token, because afterwards the row's token start and
        // length may belong to the next piece.
        const char* text = tokenChars();
        int length = m_rowTokenizer.getTokenLength();
        return keepSpelling(Tokenizer::makeToken(code), text, length);
    }
    default:
        return Tokenizer::makeToken(code);
    }
}

// Comments are kept as texts of their own, copied without entering the
// intern table.
String TokenizerCode::tokenCopy() const {
    return privateStringCopy(tokenChars(), m_rowTokenizer.getTokenLength());
}

Token TokenizerCode::makeLiteral(int code, char quote) {
    // '"""' in a line comment opens no text block.
    if (quote == '"' && m_textBlocks && !m_inLineComment) {
        const char* row = m_rowTokenizer.getRowChars();
        int at = m_rowTokenizer.getPosition();
        // Position stands behind the first quote. With just """ on the row, at is 1 and 2 < 3
        // holds, so a text block opens; with just "" the length is 2, the test fails and the pair
        // becomes an empty literal.
        if (at + 1 < m_rowTokenizer.getRowLength() && row[at] == '"' && row[at + 1] == '"') return makeTextBlock();
    }
    // Without a closing quote on the row, only the quote itself becomes a token: in "// don't" the
    // t is still scanned as a word.
    if (m_rowTokenizer.findCharacter(quote) < 0) return Tokenizer::makeToken(code);
    Token literal = dictionary().getStringTokenOfChars(tokenChars(), m_rowTokenizer.getTokenLength());
    skipToken();
    return literal;
}

Token TokenizerCode::makeTextBlock() {
    // Steps over the other two opening quotes, so they cannot count towards the closing three. In
    // an empty block of six quotes the position goes from 1 to 3, and the quotes at 3 to 5 close
    // it.
    m_rowTokenizer.m_position += 2;
    String text = parseMultiLineText(String::borrowConstant("\"\"\""), kBackslash);
    Token literal = dictionary().getStringTokenOfChars(text.data(), text.length());
    skipToken();
    return literal;
}

Token TokenizerCode::makePreprocessorWord() {
    m_rowTokenizer.findIdentifierEnd();
    Token word = dictionary().getPreTokenOfChars(tokenChars(), m_rowTokenizer.getTokenLength());
    skipToken();
    return word;
}

// The row's characters stay valid after the token is made: the row is
// replaced only by the next line.
Token TokenizerCode::keepSpelling(const Token& token, const char* text, int length) {
    if (!token.isKeyword(KeywordId::kAsm) || (length == 3 && std::memcmp(text, "asm", 3) == 0)) return token;
    KeywordDictionary* spellings = dictionary().getSpellings();
    String spellingText(text, length);
    Keyword* spelling = spellings->findKeyword(spellingText);
    if (!spelling) {
        int32_t next = spellings->getLastId() + 1;
        // The token has eight bits for a spelling's number. Past 255 the mask below would make
        // numbers collide, so the token stays the plain keyword without its own text.
        if (next > 0xFF) return token;
        spelling = spellings->addKeyword(spellingText);
        // The low sixteen bits keep the keyword id and the number goes above them. With next at 2
        // the entry's id is kAsm + 0x20000; the shift below brings back 2, and the token holds 2
        // in bits 16 to 23.
        spelling->m_id = static_cast<int32_t>(KeywordId::kAsm + static_cast<uint32_t>(next) * 65536);
        spelling->m_type = tokenKeyword;
    }
    uint32_t index = static_cast<uint32_t>(spelling->m_id);
    if (index > 0xFFFF) index >>= 16;
    return Token(KeywordId::kAsm | ((index & 0xFF) << 16), tokenKeyword);
}

Token LineTokenizerCode::nextToken() {
    if (m_inComment) return continueComment();
    int code = parseCodeToken();
    if (code == OperatorId::kCommentStart) return startComment();
    return makeToken(code);
}

// Inside a comment begun on an earlier line: up to its end, or the whole
// rest of the line.
Token LineTokenizerCode::continueComment() {
    uint8_t type = tokenCommentMiddle;
    if (m_rowTokenizer.findString(kCommentEnd, kCommentEndLength) >= 0) {
        // Cleared only once the end is found; until then nextToken sends each following row back
        // here.
        m_inComment = 0;
        type = tokenCommentEnd;
    }
    Token comment = dictionary().getCommentToken(tokenCopy(), type);
    skipToken();
    return comment;
}

Token LineTokenizerCode::startComment() {
    uint8_t type = tokenComment;
    if (m_rowTokenizer.findString(kCommentEnd, kCommentEndLength) < 0) {
        m_inComment = 1;
        type = tokenCommentStart;
    }
    Token comment = dictionary().getCommentToken(tokenCopy(), type);
    skipToken();
    return comment;
}

TokenizerCpp::TokenizerCpp() { setDictionary(makeObject<TokenDictionaryCpp>()); }
LineTokenizerC::LineTokenizerC() { setDictionary(makeObject<TokenDictionaryC>()); }
LineTokenizerCpp::LineTokenizerCpp() { setDictionary(makeObject<TokenDictionaryCpp>()); }
LineTokenizerJava::LineTokenizerJava() {
    setDictionary(makeObject<TokenDictionaryJava>());
    // Where this flag is off, three quotes read as an empty literal followed by a single quote.
    m_textBlocks = true;
    // Java names may hold '$' ("SHA_512$224", "$VALUES").
    m_rowTokenizer.m_specialChars = String::borrowConstant("_$");
}
LineTokenizerCSharp::LineTokenizerCSharp() { setDictionary(makeObject<TokenDictionaryCSharp>()); }

// Block sizes are set before the classes are registered, and TokenizerCode and LineTokenizerCode
// are registered ahead of the classes derived from them. A new language class belongs both in the
// list and among the calls.
void registerTokenizerCodeClasses() {
    for (ClassHelper* record :
         {&TokenizerCode::s_class, &LineTokenizerCode::s_class, &TokenizerCpp::s_class, &LineTokenizerC::s_class,
          &LineTokenizerCpp::s_class, &LineTokenizerJava::s_class, &LineTokenizerCSharp::s_class,
          &TokenDictionaryC::s_class, &TokenDictionaryCpp::s_class, &TokenDictionaryJava::s_class,
          &TokenDictionaryCSharp::s_class})
        record->setElementsPerBlock(32);
    CodeKeyword::registerDataObject();
    CodeOperator::registerDataObject();
    PreKeyword::registerClass();
    TokenizerCode::registerClass();
    LineTokenizerCode::registerClass();
    TokenizerCpp::registerClass();
    LineTokenizerC::registerClass();
    LineTokenizerCpp::registerClass();
    LineTokenizerJava::registerClass();
    LineTokenizerCSharp::registerClass();
    TokenDictionaryC::registerClass();
    TokenDictionaryCpp::registerClass();
    TokenDictionaryJava::registerClass();
    TokenDictionaryCSharp::registerClass();
}
