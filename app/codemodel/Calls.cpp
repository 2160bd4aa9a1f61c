/*
 * Prints, parents and archives the call expressions and the new expressions of the code model. The
 * kinds of call differ mainly in what they print before the call; the name and the argument list
 * come from CallExpressionC::appendCall. After loading, keepLoadedKinds checks that the objects
 * read are of the kinds the members need. setParent carries the parent and the dictionary down the
 * tree, and what it hands to the parts differs between the classes. LambdaC also archives its form
 * by hand, depending on the schema.
 */
#include "codemodel/Calls.h"

#include "archive/Archive.h"
#include "codemodel/BlockC.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/MethodC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/StatementHelpers.h"
#include "codemodel/VariableC.h"
#include "lang/StringBuffer.h"
#include "reflect/ObjectFields.h"

// The DATA_OBJECT kinds have a field table below. The others add no table of their own; LambdaC
// writes its extra members in serialize instead.
LARK_IMPLEMENT_DATA_OBJECT(CallExpressionC, ExpressionC)
LARK_IMPLEMENT_DATA_OBJECT(IndirectCallC, CallExpressionC)
LARK_IMPLEMENT_CLASS(ThisCallC, CallExpressionC)
LARK_IMPLEMENT_CLASS(SuperCallC, CallExpressionC)
LARK_IMPLEMENT_CLASS(LambdaC, CallExpressionC)
LARK_IMPLEMENT_CLASS(GlobalCallC, CallExpressionC)
LARK_IMPLEMENT_DATA_OBJECT(NamespaceCallC, GlobalCallC)
LARK_IMPLEMENT_CLASS(MacroC, CallExpressionC)
LARK_IMPLEMENT_DATA_OBJECT(ObjectCallC, CallExpressionC)
LARK_IMPLEMENT_DATA_OBJECT(UnknownKeywordExpressionC, ExpressionC)
LARK_IMPLEMENT_DATA_OBJECT(NewExpressionC, ExpressionC)
LARK_IMPLEMENT_CLASS(NewObjectExpressionC, NewExpressionC)
LARK_IMPLEMENT_DATA_OBJECT(NewClassExpressionC, NewExpressionC)
LARK_IMPLEMENT_DATA_OBJECT(NewArrayExpressionC, NewExpressionC)
LARK_IMPLEMENT_DATA_OBJECT(InitStructC, ExpressionC)

using codemodel::asKind;
using codemodel::holdOperand;
using codemodel::passDictionary;
using codemodel::tokenFieldType;

// Each expression is followed by a separator and the last one is cut off. The test for an empty
// list matters, because the buffer already holds the caller's text: without it "f(" would lose
// both characters.
void appendExpressionList(const ObjectGroup& expressions, StringBuffer& text) {
    int count = expressions.size();
    for (int i = 0; i < count; i++) {
        codemodel::appendTextOf(expressions.get(i), text);
        text.append(", ");
    }
    if (count > 0) text.setLength(text.length() - 2);
}

// Entries that are not ObjectTokenized are skipped. The parent is whatever the caller passes,
// which is not always the node that holds the list.
void setParentOfAll(const ObjectGroup& expressions, Object* parent, TokenDictionary* dictionary) {
    for (int i = 0; i < expressions.size(); i++)
        if (ObjectTokenized* node = asKind<ObjectTokenized>(expressions.get(i))) node->setParent(parent, dictionary);
}

namespace {

// The prefix, then the call.
String prefixedCall(const String& prefix, const CallExpressionC* call) {
    StringBuffer text(128);
    text.append(prefix);
    call->appendCall(text);
    return text.toString();
}

// The separator between the keyword and the call depends on the call's dictionary.
String qualifiedCall(int keyword, const CallExpressionC* call) {
    StringBuffer text(128);
    text.append(CodeKeyword::getName(keyword));
    text.append(codemodel::memberSeparator(call->getDictionary()));
    call->appendCall(text);
    return text.toString();
}

}  // namespace

// Field tables

void CallExpressionC::getFields(ObjectFields* table) {
    // The weak mark belongs to m_method, the field added just before it: a call refers to the
    // method it is bound to without owning it.
    FieldTable<CallExpressionC>(table)
        .addField("m_name", tokenFieldType(), &CallExpressionC::m_name)
        .addObject("m_params", "Object", &CallExpressionC::m_params)
        .addObject("m_method", "MethodC", &CallExpressionC::m_method)
        .setWeakReference();
}

// The arguments may be any object (the machine-code translation passes what
// its stack holds) and are only printed, so only the binding is checked.
bool CallExpressionC::keepLoadedKinds() {
    // The base class checks its members first. Here and in the overrides below, &= evaluates its
    // right side even when kept is already false, so one bad member does not stop the others from
    // being checked; && would.
    bool kept = ExpressionC::keepLoadedKinds();
    kept &= codemodel::keepWeakHeld(m_method);
    return kept;
}

void IndirectCallC::getFields(ObjectFields* table) {
    FieldTable<IndirectCallC>(table).addObject("m_var", "VariableC", &IndirectCallC::m_var).setWeakReference();
}

bool IndirectCallC::keepLoadedKinds() {
    bool kept = CallExpressionC::keepLoadedKinds();
    kept &= codemodel::keepWeakHeld(m_var);
    return kept;
}

void NamespaceCallC::getFields(ObjectFields* table) {
    FieldTable<NamespaceCallC>(table).addField("m_namespace", tokenFieldType(), &NamespaceCallC::m_namespace);
}

void ObjectCallC::getFields(ObjectFields* table) {
    FieldTable<ObjectCallC>(table)
        .addObject("m_object", "ExpressionC", &ObjectCallC::m_object)
        .addField("m_operator", tokenFieldType(), &ObjectCallC::m_operator);
}

bool ObjectCallC::keepLoadedKinds() {
    bool kept = CallExpressionC::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_object);
    return kept;
}

void UnknownKeywordExpressionC::getFields(ObjectFields* table) {
    FieldTable<UnknownKeywordExpressionC>(table)
        .addField("m_keyword", tokenFieldType(), &UnknownKeywordExpressionC::m_keyword)
        .addObject("m_expression", "ExpressionC", &UnknownKeywordExpressionC::m_expression);
}

bool UnknownKeywordExpressionC::keepLoadedKinds() {
    bool kept = ExpressionC::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_expression);
    return kept;
}

void NewExpressionC::getFields(ObjectFields* table) {
    FieldTable<NewExpressionC>(table)
        .addObject("m_dataType", "TypeBase", &NewExpressionC::m_dataType)
        .addObject("m_params", "Object", &NewExpressionC::m_params);
}

bool NewExpressionC::keepLoadedKinds() {
    bool kept = ExpressionC::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_dataType);
    return kept;
}

void NewClassExpressionC::getFields(ObjectFields* table) {
    FieldTable<NewClassExpressionC>(table)
        .addObject("m_constructor", "CallExpressionC", &NewClassExpressionC::m_constructor)
        .addObject("m_body", "BlockC", &NewClassExpressionC::m_body);
}

bool NewClassExpressionC::keepLoadedKinds() {
    bool kept = NewExpressionC::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_constructor);
    kept &= codemodel::keepOwned(m_body);
    return kept;
}

void NewArrayExpressionC::getFields(ObjectFields* table) {
    FieldTable<NewArrayExpressionC>(table)
        .addObject("m_arrays", "Object", &NewArrayExpressionC::m_arrays)
        .addObject("m_initStruct", "InitStructC", &NewArrayExpressionC::m_initStruct);
}

bool NewArrayExpressionC::keepLoadedKinds() {
    bool kept = NewExpressionC::keepLoadedKinds();
    // The accepted class is named explicitly here, since setInitStruct takes any Object and the
    // member's type does not narrow it.
    kept &= codemodel::keepOwned(m_initStruct, {&InitStructC::s_class});
    return kept;
}

void InitStructC::getFields(ObjectFields* table) {
    FieldTable<InitStructC>(table).addObject("m_values", "ExpressionC", &InitStructC::m_values);
}

// CallExpressionC and its kinds

String CallExpressionC::toString() const { return prefixedCall(String(), this); }

// The arguments get the call's own parent, not the call, so walking up from an argument does not
// pass through the call.
void CallExpressionC::setParent(Object* parent, TokenDictionary* dictionary) {
    ObjectTokenized::setParent(parent, dictionary);
    setParentOfAll(m_params, parent, dictionary);
}

// A bound method supplies the name; the token is used only while the call is unbound.
void CallExpressionC::appendCall(StringBuffer& text) const {
    if (m_method)
        m_method->appendName(text);
    else
        text.append(tokenToString(m_name));
    text.append('(');
    appendExpressionList(m_params, text);
    text.append(')');
}

// With the variable callback and the arguments a and b this gives "(*callback)(a, b)". Without a
// variable the parentheses hold only the star.
String IndirectCallC::toString() const {
    StringBuffer text(128);
    text.append("(*");
    if (m_var) text.append(m_var->m_name);
    text.append(")(");
    appendExpressionList(m_params, text);
    text.append(')');
    return text.toString();
}

LambdaC::~LambdaC() {
    if (m_function) m_function->Release();
}

// The lambda owns a reference to its function, which the destructor releases.
void LambdaC::setFunction(MethodC* function) { holdReference(m_function, function); }

void LambdaC::serialize(Archive& ar) {
    codemodel::LoadingPass pass(ar, this);
    // The form is written when the schema the class record announces holds
    // it, and read when the schema stored with the record does.
    const uint32_t schema = ar.IsStoring() ? (s_class.getSchema() & ~kSchemaAcceptOlder) : ar.getObjectSchema();
    // kNoSchema is ruled out on its own, so that it is not compared as if it were a schema number.
    // A record without the form leaves the form's members as they are.
    const bool withForm = schema != Archive::kNoSchema && schema >= kSchemaWithForm;
    DataObject::serialize(ar, getClass());
    if (withForm) {
        if (ar.IsStoring())
            storeForm(ar);
        else
            loadForm(ar);
    }
    refuseStrayMembers(ar);
    pass.finish();
}

// The form, the interface's method, the target, the qualifier, the flags,
// the captured count, then the counted casts and markers.
void LambdaC::storeForm(Archive& ar) const {
    // loadForm reads exactly this sequence, so the two have to change together, and a new member
    // needs a schema test like the one in serialize.
    ar.writeByte(m_form);
    ar.writeObject(m_function);
    ar.writeObject(m_target);
    ar.writeString(m_qualifier);
    ar.writeByte(m_creates ? 1 : 0);
    ar.writeByte(m_unbound ? 1 : 0);
    ar.writeInt(m_captured);
    ar.writeCount(static_cast<uint32_t>(m_narrowed.size()));
    for (uint8_t narrowed : m_narrowed) ar.writeByte(narrowed);
    ar.writeCount(static_cast<uint32_t>(m_markers.size()));
    for (const String& marker : m_markers) ar.writeString(marker);
}

void LambdaC::loadForm(Archive& ar) {
    // The byte is taken as it comes; keepLoadedKinds later rejects a value beyond kAdapted.
    m_form = static_cast<Form>(ar.readByte());
    // Lets go of the current function first, because the next line assigns the pointer directly
    // and would otherwise lose that reference.
    setFunction(nullptr);
    m_function = static_cast<MethodC*>(ar.readOwnedObject());
    Object* target = ar.readObject();
    m_target = static_cast<MethodC*>(target);
    // The read returned a reference of its own. It is given back only after m_target has been set,
    // and m_target is not released in the destructor as m_function is.
    if (target) target->Release();
    m_qualifier = ar.readString();
    m_creates = ar.readByte() != 0;
    m_unbound = ar.readByte() != 0;
    m_captured = ar.readInt();
    const uint32_t narrowed = ar.readCount();
    // The count is checked before the list is sized, so a damaged one ends the load instead of
    // asking for a huge allocation. Exactly kMaxListed entries still pass; the markers below
    // follow the same rule.
    if (narrowed > kMaxListed) throwArchiveException(EArchive::kBadFormat, ar.getName());
    m_narrowed.assign(narrowed, 0);
    for (uint8_t& cast : m_narrowed) cast = ar.readByte();
    const uint32_t markers = ar.readCount();
    if (markers > kMaxListed) throwArchiveException(EArchive::kBadFormat, ar.getName());
    m_markers.assign(markers, String());
    for (String& marker : m_markers) ar.readString(marker);
}

// A form it does not know, or more captured values than arguments, is
// damage, as a member of another kind is.
bool LambdaC::keepLoadedKinds() {
    bool kept = CallExpressionC::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_function);
    kept &= codemodel::keepWeakHeld(m_target);
    // With two arguments, two captured values pass and three do not. The lambda then falls back to
    // a plain call that captures nothing, so it stays usable, and false reports the damage.
    if (m_form > kAdapted || m_captured < 0 || m_captured > m_params.size()) {
        m_form = kCall;
        m_captured = 0;
        kept = false;
    }
    return kept;
}

String ThisCallC::toString() const { return qualifiedCall(KeywordId::kThis, this); }

String SuperCallC::toString() const { return qualifiedCall(KeywordId::kSuper, this); }

// The scope operator with nothing before it, as in "::f(x)".
String GlobalCallC::toString() const { return prefixedCall(CodeOperator::getName(OperatorId::kScope), this); }

// The blank belongs to the namespace, so without one the text is the same as that of a global
// call.
String NamespaceCallC::toString() const {
    StringBuffer text(128);
    if (m_namespace.isValid()) {
        text.append(tokenToString(m_namespace));
        text.append(' ');
    }
    text.append(CodeOperator::getName(OperatorId::kScope));
    appendCall(text);
    return text.toString();
}

ObjectCallC::~ObjectCallC() {
    if (m_object) m_object->Release();
}

// operandText puts the text together from two methods: textOperand names the object as the
// operand, and appendTextPiece supplies what stands around it.
String ObjectCallC::toString() const { return operandText(); }

const ExpressionC* ObjectCallC::textOperand(int index, bool& parenthesise) const {
    parenthesise = false;
    return m_object;
}

// Nothing stands before the object, so piece 0 is empty. After it come the operator and the call:
// the object list, the operator "." and the call add(x) give "list . add(x)". A missing object or
// operator also drops its blank.
void ObjectCallC::appendTextPiece(int index, StringBuffer& text) const {
    if (index == 0) return;
    if (m_object) text.append(' ');
    if (m_operator.isValid()) {
        text.append(tokenToString(m_operator));
        text.append(' ');
    }
    appendCall(text);
}

void ObjectCallC::setParent(Object* parent, TokenDictionary* dictionary) {
    CallExpressionC::setParent(parent, dictionary);
    // The object is handed only the dictionary here, not the parent.
    passDictionary(m_object, dictionary);
}

// UnknownKeywordExpressionC

UnknownKeywordExpressionC::~UnknownKeywordExpressionC() {
    if (m_expression) m_expression->Release();
}

String UnknownKeywordExpressionC::toString() const {
    // A keyword that stands alone has no operand to join.
    if (!m_expression) return getName();
    return codemodel::joinWithBlank(tokenToString(m_keyword), m_expression->toString());
}

void UnknownKeywordExpressionC::setParent(Object* parent, TokenDictionary* dictionary) {
    ObjectTokenized::setParent(parent, dictionary);
    passDictionary(m_expression, dictionary);
}

void UnknownKeywordExpressionC::setExpression(ExpressionC* expression) { holdOperand(m_expression, expression, this); }

// NewExpressionC and its kinds

NewExpressionC::~NewExpressionC() {
    if (m_dataType) m_dataType->Release();
}

// The arguments in m_params are not printed; a new expression without a type is just the keyword.
String NewExpressionC::toString() const {
    String keyword = CodeKeyword::getName(KeywordId::kNew);
    return m_dataType ? codemodel::joinWithBlank(keyword, m_dataType->toString()) : keyword;
}

// The arguments are not visited. The type, whose dictionary is never
// archived, takes it here so a tree read back renders it.
void NewExpressionC::setParent(Object* parent, TokenDictionary* dictionary) {
    ObjectTokenized::setParent(parent, dictionary);
    if (DataTypeC* type = asKind<DataTypeC>(m_dataType)) type->setDictionary(dictionary);
}

NewClassExpressionC::~NewClassExpressionC() {
    if (m_body) m_body->Release();
    if (m_constructor) m_constructor->Release();
}

// Without its constructor call it renders as a plain new expression.
String NewClassExpressionC::toString() const {
    if (!m_constructor) return NewExpressionC::toString();
    return codemodel::joinWithBlank(CodeKeyword::getName(KeywordId::kNew), m_constructor->toString());
}

// The children shown are those of the anonymous body, not the constructor or its arguments.
// Without a body there are none, and getChildren then returns an empty pointer, so callers have to
// test for it.
bool NewClassExpressionC::hasChildren() { return m_body && m_body->hasChildren(); }

SmartObject<VectorObject> NewClassExpressionC::getChildren() {
    return m_body ? m_body->getChildren() : SmartObject<VectorObject>();
}

// The body and the constructor call both get this expression as their parent.
// CallExpressionC::setParent passes its parent on, so the constructor's arguments name this
// expression too.
void NewClassExpressionC::setParent(Object* parent, TokenDictionary* dictionary) {
    NewExpressionC::setParent(parent, dictionary);
    if (m_body) m_body->setParent(this, dictionary);
    if (m_constructor) m_constructor->setParent(this, dictionary);
}

// Only takes the reference; the body learns its parent and dictionary when setParent next runs.
void NewClassExpressionC::setBody(BlockC* body) { holdReference(m_body, body); }

NewArrayExpressionC::~NewArrayExpressionC() {
    if (m_initStruct) m_initStruct->Release();
}

String NewArrayExpressionC::toString() const {
    StringBuffer text(128);
    text.append(NewExpressionC::toString());
    // An initializer replaces the dimensions in the text, as in "new int {...}"; m_arrays is
    // printed only without one.
    if (m_initStruct) {
        text.append(" {...}");
        return text.toString();
    }
    codemodel::appendBracketed(m_arrays, text);
    return text.toString();
}

// The dimensions and the initializer get this expression as their parent, whereas the arguments of
// a call get the call's parent.
void NewArrayExpressionC::setParent(Object* parent, TokenDictionary* dictionary) {
    NewExpressionC::setParent(parent, dictionary);
    if (ObjectTokenized* initializer = asKind<ObjectTokenized>(m_initStruct)) initializer->setParent(this, dictionary);
    setParentOfAll(m_arrays, this, dictionary);
}

void NewArrayExpressionC::setInitStruct(Object* initializer) {
    holdReference(m_initStruct, initializer);
    // The parent is set at once, but the dictionary reaches the initializer only through
    // setParent.
    if (ObjectTokenized* node = asKind<ObjectTokenized>(initializer)) node->m_parent = this;
}

// InitStructC

String InitStructC::toString() const { return String("{...}"); }

// The values get the parent of the list, not the list itself. For an array initializer that is the
// new expression, which passes itself in.
void InitStructC::setParent(Object* parent, TokenDictionary* dictionary) {
    ObjectTokenized::setParent(parent, dictionary);
    setParentOfAll(m_values, parent, dictionary);
}
