/*
 * Builds, compares, prints, merges and archives the methods of a source code model, along with
 * their parameter lists and template arguments. A method holds one counted reference to its return
 * type and one to its parameter list, while its namespace is an uncounted back-link. Comparing
 * signatures goes from the method through the parameter list down to the variables' types, and
 * merging a definition into its declaration depends on that comparison. Text is built in the same
 * direction, the method adding its name and the lists the rest. Loading has to read the fields in
 * the order in which storing wrote them.
 */
#include "codemodel/MethodC.h"

#include "archive/Archive.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/VariableC.h"
#include "lang/StringBuffer.h"
#include "reflect/ObjectFields.h"
#include "reflect/TypeEx.h"

LARK_IMPLEMENT_DATA_OBJECT(MethodC, BlockC)
LARK_IMPLEMENT_CLASS(OperatorMethodC, MethodC)
LARK_IMPLEMENT_DATA_OBJECT(TemplateMethodC, MethodC)
LARK_IMPLEMENT_DATA_OBJECT(ParametersC, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(TemplateArgumentC, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(TemplateArgumentsC, DataObject)

using codemodel::asKind;
using codemodel::flagsFieldType;
using codemodel::tokenFieldType;

// Two nulls count as equal through the identity test, a null and an object as different; only two
// distinct objects reach equals().
static bool sameOrEqual(const Object* a, const Object* b) {
    if (a == b) return true;
    return a && b && a->equals(b);
}

// MethodC

// The exception and initializer lists are declared as plain words; the
// namespace is a back-link, compared by identity.
void MethodC::getFields(ObjectFields* table) {
    FieldTable<MethodC>(table)
        .addObject("m_namespace", "NamespaceC", &MethodC::m_namespace)
        .setWeakReference()
        .setUniqueReference()
        .addObject("m_returnType", "TypeBase", &MethodC::m_returnType)
        .addObject("m_params", "ParametersC", &MethodC::m_params);
    table->addDword(String("m_exceptions"), memberOffset(&MethodC::m_exceptions));
    table->addDword(String("m_initializers"), memberOffset(&MethodC::m_initializers));
    // Names and widths follow the bit-fields of the union, lowest bit first, so a flag inserted
    // there needs the same place here. For example, m_scope takes bits 0 to 2 and the nine single
    // flags after it bits 3 to 11, which puts m_declarationOnly at bit 12, the 0x1000 of
    // kInitialFlags.
    FieldTable<MethodC>(table)
        .addField("m_other", tokenFieldType(), &MethodC::m_other)
        .addField("m_flags",
                  flagsFieldType("dword", {{"m_scope", 3},
                                           {"m_static", 1},
                                           {"m_const", 1},
                                           {"m_inline", 1},
                                           {"m_virtual", 1},
                                           {"m_abstract", 1},
                                           {"m_final", 1},
                                           {"m_native", 1},
                                           {"m_synchronized", 1},
                                           {"m_strict", 1},
                                           {"m_declarationOnly", 1},
                                           {"m_operator", 1},
                                           {"m_constructor", 1},
                                           {"m_destructor", 1},
                                           {"m_callType", 3}}),
                  &MethodC::m_flags);
}

// m_namespace is left alone because no reference is counted for it; releasing it would take away a
// count that belongs to another holder.
MethodC::~MethodC() {
    if (m_returnType) m_returnType->Release();
    if (m_params) m_params->Release();
}

void MethodC::setReturnType(TypeBase* type) { holdReference(m_returnType, type); }

// The parameter must not be null, and its previous m_scope is overwritten. After mergeDefinition
// two methods can hold the same list, so a parameter added through one also appears in the other.
void MethodC::addParameter(VariableC* parameter) {
    if (!m_params) m_params = new ParametersC();
    parameter->m_scope = scopeParameter;
    m_params->m_params.add(parameter);
}

int MethodC::getParameterCount() const { return m_params ? m_params->getCount() : 0; }

// A caller that pairs methods has to match their names itself. A missing parameter list matches
// only another missing one, not an empty list.
bool MethodC::hasSameSignature(const MethodC* other) const {
    if (m_destructor != other->m_destructor || m_operator != other->m_operator) return false;
    if (m_params) {
        if (!other->m_params || !m_params->equals(other->m_params)) return false;
    } else if (other->m_params) {
        return false;
    }
    // Constness decides only when there is a return type: "int f()" and "int f() const" differ,
    // while two methods without a return type match whatever their m_const says.
    if (m_returnType) {
        if (!sameOrEqual(m_returnType, other->m_returnType)) return false;
        return m_const == other->m_const;
    }
    return !other->m_returnType;
}

// A destructor of Foo gives "~Foo" and an addition operator "operator +". A conversion to int
// carries the parentheses operator as its name token, so its return type is written instead,
// giving "operator int".
void MethodC::appendName(StringBuffer& text) const {
    if (!m_destructor && !m_operator) {
        text.append(tokenToString(m_name));
        return;
    }
    if (m_destructor) text.append('~');
    if (m_operator) {
        text.append(CodeKeyword::getName(KeywordId::kOperator));
        text.append(' ');
    }
    // A conversion operator is named by its target type.
    if (m_name.isOperator(OperatorId::kParens)) {
        if (m_returnType) text.append(m_returnType->toString());
    } else {
        text.append(tokenToString(m_name));
    }
}

// A plain name needs no buffer; appendName would give the same text for it.
String MethodC::getName() const {
    if (!m_destructor && !m_operator) return tokenToString(m_name);
    StringBuffer text(64);
    appendName(text);
    return text.toString();
}

String MethodC::getModifiersString() const {
    StringBuffer text(16);
    if (m_static) text.append(CodeKeyword::getName(KeywordId::kStatic));
    codemodel::appendKeywordFlags(text, {{m_inline != 0, KeywordId::kInline},
                                         {m_virtual != 0, KeywordId::kVirtual},
                                         {m_const != 0, KeywordId::kConst},
                                         {m_abstract != 0, KeywordId::kAbstract},
                                         {m_final != 0, KeywordId::kFinal},
                                         {m_native != 0, KeywordId::kNative},
                                         {m_synchronized != 0, KeywordId::kSynchronized},
                                         {m_strict != 0, KeywordId::kStrictfp}});
    return text.toString();
}

String MethodC::parametersToString() const {
    return m_params ? m_params->toString() : CodeOperator::getName(OperatorId::kParens);
}

String MethodC::toString() const {
    bool insideClass = m_parent && ClassC::s_class.isKindOf(m_parent);
    StringBuffer text(64);
    // The qualifier is written where the surroundings do not supply it, and for static methods
    // even inside a class. A static method run of A reads "A::run" before its parameters, a
    // non-static one whose parent is a class just "run".
    if (m_namespace && (m_static || !insideClass)) {
        text.append(m_namespace->getName(m_d));
        text.append(CodeOperator::getName(OperatorId::kScope));
        appendName(text);
    } else {
        text.append(getName());
    }
    text.append(parametersToString());
    return text.toString();
}

bool MethodC::isJavaRecord() const {
    static const String s_record("record");
    return asKind<TypeReference>(m_returnType) && m_returnType->m_name.equals(s_record);
}

// The signature check also ensures that both methods have a parameter list or neither has, so
// taking over the definition's list cannot drop parameters this declaration had.
void MethodC::mergeDefinition(MethodC* definition) {
    if (!m_declarationOnly || definition->m_declarationOnly || !hasSameSignature(definition)) return;
    if (definition->hasChildren()) addAll(definition, true);
    // The definition's parameter names win; the list is shared.
    holdReference(m_params, definition->m_params);
    m_initializers = definition->m_initializers;
}

// The return type and parameters are held beside the block's children, so they are given the
// dictionary separately.
void MethodC::setParent(Object* parent, TokenDictionary* dictionary) {
    ObjectBlock::setParent(parent, dictionary);
    if (DataTypeC* type = asKind<DataTypeC>(m_returnType)) type->setDictionary(dictionary);
    if (m_params) m_params->setDictionary(parent, dictionary);
}

// Without the test for a parent, a free function with neither parent nor namespace would compare
// null with null and count as staying.
bool MethodC::staysWithOwner() const { return m_parent && m_parent == static_cast<Object*>(m_namespace); }

void MethodC::compact() {
    ObjectBlock::compact();
    if (m_params) m_params->m_params.compact();
    m_exceptions.compact();
    m_initializers.compact();
}

void MethodC::serialize(Archive& ar) {
    codemodel::LoadingPass pass(ar, this);
    DataObject::serialize(ar, &BlockC::s_class);
    if (ar.IsStoring()) {
        ar << static_cast<Object*>(m_namespace);
        ar << m_flags;
        ar << static_cast<Object*>(m_returnType);
        ar << static_cast<Object*>(m_params);
    } else {
        // A plain pointer: the archive's other references keep the
        // namespace alive.
        Object* ns = ar.readObject(&NamespaceC::s_class);
        m_namespace = static_cast<NamespaceC*>(ns);
        // Gives back the reference that came with the object read, since the destructor will not
        // release one for the namespace.
        if (ns) ns->Release();
        codemodel::noteWeakTarget(ns);
        ar >> m_flags;
        TypeBase* type = static_cast<TypeBase*>(ar.readObject(&TypeBase::s_class));
        // The member takes over the reference that came with the read, so none is added; the type
        // held before is released so that loading into a used method does not leak it.
        if (m_returnType) m_returnType->Release();
        m_returnType = type;
        ParametersC* params = static_cast<ParametersC*>(ar.readObject(&ParametersC::s_class));
        if (m_params) m_params->Release();
        m_params = params;
    }
    m_exceptions.serialize(ar);
    m_initializers.serialize(ar);
    refuseStrayMembers(ar);
    pass.finish();
}

// TemplateMethodC

void TemplateMethodC::getFields(ObjectFields* table) {
    FieldTable<TemplateMethodC>(table)
        .addObject("m_templateArguments", "TemplateArgumentsC", &TemplateMethodC::m_templateArguments);
}

// The list made here is kept for the method's whole life, so the other methods use it without a
// null test.
TemplateMethodC::TemplateMethodC() : m_templateArguments(new TemplateArgumentsC()) {}

TemplateMethodC::~TemplateMethodC() { m_templateArguments->Release(); }

String TemplateMethodC::toString() const {
    StringBuffer text(64);
    text.append(getName());
    if (m_templateArguments->getCount() > 0) {
        text.append(' ');
        text.append(m_templateArguments->toString(m_d));
    }
    text.append(' ');
    text.append(parametersToString());
    return text.toString();
}

void TemplateMethodC::compact() {
    MethodC::compact();
    m_templateArguments->compact();
}

void TemplateMethodC::serialize(Archive& ar) {
    codemodel::LoadingPass pass(ar, this);
    MethodC::serialize(ar);
    // The existing list is filled in place instead of being read as a new object, and its data
    // follows the method's own in both directions.
    m_templateArguments->serialize(ar);
    pass.finish();
}

// ParametersC

void ParametersC::getFields(ObjectFields* table) {
    FieldTable<ParametersC>(table).addObject("m_params", "Object", &ParametersC::m_params);
}

void ParametersC::serialize(Archive& ar) {
    codemodel::LoadingPass pass(ar, this);
    DataObject::serialize(ar);
    if (!ar.IsLoading()) return;
    // Elements of other kinds must not stay in the list, because getParameter casts to VariableC
    // without checking.
    codemodel::refuseDropped(ar, codemodel::keepElements(m_params, {&VariableC::s_class}));
    pass.finish();
}

VariableC* ParametersC::getParameter(int index) const { return static_cast<VariableC*>(m_params.get(index)); }

// A null entry keeps its place between the commas, so a list of three with an empty middle reads
// "(a, , b)".
String ParametersC::toString() const {
    if (m_params.size() == 0) return CodeOperator::getName(OperatorId::kParens);
    StringBuffer text(128);
    text.append('(');
    for (int i = 0; i < m_params.size(); i++) {
        if (i > 0) text.append(", ");
        if (Object* parameter = m_params.get(i)) text.append(parameter->toString());
    }
    text.append(')');
    return text.toString();
}

// Parameter names do not matter: (int a, int b) equals (int x, int y). A null entry matches only a
// null at the same position.
bool ParametersC::equals(const Object* other) const {
    if (!other || !ParametersC::s_class.isKindOf(other)) return false;
    const ParametersC* list = static_cast<const ParametersC*>(other);
    int count = m_params.size();
    if (count != list->m_params.size()) return false;
    for (int i = 0; i < count; i++) {
        VariableC* mine = getParameter(i);
        VariableC* theirs = list->getParameter(i);
        if (!mine || !theirs) {
            if (mine != theirs) return false;
            continue;
        }
        if (!sameOrEqual(mine->m_type, theirs->m_type)) return false;
    }
    return true;
}

VariableC* ParametersC::findParameter(const String& name) const {
    for (int i = 0; i < m_params.size(); i++) {
        VariableC* parameter = getParameter(i);
        if (parameter && parameter->m_name.equals(name)) return parameter;
    }
    return nullptr;
}

void ParametersC::setDictionary(Object* parent, TokenDictionary* dictionary) {
    for (int i = 0; i < m_params.size(); i++)
        if (VariableC* parameter = getParameter(i)) parameter->setDictionary(parent, dictionary);
}

// TemplateArgumentC

void TemplateArgumentC::getFields(ObjectFields* table) {
    FieldTable<TemplateArgumentC>(table).addField("m_tokens", tokenFieldType(), &TemplateArgumentC::m_tokens);
}

// A null or empty array leaves the argument's tokens as they were.
void TemplateArgumentC::setTokens(TokenArray* tokens) {
    if (!tokens || tokens->size() == 0) return;
    if (tokens->size() == 1)
        m_tokens = tokens->get(0);
    else
        m_tokens = Token(tokens);
    m_tokens.Token::compact();
}

// Token text can be resolved only through a dictionary, so without one the result is empty, as it
// is for an argument that never received tokens.
String TemplateArgumentC::toString(TokenDictionary* dictionary) const {
    if (!m_tokens.isValid() || !dictionary) return String();
    return dictionary->toString(static_cast<const Token&>(m_tokens));
}

// TemplateArgumentsC

void TemplateArgumentsC::getFields(ObjectFields* table) {
    FieldTable<TemplateArgumentsC>(table).addObject("m_arguments", "Object", &TemplateArgumentsC::m_arguments);
}

// An argument is added even when the array is null or empty, so later arguments keep their
// positions.
void TemplateArgumentsC::addArgument(TokenArray* tokens) {
    SmartObject<TemplateArgumentC> argument = makeObject<TemplateArgumentC>();
    argument->setTokens(tokens);
    m_arguments.add(argument.get());
}

String TemplateArgumentsC::toString(TokenDictionary* dictionary) const {
    StringBuffer text(128);
    for (int i = 0; i < m_arguments.size(); i++) {
        if (i > 0) text.append(", ");
        if (TemplateArgumentC* argument = asKind<TemplateArgumentC>(m_arguments.get(i)))
            text.append(argument->toString(dictionary));
    }
    return text.toString();
}
