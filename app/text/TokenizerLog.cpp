/*
 * Splits web-server logs into tokens. The base Tokenizer does the scanning, and makeToken steps in
 * for one case, a double quote that is closed on its row, to keep the quoted text whole. The
 * keyword and operator tables are filled once and shared, while each dictionary numbers its own
 * identifiers.
 */
#include "text/TokenizerLog.h"

#include "core/Lifelong.h"

LARK_IMPLEMENT_CLASS(LogTokenDictionary, TokenDictionary)
LARK_IMPLEMENT_CLASS(TokenizerLog, Tokenizer)

namespace TokenizerLogLocal {
namespace {

struct Entry {
    int id;
    const char* text;
};

const Entry s_logKeywords[] = {{2, "Software"}, {3, "Version"}, {4, "Date"}, {5, "Fields"}};

// Under the ids these operators have in every language's dictionary; "#"
// takes the C family's line-comment id.
const Entry s_logOperators[] = {
    {16, "+"}, {20, "-"}, {14, "*"}, {28, "/"}, {6, "%"},  {8, "&"},  {55, "|"}, {52, "^"}, {59, "~"},
    {1, "!"},  {35, "<"}, {41, ">"}, {39, "="}, {30, "#"}, {12, "("}, {13, ")"}, {19, ","}, {32, ":"},
    {34, ";"}, {54, "{"}, {58, "}"}, {25, "."}, {48, "["}, {51, "]"}, {3, "\""}, {11, "'"}, {47, "?"},
};

}  // namespace
}  // namespace TokenizerLogLocal

LogTokenDictionary::LogTokenDictionary() {
    // Shared by every log's dictionary, made once and never destroyed.
    static LifelongObject<KeywordDictionary> s_keywords([](KeywordDictionary& keywords) {
        // The range ends at the last keyword's id, so a further keyword needs a higher limit here.
        keywords.setIdRange(1, 5);
        for (const TokenizerLogLocal::Entry& entry : TokenizerLogLocal::s_logKeywords) keywords.addKeyword(String(entry.text), entry.id, tokenKeyword);
    });
    static LifelongObject<OperatorDictionary> s_operators([](OperatorDictionary& operators) {
        operators.setIdRange(1, 65);
        for (const TokenizerLogLocal::Entry& entry : TokenizerLogLocal::s_logOperators) operators.addKeyword(String(entry.text), entry.id, tokenOperator);
    });
    setKeywords(s_keywords.get());
    setOperators(s_operators.get());
    getIdentifiers()->setIdRange(kFirstIdentifierId, -1);
}

TokenizerLog::TokenizerLog() {
    // The hyphen is left out, unlike in mail, so a field name such as "cs-method" is read as "cs",
    // "-" and "method".
    m_rowTokenizer.m_specialChars = String::borrowConstant("_$");
    setDictionary(makeObject<LogTokenDictionary>());
}

Token TokenizerLog::makeToken(int code) {
    // The code is tested first because findCharacter moves the row's position and must run only
    // for a quote. A row with "GET /a" in quotes gives one string token; without the closing quote
    // it gives operator 3 and then the separate pieces.
    if (code != static_cast<int>(LogTokenDictionary::kQuote) || m_rowTokenizer.findCharacter('"') < 0)
        return Tokenizer::makeToken(code);
    Token text = dictionary().getStringToken(getNextToken());
    skipToken();
    return text;
}

void registerTokenizerLogClasses() {
    LogTokenDictionary::s_class.setElementsPerBlock(32);
    TokenizerLog::s_class.setElementsPerBlock(32);
    LogTokenDictionary::registerClass();
    TokenizerLog::registerClass();
}
