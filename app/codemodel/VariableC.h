// Variables, data types, typedefs and enums of the source code model. A
// variable is a field description, so a parsed class keeps its members in
// a field table as the program's own data classes do; its type keeps the
// source tokens, the pointer depth, a reference mark and array bounds.
#pragma once

#include <utility>
#include <vector>

#include "codemodel/StatementC.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"

class NamespaceC;

class VariableC : public ClassFieldInfo {
    LARK_DECLARE_DATA_OBJECT(VariableC)
public:
    VariableC() : m_namespace(nullptr), m_flags(0), m_lineNumber(-1), m_nClassChildrenBefore(-1) {}

    String toString() const override;
    // A loaded namespace that is no namespace is refused.
    void serialize(Archive& ar) override;

    // The type's text, or "-- Empty Data Type --" without a type.
    String getTypeText() const;
    String getModifiersString() const;
    void setScope(const Token& keyword);
    bool isStatic() const { return m_static || !m_namespace; }
    bool isTransient() const;
    // Gives the data type the dictionary.
    void setDictionary(Object* parent, TokenDictionary* dictionary);
    NamespaceC* m_namespace;  // no reference
    union {
        uint8_t m_flags;
        struct {
            uint8_t m_scope : 3;
            uint8_t m_static : 1;
            uint8_t m_volatile : 1;
            uint8_t m_const : 1;
            uint8_t m_final : 1;
            uint8_t m_extern : 1;  // declared, defined elsewhere (C, C++)
        };
    };
    int32_t m_lineNumber;  // -1 when unknown
    // The class's other members (comments, methods) added before this
    // field, so that a writer puts the field back among them; -1 when
    // unknown (a loaded field). Never archived.
    int32_t m_nClassChildrenBefore;
};

// A type as source tokens: one keyword or name token or a group, the
// pointer levels, a reference mark and one token per array dimension.
class DataTypeC : public TypeBase {
    LARK_DECLARE_DATA_OBJECT(DataTypeC)
public:
    static constexpr int kTypeId = 28;
    static constexpr int kMaxPointerLevels = 63;

    DataTypeC();
    ~DataTypeC() override;

    String toString() const override;
    // Same dictionary, pointer levels, reference mark and type tokens;
    // array dimensions are not compared.
    bool equals(const Object* other) const override;

    void setDictionary(TokenDictionary* dictionary);
    TokenDictionary* getDictionary() const { return m_d; }
    void appendTypeText(StringBuffer& text) const;
    void appendArrays(StringBuffer& text) const;
    bool isBasicType() const;
    bool isVoid() const;
    void addArray(const Token& bound);
    void addArrayDimensions(int count);
    int getArrayCount() const { return m_arrays.getCount(); }

    Token m_type;
    TokenGroup m_arrays;  // "[]" or the bound's token per dimension
    union {
        uint8_t m_flags;
        struct {
            uint8_t m_pointer : 6;
            uint8_t m_reference : 1;
        };
    };
    TokenDictionary* m_d;  // one reference; never archived

private:
    String text(const Token& token) const { return m_d ? m_d->toString(token) : String(); }
};

class TypedefStatementC : public StatementC {
    LARK_DECLARE_DATA_OBJECT(TypedefStatementC)
public:
    TypedefStatementC() : m_dataType(nullptr) {}
    ~TypedefStatementC() override;

    String toString() const override;
    void setParent(Object* parent, TokenDictionary* dictionary) override;
    // Takes a reference to the type.
    void setDataType(TypeBase* type);

    TypeBase* m_dataType;  // one reference
    TokenGroup m_name;
    TokenGroup m_params;  // the parameters of a function type

protected:
    bool keepLoadedKinds() override;
};

class EnumC : public StatementC {
    LARK_DECLARE_DATA_OBJECT(EnumC)
public:
    EnumC() : m_enumNames(nullptr), m_enumValues(nullptr) {}
    ~EnumC() override;

    String toString() const override;
    // The name, else the tag, else empty.
    String getName() const override;

    // Appends an enumerator; the value may be null.
    void addValue(const Token& name, ExpressionC* value);
    int getValueCount() const { return m_enumNames ? m_enumNames->size() : 0; }
    Token getValueName(int index) const { return m_enumNames ? m_enumNames->get(index) : Token(); }
    ExpressionC* getValue(int index) const;
    // The values' expressions name other enumerators: they need the words too.
    void setParent(Object* parent, TokenDictionary* dictionary) override;
    // The names and values keep no spare room.
    void compact() override;

    // A directive that stood among the values ("#define A A" after A),
    // kept with its place: 2 * i before the name of value i, 2 * i + 1
    // between its "=" and its expression; a place past the last value is
    // after them all.
    void addDirective(int place, StatementC* directive);
    int getDirectiveCount() const { return static_cast<int>(m_directives.size()); }
    int getDirectivePlace(int index) const { return m_directives[index].first; }
    StatementC* getDirective(int index) const { return m_directives[index].second.get(); }

    Token m_tag;
    Token m_name;
    // Read as "typedef enum [tag] { ... } Name;": without a tag nothing
    // else tells it from "enum Name { ... };". Not archived.
    bool m_typedefForm = false;
    // Java's modifiers before "enum" ("public static"), as read. Not
    // archived.
    Token m_modifiers;
    TokenArray* m_enumNames;     // one reference, made on the first value
    VectorObject* m_enumValues;  // one reference, made on the first value given

private:
    // Set by the parser, not archived: a loaded enumeration has values only.
    std::vector<std::pair<int, SmartObject<StatementC>>> m_directives;

protected:
    bool keepLoadedKinds() override;
};

// A declaration in a statement list.
class VariableStatementC : public StatementC {
    LARK_DECLARE_DATA_OBJECT(VariableStatementC)
public:
    VariableStatementC() : m_var(nullptr) {}
    ~VariableStatementC() override;

    String toString() const override { return variableText(); }
    // Also gives the variable's data type the dictionary, which a tree
    // loaded from an archive would otherwise lack.
    void setParent(Object* parent, TokenDictionary* dictionary) override;
    // Takes a reference to the variable.
    void setVariable(VariableC* variable);

    VariableC* m_var;  // one reference

protected:
    bool keepLoadedKinds() override;
    String variableText() const;
};

class VariableInitializerC : public VariableStatementC {
    LARK_DECLARE_DATA_OBJECT(VariableInitializerC)
public:
    VariableInitializerC() : m_exp(nullptr) {}
    ~VariableInitializerC() override;

    String toString() const override;
    void setParent(Object* parent, TokenDictionary* dictionary) override;
    void setExpression(ExpressionC* expression);

    ExpressionC* m_exp;  // one reference

protected:
    bool keepLoadedKinds() override;
};

class VariableConstructorC : public VariableStatementC {
    LARK_DECLARE_DATA_OBJECT(VariableConstructorC)
public:
    VariableConstructorC() {}

    String toString() const override;
    void setParent(Object* parent, TokenDictionary* dictionary) override;

    ObjectGroup m_params;  // the constructor's argument expressions
};

// The width is kept outside any field table, so it is not archived.
class VariableBitfieldC : public VariableStatementC {
    LARK_DECLARE_CLASS(VariableBitfieldC)
public:
    VariableBitfieldC() : m_width(nullptr) {}
    ~VariableBitfieldC() override;

    String toString() const override;
    void setParent(Object* parent, TokenDictionary* dictionary) override;
    void setWidth(ExpressionC* width);

    ExpressionC* m_width;  // one reference
};
