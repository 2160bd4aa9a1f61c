// The identifier and constant expressions that complete the leaves of
// expression trees: unparsed token runs, method references, indexed names,
// global, address-of, this and super forms, member names on an object,
// string literals of the executable model, indexed expressions and the
// anonymous-class expression.
#pragma once

#include "codemodel/IdentifierC.h"

class ClassC;
class MethodC;
class TokenArray;

// An expression the readers keep as its tokens.
class UnknownExpressionC : public ExpressionC {
    LARK_DECLARE_DATA_OBJECT(UnknownExpressionC)
public:
    UnknownExpressionC() {}

    String toString() const override { return tokenToString(m_tokens); }

    // A group over the caller's array, trimmed (one token is kept as
    // itself); a null or empty array keeps the tokens held.
    void setTokens(TokenDictionary* dictionary, TokenArray* tokens);
    void setTokens(TokenDictionary* dictionary, const Token& tokens);

    TokenGroup m_tokens;
};

class MethodIdentifierC : public ExpressionC {
    LARK_DECLARE_DATA_OBJECT(MethodIdentifierC)
public:
    MethodIdentifierC() : m_method(nullptr) {}

    String toString() const override;

    MethodC* m_method;  // no reference: the method belongs to its block

protected:
    bool keepLoadedKinds() override;
};

// A name with index expressions: a[i][j].
class ArrayIdentifierC : public IdentifierExpressionC {
    LARK_DECLARE_DATA_OBJECT(ArrayIdentifierC)
public:
    ArrayIdentifierC() {}

    String toString() const override;
    void setParent(Object* parent, TokenDictionary* dictionary) override;

    void addIndex(ExpressionC* index);

    ObjectGroup m_array;  // the index expressions, one reference each
};

// "::" and the name.
class GlobalIdentifierC : public IdentifierExpressionC {
    LARK_DECLARE_CLASS(GlobalIdentifierC)
public:
    GlobalIdentifierC() {}

    String toString() const override;
};

// "&" and the name.
class PointerIdentifierC : public IdentifierExpressionC {
    LARK_DECLARE_CLASS(PointerIdentifierC)
public:
    PointerIdentifierC() {}

    String toString() const override;
};

// this->x in C and C++, this.x elsewhere.
class ThisIdentifierC : public IdentifierExpressionC {
    LARK_DECLARE_CLASS(ThisIdentifierC)
public:
    ThisIdentifierC() {}

    String toString() const override;
};

class SuperIdentifierC : public IdentifierExpressionC {
    LARK_DECLARE_CLASS(SuperIdentifierC)
public:
    SuperIdentifierC() {}

    String toString() const override;
};

// A member named on an object: p->next, with no blanks.
class ObjectIdentifierC : public IdentifierExpressionC {
    LARK_DECLARE_DATA_OBJECT(ObjectIdentifierC)
public:
    ObjectIdentifierC() : m_namespace(nullptr) {}
    ~ObjectIdentifierC() override;

    String toString() const override;
    // The object takes the dictionary too, keeping its own parent link, so
    // a tree read back from an archive renders it.
    void setParent(Object* parent, TokenDictionary* dictionary) override;

    ExpressionC* m_namespace;  // one reference: the object whose member is named
    Token m_operator;

protected:
    bool keepLoadedKinds() override;
};

// A string literal of the executable model. It has no class record of its
// own: it lives in the pool of ConstantC and reports that class.
class ConstantStringC : public ConstantC {
public:
    ConstantStringC() {}
    explicit ConstantStringC(const String& value) : m_value(value) {}

    String toString() const override { return m_value; }

    String m_value;
};

// An indexed expression: its object, then "[index]" per index.
class ArrayElementC : public ExpressionC {
    LARK_DECLARE_DATA_OBJECT(ArrayElementC)
public:
    ArrayElementC() : m_object(nullptr) {}
    ~ArrayElementC() override;

    String toString() const override;
    int textOperandCount() const override { return 1; }
    const ExpressionC* textOperand(int index, bool& parenthesise) const override;
    void appendTextPiece(int index, StringBuffer& text) const override;
    void setParent(Object* parent, TokenDictionary* dictionary) override;

    void addIndex(ExpressionC* index);

    ExpressionC* m_object;  // one reference
    ObjectGroup m_array;    // the index expressions

protected:
    bool keepLoadedKinds() override;
};

// An anonymous class body used as an expression.
class ClassExpressionC : public ExpressionC {
    LARK_DECLARE_DATA_OBJECT(ClassExpressionC)
public:
    ClassExpressionC() : m_class(nullptr) {}
    ~ClassExpressionC() override;

    String toString() const override;
    void setParent(Object* parent, TokenDictionary* dictionary) override;

    ClassC* m_class;  // one reference

protected:
    bool keepLoadedKinds() override;
};
