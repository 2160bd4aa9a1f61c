// Statements of the source code model: every statement and expression is a
// token-carrying node that renders itself as one line of source text. Here
// the bases and the statements that classes take apart when members are
// added (access labels and friend declarations).
#pragma once

#include "codemodel/ObjectTokenized.h"

class StringBuffer;

class StatementC : public ObjectTokenized {
    LARK_DECLARE_CLASS(StatementC)
public:
    StatementC() {}

    String toString() const override { return getName(); }
    // The statement's name or keyword text.
    virtual String getName() const { return String(); }
};

class ExpressionC : public StatementC {
    LARK_DECLARE_CLASS(ExpressionC)
public:
    ExpressionC() {}

    // Operator expressions enclose such operands in parentheses: unary and
    // conditional expressions, and binary ones other than member access.
    static bool needsParentheses(const ExpressionC* expression);

    // A kind whose text is an operand followed by more ("a + b", "i ++",
    // "a[i]", "p -> f()"): true, with that operand (null when it has none)
    // and whether it is put in parentheses when it needs them.
    virtual bool leadingOperand(const ExpressionC*& operand, bool& parenthesise) const { return false; }
    // Appends what such a kind writes after its leading operand.
    virtual void appendAfterLeadingOperand(StringBuffer& text) const {}

protected:
    // The text of such a kind. A chain of them read in a loop is as long as
    // its source: it is written from its innermost link outward into one
    // buffer, so a link costs neither a frame nor a copy of the text
    // before it.
    String chainText() const;
};

class KeywordStatementC : public StatementC {
    LARK_DECLARE_CLASS(KeywordStatementC)
public:
    KeywordStatementC() {}
};

// An access label: the keyword followed by one blank, no colon.
class ScopeStatementC : public KeywordStatementC {
    LARK_DECLARE_DATA_OBJECT(ScopeStatementC)
public:
    ScopeStatementC() {}

    String toString() const override;

    Token m_keyword;
};

// A keyword with one expression (return, throw, delete, friend ...).
class KeywordExpressionStatementC : public KeywordStatementC {
    LARK_DECLARE_DATA_OBJECT(KeywordExpressionStatementC)
public:
    KeywordExpressionStatementC() : m_expression(nullptr) {}
    ~KeywordExpressionStatementC() override;

    String toString() const override;
    // The expression gets the dictionary with its parent link cleared.
    void setParent(Object* parent, TokenDictionary* dictionary) override;

    // Holds the expression with a reference of its own and adopts it.
    void setExpression(ExpressionC* expression);
    ExpressionC* getExpression() const { return m_expression; }

    ExpressionC* m_expression;  // one reference; null for a bare keyword

protected:
    bool keepLoadedKinds() override;
};

// "friend" with the expression, or the class or function declaration,
// that follows it.
class FriendStatementC : public KeywordExpressionStatementC {
    LARK_DECLARE_CLASS(FriendStatementC)
public:
    FriendStatementC() : m_declaration(nullptr) {}
    ~FriendStatementC() override;

    String getName() const override;
    String toString() const override;
    void setParent(Object* parent, TokenDictionary* dictionary) override;

    // Holds the declaration with a reference of its own.
    void setDeclaration(Object* declaration);
    // What a class lists among its friends: the expression, else the
    // declaration.
    Object* getFriend() const;

    Object* m_declaration;  // one reference; a class or function declared a friend
};
