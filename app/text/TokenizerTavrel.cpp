#include "text/TokenizerTavrel.h"

LARK_IMPLEMENT_CLASS(TokenDictionaryTavrel, TokenDictionary)
LARK_IMPLEMENT_CLASS(LineTokenizerTavrel, LineTokenizerCode)

TokenDictionaryTavrel::TokenDictionaryTavrel() {
    static CodeDictionaryTables s_tables;
    namespace Sets = CodeKeywordSets;
    s_tables.build(KeywordId::kPadding, {Sets::definitionConstants, Sets::definitionKinds, Sets::definitionTypes,
                                         Sets::definitionAttributes});
    s_tables.attachTo(this);
}

LineTokenizerTavrel::LineTokenizerTavrel() { setDictionary(makeObject<TokenDictionaryTavrel>()); }

void registerTokenizerTavrelClasses() {
    LineTokenizerTavrel::s_class.setElementsPerBlock(32);
    TokenDictionaryTavrel::s_class.setElementsPerBlock(32);
    LineTokenizerTavrel::registerClass();
    TokenDictionaryTavrel::registerClass();
}
