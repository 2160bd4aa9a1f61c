// Calls and object creation: calls by name, bound to a method of the model
// or not, in their global, namespace, object, this, super, indirect and
// macro forms; keyword expressions kept as they are; new for objects,
// anonymous classes and arrays; and brace initializer lists.
#pragma once

#include "codemodel/StatementC.h"

class BlockC;
class MethodC;
class StringBuffer;
class TypeBase;
class VariableC;

// The elements' texts joined by ", ".
void appendExpressionList(const ObjectGroup& expressions, StringBuffer& text);
// Gives every token-carrying element the parent and the dictionary.
void setParentOfAll(const ObjectGroup& expressions, Object* parent, TokenDictionary* dictionary);

class CallExpressionC : public ExpressionC {
    LARK_DECLARE_DATA_OBJECT(CallExpressionC)
public:
    CallExpressionC() : m_method(nullptr) {}

    String toString() const override;
    // The arguments get the call's parent, not the call.
    void setParent(Object* parent, TokenDictionary* dictionary) override;
    void compact() override { m_params.compact(); }

    // The bound method's name form, or the name token; then the arguments
    // in parentheses.
    void appendCall(StringBuffer& text) const;

    Token m_name;
    ObjectGroup m_params;  // the argument expressions, one reference each
    MethodC* m_method;     // no reference; null when the call is not bound

protected:
    bool keepLoadedKinds() override;
};

// A call through a pointer variable: "(*fp)(x)".
class IndirectCallC : public CallExpressionC {
    LARK_DECLARE_DATA_OBJECT(IndirectCallC)
public:
    IndirectCallC() : m_var(nullptr) {}

    String toString() const override;

    VariableC* m_var;  // no reference

protected:
    bool keepLoadedKinds() override;
};

class ThisCallC : public CallExpressionC {
    LARK_DECLARE_CLASS(ThisCallC)
public:
    ThisCallC() {}

    String toString() const override;
};

class SuperCallC : public CallExpressionC {
    LARK_DECLARE_CLASS(SuperCallC)
public:
    SuperCallC() {}

    String toString() const override;
};

class GlobalCallC : public CallExpressionC {
    LARK_DECLARE_CLASS(GlobalCallC)
public:
    GlobalCallC() {}

    String toString() const override;
};

// "std ::f()"
class NamespaceCallC : public GlobalCallC {
    LARK_DECLARE_DATA_OBJECT(NamespaceCallC)
public:
    NamespaceCallC() {}

    String toString() const override;

    Token m_namespace;
};

// A macro invocation written like a call.
class MacroC : public CallExpressionC {
    LARK_DECLARE_CLASS(MacroC)
public:
    MacroC() {}

    // The argument list as read, in its parentheses: a macro's arguments
    // need not be expressions ("PNGARG((jmp_buf))", "(fwscanf, (FILE *),
    // name)"), so they are written back as they stood. Set by the parser,
    // not archived.
    TokenGroup m_arguments;
};

// "p -> g(1)": blanks around the member operator.
class ObjectCallC : public CallExpressionC {
    LARK_DECLARE_DATA_OBJECT(ObjectCallC)
public:
    ObjectCallC() : m_object(nullptr) {}
    ~ObjectCallC() override;

    String toString() const override;
    int textOperandCount() const override { return 1; }
    const ExpressionC* textOperand(int index, bool& parenthesise) const override;
    void appendTextPiece(int index, StringBuffer& text) const override;
    void setParent(Object* parent, TokenDictionary* dictionary) override;

    ExpressionC* m_object;  // one reference
    Token m_operator;

protected:
    bool keepLoadedKinds() override;
};

// A keyword with an expression the readers do not model further.
class UnknownKeywordExpressionC : public ExpressionC {
    LARK_DECLARE_DATA_OBJECT(UnknownKeywordExpressionC)
public:
    UnknownKeywordExpressionC() : m_expression(nullptr) {}
    ~UnknownKeywordExpressionC() override;

    String toString() const override;
    void setParent(Object* parent, TokenDictionary* dictionary) override;

    void setExpression(ExpressionC* expression);

    Token m_keyword;
    ExpressionC* m_expression;  // one reference

protected:
    bool keepLoadedKinds() override;
};

// "new" and the type; the constructor's arguments are not printed.
class NewExpressionC : public ExpressionC {
    LARK_DECLARE_DATA_OBJECT(NewExpressionC)
public:
    NewExpressionC() : m_dataType(nullptr) {}
    ~NewExpressionC() override;

    String toString() const override;
    // A source type takes the dictionary as well.
    void setParent(Object* parent, TokenDictionary* dictionary) override;

    TypeBase* m_dataType;  // one reference
    ObjectGroup m_params;  // the constructor's arguments

protected:
    bool keepLoadedKinds() override;
};

class NewObjectExpressionC : public NewExpressionC {
    LARK_DECLARE_CLASS(NewObjectExpressionC)
public:
    NewObjectExpressionC() {}
};

// new with an anonymous class: the constructor call, and the class's
// members as children.
class NewClassExpressionC : public NewExpressionC {
    LARK_DECLARE_DATA_OBJECT(NewClassExpressionC)
public:
    NewClassExpressionC() : m_constructor(nullptr), m_body(nullptr) {}
    ~NewClassExpressionC() override;

    String toString() const override;
    bool hasChildren() override;
    SmartObject<VectorObject> getChildren() override;
    void setParent(Object* parent, TokenDictionary* dictionary) override;

    // Holds the body; its parent link is left as it is.
    void setBody(BlockC* body);

    CallExpressionC* m_constructor;  // one reference
    BlockC* m_body;                  // one reference

protected:
    bool keepLoadedKinds() override;
};

// "new int[3][n]", or "new int {...}" with an initializer.
class NewArrayExpressionC : public NewExpressionC {
    LARK_DECLARE_DATA_OBJECT(NewArrayExpressionC)
public:
    NewArrayExpressionC() : m_initStruct(nullptr) {}
    ~NewArrayExpressionC() override;

    String toString() const override;
    void setParent(Object* parent, TokenDictionary* dictionary) override;

    void setInitStruct(Object* initializer);

    ObjectGroup m_arrays;  // the dimension expressions
    Object* m_initStruct;  // one reference: an InitStructC

protected:
    bool keepLoadedKinds() override;
};

// A brace initializer list, always shown as "{...}".
class InitStructC : public ExpressionC {
    LARK_DECLARE_DATA_OBJECT(InitStructC)
public:
    InitStructC() {}

    String toString() const override;
    // The values get the list's parent, not the list.
    void setParent(Object* parent, TokenDictionary* dictionary) override;
    void compact() override { m_values.compact(); }

    ObjectGroup m_values;  // one reference each
};
