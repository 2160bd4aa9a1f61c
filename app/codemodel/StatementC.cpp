/*
 * Gives the statement bases their text, their archive fields and their handling of held objects. A
 * concrete kind usually supplies just getName(), and the shared toString() puts the held
 * expression after it. Setters take a reference that the destructor gives back, and setParent()
 * carries the token dictionary down from a statement to what it holds.
 */
#include "codemodel/StatementC.h"

#include "codemodel/CodeKeyword.h"
#include "codemodel/ModelHelpers.h"
#include "lang/StringBuffer.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_CLASS(StatementC, ObjectTokenized)
LARK_IMPLEMENT_CLASS(ExpressionC, StatementC)
LARK_IMPLEMENT_CLASS(KeywordStatementC, StatementC)
LARK_IMPLEMENT_DATA_OBJECT(ScopeStatementC, KeywordStatementC)
LARK_IMPLEMENT_DATA_OBJECT(KeywordExpressionStatementC, KeywordStatementC)
LARK_IMPLEMENT_CLASS(FriendStatementC, KeywordExpressionStatementC)

void ScopeStatementC::getFields(ObjectFields* table) {
    FieldTable<ScopeStatementC>(table).addField("m_keyword", codemodel::tokenFieldType(), &ScopeStatementC::m_keyword);
}

String ScopeStatementC::toString() const {
    StringBuffer text(128);
    text.append(tokenToString(m_keyword));
    text.append(' ');
    text.append(getName());
    return text.toString();
}

void KeywordExpressionStatementC::getFields(ObjectFields* table) {
    FieldTable<KeywordExpressionStatementC>(table)
        .addObject("m_expression", "ExpressionC", &KeywordExpressionStatementC::m_expression);
}

// Joined with &= and not &&, so the expression is still checked when the base has already reported
// false.
bool KeywordExpressionStatementC::keepLoadedKinds() {
    bool kept = KeywordStatementC::keepLoadedKinds();
    kept &= codemodel::keepOwned(m_expression);
    return kept;
}

KeywordExpressionStatementC::~KeywordExpressionStatementC() {
    if (m_expression) m_expression->Release();
}

// getName() is virtual, so a kind that overrides just the name, such as "delete []", is rendered
// here with its operand.
String KeywordExpressionStatementC::toString() const { return codemodel::headAndTail(getName(), " ", m_expression); }

void KeywordExpressionStatementC::setParent(Object* parent, TokenDictionary* dictionary) {
    ObjectTokenized::setParent(parent, dictionary);
    if (m_expression) m_expression->setParent(nullptr, dictionary);
}

// The new expression is linked to this statement until setParent() clears the link. A null
// expression empties the slot.
void KeywordExpressionStatementC::setExpression(ExpressionC* expression) {
    holdReference(m_expression, expression);
    if (expression) expression->m_parent = this;
}

FriendStatementC::~FriendStatementC() {
    if (m_declaration) m_declaration->Release();
}

String FriendStatementC::getName() const { return CodeKeyword::getName(KeywordId::kFriend); }

String FriendStatementC::toString() const { return codemodel::headAndTail(getName(), " ", getFriend()); }

// The declaration is held as a plain Object, so it takes the dictionary only if it is an
// ObjectTokenized.
void FriendStatementC::setParent(Object* parent, TokenDictionary* dictionary) {
    KeywordExpressionStatementC::setParent(parent, dictionary);
    if (ObjectTokenized* declaration = codemodel::asKind<ObjectTokenized>(m_declaration)) declaration->setParent(nullptr, dictionary);
}

void FriendStatementC::setDeclaration(Object* declaration) { holdReference(m_declaration, declaration); }

// The expression wins when both are set; with neither the result is null.
Object* FriendStatementC::getFriend() const {
    return m_expression ? static_cast<Object*>(m_expression) : m_declaration;
}
