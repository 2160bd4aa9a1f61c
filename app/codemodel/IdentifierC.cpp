/*
 * Gives the leaves of expression trees their field tables and their text. Names held as tokens are
 * turned into text through tokenToString, keyword constants through the keyword table, and numbers
 * from the stored value. The two bound leaves read the name from their variable or namespace at
 * each toString call, so a renamed target shows its new name. They hold that target weakly, while
 * ConstantExpressionC owns a reference to its value from setConstant until its destructor.
 */
#include "codemodel/IdentifierC.h"

#include "codemodel/BlockC.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/VariableC.h"
#include "lang/Number.h"
#include "lang/StringBuffer.h"
#include "props/HexInteger.h"
#include "reflect/ObjectFields.h"

// The classes in the data object form each define getFields below; ConstantC and ConstantKeywordC
// add no fields of their own and use the plain form.
LARK_IMPLEMENT_DATA_OBJECT(IdentifierExpressionC, ExpressionC)
LARK_IMPLEMENT_DATA_OBJECT(FieldIdentifierC, ExpressionC)
LARK_IMPLEMENT_DATA_OBJECT(NamespaceIdentifierC, ExpressionC)
LARK_IMPLEMENT_CLASS(ConstantC, ExpressionC)
LARK_IMPLEMENT_DATA_OBJECT(ConstantIntegerC, ConstantC)
LARK_IMPLEMENT_DATA_OBJECT(ConstantDoubleC, ConstantC)
LARK_IMPLEMENT_DATA_OBJECT(ConstantIdentifierC, ConstantC)
LARK_IMPLEMENT_CLASS(ConstantKeywordC, ConstantIdentifierC)
LARK_IMPLEMENT_DATA_OBJECT(ConstantExpressionC, ExpressionC)

using codemodel::tokenFieldType;

void IdentifierExpressionC::getFields(ObjectFields* table) {
    FieldTable<IdentifierExpressionC>(table).addField("m_name", tokenFieldType(), &IdentifierExpressionC::m_name);
}

// Bound identifiers are the same object for every use of their target.
void FieldIdentifierC::getFields(ObjectFields* table) {
    // The weak mark matches m_var, a plain pointer that the class never releases.
    FieldTable<FieldIdentifierC>(table)
        .addObject("m_var", "VariableC", &FieldIdentifierC::m_var)
        .addPrimaryKey()
        .setWeakReference()
        .setUniqueReference();
}

bool FieldIdentifierC::keepLoadedKinds() {
    bool kept = ExpressionC::keepLoadedKinds();
    // With &= the variable is handled even when the base call has answered false; && would skip
    // it.
    kept &= codemodel::keepWeakHeld(m_var);
    return kept;
}

void NamespaceIdentifierC::getFields(ObjectFields* table) {
    FieldTable<NamespaceIdentifierC>(table)
        .addObject("m_ns", "NamespaceC", &NamespaceIdentifierC::m_ns)
        .addPrimaryKey()
        .setWeakReference()
        .setUniqueReference();
}

bool NamespaceIdentifierC::keepLoadedKinds() {
    bool kept = ExpressionC::keepLoadedKinds();
    kept &= codemodel::keepWeakHeld(m_ns);
    return kept;
}

void ConstantIntegerC::getFields(ObjectFields* table) {
    FieldTable<ConstantIntegerC>(table).addInteger("m_value", &ConstantIntegerC::m_value).addPrimaryKey();
}

void ConstantDoubleC::getFields(ObjectFields* table) {
    FieldTable<ConstantDoubleC>(table).addDouble("m_value", &ConstantDoubleC::m_value).addPrimaryKey();
}

void ConstantIdentifierC::getFields(ObjectFields* table) {
    FieldTable<ConstantIdentifierC>(table).addField("m_name", tokenFieldType(), &ConstantIdentifierC::m_name);
}

void ConstantExpressionC::getFields(ObjectFields* table) {
    // Not marked weak, unlike the bindings above, because this class owns a reference to the
    // value.
    FieldTable<ConstantExpressionC>(table).addObject("m_constant", "Object", &ConstantExpressionC::m_constant);
}

String FieldIdentifierC::toString() const {
    if (!m_var) return String("unknown_var");
    // The owner is written only when both conditions hold: a static "count" in Counter gives
    // "Counter::count", while a static without a namespace stays "count".
    if (!m_var->m_static || !m_var->m_namespace) return m_var->m_name;
    StringBuffer text(128);
    text.append(m_var->m_namespace->getName());
    text.append(CodeOperator::getName(OperatorId::kScope));
    text.append(m_var->m_name);
    return text.toString();
}

// A missing namespace renders as empty text.
String NamespaceIdentifierC::toString() const { return m_ns ? tokenToString(m_ns->m_name) : String(); }

String ConstantIntegerC::toString() const { return Integer::toString(m_value); }

String ConstantDoubleC::toString() const { return Double::toString(m_value); }

// The token's id serves directly as the keyword number, so m_name must hold a keyword token.
String ConstantKeywordC::getName() const { return CodeKeyword::getName(static_cast<int>(m_name.id())); }

ConstantExpressionC::~ConstantExpressionC() {
    if (m_constant) m_constant->Release();
}

// A missing value renders as empty text.
// A value kept in hexadecimal reads as a C literal of that value: "0x"
// and its digits, or its one digit below ten (the same in both bases).
String ConstantExpressionC::toString() const {
    if (!m_constant) return String();
    if (const HexInteger* hex = dynamic_cast<const HexInteger*>(m_constant)) {
        // Unsigned, so that a negative value takes the hexadecimal branch: -1 becomes 4294967295,
        // not a number below ten.
        const uint32_t value = static_cast<uint32_t>(hex->intValue());
        if (value >= 10) return String("0x") + Integer::toHexString(value);
    }
    return m_constant->toString();
}

// The destructor releases m_constant once, so a value stored without taking a reference would be
// released once too often.
void ConstantExpressionC::setConstant(Object* constant) { holdReference(m_constant, constant); }
