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

    // The text of an operator expression is its pieces between its
    // operands: piece 0, operand 0, piece 1, ... operand n-1, piece n.
    // Chains read in a loop ("a + b + c", "a.b.c", "x[1][2]") are as long
    // as their source, and an operand past the parser's depth is kept as
    // all its tokens: the text is made by steps into one buffer, so that an
    // operand costs neither a frame nor a copy of its text per level.
    virtual int textOperandCount() const { return 0; }
    // The operand and whether it is put in parentheses when it needs them;
    // null when it is missing.
    virtual const ExpressionC* textOperand(int index, bool& parenthesise) const { return nullptr; }
    virtual void appendTextPiece(int index, StringBuffer& text) const {}
    // The expression's text appended: by its pieces and operands, or as
    // its toString() for a kind without operands.
    void appendText(StringBuffer& text) const;

protected:
    // toString() of a kind with operands.
    String operandText() const;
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
