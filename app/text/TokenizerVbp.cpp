/*
 * Turns project-file text into tokens with a dictionary of five keywords and twelve operators and
 * a tokenizer that adds one rule for quoted strings. The first dictionary made fills the keyword
 * and operator sets; later ones only attach to them, while the identifier range is set in each
 * constructor.
 */
#include "text/TokenizerVbp.h"

#include "core/Lifelong.h"

LARK_IMPLEMENT_CLASS(VbpTokenDictionary, TokenDictionary)
LARK_IMPLEMENT_CLASS(TokenizerVbp, Tokenizer)

namespace TokenizerVbpLocal {
namespace {

constexpr int kQuoteOperator = 3;
constexpr int kFirstIdentifierId = 66;

// The entries, one slot per id, kept until the program ends.
SmartObject<Keyword> s_keywordSlots[VbpTokenDictionary::kKeywordCount];
// Indexed by operator id, so "(" sits in slot 12. Ids without a row keep a null slot, and slot 0
// is not used.
SmartObject<Keyword> s_operatorSlots[VbpTokenDictionary::kOperatorSlots];

const char* const s_keywordTexts[VbpTokenDictionary::kKeywordCount] = {"Object", "Form", "Class", "Module",
                                                                        "Reference"};

struct OperatorRow {
    const char* text;
    int id;
};

const OperatorRow s_operatorRows[] = {
    {"(", 12}, {")", 13}, {"{", 54}, {"}", 58}, {"[", 48}, {"]", 51},
    {",", 19}, {":", 32}, {";", 34}, {".", 25}, {"=", 39}, {"\"", kQuoteOperator},
};

void fillKeywords(KeywordDictionary& keywords) {
    for (int id = 0; id < VbpTokenDictionary::kKeywordCount; id++)
        s_keywordSlots[id] = makeObject<Keyword>(String(s_keywordTexts[id]), id, tokenKeyword);
    keywords.setIdRange(0, VbpTokenDictionary::kKeywordCount - 1);
    for (auto& slot : s_keywordSlots)
        if (slot) keywords.addKeyword(slot.get());
}

void fillOperators(OperatorDictionary& operators) {
    for (const OperatorRow& row : s_operatorRows)
        s_operatorSlots[row.id] = makeObject<Keyword>(String(row.text), row.id, tokenOperator);
    operators.m_lineContinuation = String::borrowConstant("_");
    operators.setIdRange(1, VbpTokenDictionary::kOperatorSlots - 1);
    // Most ids from 1 to 65 have no operator here, so the null slots must be skipped before m_id
    // is read.
    for (int id = 1; id < VbpTokenDictionary::kOperatorSlots; id++)
        if (s_operatorSlots[id] && s_operatorSlots[id]->m_id > 0) operators.addKeyword(s_operatorSlots[id].get());
}

}  // namespace
}  // namespace TokenizerVbpLocal

VbpTokenDictionary::VbpTokenDictionary() {
    // Shared by every project's dictionary, made once and never destroyed.
    static LifelongObject<KeywordDictionary> s_keywords(TokenizerVbpLocal::fillKeywords);
    static LifelongObject<OperatorDictionary> s_operators(TokenizerVbpLocal::fillOperators);
    setKeywords(s_keywords.get());
    setOperators(s_operators.get());
    // Operator ids end at 65, so identifiers start at 66 and cannot take an operator's id.
    getIdentifiers()->setIdRange(TokenizerVbpLocal::kFirstIdentifierId, -1);
}

TokenizerVbp::TokenizerVbp() {
    setDictionary(makeObject<VbpTokenDictionary>());
    m_rowTokenizer.m_specialChars = String::borrowConstant("_-");
}

// A double-quoted text closed on its line is one string token; an
// unclosed quote stays the quote operator.
Token TokenizerVbp::makeToken(int code) {
    // The closing quote is looked for before the next token is taken, so an unclosed quote reaches
    // the base class with nothing consumed.
    if (code == TokenizerVbpLocal::kQuoteOperator && m_rowTokenizer.findCharacter('"') >= 0) {
        Token text = dictionary().getStringToken(getNextToken());
        skipToken();
        return text;
    }
    return Tokenizer::makeToken(code);
}

void registerTokenizerVbpClasses() {
    TokenizerVbp::s_class.setElementsPerBlock(32);
    VbpTokenDictionary::s_class.setElementsPerBlock(32);
    TokenizerVbp::registerClass();
    VbpTokenDictionary::registerClass();
}
