// Builds source code model trees in code for the model's tests: tokens come
// from a C++ (or another language's) dictionary, as a parser would make them.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "codemodel/BlockC.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/MethodC.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/VariableC.h"

// Registers the model's classes once per test program.
void registerCodeModelTestClasses();

std::string text(const Object* object);
std::string text(const String& value);

class ModelBuilder {
public:
    // A dictionary of the named class ("TokenDictionaryCpp" unless given).
    explicit ModelBuilder(const char* dictionaryClass = "TokenDictionaryCpp");

    TokenDictionary* dictionary() const { return m_d; }

    // The dictionary's token for a word, a keyword or an operator text.
    Token token(const char* word) const;
    Token keyword(int id) const { return Token(static_cast<uint32_t>(id), tokenKeyword); }
    Token op(int id) const { return Token(static_cast<uint32_t>(id), tokenOperator); }
    // A new array of the words' tokens.
    SmartObject<TokenArray> tokens(std::initializer_list<const char*> words) const;
    // A group token of the words, of the given group type.
    Token group(std::initializer_list<const char*> words, uint8_t groupType = 0) const;

    // A type from its words ("unsigned", "int"), pointer levels and mark.
    SmartObject<DataTypeC> type(std::initializer_list<const char*> words, int pointers = 0,
                                bool reference = false) const;
    SmartObject<DataTypeC> type(const char* word, int pointers = 0, bool reference = false) const {
        return type({word}, pointers, reference);
    }
    SmartObject<VariableC> variable(DataTypeC* type, const char* name) const;
    SmartObject<MethodC> method(const char* name, DataTypeC* returnType = nullptr) const;
    template <class T>
    SmartObject<T> named(const char* name) const {
        SmartObject<T> node = makeObject<T>();
        node->setDictionary(m_d);
        node->m_name = token(name);
        return node;
    }
    SmartObject<ScopeStatementC> label(int accessKeyword) const;

private:
    SmartObject<TokenDictionary> m_d;
};
