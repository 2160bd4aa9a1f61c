/*
 * Implements the expression nodes that name, index or wrap something, plus one that keeps raw
 * tokens. Those with data of their own list it in getFields, and the ones holding references to
 * other nodes recheck them in keepLoadedKinds. Text is built on demand by toString, which asks the
 * held nodes for their text in turn. Rendering can depend on the token dictionary, so setParent
 * hands it down to the held parts and should run before the text is asked for.
 */
#include "codemodel/Expressions.h"

#include "codemodel/BlockC.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/MethodC.h"
#include "codemodel/StatementHelpers.h"
#include "lang/StringBuffer.h"
#include "reflect/ObjectFields.h"

// The types declared with the DATA_OBJECT macro define getFields below; those with the plain CLASS
// macro add no fields to IdentifierExpressionC and differ only in toString.
LARK_IMPLEMENT_DATA_OBJECT(UnknownExpressionC, ExpressionC)
LARK_IMPLEMENT_DATA_OBJECT(MethodIdentifierC, ExpressionC)
LARK_IMPLEMENT_DATA_OBJECT(ArrayIdentifierC, IdentifierExpressionC)
LARK_IMPLEMENT_CLASS(GlobalIdentifierC, IdentifierExpressionC)
LARK_IMPLEMENT_CLASS(PointerIdentifierC, IdentifierExpressionC)
LARK_IMPLEMENT_CLASS(ThisIdentifierC, IdentifierExpressionC)
LARK_IMPLEMENT_CLASS(SuperIdentifierC, IdentifierExpressionC)
LARK_IMPLEMENT_DATA_OBJECT(ObjectIdentifierC, IdentifierExpressionC)
LARK_IMPLEMENT_DATA_OBJECT(ArrayElementC, ExpressionC)
LARK_IMPLEMENT_DATA_OBJECT(ClassExpressionC, ExpressionC)

using codemodel::asKind;
using codemodel::passDictionary;
using codemodel::tokenFieldType;

namespace {

// Sets only the parent link; the dictionary reaches the index later, through the owner's
// setParent. A null index is still passed to add, and only the link is skipped.
void addIndexTo(ObjectGroup& indexes, ExpressionC* index, ObjectTokenized* owner) {
    indexes.add(index);
    if (index) index->m_parent = owner;
}

String prefixed(const String& prefix, const String& name) {
    StringBuffer text(128);
    text.append(prefix);
    text.append(name);
    return text.toString();
}

// "this" or "super", the separator of the dictionary's language, the name.
String qualified(int keyword, const TokenDictionary* dictionary, const String& name) {
    // With "." as the separator, the keyword this and the name size give "this.size".
    StringBuffer text(128);
    text.append(CodeKeyword::getName(keyword));
    text.append(codemodel::memberSeparator(dictionary));
    text.append(name);
    return text.toString();
}

}  // namespace

void UnknownExpressionC::getFields(ObjectFields* table) {
    FieldTable<UnknownExpressionC>(table).addField("m_tokens", tokenFieldType(), &UnknownExpressionC::m_tokens);
}

// Bound identifiers are the same object for every use of their target.
void MethodIdentifierC::getFields(ObjectFields* table) {
    FieldTable<MethodIdentifierC>(table)
        .addObject("m_method", "MethodC", &MethodIdentifierC::m_method)
        .addPrimaryKey()
        .setWeakReference()
        .setUniqueReference();
}

// The method is held weakly, so it goes through keepWeakHeld, while the owned references in the
// other types go through keepOwned.
bool MethodIdentifierC::keepLoadedKinds() {
    bool kept = ExpressionC::keepLoadedKinds();
    kept &= codemodel::keepWeakHeld(m_method);
    return kept;
}

// The entries are declared as plain Object, so a loaded one need not be a tokenized node;
// setParent therefore filters them with asKind.
void ArrayIdentifierC::getFields(ObjectFields* table) {
    FieldTable<ArrayIdentifierC>(table).addObject("m_array", "Object", &ArrayIdentifierC::m_array);
}

void ObjectIdentifierC::getFields(ObjectFields* table) {
    FieldTable<ObjectIdentifierC>(table)
        .addObject("m_namespace", "ExpressionC", &ObjectIdentifierC::m_namespace)
        .addField("m_operator", tokenFieldType(), &ObjectIdentifierC::m_operator);
}

bool ObjectIdentifierC::keepLoadedKinds() {
    bool kept = IdentifierExpressionC::keepLoadedKinds();
    // Using &= rather than && makes this check run even when the base class has already answered
    // false.
    kept &= codemodel::keepOwned(m_namespace);
    return kept;
}

void ArrayElementC::getFields(ObjectFields* table) {
    FieldTable<ArrayElementC>(table)
        .addObject("m_object", "ExpressionC", &ArrayElementC::m_object)
        .addObject("m_array", "Object", &ArrayElementC::m_array);
}

bool ArrayElementC::keepLoadedKinds() {
    bool kept = ExpressionC::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_object);
    return kept;
}

void ClassExpressionC::getFields(ObjectFields* table) {
    FieldTable<ClassExpressionC>(table).addObject("m_class", "ClassC", &ClassExpressionC::m_class);
}

bool ClassExpressionC::keepLoadedKinds() {
    bool kept = ExpressionC::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_class);
    return kept;
}

// UnknownExpressionC

void UnknownExpressionC::setTokens(TokenDictionary* dictionary, TokenArray* tokens) {
    setDictionary(dictionary);
    // A null or empty array leaves the earlier m_tokens in place; only the dictionary has changed
    // by then.
    if (!tokens || tokens->size() == 0) return;
    m_tokens = Token(tokens);
    m_tokens.compact();
}

// Unlike the array form, this one has no test for empty input: whatever token is given replaces
// the old one.
void UnknownExpressionC::setTokens(TokenDictionary* dictionary, const Token& tokens) {
    setDictionary(dictionary);
    m_tokens = tokens;
    m_tokens.compact();
}

// MethodIdentifierC

String MethodIdentifierC::toString() const {
    // An identifier with no bound method still renders, as a fixed placeholder word.
    return m_method ? m_method->getName() : String("unknown_method");
}

// ArrayIdentifierC

String ArrayIdentifierC::toString() const {
    StringBuffer text(128);
    text.append(getName());
    codemodel::appendBracketed(m_array, text);
    return text.toString();
}

void ArrayIdentifierC::setParent(Object* parent, TokenDictionary* dictionary) {
    ObjectTokenized::setParent(parent, dictionary);
    for (int i = 0; i < m_array.size(); i++) passDictionary(asKind<ObjectTokenized>(m_array.get(i)), dictionary);
}

void ArrayIdentifierC::addIndex(ExpressionC* index) { addIndexTo(m_array, index, this); }

// The prefixed names

String GlobalIdentifierC::toString() const { return prefixed(CodeOperator::getName(OperatorId::kScope), getName()); }

String PointerIdentifierC::toString() const { return prefixed(CodeOperator::getName(OperatorId::kAnd), getName()); }

String ThisIdentifierC::toString() const { return qualified(KeywordId::kThis, m_d, getName()); }

String SuperIdentifierC::toString() const { return qualified(KeywordId::kSuper, m_d, getName()); }

// ObjectIdentifierC

ObjectIdentifierC::~ObjectIdentifierC() {
    // The node owns one reference to its namespace expression and gives it back here.
    if (m_namespace) m_namespace->Release();
}

String ObjectIdentifierC::toString() const {
    StringBuffer text(128);
    // Both leading parts are optional: namespace "a", operator "." and name "b" give "a.b", and
    // with neither the result is just "b".
    if (m_namespace) text.append(m_namespace->toString());
    if (m_operator.isValid()) text.append(tokenToString(m_operator));
    text.append(getName());
    return text.toString();
}

void ObjectIdentifierC::setParent(Object* parent, TokenDictionary* dictionary) {
    ObjectTokenized::setParent(parent, dictionary);
    // Only the dictionary is passed on; the namespace's parent link is not touched here.
    if (m_namespace) m_namespace->setDictionary(dictionary);
}

// ArrayElementC

ArrayElementC::~ArrayElementC() {
    if (m_object) m_object->Release();
}

// Without its object the element renders its indexes alone.
String ArrayElementC::toString() const { return operandText(); }

// The same operand is returned whatever the index, null when there is no object, and it never asks
// for parentheses.
const ExpressionC* ArrayElementC::textOperand(int index, bool& parenthesise) const {
    parenthesise = false;
    return m_object;
}

void ArrayElementC::appendTextPiece(int index, StringBuffer& text) const {
    // Only piece 1 has text, the bracketed indexes; other positions add nothing.
    if (index == 1) codemodel::appendBracketed(m_array, text);
}

// The indexes take the dictionary too, keeping their links, so that a tree
// read back from an archive renders them.
void ArrayElementC::setParent(Object* parent, TokenDictionary* dictionary) {
    ObjectTokenized::setParent(parent, dictionary);
    // The object receives the element's own parent, not the element, so a walk up from it passes
    // the element by.
    if (m_object) m_object->setParent(parent, dictionary);
    for (int i = 0; i < m_array.size(); i++)
        if (ObjectTokenized* index = asKind<ObjectTokenized>(m_array.get(i))) index->setDictionary(dictionary);
}

void ArrayElementC::addIndex(ExpressionC* index) { addIndexTo(m_array, index, this); }

// ClassExpressionC

ClassExpressionC::~ClassExpressionC() {
    if (m_class) m_class->Release();
}

String ClassExpressionC::toString() const {
    // Without a class the text is empty; otherwise "{ ... }" stands for the body and follows the
    // class text with no space between.
    if (!m_class) return String();
    StringBuffer text(128);
    text.append(m_class->toString());
    text.append("{ ... }");
    return text.toString();
}

void ClassExpressionC::setParent(Object* parent, TokenDictionary* dictionary) {
    // As in ArrayElementC, the held node gets this expression's parent rather than the expression
    // itself.
    if (m_class) m_class->setParent(parent, dictionary);
    ObjectTokenized::setParent(parent, dictionary);
}
