/*
 * Sets up a line tokenizer for definition text. It takes its scanning from LineTokenizerCode, so
 * block comments are cut per row, and its table building from CodeDictionaryTables; only the
 * choice of keyword sets is its own.
 */
#include "text/TokenizerTavrel.h"

#include "core/Lifelong.h"

LARK_IMPLEMENT_CLASS(TokenDictionaryTavrel, TokenDictionary)
LARK_IMPLEMENT_CLASS(LineTokenizerTavrel, LineTokenizerCode)

// The tables are made once and never destroyed.
TokenDictionaryTavrel::TokenDictionaryTavrel() {
    static Lifelong<CodeDictionaryTables> s_tables([](CodeDictionaryTables& tables) {
        namespace Sets = CodeKeywordSets;
        // The operators need no mention, as build enters the full operator table for every
        // language.
        tables.build(KeywordId::kPadding, {Sets::definitionConstants, Sets::definitionKinds, Sets::definitionTypes,
                                           Sets::definitionAttributes});
    });
    s_tables->attachTo(this);
}

LineTokenizerTavrel::LineTokenizerTavrel() { setDictionary(makeObject<TokenDictionaryTavrel>()); }

void registerTokenizerTavrelClasses() {
    LineTokenizerTavrel::s_class.setElementsPerBlock(32);
    TokenDictionaryTavrel::s_class.setElementsPerBlock(32);
    LineTokenizerTavrel::registerClass();
    TokenDictionaryTavrel::registerClass();
}
