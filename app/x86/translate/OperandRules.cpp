// Operands as expressions (registers, stack variables, globals, table
// elements, thread-block words, constants) and the statement rules of the
// data-moving and computing instructions.
#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/CodeTables.h"
#include "codemodel/Expressions.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/Operators.h"
#include "codemodel/VariableC.h"
#include "reflect/Type.h"
#include "x86/decoder/Instruction.h"
#include "x86/decoder/X86Decoder.h"
#include "x86/decoder/X86Listing.h"
#include "x86/model/MethodPE.h"
#include "x86/model/ObjectFilePE.h"
#include "x86/model/PagePE.h"
#include "x86/model/StaticObjectPE.h"
#include "x86/translate/Parser_IntelVM.h"
#include "x86/translate/TranslatedCode.h"

using codemodel::asKind;

namespace OperandRulesLocal {
namespace {

// Turns the operands of a decoded x86 instruction into expression nodes and builds statements from
// them. A statement rule asks operandExpression for operand 1 (the destination) and often operand
// 2 (the source), then joins them into an assignment, a comparison, a cast or a call. Operand
// lookup tries registers, then memory or immediates, and falls back to the operand's listing text
// when no rule fits, which is why an empty result from memoryOperand is normal. Addresses inside
// the image are resolved through ObjectFilePE::getObjectAt, so globals and methods appear by name.
// The dictionary, the expression pool, the object file and the register cache come from the shared
// m_state, and m_nameBuffer is scratch space cleared before each use.
constexpr const char* kMemberPrefix = "member_";

Token operatorToken(int op) { return Token(static_cast<uint32_t>(op), tokenOperator); }

// Sets the dictionary as soon as the node exists, so callers only have to fill in the node's own
// fields.
template <class T>
SmartObject<T> makeNode(TokenDictionary* dictionary) {
    SmartObject<T> node = makeObject<T>();
    node->setDictionary(dictionary);
    return node;
}

// The kind is checked, so an object that is no ExpressionC gives an empty handle instead of a
// wrongly typed pointer.
SmartObject<ExpressionC> asExpression(Object* object) {
    return SmartObject<ExpressionC>(asKind<ExpressionC>(object));
}

}  // namespace
}  // namespace OperandRulesLocal

// ---------------------------------------------------------------------------
// Registers and the object at an address

SmartObject<RegisterIdentifierC> Parser_IntelVM::registerIdentifier(int id) {
    // The register cache sits in the shared state, so branch copies of a translator reuse the same
    // identifier objects.
    Parser_IntelVM_State* state = m_state;
    // Ids outside the cache array are still given an identifier, but a new one is looked up or
    // made on each call.
    bool cached = id >= 0 && id < x86RegisterCount;
    if (cached && state->m_registers[id]) return state->m_registers[id];
    SmartObject<RegisterIdentifierC> made = makeObject<RegisterIdentifierC>();
    made->setRegister(id, state->m_dictionary);
    SmartObject<RegisterIdentifierC> result = made;
    // A register without a valid name or with empty text is kept out of the pool, since the pool
    // tells expressions apart by text and such registers would be mixed up there.
    if (state->m_pool && made->m_name.isValid() && made->toString().length() > 0) {
        // The pool keeps one expression per text; another kind of
        // expression under the same text is not taken for the register.
        SmartObject<ExpressionC> pooled = state->m_pool->internExpression(made);
        RegisterIdentifierC* found = asKind<RegisterIdentifierC>(pooled.get());
        // The id is compared as well as the kind, because two registers sharing one text must not
        // be swapped for each other.
        if (found && found->m_regId == id) result = SmartObject<RegisterIdentifierC>(found);
    }
    if (cached) state->m_registers[id] = result;
    return result;
}

// Finds what lies at an address counted from the image base; callers holding an absolute address
// subtract m_nImageBase first. An address without a page gives null at once, while an address on a
// page with no usable object is still tried as an import slot.
Object* ObjectFilePE::getObjectAt(uint32_t address) {
    PagePE* page = getPage(address, false);
    if (!page) return nullptr;
    Object* found = page->find(static_cast<int32_t>(address));
    // On a code page the object found may merely contain the address. A method is accepted only at
    // its first byte, so an address in the middle of a function does not get that function's name.
    // A jump table is accepted at inner addresses too, because each of them can select an entry.
    if (found && asKind<CodePagePE>(page)) {
        uint32_t start = 0, size = 0;
        getObjectRange(found, &start, &size);
        if (start != address && !asKind<JumpTable>(found)) found = nullptr;
    }
    if (!found) return findImportAtSlot(address);
    // The wrapper of a static object is replaced by the typed object it holds, which is what
    // callers test for a variable.
    if (StaticObjectPE* object = asKind<StaticObjectPE>(found)) return object->m_pTyped;
    // A jump table is never returned itself: the address picks the entry, and the entry's target
    // is the answer.
    if (JumpTable* table = asKind<JumpTable>(found)) return table->getTarget(address);
    return found;
}

// The instruction's bytes lie in the method's section, whatever they count
// from.
uint32_t Parser_IntelVM::instructionAddress(x86::Instruction* instruction) const {
    // The pointer difference is the distance from the start of the section's bytes. An instruction
    // 0x24 bytes past m_codeBase in a section starting at 0x1000 has the address 0x1024.
    return m_sectionStart + static_cast<uint32_t>(instruction->m_base + instruction->m_offset - m_codeBase);
}

// ---------------------------------------------------------------------------
// The operand rule

SmartObject<ExpressionC> Parser_IntelVM::operandExpression(x86::Instruction* instruction, X86Decoder& decoder, int n) {
    // Operand numbers start at 1. The order of the tests matters: a register operand is settled
    // here, so the later steps deal only with memory, immediates and leftovers.
    int reg = decoder.getRegister(n);
    if (reg >= 0) return SmartObject<ExpressionC>(registerIdentifier(reg).get());
    if (decoder.isMemoryOperand(n)) {
        // An empty result means that no memory rule fits, and control drops to the listing text at
        // the end.
        if (SmartObject<ExpressionC> memory = memoryOperand(instruction, decoder, n)) return memory;
    } else if (decoder.isImmediateOperand(n)) {
        ObjectFilePE* file = m_state->m_objectFile;
        uint32_t value = decoder.getImmediate(n);
        // A four-byte immediate whose own bytes are listed for relocation is an address, not a
        // number, so it becomes the address of a global or method. The test needs the position of
        // the immediate inside the instruction, not the start of the instruction. Immediates of
        // other sizes are taken as constants.
        if (file && decoder.getImmediateSize() == 4 &&
            file->isRelocated(instructionAddress(instruction) + static_cast<uint32_t>(decoder.getImmediateOffset())))
            return addressExpression(value, -1, 0, false);
        if (m_state->m_pool) return SmartObject<ExpressionC>(m_state->m_pool->getConstantExpression(value).get());
    }
    return identifierOfListing(decoder, n);
}

// The last resort: the operand becomes an identifier whose name is its assembly text. Later steps
// then see one opaque name and learn nothing about the registers inside it.
SmartObject<ExpressionC> Parser_IntelVM::identifierOfListing(X86Decoder& decoder, int n) {
    m_nameBuffer.setLength(0);
    X86Listing(decoder, m_nameBuffer).writeOperand(n);
    TokenDictionary* dictionary = m_state->m_dictionary;
    Token name = dictionary ? dictionary->getIdentifierToken(m_nameBuffer.toString()) : Token();
    // With a pool, equal names can share one identifier; without one, a separate node is built for
    // this operand.
    if (m_state->m_pool) return SmartObject<ExpressionC>(m_state->m_pool->getIdentifier(name).get());
    SmartObject<IdentifierExpressionC> identifier = OperandRulesLocal::makeNode<IdentifierExpressionC>(dictionary);
    identifier->m_name = name;
    return SmartObject<ExpressionC>(identifier.get());
}

// Chooses the kind of expression by segment and base register. An empty handle is the signal for
// operandExpression to use the listing text, so every unsupported form must end that way rather
// than in a partial expression.
SmartObject<ExpressionC> Parser_IntelVM::memoryOperand(x86::Instruction* instruction, X86Decoder& decoder, int n) {
    int base = decoder.getBaseRegister(n);
    // A base with an index ([EBX+ESI*4+8]) is shown as written: its base
    // and displacement alone would name the wrong memory.
    if (decoder.hasSIB() && base >= 0 && decoder.getIndexRegister() >= 0) return SmartObject<ExpressionC>();
    int segment = decoder.getSegmentRegister();
    int32_t disp = decoder.getDisplacement();
    ObjectFilePE* file = m_state->m_objectFile;
    if (segment == x86SS) {
        // ESP and EBP bases name stack slots; stackOperand decides which variable, if there is
        // one, the slot belongs to.
        if (base == x86ESP || base == x86EBP) return stackOperand(base, disp);
        if (base < 0 && decoder.hasSIB()) return indexedAddress(instruction, decoder);
        return SmartObject<ExpressionC>();
    }
    if (segment == x86DS) {
        if (base < 0) {
            // A SIB byte without a base can still carry a scaled index, as in [ESI*4+table], so it
            // must be tested before the displacement is taken as a plain absolute address.
            if (decoder.hasSIB()) return indexedAddress(instruction, decoder);
            return addressExpression(static_cast<uint32_t>(disp), -1, 0, true);
        }
        // Tells a table indexed by a register from a field behind a pointer. With an image base of
        // 0x400000, a displacement of 0x403000 gives 0x3000, which can be a relocation target in
        // the image. A small displacement such as 8 wraps around to 0xFFC00008, normally far past
        // the image size, and fails the range test.
        uint32_t address = static_cast<uint32_t>(disp) - (file ? file->m_nImageBase : 0);
        // Here the displacement is the table and the base register acts as the index; scale 0 says
        // that the instruction applies no factor.
        if (file && address < file->m_nImageSize && file->isRelocationTarget(address))
            return addressExpression(static_cast<uint32_t>(disp), base, 0, true);
        // An ordinary pointer access keeps the register and the signed displacement apart, so a
        // later step can still work out what the register points to.
        SmartObject<IndirectIdentifierC> memory = OperandRulesLocal::makeNode<IndirectIdentifierC>(m_state->m_dictionary);
        memory->m_regId = base;
        memory->m_index = disp;
        return SmartObject<ExpressionC>(memory.get());
    }
    // Only a fixed FS offset is a thread-block word; with a base register the offset is not known
    // here, and the operand is shown as listing text.
    if (segment == x86FS && base < 0) {
        SmartObject<TaskIdentifierC> task = OperandRulesLocal::makeNode<TaskIdentifierC>(m_state->m_dictionary);
        task->m_offset = static_cast<uint32_t>(disp);
        return SmartObject<ExpressionC>(task.get());
    }
    return SmartObject<ExpressionC>();
}

// A slot stackVariable cannot place stays a raw register and displacement pair, so no information
// is lost.
SmartObject<ExpressionC> Parser_IntelVM::stackOperand(int reg, int disp) {
    Object* variable = stackVariable(reg, disp);
    if (!variable) {
        SmartObject<StackIdentifierC> slot = OperandRulesLocal::makeNode<StackIdentifierC>(m_state->m_dictionary);
        slot->m_regId = reg;
        slot->m_index = disp;
        return SmartObject<ExpressionC>(slot.get());
    }
    // The object pointer is already an expression and is returned as it is. It must be tested
    // before the cast below, which treats whatever else stackVariable returns as a VariableC
    // without checking.
    if (variable == m_state->m_this) return OperandRulesLocal::asExpression(variable);
    SmartObject<FieldIdentifierC> field = OperandRulesLocal::makeNode<FieldIdentifierC>(m_state->m_dictionary);
    field->m_var = static_cast<VariableC*>(variable);
    return SmartObject<ExpressionC>(field.get());
}

// Called only for operands without a base register. If there is no index either, the address is
// the displacement alone.
SmartObject<ExpressionC> Parser_IntelVM::indexedAddress(x86::Instruction*, X86Decoder& decoder) {
    uint32_t disp = static_cast<uint32_t>(decoder.getDisplacement());
    int index = decoder.getIndexRegister();
    if (index >= 0) return addressExpression(disp, index, decoder.getScale(), true);
    return addressExpression(disp, -1, 0, true);
}

// Takes an absolute address, image base included. With deref the result stands for the memory at
// the address, without it for the address itself: a known variable x gives x or &x, an unknown
// address one of two raw address nodes. An indexReg of -1 means no index; otherwise the result is
// wrapped as an array element.
SmartObject<ExpressionC> Parser_IntelVM::addressExpression(uint32_t address, int indexReg, int scale, bool deref) {
    ObjectFilePE* file = m_state->m_objectFile;
    TokenDictionary* dictionary = m_state->m_dictionary;
    // getObjectAt expects an address relative to the image base. Without an object file nothing
    // can be named, and the raw nodes are used.
    Object* found = file ? file->getObjectAt(address - file->m_nImageBase) : nullptr;
    SmartObject<ExpressionC> named;
    if (VariableC* variable = asKind<VariableC>(found)) {
        SmartObject<FieldIdentifierC> field = OperandRulesLocal::makeNode<FieldIdentifierC>(dictionary);
        field->m_var = variable;
        named = SmartObject<ExpressionC>(field.get());
    } else if (MethodC* method = asKind<MethodC>(found)) {
        SmartObject<MethodIdentifierC> identifier = OperandRulesLocal::makeNode<MethodIdentifierC>(dictionary);
        identifier->m_method = method;
        named = SmartObject<ExpressionC>(identifier.get());
    }
    SmartObject<ExpressionC> expression;
    if (named) {
        // The name alone already means the contents, so only the address form needs the &
        // operator.
        expression = deref ? named : addressOf(named);
    } else if (deref) {
        SmartObject<IndirectAddressIdentifierC> memory = OperandRulesLocal::makeNode<IndirectAddressIdentifierC>(dictionary);
        memory->m_address = address;
        expression = SmartObject<ExpressionC>(memory.get());
    } else {
        SmartObject<AddressIdentifierC> value = OperandRulesLocal::makeNode<AddressIdentifierC>(dictionary);
        value->m_address = address;
        expression = SmartObject<ExpressionC>(value.get());
    }
    if (indexReg < 0) return expression;
    SmartObject<ArrayElementC> element = OperandRulesLocal::makeNode<ArrayElementC>(dictionary);
    holdReference(element->m_object, expression.get());
    // found may be null or a method; then table is null and the scale is written out in the index.
    VariablePE* table = asKind<VariablePE>(found);
    // A dword table scaled by 4 is indexed by element, so [ESI*4+table] becomes table[esi]. Any
    // other positive scale stays visible when there is a pool to supply the constant: a scale of 8
    // gives table[esi * 8].
    bool dwords = table && (!table->m_type || isTypeOf(TypeDword::s_class, table->m_type)) && (scale == 0 || scale == 4);
    // The guess is stored on the variable itself, so later accesses to the same table see it as a
    // dword table. A type already set is not replaced.
    if (dwords && !table->m_type) table->setType(TypeBase::getBasicType(TypeDword::s_name));
    if (!dwords && scale > 0 && m_state->m_pool) {
        SmartObject<ArithmeticExpressionC> index = OperandRulesLocal::makeNode<ArithmeticExpressionC>(dictionary);
        index->setLeft(registerIdentifier(indexReg));
        index->m_operator = OperandRulesLocal::operatorToken(OperatorId::kStar);
        index->setRight(m_state->m_pool->getConstantInteger(scale));
        element->addIndex(index);
    } else {
        element->addIndex(registerIdentifier(indexReg));
    }
    return SmartObject<ExpressionC>(element.get());
}

SmartObject<ExpressionC> Parser_IntelVM::addressOf(ExpressionC* expression) {
    SmartObject<PreUnaryExpressionC> address = OperandRulesLocal::makeNode<PreUnaryExpressionC>(m_state->m_dictionary);
    address->m_operator = OperandRulesLocal::operatorToken(OperatorId::kAnd);
    address->setExpression(expression);
    return SmartObject<ExpressionC>(address.get());
}

// Names the member at a byte offset, for example member_8 for offset 8. If the object is this
// translation's own m_this and the method belongs to a class, the member becomes a real field of
// that class; otherwise the result is just an identifier with that name.
SmartObject<ExpressionC> Parser_IntelVM::memberField(ExpressionC* object, int regId, int offset) {
    TokenDictionary* dictionary = m_state->m_dictionary;
    m_nameBuffer.setLength(0);
    m_nameBuffer.append(OperandRulesLocal::kMemberPrefix).append(offset);
    String name = m_nameBuffer.toString();
    ClassC* owner = asKind<ClassC>(m_state->m_method->m_namespace);
    // The comparison is by pointer, so an equal-looking expression that is a different node does
    // not count as the object itself.
    if (object && object == m_state->m_this && owner) {
        VariableC* field = owner->m_fields ? asKind<VariableC>(owner->m_fields->getField(name)) : nullptr;
        // A field is made only at the first access to its offset. Later accesses find it by name
        // and keep the type chosen then, even if they use a register of another width.
        if (!field) {
            SmartObject<VariableC> made = makeObject<VariableC>();
            made->setDictionary(nullptr, dictionary);
            made->m_name = name;
            const char* types[] = {TypeByte::s_name.c_str(), TypeWord::s_name.c_str(), TypeDword::s_name.c_str()};
            // The register's width gives the field's type: in the low byte of the id, 0-7 are byte
            // registers, 8-15 word and 16-23 dword. Id 17 gives 17 / 8 = 2, a dword. Higher groups
            // leave the field without a type.
            int kind = (regId & 0xFF) / 8;
            if (kind >= 0 && kind <= 2) made->setType(TypeBase::getBasicType(String(types[kind])));
            owner->add(made.get());
            // The field list may not have existed before add, so the field is looked up again; the
            // new variable serves if the lookup finds nothing.
            field = owner->m_fields ? asKind<VariableC>(owner->m_fields->getField(name)) : nullptr;
            if (!field) field = made.get();
        }
        SmartObject<FieldIdentifierC> identifier = OperandRulesLocal::makeNode<FieldIdentifierC>(dictionary);
        identifier->m_var = field;
        return SmartObject<ExpressionC>(identifier.get());
    }
    SmartObject<IdentifierExpressionC> identifier = OperandRulesLocal::makeNode<IdentifierExpressionC>(dictionary);
    identifier->m_name = dictionary ? dictionary->getToken(name) : Token();
    return SmartObject<ExpressionC>(identifier.get());
}

// ---------------------------------------------------------------------------
// Statement rules

namespace OperandRulesLocal {
namespace {

SmartObject<AssignmentExpressionC> makeAssignment(TokenDictionary* dictionary, ExpressionC* left, int op,
                                                  ExpressionC* right) {
    SmartObject<AssignmentExpressionC> assignment = makeNode<AssignmentExpressionC>(dictionary);
    assignment->setLeft(left);
    assignment->m_operator = operatorToken(op);
    assignment->setRight(right);
    return assignment;
}

// The cast holds its own reference to the type, which therefore outlives the local handle.
SmartObject<ExpressionC> makeCast(TokenDictionary* dictionary, const String& typeName, ExpressionC* operand) {
    SmartObject<CastExpressionC> cast = makeNode<CastExpressionC>(dictionary);
    SmartObject<TypeBase> type = TypeBase::getBasicType(typeName);
    holdReference(cast->m_dataType, type.get());
    cast->setExpression(operand);
    return SmartObject<ExpressionC>(cast.get());
}

}  // namespace
}  // namespace OperandRulesLocal

// Builds the operator applied to operand 1. Negation and complement only compute a value, so they
// are written back as x = -x or x = ~x; other operators are returned as a bare unary expression.
SmartObject<Object> Parser_IntelVM::unaryStatement(x86::Instruction* instruction, X86Decoder& decoder, int op) {
    SmartObject<ExpressionC> operand = operandExpression(instruction, decoder, 1);
    SmartObject<PreUnaryExpressionC> unary = OperandRulesLocal::makeNode<PreUnaryExpressionC>(m_state->m_dictionary);
    unary->m_operator = OperandRulesLocal::operatorToken(op);
    unary->setExpression(operand);
    const X86OpcodeEntry* row = decoder.getRow();
    // The row's kind is checked before its mnemonic, because x87 and integer rows are compared
    // with different sets of mnemonic constants.
    bool negation = row && (row->isX87() ? row->m_nMnemonic == fpFCHS
                                         : row->isInteger() && (row->m_nMnemonic == mnNEG || row->m_nMnemonic == mnNOT));
    if (negation) return OperandRulesLocal::makeAssignment(m_state->m_dictionary, operand, OperatorId::kAssign, unary);
    return unary;
}

SmartObject<Object> Parser_IntelVM::assignmentStatement(x86::Instruction* instruction, X86Decoder& decoder, int op) {
    SmartObject<ExpressionC> left = operandExpression(instruction, decoder, 1);
    SmartObject<ExpressionC> right = operandExpression(instruction, decoder, 2);
    SmartObject<AssignmentExpressionC> assignment = OperandRulesLocal::makeAssignment(m_state->m_dictionary, left, op, right);
    // Updates the translator's symbolic machine state, so it has to happen in instruction order,
    // once the operands of this statement have been built from the state before it.
    recordAssignment(assignment);
    return assignment;
}

// Handles instructions that compute an address without reading memory. Operand 2 is built like a
// memory operand and then wrapped in &, so the address of a variable x comes out as &x.
SmartObject<Object> Parser_IntelVM::addressStatement(x86::Instruction* instruction, X86Decoder& decoder) {
    SmartObject<ExpressionC> left = operandExpression(instruction, decoder, 1);
    SmartObject<ExpressionC> source = operandExpression(instruction, decoder, 2);
    // An arithmetic expression is already a computed value with no location of its own, so & is
    // not applied to it.
    SmartObject<ExpressionC> right = asKind<ArithmeticExpressionC>(source.get()) ? source : addressOf(source);
    SmartObject<AssignmentExpressionC> assignment =
        OperandRulesLocal::makeAssignment(m_state->m_dictionary, left, OperatorId::kAssign, right);
    recordAssignment(assignment);
    return assignment;
}

// Gives a bare expression, not an assignment, because a comparison changes no operand. If the
// instruction has no table row, subtraction is used, which is how x86 CMP sets its flags.
SmartObject<Object> Parser_IntelVM::compareExpression(x86::Instruction* instruction, X86Decoder& decoder) {
    SmartObject<BinaryExpressionC> compare = OperandRulesLocal::makeNode<BinaryExpressionC>(m_state->m_dictionary);
    compare->setLeft(operandExpression(instruction, decoder, 1));
    compare->m_operator = OperandRulesLocal::operatorToken(decoder.getRow() ? decoder.getRow()->getOperator() : OperatorId::kMinus);
    compare->setRight(operandExpression(instruction, decoder, 2));
    return compare;
}

// Picks the statement's form by the runtime class of the instruction. An instruction of none of
// these classes is returned unchanged and serves as its own statement.
SmartObject<Object> Parser_IntelVM::floatingPointStatement(x86::Instruction* instruction, X86Decoder& decoder) {
    using namespace x86;
    TokenDictionary* dictionary = m_state->m_dictionary;
    const X86OpcodeEntry* row = decoder.getRow();
    if (FPLoadStore::s_class.isKindOf(instruction))
        return OperandRulesLocal::makeAssignment(dictionary, operandExpression(instruction, decoder, 1), OperatorId::kAssign,
                              operandExpression(instruction, decoder, 2));
    if (FPArithmetic::s_class.isKindOf(instruction))
        return OperandRulesLocal::makeAssignment(dictionary, operandExpression(instruction, decoder, 1), row ? row->getFPOperator() : 0,
                              operandExpression(instruction, decoder, 2));
    if (FPFunction::s_class.isKindOf(instruction)) {
        // The operand is built once and used both as the argument and as the target, giving x =
        // f(x).
        SmartObject<ExpressionC> operand = operandExpression(instruction, decoder, 1);
        SmartObject<CallExpressionC> call = OperandRulesLocal::makeNode<CallExpressionC>(dictionary);
        if (row && dictionary) call->m_name = dictionary->getToken(row->getFunctionName());
        call->m_params.add(operand.get());
        return OperandRulesLocal::makeAssignment(dictionary, operand, OperatorId::kAssign, call);
    }
    if (FPUnaryOp::s_class.isKindOf(instruction))
        return unaryStatement(instruction, decoder, row ? row->getOperator() : OperatorId::kMinus);
    if (FPCompare::s_class.isKindOf(instruction)) return compareExpression(instruction, decoder);
    return SmartObject<Object>(instruction);
}

// These instructions have implied registers, so nothing is read from their operands; the registers
// are named by id instead.
SmartObject<Object> Parser_IntelVM::conversionStatement(x86::Instruction* instruction, X86Decoder& decoder) {
    TokenDictionary* dictionary = m_state->m_dictionary;
    const X86OpcodeEntry* row = decoder.getRow();
    int mnemonic = row && row->isInteger() ? row->m_nMnemonic : 0;
    auto reg = [&](int id) { return SmartObject<ExpressionC>(registerIdentifier(id).get()); };
    switch (mnemonic) {
    case mnCDQ: return OperandRulesLocal::makeAssignment(dictionary, reg(x86EDX), OperatorId::kAssign, reg(x86EAX));
    case mnCWD: return OperandRulesLocal::makeAssignment(dictionary, reg(x86DX), OperatorId::kAssign, reg(x86AX));
    // The cast carries the sign extension: an AL of 0x80 has to become 0xFF80 in AX, which a plain
    // copy would not express. The next case does the same from AX to EAX.
    case mnCBW:
        return OperandRulesLocal::makeAssignment(dictionary, reg(x86AX), OperatorId::kAssign, OperandRulesLocal::makeCast(dictionary, TypeTiny::s_name, reg(x86AL)));
    case mnCWDE:
        return OperandRulesLocal::makeAssignment(dictionary, reg(x86EAX), OperatorId::kAssign,
                              OperandRulesLocal::makeCast(dictionary, TypeShort::s_name, reg(x86AX)));
    // Without an integer row the mnemonic is 0, and the instruction itself is kept as the
    // statement.
    default: return SmartObject<Object>(instruction);
    }
}

// The source gets a cast to its narrow type before the assignment, so a byte of 0xFF reaches a
// dword register as 0xFFFFFFFF and not as 0xFF. The low opcode bit selects the width of the
// source, not of the destination.
SmartObject<Object> Parser_IntelVM::signExtensionStatement(x86::Instruction* instruction, X86Decoder& decoder) {
    TokenDictionary* dictionary = m_state->m_dictionary;
    // 0F BF extends a word, 0F BE a byte.
    const String& type = (decoder.getOpcode() & 1) ? TypeShort::s_name : TypeTiny::s_name;
    SmartObject<ExpressionC> left = operandExpression(instruction, decoder, 1);
    SmartObject<ExpressionC> right = OperandRulesLocal::makeCast(dictionary, type, operandExpression(instruction, decoder, 2));
    SmartObject<AssignmentExpressionC> assignment = OperandRulesLocal::makeAssignment(dictionary, left, OperatorId::kAssign, right);
    recordAssignment(assignment);
    return assignment;
}
