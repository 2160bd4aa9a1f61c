// Calls and object creation: calls by name, bound to a method of the model
// or not, in their global, namespace, object, this, super, indirect and
// macro forms; keyword expressions kept as they are; new for objects,
// anonymous classes and arrays; and brace initializer lists.
#pragma once

#include <vector>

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

// A lambda or method reference made by an invokedynamic: the values it
// captures are its arguments and m_method is the call site's method, whose
// result is the functional interface. The form says how it is written;
// a call site of no form Java writes stays a call of its name.
// m_function has the interface method's erased parameters (a lambda's
// parameters are declared with them, so it compiles against a raw
// interface); m_target is the method that implements it: a lambda writes
// the target's statements, a reference names it. Only the class-file
// reader makes these. Archives keep the form and what it is written with
// after the call's fields; those of the first schema kept the call alone,
// and still load as the call.
class LambdaC : public CallExpressionC {
    LARK_DECLARE_CLASS(LambdaC)
public:
    // The schema whose archives hold the form.
    static constexpr uint32_t kSchemaWithForm = 1;
    // More parameters or marker interfaces than a class file can give
    // are damage.
    static constexpr uint32_t kMaxListed = 65535;

    enum Form : uint8_t {
        kCall,         // the call site's call
        kBody,         // (a, b) -> { the target's statements }
        kReference,    // Class::name, Class::new, receiver::name
        kAdapted,      // (a, b) -> the target called with a and b cast to its parameters
    };

    LambdaC() {}
    ~LambdaC() override;

    void serialize(Archive& ar) override;
    void setFunction(MethodC* function);

    Form m_form = kCall;
    MethodC* m_function = nullptr;  // one reference
    MethodC* m_target = nullptr;    // no reference: a member of its class or of the pool
    String m_qualifier;             // a reference's class as written, empty when a receiver is captured
    bool m_creates = false;         // the target is a constructor
    bool m_unbound = false;         // kAdapted: the first parameter is the target's receiver
    // The target's parameters that take captured values (kBody), and per
    // parameter of m_function whether it is cast to the target's.
    int m_captured = 0;
    std::vector<uint8_t> m_narrowed;
    std::vector<String> m_markers;  // further interfaces of the cast ("Serializable")

protected:
    bool keepLoadedKinds() override;

private:
    void storeForm(Archive& ar) const;
    void loadForm(Archive& ar);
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
