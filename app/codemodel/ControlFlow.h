// Control constructs: if, else, else if, for, while, do, switch with case
// and default, try, catch and finally. Each is a block whose children are
// the statements it controls; its head (keyword and condition, the parts of
// a for loop, the caught variable) is its text form.
#pragma once

#include "codemodel/StatementC.h"

class StringBuffer;
class VariableC;

class ConditionalC : public ObjectBlock {
    LARK_DECLARE_DATA_OBJECT(ConditionalC)
public:
    ConditionalC() : m_condition(nullptr), m_code(nullptr) {}
    ~ConditionalC() override;

    // The keyword and the condition text.
    String toString() const override;
    // The block's own propagation, then the condition (null parent) on
    // every call.
    void setParent(Object* parent, TokenDictionary* dictionary) override;

    virtual String getKeyword() const;

    void setCondition(ExpressionC* condition);
    // " ( condition )", or empty text without a condition.
    String getConditionText() const;

    ExpressionC* m_condition;  // one reference: the condition, or a case's value
    ObjectBlock* m_code;       // one reference; held, archived and released only

protected:
    bool keepLoadedKinds() override;
};

class IfConditionalC : public ConditionalC {
    LARK_DECLARE_CLASS(IfConditionalC)
public:
    IfConditionalC() {}

    String getKeyword() const override;
};

class ElseConditionalC : public ConditionalC {
    LARK_DECLARE_CLASS(ElseConditionalC)
public:
    ElseConditionalC() {}

    String getKeyword() const override;
};

class ElseIfConditionalC : public ConditionalC {
    LARK_DECLARE_CLASS(ElseIfConditionalC)
public:
    ElseIfConditionalC() {}

    // "else if"
    String getKeyword() const override;
};

// "for (i = 0;i < n;i ++)": the condition is the middle part.
class ForLoopC : public ConditionalC {
    LARK_DECLARE_DATA_OBJECT(ForLoopC)
public:
    ForLoopC() : m_initStatement(nullptr), m_endExpression(nullptr) {}
    ~ForLoopC() override;

    String toString() const override;
    void setParent(Object* parent, TokenDictionary* dictionary) override;
    String getKeyword() const override;

    // A statement, or a VariableC for a declaration (which gets no parent
    // link).
    void setInitStatement(Object* statement);
    void setEndExpression(ExpressionC* expression);
    // "(init;condition;end)"
    void appendForParts(StringBuffer& text) const;

    Object* m_initStatement;       // one reference
    ExpressionC* m_endExpression;  // one reference

protected:
    bool keepLoadedKinds() override;
};

class WhileLoopC : public ConditionalC {
    LARK_DECLARE_CLASS(WhileLoopC)
public:
    WhileLoopC() {}

    String getKeyword() const override;
};

class DoLoopC : public ConditionalC {
    LARK_DECLARE_CLASS(DoLoopC)
public:
    DoLoopC() {}

    String getKeyword() const override;
};

class SwitchC : public ConditionalC {
    LARK_DECLARE_CLASS(SwitchC)
public:
    SwitchC() {}

    String getKeyword() const override;
};

// "case 1 :": the condition is the case value.
class SwitchCaseC : public ConditionalC {
    LARK_DECLARE_CLASS(SwitchCaseC)
public:
    SwitchCaseC() {}

    String toString() const override;
    String getKeyword() const override;

    String getCaseValueText() const;
};

// "default:"
class DefaultCaseC : public SwitchCaseC {
    LARK_DECLARE_CLASS(DefaultCaseC)
public:
    DefaultCaseC() {}

    String toString() const override;
    String getKeyword() const override;
};

class TryC : public ConditionalC {
    LARK_DECLARE_CLASS(TryC)
public:
    TryC() {}

    String getKeyword() const override;
};

class FinallyC : public ConditionalC {
    LARK_DECLARE_CLASS(FinallyC)
public:
    FinallyC() {}

    String getKeyword() const override;
};

// "catch (type name)"
class CatchC : public ConditionalC {
    LARK_DECLARE_DATA_OBJECT(CatchC)
public:
    CatchC() : m_var(nullptr) {}
    ~CatchC() override;

    String toString() const override;
    // The caught variable's source type takes the dictionary too.
    void setParent(Object* parent, TokenDictionary* dictionary) override;
    String getKeyword() const override;

    // Holds the variable; a variable is not a token node, so it gets no
    // parent link.
    void setVariable(VariableC* variable);

    VariableC* m_var;  // one reference

protected:
    bool keepLoadedKinds() override;
};
