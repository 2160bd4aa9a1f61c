#include "text/TokenizerCode.h"

LARK_IMPLEMENT_CLASS(TokenDictionaryC, TokenDictionary)
LARK_IMPLEMENT_CLASS(TokenDictionaryCpp, TokenDictionary)
LARK_IMPLEMENT_CLASS(TokenDictionaryJava, TokenDictionary)
LARK_IMPLEMENT_CLASS(TokenDictionaryCSharp, TokenDictionary)

namespace Sets = CodeKeywordSets;

namespace {

// C and C++ add "asm" twice more after the C set.
const uint8_t s_asmTwice[] = {KeywordId::kAsm, KeywordId::kAsm};
const CodeIdList s_asmAgain = {s_asmTwice, 2};

}  // namespace

void CodeDictionaryTables::build(int lastKeywordId, std::initializer_list<CodeIdList> sets) {
    if (isBuilt()) return;
    CodeKeyword::initTables();
    m_keywords = makeObject<KeywordDictionary>();
    m_keywords->setIdRange(0, lastKeywordId);
    for (const CodeIdList& set : sets)
        for (int i = 0; i < set.count; i++) m_keywords->addKeyword(CodeKeyword::get(set.ids[i]));
    m_operators = makeObject<OperatorDictionary>();
    m_operators->setIdRange(1, OperatorId::kCount - 1);
    for (int id = 1; id < OperatorId::kCount; id++)
        if (CodeOperator* entry = CodeOperator::get(id)) m_operators->addKeyword(entry);
}

void CodeDictionaryTables::attachTo(TokenDictionary* dictionary) const {
    dictionary->setKeywords(m_keywords);
    dictionary->setOperators(m_operators);
}

TokenDictionaryC::TokenDictionaryC() {
    static CodeDictionaryTables s_tables;
    s_tables.build(79, {Sets::control, Sets::basicTypes, Sets::preprocessor, Sets::c, s_asmAgain});
    s_tables.attachTo(this);
}

TokenDictionaryCpp::TokenDictionaryCpp() {
    static CodeDictionaryTables s_tables;
    s_tables.build(79, {Sets::control, Sets::basicTypes, Sets::cpp, Sets::preprocessor, Sets::c, s_asmAgain,
                        Sets::object});
    s_tables.attachTo(this);
}

TokenDictionaryJava::TokenDictionaryJava() {
    static CodeDictionaryTables s_tables;
    s_tables.build(79, {Sets::control, Sets::basicTypes, Sets::object, Sets::java});
    s_tables.attachTo(this);
}

TokenDictionaryCSharp::TokenDictionaryCSharp() {
    static CodeDictionaryTables s_tables;
    s_tables.build(88, {Sets::control, Sets::basicTypes, Sets::object, Sets::csharp});
    s_tables.attachTo(this);
}

void registerTokenizerCodeClasses() {
    CodeOperator::registerDataObject();
    CodeKeyword::registerDataObject();
    PreKeyword::registerClass();
    TokenDictionaryC::registerClass();
    TokenDictionaryCpp::registerClass();
    TokenDictionaryJava::registerClass();
    TokenDictionaryCSharp::registerClass();
}
