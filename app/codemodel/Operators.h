// Operator expressions: one operand (prefix and postfix operators, casts,
// instanceof, sizeof), two operands (member reference, comparison and
// logical, arithmetic and bitwise, assignment) and the conditional
// expression. Their text forms put parentheses by the operands' classes,
// never by precedence, so generated text reads the same whatever the
// language.
#pragma once

#include "codemodel/StatementC.h"

class StringBuffer;
class TypeBase;

class UnaryExpressionC : public ExpressionC {
    LARK_DECLARE_DATA_OBJECT(UnaryExpressionC)
public:
    UnaryExpressionC() : m_expression(nullptr) {}
    ~UnaryExpressionC() override;

    // The operand's text.
    String toString() const override;
    int textOperandCount() const override { return 1; }
    const ExpressionC* textOperand(int index, bool& parenthesise) const override;
    void setParent(Object* parent, TokenDictionary* dictionary) override;

    void setExpression(ExpressionC* expression);
    // The operand's text, in parentheses when its class asks for them.
    void appendOperand(StringBuffer& text) const;

    ExpressionC* m_expression;  // one reference

protected:
    bool keepLoadedKinds() override;
};

class OperatorExpressionC : public UnaryExpressionC {
    LARK_DECLARE_DATA_OBJECT(OperatorExpressionC)
public:
    OperatorExpressionC() {}

    // The operator, then the operand.
    String toString() const override;
    const ExpressionC* textOperand(int index, bool& parenthesise) const override;
    void appendTextPiece(int index, StringBuffer& text) const override;

    Token m_operator;

protected:
    String operatorText() const;
};

class PreUnaryExpressionC : public OperatorExpressionC {
    LARK_DECLARE_CLASS(PreUnaryExpressionC)
public:
    PreUnaryExpressionC() {}
};

// The operand, a blank, the operator: "i ++".
class PostUnaryExpressionC : public OperatorExpressionC {
    LARK_DECLARE_CLASS(PostUnaryExpressionC)
public:
    PostUnaryExpressionC() {}

    void appendTextPiece(int index, StringBuffer& text) const override;
};

class DataTypeExpressionC : public UnaryExpressionC {
    LARK_DECLARE_DATA_OBJECT(DataTypeExpressionC)
public:
    DataTypeExpressionC() : m_dataType(nullptr) {}
    ~DataTypeExpressionC() override;

    // A source type takes the dictionary as well.
    void setParent(Object* parent, TokenDictionary* dictionary) override;

    TypeBase* m_dataType;  // one reference

protected:
    bool keepLoadedKinds() override;
    String typeText() const;
};

class InstanceofC : public DataTypeExpressionC {
    LARK_DECLARE_CLASS(InstanceofC)
public:
    InstanceofC() {}

    String toString() const override;
    const ExpressionC* textOperand(int index, bool& parenthesise) const override;
    void appendTextPiece(int index, StringBuffer& text) const override;
};

// "( int ) x"
class CastExpressionC : public DataTypeExpressionC {
    LARK_DECLARE_CLASS(CastExpressionC)
public:
    CastExpressionC() {}

    String toString() const override;
    const ExpressionC* textOperand(int index, bool& parenthesise) const override;
    void appendTextPiece(int index, StringBuffer& text) const override;
};

// "(c ? a : b)" as the source wrote it: Java converts the value of a
// conditional in parentheses once, after the choice, and that of a bare
// one in each branch, so the parentheses are kept where the source has
// them. The operand is never put in parentheses of its own.
class ParenthesesExpressionC : public UnaryExpressionC {
    LARK_DECLARE_CLASS(ParenthesesExpressionC)
public:
    ParenthesesExpressionC() {}

    String toString() const override;
    void appendTextPiece(int index, StringBuffer& text) const override;
};

// "sizeof(a + b)": the operand is never put in parentheses of its own.
class SizeofExpressionC : public UnaryExpressionC {
    LARK_DECLARE_CLASS(SizeofExpressionC)
public:
    SizeofExpressionC() {}

    String toString() const override;
    void appendTextPiece(int index, StringBuffer& text) const override;
};

class BinaryExpressionC : public ExpressionC {
    LARK_DECLARE_DATA_OBJECT(BinaryExpressionC)
public:
    BinaryExpressionC() : m_left(nullptr), m_right(nullptr) {}
    ~BinaryExpressionC() override;

    String toString() const override;
    int textOperandCount() const override { return 2; }
    const ExpressionC* textOperand(int index, bool& parenthesise) const override;
    void appendTextPiece(int index, StringBuffer& text) const override;
    void setParent(Object* parent, TokenDictionary* dictionary) override;

    void setLeft(ExpressionC* left);
    void setRight(ExpressionC* right);

    ExpressionC* m_left;  // one reference
    Token m_operator;
    ExpressionC* m_right;  // one reference

protected:
    bool keepLoadedKinds() override;
};

// Member access (".", "->", "::"): no blanks around the operator.
class ReferenceExpressionC : public BinaryExpressionC {
    LARK_DECLARE_CLASS(ReferenceExpressionC)
public:
    ReferenceExpressionC() {}
};

class LogicalExpressionC : public BinaryExpressionC {
    LARK_DECLARE_CLASS(LogicalExpressionC)
public:
    LogicalExpressionC() {}
};

class ArithmeticExpressionC : public BinaryExpressionC {
    LARK_DECLARE_CLASS(ArithmeticExpressionC)
public:
    ArithmeticExpressionC() {}
};

// Operands of an assignment are never put in parentheses.
class AssignmentExpressionC : public BinaryExpressionC {
    LARK_DECLARE_CLASS(AssignmentExpressionC)
public:
    AssignmentExpressionC() {}
};

// " ( c ) ? ( 1 ) : ( 2 ) "
class QuestionExpressionC : public ExpressionC {
    LARK_DECLARE_DATA_OBJECT(QuestionExpressionC)
public:
    QuestionExpressionC() : m_condition(nullptr), m_valueTrue(nullptr), m_valueFalse(nullptr) {}
    ~QuestionExpressionC() override;

    String toString() const override;
    int textOperandCount() const override { return 3; }
    const ExpressionC* textOperand(int index, bool& parenthesise) const override;
    void appendTextPiece(int index, StringBuffer& text) const override;
    void setParent(Object* parent, TokenDictionary* dictionary) override;

    void setCondition(ExpressionC* condition);
    void setValueTrue(ExpressionC* value);
    void setValueFalse(ExpressionC* value);

    ExpressionC* m_condition;  // one reference each
    ExpressionC* m_valueTrue;
    ExpressionC* m_valueFalse;

protected:
    bool keepLoadedKinds() override;
};
