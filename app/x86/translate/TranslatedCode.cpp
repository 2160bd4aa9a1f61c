/*
 * Gives translated x86 code its printable form and its place in the class registry. The nodes are
 * plain data filled in by whoever builds them, and the text methods turn stored numbers and
 * operands into assembly-like or C-like text on request. A node that owns another object takes its
 * reference through holdReference and gives it back in its destructor, while a goto into another
 * function only points at its target. registerTranslationClasses enters the classes into the
 * registry, with base classes ahead of those derived from them.
 */
#include "x86/translate/TranslatedCode.h"

#include "codemodel/CodeKeyword.h"
#include "codemodel/MethodC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/Operators.h"
#include "codemodel/StatementHelpers.h"
#include "java/StackObject.h"
#include "lang/Number.h"
#include "lang/StringBuffer.h"
#include "reflect/ObjectFields.h"
#include "x86/decoder/Instruction.h"
#include "x86/decoder/X86Decoder.h"
#include "x86/model/MethodPE.h"
#include "x86/translate/Parser_IntelVM.h"

// Classes with fields of their own use the DATA_OBJECT form, which goes with a getFields method
// here and registerDataObject below. The plain CLASS form is for classes that add no fields, and
// these are entered with registerClass.
LARK_IMPLEMENT_DATA_OBJECT(RegisterIdentifierC, IdentifierExpressionC)
LARK_IMPLEMENT_DATA_OBJECT(IndirectIdentifierC, IdentifierExpressionC)
LARK_IMPLEMENT_CLASS(StackIdentifierC, IndirectIdentifierC)
LARK_IMPLEMENT_DATA_OBJECT(AddressIdentifierC, IdentifierExpressionC)
LARK_IMPLEMENT_DATA_OBJECT(IndirectAddressIdentifierC, IdentifierExpressionC)
LARK_IMPLEMENT_DATA_OBJECT(TaskIdentifierC, IdentifierExpressionC)
LARK_IMPLEMENT_DATA_OBJECT(AddressCallC, ObjectCallC)
LARK_IMPLEMENT_DATA_OBJECT(RegisterCallC, CallExpressionC)
LARK_IMPLEMENT_DATA_OBJECT(UnaryOpAsm, StatementAsm)
LARK_IMPLEMENT_CLASS(PushAsm, UnaryOpAsm)
LARK_IMPLEMENT_CLASS(PopAsm, UnaryOpAsm)
LARK_IMPLEMENT_DATA_OBJECT(GotoMethodPE, GotoStatementC)
LARK_IMPLEMENT_DATA_OBJECT(IntelIfConditionalC, IfConditionalC)
LARK_IMPLEMENT_CLASS(AsmCodeVector, ObjectVector)

using codemodel::asKind;

namespace {

// The head brings its own "0x", since the number is appended as bare hex digits without padding:
// the head "FS:[0x", the value 0 and the tail "]" give "FS:[0x0]".
String bracketed(const char* head, uint32_t value, const char* tail) {
    StringBuffer text(24);
    text.append(head).append(Integer::toHexString(value)).append(tail);
    return text.toString();
}

// Without an operand only the head is returned, so a push that has none reads "PUSH " with its
// trailing blank.
String withOperand(const char* head, const ExpressionC* operand) {
    StringBuffer text(32);
    text.append(head);
    if (operand) text.append(operand->toString());
    return text.toString();
}

}  // namespace

// ---------------------------------------------------------------------------
// Identifiers

void RegisterIdentifierC::getFields(ObjectFields* table) {
    FieldTable<RegisterIdentifierC>(table).addInteger("m_regId", &RegisterIdentifierC::m_regId);
}

// The name token comes from the given dictionary, so that dictionary is stored along with it.
// Without a dictionary, or for an id with no register name, the name becomes an empty token while
// m_regId still identifies the register.
void RegisterIdentifierC::setRegister(int id, TokenDictionary* dictionary) {
    setDictionary(dictionary);
    m_regId = id;
    const String& name = X86Decoder::getRegisterName(id);
    m_name = dictionary && name.length() > 0 ? dictionary->getToken(name) : Token();
}

void IndirectIdentifierC::getFields(ObjectFields* table) {
    FieldTable<IndirectIdentifierC>(table)
        .addInteger("m_regId", &IndirectIdentifierC::m_regId)
        .addInteger("m_index", &IndirectIdentifierC::m_index);
}

// The displacement is printed as a signed decimal number, so an index of -4 on ESI reads
// "ESI[-4]".
String IndirectIdentifierC::toString() const {
    StringBuffer text(24);
    text.append(X86Decoder::getRegisterName(m_regId)).append('[').append(static_cast<int>(m_index)).append(']');
    return text.toString();
}

void AddressIdentifierC::getFields(ObjectFields* table) {
    FieldTable<AddressIdentifierC>(table).addDword("m_address", &AddressIdentifierC::m_address);
}

String AddressIdentifierC::toString() const { return bracketed("0x", m_address, ""); }

void IndirectAddressIdentifierC::getFields(ObjectFields* table) {
    FieldTable<IndirectAddressIdentifierC>(table).addDword("m_address", &IndirectAddressIdentifierC::m_address);
}

String IndirectAddressIdentifierC::toString() const { return bracketed("[0x", m_address, "]"); }

void TaskIdentifierC::getFields(ObjectFields* table) {
    FieldTable<TaskIdentifierC>(table).addDword("m_offset", &TaskIdentifierC::m_offset);
}

String TaskIdentifierC::toString() const { return bracketed("FS:[0x", m_offset, "]"); }

// ---------------------------------------------------------------------------
// Calls

void AddressCallC::getFields(ObjectFields* table) {
    FieldTable<AddressCallC>(table).addObject("m_address", "IndirectIdentifierC", &AddressCallC::m_address);
}

AddressCallC::~AddressCallC() {
    if (m_address) m_address->Release();
}

// Calling this again replaces the address. The field holds one reference at a time, and the
// destructor releases the last one.
void AddressCallC::setAddress(IndirectIdentifierC* address) { holdReference(m_address, address); }

void RegisterCallC::getFields(ObjectFields* table) {
    FieldTable<RegisterCallC>(table).addObject("m_address", "RegisterIdentifierC", &RegisterCallC::m_address);
}

RegisterCallC::~RegisterCallC() {
    if (m_address) m_address->Release();
}

void RegisterCallC::setAddress(RegisterIdentifierC* address) { holdReference(m_address, address); }

// ---------------------------------------------------------------------------
// Assembly statements

void UnaryOpAsm::getFields(ObjectFields* table) {
    FieldTable<UnaryOpAsm>(table).addObject("m_object", "IdentifierExpressionC", &UnaryOpAsm::m_object);
}

UnaryOpAsm::~UnaryOpAsm() {
    if (m_object) m_object->Release();
}

void UnaryOpAsm::setObject(ExpressionC* object) { holdReference(m_object, object); }

String PushAsm::toString() const { return withOperand("PUSH ", m_object); }

String PopAsm::toString() const { return withOperand("POP ", m_object); }

// ---------------------------------------------------------------------------
// Gotos and conditional blocks

void GotoMethodPE::getFields(ObjectFields* table) {
    // The method is marked weak to match its ownership: this class has no destructor that releases
    // it, so nothing may count it through this field.
    FieldTable<GotoMethodPE>(table).addObject("m_method", "MethodC", &GotoMethodPE::m_method).setWeakReference();
}

// The distance is added only when the target lies past the function's first byte. With the
// function at 0x1000 and the target at 0x101a, ":0x1a" follows the base text. A target equal to
// the function's offset, or a method that is not a MethodPE, leaves the base text alone.
String GotoMethodPE::toString() const {
    String text = GotoStatementC::toString();
    const MethodPE* method = asKind<MethodPE>(static_cast<const Object*>(m_method));
    if (!method || m_address == method->m_offset) return text;
    StringBuffer buffer(48);
    buffer.append(text).append(":0x").append(Integer::toHexString(m_address - method->m_offset));
    return buffer.toString();
}

void IntelIfConditionalC::getFields(ObjectFields* table) {
    FieldTable<IntelIfConditionalC>(table).addObject("m_branch", "IntelVM::If", &IntelIfConditionalC::m_branch);
}

// The field starts as null so that holdReference never works on an uninitialised pointer.
IntelIfConditionalC::IntelIfConditionalC(x86::Instruction* branch) : m_branch(nullptr) {
    holdReference(m_branch, branch);
}

IntelIfConditionalC::~IntelIfConditionalC() {
    if (m_branch) m_branch->Release();
}

// A known condition makes this an ordinary "if". Until then the jump instruction's own text stands
// in, and "null" appears when there is neither.
String IntelIfConditionalC::getKeyword() const {
    if (m_condition) return CodeKeyword::getName(KeywordId::kIf);
    if (m_branch) return m_branch->toString();
    return String("null");
}

// Swaps the comparison operator in place, for example "equal" for "not equal". A condition that is
// no logical expression, or whose operator has no opposite (negateComparison gives 0), stays as it
// is, and the caller is not told. The stored jump is not changed either.
void IntelIfConditionalC::negateCondition() {
    LogicalExpressionC* condition = asKind<LogicalExpressionC>(m_condition);
    if (!condition || !condition->m_operator.isOperator()) return;
    int negated = CodeOperator::negateComparison(static_cast<int>(condition->m_operator.value()));
    if (negated) condition->m_operator = Token(static_cast<uint32_t>(negated), tokenOperator);
}

// ---------------------------------------------------------------------------

void registerTranslationClasses() {
    // The field table of one class stands for the whole list, so a class added below is covered by
    // the same test.
    if (RegisterIdentifierC::s_fields) return;
    registerStackObjectClass();
    RegisterIdentifierC::registerDataObject();
    IndirectIdentifierC::registerDataObject();
    StackIdentifierC::registerClass();
    AddressIdentifierC::registerDataObject();
    IndirectAddressIdentifierC::registerDataObject();
    TaskIdentifierC::registerDataObject();
    AddressCallC::registerDataObject();
    RegisterCallC::registerDataObject();
    UnaryOpAsm::registerDataObject();
    PushAsm::registerClass();
    PopAsm::registerClass();
    GotoMethodPE::registerDataObject();
    IntelIfConditionalC::registerDataObject();
    AsmCodeVector::registerClass();
    Parser_IntelVM_State::registerClass();
}
