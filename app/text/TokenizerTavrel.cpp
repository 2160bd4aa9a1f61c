#include "text/TokenizerTavrel.h"

#include "text/TokenizerCode.h"

LARK_IMPLEMENT_CLASS(TokenDictionaryTavrel, TokenDictionary)

TokenDictionaryTavrel::TokenDictionaryTavrel() {
    static CodeDictionaryTables s_tables;
    namespace Sets = CodeKeywordSets;
    s_tables.build(KeywordId::kPadding, {Sets::definitionConstants, Sets::definitionKinds, Sets::definitionTypes,
                                         Sets::definitionAttributes});
    s_tables.attachTo(this);
}

void registerTokenizerTavrelClasses() { TokenDictionaryTavrel::registerClass(); }
