// The token dictionaries of C, C++, Java and C#: each language shares one
// keyword dictionary and one operator dictionary, made on first use from
// the C-family keyword sets and the operator table.
#pragma once

#include <initializer_list>

#include "codemodel/CodeKeyword.h"

// The shared keyword and operator dictionaries of one language.
class CodeDictionaryTables {
public:
    // Builds the dictionaries on the first call: keyword ids 0 to lastId,
    // the sets added in the order given; operators 1 to 65.
    void build(int lastKeywordId, std::initializer_list<CodeIdList> sets);
    // Makes the dictionary use the shared tables.
    void attachTo(TokenDictionary* dictionary) const;
    bool isBuilt() const { return !m_keywords.isNull(); }

private:
    SmartObject<KeywordDictionary> m_keywords;
    SmartObject<OperatorDictionary> m_operators;
};

class TokenDictionaryC : public TokenDictionary {
    LARK_DECLARE_CLASS(TokenDictionaryC)
public:
    TokenDictionaryC();
};

class TokenDictionaryCpp : public TokenDictionary {
    LARK_DECLARE_CLASS(TokenDictionaryCpp)
public:
    TokenDictionaryCpp();
};

class TokenDictionaryJava : public TokenDictionary {
    LARK_DECLARE_CLASS(TokenDictionaryJava)
public:
    TokenDictionaryJava();
};

class TokenDictionaryCSharp : public TokenDictionary {
    LARK_DECLARE_CLASS(TokenDictionaryCSharp)
public:
    TokenDictionaryCSharp();
};

// Registers the keyword and operator entry classes with their field tables
// and the language dictionaries.
void registerTokenizerCodeClasses();
