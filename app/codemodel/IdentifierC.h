// The leaves of expression trees: names given by a token, names bound to a
// declared variable or namespace, and constants. The file's object pool
// shares one object per name, binding and value among all places that use
// it, so the shared constants keep neither parent nor dictionary.
#pragma once

#include "codemodel/StatementC.h"

class VariableC;
class NamespaceC;

class IdentifierExpressionC : public ExpressionC {
    LARK_DECLARE_DATA_OBJECT(IdentifierExpressionC)
public:
    IdentifierExpressionC() {}

    String getName() const override { return tokenToString(m_name); }

    Token m_name;
};

// A reference to a declared variable: its bare name, or for a static member
// the owner's name, "::" and the name.
class FieldIdentifierC : public ExpressionC {
    LARK_DECLARE_DATA_OBJECT(FieldIdentifierC)
public:
    FieldIdentifierC() : m_var(nullptr) {}

    String toString() const override;

    VariableC* m_var;  // no reference: the variable belongs to its block

protected:
    bool keepLoadedKinds() override;
};

class NamespaceIdentifierC : public ExpressionC {
    LARK_DECLARE_DATA_OBJECT(NamespaceIdentifierC)
public:
    NamespaceIdentifierC() : m_ns(nullptr) {}

    String toString() const override;

    NamespaceC* m_ns;  // no reference

protected:
    bool keepLoadedKinds() override;
};

class ConstantC : public ExpressionC {
    LARK_DECLARE_CLASS(ConstantC)
public:
    ConstantC() {}
};

class ConstantIntegerC : public ConstantC {
    LARK_DECLARE_DATA_OBJECT(ConstantIntegerC)
public:
    ConstantIntegerC() : m_value(0) {}
    explicit ConstantIntegerC(int32_t value) : m_value(value) {}

    String toString() const override;
    // Shared by every file: keeps neither parent nor dictionary.
    void setParent(Object*, TokenDictionary*) override {}

    int32_t m_value;
};

class ConstantDoubleC : public ConstantC {
    LARK_DECLARE_DATA_OBJECT(ConstantDoubleC)
public:
    ConstantDoubleC() : m_value(0) {}
    explicit ConstantDoubleC(double value) : m_value(value) {}

    String toString() const override;
    void setParent(Object*, TokenDictionary*) override {}

    double m_value;
};

class ConstantIdentifierC : public ConstantC {
    LARK_DECLARE_DATA_OBJECT(ConstantIdentifierC)
public:
    ConstantIdentifierC() {}

    String getName() const override { return tokenToString(m_name); }

    Token m_name;
};

// true, false, null ...: rendered from the keyword table, so it needs no
// dictionary.
class ConstantKeywordC : public ConstantIdentifierC {
    LARK_DECLARE_CLASS(ConstantKeywordC)
public:
    ConstantKeywordC() {}

    String getName() const override;
    void setParent(Object*, TokenDictionary*) override {}
};

// An expression whose value is any object (an Integer, a HexInteger ...).
// Its text is a C literal of the value: a HexInteger is written "0x" and
// its digits.
class ConstantExpressionC : public ExpressionC {
    LARK_DECLARE_DATA_OBJECT(ConstantExpressionC)
public:
    ConstantExpressionC() : m_constant(nullptr) {}
    ~ConstantExpressionC() override;

    String toString() const override;
    // Takes a reference to the value.
    void setConstant(Object* constant);

    Object* m_constant;  // one reference
};
