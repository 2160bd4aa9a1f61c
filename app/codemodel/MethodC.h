// Methods and free functions of the source code model, their parameter
// lists and template arguments. A method's children are the statements of
// its body; a method is a declaration until a reader sees its body, and an
// out-of-class definition is merged into its declaration.
#pragma once

#include "codemodel/BlockC.h"
#include "reflect/DataObject.h"

class NamespaceC;
class ParametersC;
class TemplateArgumentsC;
class TypeBase;
class VariableC;

class MethodC : public BlockC {
    LARK_DECLARE_DATA_OBJECT(MethodC)
public:
    // Only m_declarationOnly is set in a new method.
    static constexpr uint32_t kInitialFlags = 0x1000;

    MethodC()
        : m_namespace(nullptr), m_returnType(nullptr), m_params(nullptr), m_flags(kInitialFlags) {}
    ~MethodC() override;

    String toString() const override;
    void serialize(Archive& ar) override;
    void setParent(Object* parent, TokenDictionary* dictionary) override;
    // A member whose parent is its class stays there when a Visual Basic
    // "init" also stands as a statement of the enclosing "init".
    bool staysWithOwner() const override;
    void compact() override;
    // The name, or for destructors and operators the full name form.
    String getName() const override;
    using ObjectNamedBlock::getName;

    void setNamespace(NamespaceC* ns) { m_namespace = ns; }
    void setScope(const Token& keyword) { m_scope = scopeFromKeyword(keyword) & 7; }
    // A free function counts as static.
    bool isStatic() const { return m_static || !m_namespace; }
    // Takes a reference to the type.
    void setReturnType(TypeBase* type);

    // Appends the variable to the parameter list (made when missing) and
    // marks it as a parameter.
    void addParameter(VariableC* parameter);
    int getParameterCount() const;
    // Same kind, parameter types, return type and, with a return type,
    // constness; names are not compared.
    bool hasSameSignature(const MethodC* other) const;
    // Java's "record Point(int x, int y) { ... }" is read as a method
    // whose return type is the word "record"; its body holds the
    // record's members.
    bool isJavaRecord() const;

    // "~", "operator " and the name, or for a conversion operator its
    // target type.
    void appendName(StringBuffer& text) const;
    String getModifiersString() const;

    // Takes the body, parameters and initializers of a definition into
    // this declaration.
    void mergeDefinition(MethodC* definition);

    NamespaceC* m_namespace;  // no reference
    TypeBase* m_returnType;   // one reference, may be null
    ParametersC* m_params;    // one reference, made on the first parameter
    TokenGroup m_exceptions;
    TokenGroup m_initializers;
    Token m_other;
    union {
        uint32_t m_flags;
        struct {
            uint32_t m_scope : 3;
            uint32_t m_static : 1;
            uint32_t m_const : 1;
            uint32_t m_inline : 1;
            uint32_t m_virtual : 1;
            uint32_t m_abstract : 1;
            uint32_t m_final : 1;
            uint32_t m_native : 1;
            uint32_t m_synchronized : 1;
            uint32_t m_strict : 1;
            uint32_t m_declarationOnly : 1;
            uint32_t m_operator : 1;
            uint32_t m_constructor : 1;
            uint32_t m_destructor : 1;
            uint32_t m_callType : 3;  // the readers of compiled code set it
            // Made by the compiler from what the source says (a bridge, an
            // enum's values()): read from a class file, never written as source.
            uint32_t m_compilerMade : 1;
        };
    };

protected:
    String parametersToString() const;
};

class OperatorMethodC : public MethodC {
    LARK_DECLARE_CLASS(OperatorMethodC)
public:
    OperatorMethodC() {}
};

class TemplateMethodC : public MethodC {
    LARK_DECLARE_DATA_OBJECT(TemplateMethodC)
public:
    TemplateMethodC();
    ~TemplateMethodC() override;

    String toString() const override;
    void serialize(Archive& ar) override;
    void compact() override;

    TemplateArgumentsC* m_templateArguments;  // one reference, never null
};

// The parameters of a method, as variables in declaration order.
class ParametersC : public DataObject {
    LARK_DECLARE_DATA_OBJECT(ParametersC)
public:
    ParametersC() {}

    String toString() const override;
    // Same count and, position by position, the same or equal types.
    bool equals(const Object* other) const override;

    // A loaded parameter that is no variable is refused.
    void serialize(Archive& ar) override;

    int getCount() const { return m_params.size(); }
    VariableC* getParameter(int index) const;
    VariableC* findParameter(const String& name) const;
    // Gives every parameter's data type the dictionary.
    void setDictionary(Object* parent, TokenDictionary* dictionary);

    ObjectGroup m_params;
};

class TemplateArgumentC : public DataObject {
    LARK_DECLARE_DATA_OBJECT(TemplateArgumentC)
public:
    TemplateArgumentC() {}

    // One token is held as it is, several as a group over the array.
    void setTokens(TokenArray* tokens);
    using DataObject::toString;
    String toString(TokenDictionary* dictionary) const;

    TokenGroup m_tokens;
};

class TemplateArgumentsC : public DataObject {
    LARK_DECLARE_DATA_OBJECT(TemplateArgumentsC)
public:
    TemplateArgumentsC() {}

    void addArgument(TokenArray* tokens);
    int getCount() const { return m_arguments.size(); }
    void compact() { m_arguments.compact(); }
    using DataObject::toString;
    // The arguments' texts joined by ", ".
    String toString(TokenDictionary* dictionary) const;

    ObjectGroup m_arguments;
};
