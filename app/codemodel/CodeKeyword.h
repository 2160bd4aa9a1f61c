// The keyword and operator entries of the C family and the object-definition
// language: one static table of each, built once and shared by every
// language dictionary, parser, model node and formatter.
#pragma once

#include "codemodel/CodeTables.h"
#include "token/TokenDictionary.h"

class VectorString;

class CodeKeyword : public Keyword {
    LARK_DECLARE_DATA_OBJECT(CodeKeyword)
public:
    static constexpr int kTableSize = KeywordId::kCount;

    CodeKeyword() : m_flags(0) { m_type = tokenKeyword; }

    bool hasFlag(uint32_t flag) const { return (m_flags & flag) != 0; }

    // The entries are shared by the dictionaries of every C-family language,
    // which threads make and drop at once: their counts change atomically.
    ULONG AddRef() override;
    ULONG Release() override;

    // Builds the keyword table, then the operator table, each only once.
    static void initTables();
    // The entry of a slot; null while empty and for ids outside 0 to 109.
    static CodeKeyword* get(int id);
    // The entry's text, or the empty String for an empty slot.
    static String getName(int id);

    uint32_t m_flags;

private:
    static void buildTable();
};

// A preprocessor directive.
class PreKeyword : public CodeKeyword {
    LARK_DECLARE_CLASS(PreKeyword)
public:
    PreKeyword() {}
};

class CodeOperator : public Keyword {
    LARK_DECLARE_DATA_OBJECT(CodeOperator)
public:
    static constexpr int kTableSize = OperatorId::kCount;

    CodeOperator() : m_flags(0), m_precedence(0) { m_type = tokenKeyword; }

    bool hasFlag(uint16_t flag) const { return (m_flags & flag) != 0; }

    // Shared by every C-family language's dictionaries, as the keywords are.
    ULONG AddRef() override;
    ULONG Release() override;

    // The entry of a slot; null while empty and for ids outside 0 to 65.
    static CodeOperator* get(int id);
    static String getName(int id);
    // The id of the negated comparison ("==" and "!=", "<" and ">=",
    // "<=" and ">"), or 0 for any other operator.
    static int negateComparison(int id);

    uint16_t m_flags;
    uint8_t m_precedence;

private:
    friend class CodeKeyword;
    static void buildTable();
};

// The class-system macro names, built on first call and kept until exit.
VectorString* getClassSystemMacroNames();
// A new array (the caller owns one reference) of the dictionary's token
// for each macro name; names the dictionary does not know are registered
// as identifiers.
TokenArray* getClassSystemMacroTokens(TokenDictionary* dictionary);
