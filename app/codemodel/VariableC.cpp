/*
 * Renders variables, data types, typedefs, enums and the statements that declare variables, and
 * manages the objects they hold. A declaration is a chain: the statement holds a VariableC, whose
 * type is often a DataTypeC built from a type token, a pointer count, a reference bit and array
 * bounds. Text is gathered up that chain, and setParent() sends the token dictionary down it, so
 * that a type made of several tokens can be written through the dictionary. Setters take
 * references and destructors release them; keepLoadedKinds() checks the held slots, the base's
 * before the class's own.
 */
#include "codemodel/VariableC.h"

#include "archive/Archive.h"

#include "codemodel/BlockC.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/ModelHelpers.h"
#include "lang/StringBuffer.h"
#include "reflect/TypeEx.h"

LARK_IMPLEMENT_DATA_OBJECT(VariableC, ClassFieldInfo)
LARK_IMPLEMENT_DATA_OBJECT(DataTypeC, TypeBase)
LARK_IMPLEMENT_DATA_OBJECT(TypedefStatementC, StatementC)
LARK_IMPLEMENT_DATA_OBJECT(EnumC, StatementC)
LARK_IMPLEMENT_DATA_OBJECT(VariableStatementC, StatementC)
LARK_IMPLEMENT_DATA_OBJECT(VariableInitializerC, VariableStatementC)
LARK_IMPLEMENT_DATA_OBJECT(VariableConstructorC, VariableStatementC)
LARK_IMPLEMENT_CLASS(VariableBitfieldC, VariableStatementC)

using codemodel::asKind;
using codemodel::flagsFieldType;
using codemodel::tokenFieldType;

// VariableC

// The namespace is a back-link: not owned, compared by identity.
void VariableC::getFields(ObjectFields* table) {
    // The flag widths, 3 for the scope and five single bits, add up to 8, so the byte has no room
    // for another flag.
    FieldTable<VariableC>(table)
        .addObject("m_namespace", "NamespaceC", &VariableC::m_namespace)
        .setWeakReference()
        .setUniqueReference()
        .addField("m_flags",
                  flagsFieldType("byte", {{"m_scope", 3}, {"m_static", 1}, {"m_volatile", 1}, {"m_const", 1},
                                          {"m_final", 1}, {"m_extern", 1}}),
                  &VariableC::m_flags)
        .addInteger("m_lineNumber", &VariableC::m_lineNumber)
        .setTransient();
}

// Transient has no bit in m_flags; it is read from the base's flags.
bool VariableC::isTransient() const { return ClassFieldInfo::hasFlag(ClassFieldInfo::kTransient); }

String VariableC::getTypeText() const { return m_type ? m_type->toString() : String("-- Empty Data Type --"); }

// Saving is done once the base has written. Loading goes on to check the namespace back-link,
// which can happen only after the base has read, and finish() closes the pass last.
void VariableC::serialize(Archive& ar) {
    codemodel::LoadingPass pass(ar, this);
    ClassFieldInfo::serialize(ar);
    if (!ar.IsLoading()) return;
    codemodel::refuseDropped(ar, codemodel::keepWeakHeld(m_namespace));
    pass.finish();
}

// Three forms: the bare name for a member of a defined class, "int Foo::x" when Foo is known only
// by declaration, and "int x" without a namespace. Array bounds belong to the type's text, so they
// come before the name, as in "int[4] x".
String VariableC::toString() const {
    // A member of a class known from its definition shows its bare name.
    if (m_namespace && !m_namespace->m_declarationOnly) return m_name;
    StringBuffer text(128);
    text.append(getTypeText());
    text.append(' ');
    if (m_namespace) {
        text.append(m_namespace->getName());
        text.append("::");
    }
    text.append(m_name);
    return text.toString();
}

// Covers static, transient, const and final; the scope, volatile and extern are not part of this
// text.
String VariableC::getModifiersString() const {
    StringBuffer text(128);
    if (m_static) text.append(CodeKeyword::getName(KeywordId::kStatic));
    codemodel::appendKeywordFlags(text, {{isTransient(), KeywordId::kTransient},
                     {m_const != 0, KeywordId::kConst},
                     {m_final != 0, KeywordId::kFinal}});
    return text.toString();
}

// The mask keeps the value within the three bits of m_scope, so the largest that can be stored is
// 7.
void VariableC::setScope(const Token& keyword) { m_scope = scopeFromKeyword(keyword) & 7; }

// The first argument is not used. Just a DataTypeC takes the dictionary; a type of another kind is
// passed over.
void VariableC::setDictionary(Object*, TokenDictionary* dictionary) {
    if (DataTypeC* type = asKind<DataTypeC>(m_type)) type->setDictionary(dictionary);
}

// DataTypeC

void DataTypeC::getFields(ObjectFields* table) {
    // Six bits bound the pointer depth to at most 63.
    FieldTable<DataTypeC>(table)
        .addField("m_type", tokenFieldType(), &DataTypeC::m_type)
        .addField("m_arrays", tokenFieldType(), &DataTypeC::m_arrays)
        .addField("m_flags", flagsFieldType("byte", {{"m_pointer", 6}, {"m_reference", 1}}), &DataTypeC::m_flags);
}

DataTypeC::DataTypeC() : m_flags(0), m_d(nullptr) { m_id = kTypeId; }

DataTypeC::~DataTypeC() {
    if (m_d) m_d->Release();
}

// The type holds a reference to the dictionary, which therefore outlives the statement that handed
// it down if the type does.
void DataTypeC::setDictionary(TokenDictionary* dictionary) { holdReference(m_d, dictionary); }

void DataTypeC::appendTypeText(StringBuffer& buffer) const {
    if (m_type.isValid()) {
        TokenArray* group = m_type.getTokenGroup();
        // A group is written by the dictionary when there is one; a single token, or a type that
        // has not been given a dictionary yet, goes through text().
        if (group && m_d)
            buffer.append(m_d->tokensToString(group, true));
        else
            buffer.append(text(m_type));
    }
    // Stars come before "&", the order C++ needs for a reference to a pointer: a count of 2 with
    // the reference bit set gives "char**&".
    for (int i = 0; i < m_pointer; i++) buffer.append('*');
    if (m_reference) buffer.append('&');
}

void DataTypeC::appendArrays(StringBuffer& buffer) const {
    int count = m_arrays.getCount();
    for (int i = 0; i < count; i++) {
        Token bound = m_arrays.get(i);
        // A dimension without a bound is kept as the "[]" operator token. It is written as it
        // stands, since the other branch would put a second pair of brackets around it. Bounds of
        // 3 and none give "[3][]".
        if (bound.isOperator(OperatorId::kBrackets)) {
            buffer.append("[]");
        } else {
            buffer.append('[');
            buffer.append(text(bound));
            buffer.append(']');
        }
    }
}

String DataTypeC::toString() const {
    StringBuffer buffer(128);
    appendTypeText(buffer);
    if (m_arrays.getCount() > 0) appendArrays(buffer);
    return buffer.toString();
}

bool DataTypeC::equals(const Object* other) const {
    if (!other || !DataTypeC::s_class.isKindOf(other)) return false;
    const DataTypeC* type = static_cast<const DataTypeC*>(other);
    // Dictionaries are compared by identity, so types with the same text but different
    // dictionaries are not equal.
    return type->m_d == m_d && type->m_pointer == m_pointer && type->m_reference == m_reference &&
           m_type.equals(type->m_type);
}

// A single token must be a keyword. In a group operators are accepted too, so "unsigned int"
// passes, while one token that is neither, such as a class name, makes the result false.
bool DataTypeC::isBasicType() const {
    TokenArray* group = m_type.getTokenGroup();
    if (!group) return m_type.isKeyword();
    for (int i = 0; i < group->size(); i++) {
        const Token& token = group->at(i);
        if (!token.isKeyword() && !token.isOperator()) return false;
    }
    return true;
}

bool DataTypeC::isVoid() const {
    // m_flags holds the pointer count and the reference bit together, so one test against 0 rules
    // out "void*" as well as a reference.
    return m_type.isKeyword(KeywordId::kVoid) && m_flags == 0 && m_arrays.getCount() == 0;
}

void DataTypeC::addArray(const Token& bound) {
    // Compacts a copy, because the caller's token is const and stays as it was.
    Token dimension = bound;
    dimension.compact();
    m_arrays.add(dimension);
}

// Adds dimensions without bounds: a count of 2 is written as "[][]", and 0 adds nothing.
void DataTypeC::addArrayDimensions(int count) {
    for (int i = 0; i < count; i++) m_arrays.add(Token(OperatorId::kBrackets, tokenOperator));
}

// TypedefStatementC

void TypedefStatementC::getFields(ObjectFields* table) {
    FieldTable<TypedefStatementC>(table)
        .addObject("m_dataType", "TypeBase", &TypedefStatementC::m_dataType)
        .addField("m_name", tokenFieldType(), &TypedefStatementC::m_name)
        .addField("m_params", tokenFieldType(), &TypedefStatementC::m_params);
}

bool TypedefStatementC::keepLoadedKinds() {
    bool kept = StatementC::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_dataType);
    return kept;
}

TypedefStatementC::~TypedefStatementC() {
    if (m_dataType) m_dataType->Release();
}

void TypedefStatementC::setDataType(TypeBase* type) { holdReference(m_dataType, type); }

// The model's own notation and not C source: the name comes first, then the type, as in "typedef
// Size : int". A function type follows with " function" and its parameters. Parts that are missing
// are left out.
String TypedefStatementC::toString() const {
    StringBuffer text(128);
    text.append(CodeKeyword::getName(KeywordId::kTypedef));
    text.append(' ');
    if (m_name.isValid()) text.append(tokenGroupToString(m_name));
    if (m_dataType) {
        text.append(" : ");
        text.append(m_dataType->toString());
    }
    if (m_params.isValid()) {
        text.append(" function");
        text.append(tokenGroupToString(m_params));
    }
    return text.toString();
}

void TypedefStatementC::setParent(Object* parent, TokenDictionary* dictionary) {
    ObjectTokenized::setParent(parent, dictionary);
    // A DataTypeC gets the dictionary alone, with no parent link.
    if (DataTypeC* type = asKind<DataTypeC>(m_dataType)) type->setDictionary(dictionary);
}

// EnumC

void EnumC::getFields(ObjectFields* table) {
    FieldTable<EnumC>(table)
        .addField("m_tag", tokenFieldType(), &EnumC::m_tag)
        .addField("m_name", tokenFieldType(), &EnumC::m_name)
        .addObject("m_enumNames", "TokenArray", &EnumC::m_enumNames)
        .addVector("m_enumValues", "Object", &EnumC::m_enumValues);
}

bool EnumC::keepLoadedKinds() {
    bool kept = StatementC::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_enumNames);
    kept &= codemodel::keepOwned(m_enumValues);
    return kept;
}

EnumC::~EnumC() {
    if (m_enumNames) m_enumNames->Release();
    if (m_enumValues) m_enumValues->Release();
}

// The name wins over the tag. With neither the result is empty, and toString() then gives "enum"
// and a blank.
String EnumC::getName() const {
    if (m_name.isValid()) return tokenToString(m_name);
    if (m_tag.isValid()) return tokenToString(m_tag);
    return String();
}

String EnumC::toString() const {
    StringBuffer text(128);
    text.append(CodeKeyword::getName(KeywordId::kEnum));
    text.append(' ');
    text.append(getName());
    return text.toString();
}

// Keeps a reference to the directive together with its place; null is ignored.
void EnumC::addDirective(int place, StatementC* directive) {
    if (directive) m_directives.emplace_back(place, SmartObject<StatementC>(directive));
}

// Names and values are matched by index, and the value array is made for the first enumerator that
// has a value. For "A, B = 5, C" the 5 goes to slot 1, slot 0 has no value, and the array ends
// before C. The name must be added first, as the slot is taken from the new count of names.
void EnumC::addValue(const Token& name, ExpressionC* value) {
    if (!m_enumNames) m_enumNames = new TokenArray();
    m_enumNames->add(name);
    if (!value) return;
    if (!m_enumValues) m_enumValues = new VectorObject();
    m_enumValues->setAtGrow(m_enumNames->size() - 1, value);
}

// Trims the arrays to their contents. Either can be missing: there are no values when no
// enumerator was given one.
void EnumC::compact() {
    if (m_enumNames) m_enumNames->trimToSize();
    if (m_enumValues) m_enumValues->trimToSize();
}

// Null means no explicit value: the index is out of range, the slot is empty, or it holds
// something other than an expression.
ExpressionC* EnumC::getValue(int index) const {
    if (!m_enumValues || index < 0 || index >= m_enumValues->size()) return nullptr;
    return asKind<ExpressionC>(static_cast<Object*>(m_enumValues->get(index)));
}

void EnumC::setParent(Object* parent, TokenDictionary* dictionary) {
    StatementC::setParent(parent, dictionary);
    // Values keep the enum as their parent. Enumerators without a value are skipped.
    for (int i = 0; i < getValueCount(); i++)
        if (ExpressionC* value = getValue(i)) value->setParent(this, dictionary);
}

// VariableStatementC and its kinds

void VariableStatementC::getFields(ObjectFields* table) {
    FieldTable<VariableStatementC>(table).addObject("m_var", "VariableC", &VariableStatementC::m_var);
}

bool VariableStatementC::keepLoadedKinds() {
    bool kept = StatementC::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_var);
    return kept;
}

void VariableInitializerC::getFields(ObjectFields* table) {
    FieldTable<VariableInitializerC>(table).addObject("m_exp", "ExpressionC", &VariableInitializerC::m_exp);
}

bool VariableInitializerC::keepLoadedKinds() {
    bool kept = VariableStatementC::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_exp);
    return kept;
}

void VariableConstructorC::getFields(ObjectFields* table) {
    // m_params is a group held by value and not a pointer, so this class has no reference of its
    // own to release.
    FieldTable<VariableConstructorC>(table).addObject("m_params", "Object", &VariableConstructorC::m_params);
}

VariableStatementC::~VariableStatementC() {
    if (m_var) m_var->Release();
}

void VariableStatementC::setParent(Object* parent, TokenDictionary* dictionary) {
    ObjectTokenized::setParent(parent, dictionary);
    // The variable hands the dictionary on to its data type.
    if (m_var) m_var->setDictionary(this, dictionary);
}

void VariableStatementC::setVariable(VariableC* variable) { holdReference(m_var, variable); }

// A statement whose variable is missing renders as empty text.
String VariableStatementC::variableText() const { return m_var ? m_var->toString() : String(); }

// Releases just the initializer; the base destructor releases the variable.
VariableInitializerC::~VariableInitializerC() {
    if (m_exp) m_exp->Release();
}

// The expression gets its parent link later, from setParent().
void VariableInitializerC::setExpression(ExpressionC* expression) { holdReference(m_exp, expression); }

// Gives "int x = 5" for a variable "int x" and the expression "5".
String VariableInitializerC::toString() const { return codemodel::headAndTail(variableText(), " = ", m_exp); }

void VariableInitializerC::setParent(Object* parent, TokenDictionary* dictionary) {
    VariableStatementC::setParent(parent, dictionary);
    if (m_exp) m_exp->setParent(this, dictionary);
}

String VariableConstructorC::toString() const {
    StringBuffer text(128);
    text.append(variableText());
    text.append('(');
    for (int i = 0; i < m_params.size(); i++) {
        if (i > 0) text.append(", ");
        // A missing argument keeps its place between the commas, so 1, null and 2 are written as
        // "(1, , 2)".
        if (Object* argument = m_params.get(i)) text.append(argument->toString());
    }
    text.append(')');
    return text.toString();
}

// Arguments are plain objects; those that are not ObjectTokenized get neither parent nor
// dictionary.
void VariableConstructorC::setParent(Object* parent, TokenDictionary* dictionary) {
    VariableStatementC::setParent(parent, dictionary);
    for (int i = 0; i < m_params.size(); i++)
        if (ObjectTokenized* argument = asKind<ObjectTokenized>(m_params.get(i))) argument->setParent(this, dictionary);
}

VariableBitfieldC::~VariableBitfieldC() {
    if (m_width) m_width->Release();
}

void VariableBitfieldC::setWidth(ExpressionC* width) { holdReference(m_width, width); }

// A width of 3 on "int x" gives "int x : 3".
String VariableBitfieldC::toString() const { return codemodel::headAndTail(variableText(), " : ", m_width); }

// The base runs first and serves the variable; the width then gets this statement as its parent.
void VariableBitfieldC::setParent(Object* parent, TokenDictionary* dictionary) {
    VariableStatementC::setParent(parent, dictionary);
    if (m_width) m_width->setParent(this, dictionary);
}
