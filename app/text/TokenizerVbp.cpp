#include "text/TokenizerVbp.h"

LARK_IMPLEMENT_CLASS(VbpTokenDictionary, TokenDictionary)
LARK_IMPLEMENT_CLASS(TokenizerVbp, Tokenizer)

SmartObject<KeywordDictionary> VbpTokenDictionary::s_keywords;
SmartObject<OperatorDictionary> VbpTokenDictionary::s_operators;

namespace {

constexpr int kQuoteOperator = 3;
constexpr int kFirstIdentifierId = 66;

// The entries, one slot per id, kept until the program ends.
SmartObject<Keyword> s_keywordSlots[VbpTokenDictionary::kKeywordCount];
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

constexpr int kOpenParenId = 12;

}  // namespace

void VbpTokenDictionary::makeKeywords() {
    if (s_keywordSlots[0].isNull()) {
        for (int id = 0; id < kKeywordCount; id++)
            s_keywordSlots[id] = makeObject<Keyword>(String(s_keywordTexts[id]), id, tokenKeyword);
    }
    s_keywords = makeObject<KeywordDictionary>();
    s_keywords->setIdRange(0, kKeywordCount - 1);
    for (auto& slot : s_keywordSlots)
        if (slot) s_keywords->addKeyword(slot.get());
}

void VbpTokenDictionary::makeOperators() {
    if (s_operatorSlots[kOpenParenId].isNull()) {
        for (const OperatorRow& row : s_operatorRows)
            s_operatorSlots[row.id] = makeObject<Keyword>(String(row.text), row.id, tokenOperator);
    }
    s_operators = makeObject<OperatorDictionary>();
    s_operators->m_lineContinuation = String::borrowConstant("_");
    s_operators->setIdRange(1, kOperatorSlots - 1);
    for (int id = 1; id < kOperatorSlots; id++)
        if (s_operatorSlots[id] && s_operatorSlots[id]->m_id > 0) s_operators->addKeyword(s_operatorSlots[id].get());
}

void VbpTokenDictionary::initDictionaries() {
    if (s_keywords.isNull()) makeKeywords();
    if (s_operators.isNull()) makeOperators();
}

VbpTokenDictionary::VbpTokenDictionary() {
    initDictionaries();
    setKeywords(s_keywords);
    setOperators(s_operators);
    getIdentifiers()->setIdRange(kFirstIdentifierId, -1);
}

TokenizerVbp::TokenizerVbp() {
    setDictionary(makeObject<VbpTokenDictionary>());
    m_rowTokenizer.m_specialChars = String::borrowConstant("_-");
}

// A double-quoted text closed on its line is one string token; an
// unclosed quote stays the quote operator.
Token TokenizerVbp::makeToken(int code) {
    if (code == kQuoteOperator && m_rowTokenizer.findCharacter('"') >= 0) {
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
