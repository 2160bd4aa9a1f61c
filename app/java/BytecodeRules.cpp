// What each instruction does to the operand stack and which statement it
// makes. A rule is chosen by the family of the instruction's entry, tested
// in a fixed order (a family matches its subclasses, so anewarray's entry
// is tested before new's), and by the instruction's own class for the two
// switches. Nodes are given the dictionary; a node slot that holds an
// expression gets a value that is none wrapped in a JavaExpressionC.
#include <algorithm>
#include <climits>

#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/CodeTables.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Expressions.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/MethodC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/Operators.h"
#include "codemodel/StatementHelpers.h"
#include "codemodel/Statements.h"
#include "codemodel/VariableC.h"
#include "java/BytecodeDecompiler.h"
#include "java/BytecodeTyping.h"
#include "java/Instruction.h"
#include "java/JavaNodes.h"
#include "lang/Number.h"
#include "props/ObjectCollection.h"
#include "props/ObjectValue.h"

using codemodel::asKind;

namespace BytecodeRulesLocal {
namespace {

constexpr int kOpcodeNop = 0;
constexpr int kOpcodeDup = 89;
constexpr int kOpcodeDupX1 = 90;
constexpr int kOpcodeDupX2 = 91;
constexpr int kOpcodeDup2 = 92;
constexpr int kOpcodeDup2X1 = 93;
constexpr int kOpcodeDup2X2 = 94;
constexpr int kOpcodeMonitorEnter = 194;
constexpr int kOpcodeMonitorExit = 195;
constexpr int kOpcodeIneg = 116;
constexpr int kOpcodeDneg = 119;
constexpr int kOpcodeIshl = 120;
constexpr int kOpcodeIushr = 124;
constexpr int kOpcodeLcmp = 148;
constexpr int kOpcodeFcmpg = 150;
constexpr int kOpcodeDcmpg = 152;
constexpr int kOpcodeArrayLength = 190;
constexpr int kOpcodeWide = 196;
constexpr int kOpcodeGotoWide = 200;

Token operatorToken(int id) { return Token(static_cast<uint32_t>(id), tokenOperator); }

// ishl and lshl shift left, ishr and lshr keep the sign, iushr and lushr
// fill with zeros.
int shiftOperator(int opcode) {
    if (opcode < kOpcodeIshl + 2) return OperatorId::kShiftLeft;
    if (opcode < kOpcodeIushr) return OperatorId::kShiftRight;
    return OperatorId::kUnsignedShiftRight;
}

// Bitwise and and or stay bitwise: "&&" and "||" would change what the
// expression means for integers.
int bitwiseOperator(int id) {
    if (id == OperatorId::kLogicalAnd) return OperatorId::kAnd;
    if (id == OperatorId::kLogicalOr) return OperatorId::kOr;
    return id;
}

Object* poolEntryOf(Instruction* instruction) {
    ObjectInst* withEntry = asKind<ObjectInst>(static_cast<Object*>(instruction));
    return withEntry ? withEntry->m_poolEntry : nullptr;
}

template <class T>
bool isFamily(InstructionType* type) {
    return T::s_class.isKindOf(static_cast<Object*>(type));
}

// A method returns a value when its return type is set and is not void.
bool returnsValue(MethodC* method) {
    if (!method->m_returnType) return false;
    DataTypeC* source = asKind<DataTypeC>(static_cast<Object*>(method->m_returnType));
    return !source || !source->isVoid();
}

}  // namespace
}  // namespace BytecodeRulesLocal

SmartObject<ExpressionC> BytecodeDecompiler::wrapped(Object* value) {
    if (!value) return SmartObject<ExpressionC>();
    if (ExpressionC* expression = asKind<ExpressionC>(value)) return SmartObject<ExpressionC>(expression);
    SmartObject<JavaExpressionC> wrapper = makeObject<JavaExpressionC>();
    wrapper->setDictionary(m_dictionary);
    wrapper->setObject(value);
    return SmartObject<ExpressionC>(wrapper.get());
}

// The table of rules, in order.
SmartObject<Object> BytecodeDecompiler::handleInstruction(Instruction* instruction, VectorObject* list) {
    InstructionType* type = instruction->m_type;
    if (!type) return genericInstruction(instruction);
    if (SmartObject<Object> kept = guardedRule(instruction, list)) {
        m_readAgain = true;
        return kept;
    }
    if (BytecodeRulesLocal::isFamily<PushType>(type)) {
        if (!pushRule(instruction)) return genericInstruction(instruction);
        return SmartObject<Object>();
    }
    if (BytecodeRulesLocal::isFamily<PopType>(type)) return storeRule(instruction, list);
    if (BytecodeRulesLocal::isFamily<MethodType>(type)) return callRule(instruction);
    if (BytecodeRulesLocal::isFamily<FieldType>(type)) return fieldRule(instruction);
    if (BytecodeRulesLocal::isFamily<NewArrayType>(type)) {
        newArrayRule(instruction, typeOfClass(BytecodeRulesLocal::poolEntryOf(instruction)));
        return SmartObject<Object>();
    }
    if (BytecodeRulesLocal::isFamily<NewType>(type)) {
        newObjectRule(instruction);
        return SmartObject<Object>();
    }
    if (BytecodeRulesLocal::isFamily<GotoType>(type) || type->m_opcode == BytecodeRulesLocal::kOpcodeGotoWide) {
        Branch* branch = asKind<Branch>(static_cast<Object*>(instruction));
        if (!branch) return genericInstruction(instruction);
        return SmartObject<Object>(gotoStatement(branch->getTarget()).get());
    }
    if (BytecodeRulesLocal::isFamily<IfType>(type)) {
        if (!asKind<Branch>(static_cast<Object*>(instruction))) return genericInstruction(instruction);
        return SmartObject<Object>(conditionalBranch(instruction).get());
    }
    if (BytecodeRulesLocal::isFamily<CheckCastType>(type) || BytecodeRulesLocal::isFamily<InstanceofType>(type)) {
        typeTestRule(instruction, BytecodeRulesLocal::isFamily<CheckCastType>(type));
        return SmartObject<Object>();
    }
    if (BytecodeRulesLocal::isFamily<DupType>(type)) {
        if (type->m_opcode == BytecodeRulesLocal::kOpcodeDup) dupRule();
        else wideDupRule(instruction);
        return SmartObject<Object>();
    }
    if (BytecodeRulesLocal::isFamily<SwapType>(type)) {
        swap();
        return SmartObject<Object>();
    }
    if (BytecodeRulesLocal::isFamily<ReturnType>(type)) return returnRule(instruction);
    if (BytecodeRulesLocal::isFamily<ConvertType>(type)) {
        convertRule(instruction);
        return SmartObject<Object>();
    }
    if (BytecodeRulesLocal::isFamily<ArithmeticType>(type) || BytecodeRulesLocal::isFamily<LogicalType>(type)) {
        binaryRule(instruction, BytecodeRulesLocal::isFamily<LogicalType>(type));
        return SmartObject<Object>();
    }
    if (asKind<LookupSwitch>(static_cast<Object*>(instruction))) return SmartObject<Object>(lookupSwitch(instruction).get());
    if (asKind<TableSwitch>(static_cast<Object*>(instruction))) return SmartObject<Object>(tableSwitch(instruction).get());
    if (BytecodeRulesLocal::isFamily<ThrowType>(type)) return throwRule();
    if (MethodC* site = dynamicCallSite(instruction)) return dynamicCallRule(instruction, site);
    if (BytecodeRulesLocal::isFamily<IncType>(type)) {
        if (postIncrementRule(instruction)) return SmartObject<Object>();
        return incrementRule(instruction);
    }
    if (BytecodeRulesLocal::isFamily<NewPrimitiveArrayType>(type)) {
        ByteInst* operand = asKind<ByteInst>(static_cast<Object*>(instruction));
        if (!operand) return genericInstruction(instruction);
        newArrayRule(instruction, getNewArrayElementType(operand->m_byte));
        return SmartObject<Object>();
    }
    return valueRule(instruction);
}

// The instructions the table above hands on: shifts, compares, negations,
// arraylength and multianewarray compute the values Java writes as
// operators and creations; nop and the wide prefix (whose instruction
// follows as one of its own) do nothing. Anything else takes the fallback.
SmartObject<Object> BytecodeDecompiler::valueRule(Instruction* instruction) {
    InstructionType* type = instruction->m_type;
    const int opcode = type->m_opcode;
    if (BytecodeRulesLocal::isFamily<ShiftType>(type)) {
        binaryRule(instruction, false);
    } else if (BytecodeRulesLocal::isFamily<jvm::CompareType>(type)) {
        compareRule(instruction);
    } else if (opcode >= BytecodeRulesLocal::kOpcodeIneg && opcode <= BytecodeRulesLocal::kOpcodeDneg) {
        negateRule();
    } else if (opcode == BytecodeRulesLocal::kOpcodeArrayLength) {
        arrayLengthRule(instruction);
    } else if (BytecodeRulesLocal::isFamily<NewObjectArrayType>(type)) {
        multiArrayRule(instruction);
    } else if (opcode == BytecodeRulesLocal::kOpcodeNop || opcode == BytecodeRulesLocal::kOpcodeWide) {
        markReached(m_index);
    } else if (opcode == BytecodeRulesLocal::kOpcodeMonitorEnter || opcode == BytecodeRulesLocal::kOpcodeMonitorExit) {
        // The lock object goes; the instruction stays, as Java has no form
        // for it outside a synchronized block.
        pop();
        return SmartObject<Object>(static_cast<Object*>(instruction));
    } else {
        return genericInstruction(instruction);
    }
    return SmartObject<Object>();
}

// ------------------------------------------------------------ increments

namespace BytecodeRulesLocal {
namespace {

// The local a load instruction pushes, or -1.
int loadedSlot(Instruction* instruction) {
    InstructionType* type = instruction->m_type;
    if (!type || !isFamily<PushLocalType>(type) || isFamily<IncType>(type)) return -1;
    if (isFamily<PushLocalExType>(type)) {
        Local* local = asKind<Local>(static_cast<Object*>(instruction));
        return local ? local->getLocal() : -1;
    }
    return static_cast<PushLocalType*>(type)->m_localVar;
}

}  // namespace
}  // namespace BytecodeRulesLocal

bool BytecodeDecompiler::isPostIncrement(Instruction* instruction) {
    Inc* increment = asKind<Inc>(static_cast<Object*>(instruction));
    const int32_t step = increment ? increment->getIncrement() : 0;
    if ((step != 1 && step != -1) || m_index < 1 || size() == 0 || m_info.empty()) return false;
    if (m_info.back().producer != m_index - 1 || BytecodeRulesLocal::loadedSlot(instructionAt(m_index - 1)) != increment->getLocal())
        return false;
    // A jump to the iinc would reach it without the load.
    const int32_t pc = pcAt(m_index);
    return !m_labels || !std::binary_search(m_labels->begin(), m_labels->end(), pc);
}

bool BytecodeDecompiler::postIncrementRule(Instruction* instruction) {
    if (!isPostIncrement(instruction)) return false;
    Inc* increment = asKind<Inc>(static_cast<Object*>(instruction));
    const int32_t step = increment->getIncrement();
    SmartObject<ExpressionC> local = popWrapped();
    SmartObject<PostUnaryExpressionC> value = makeObject<PostUnaryExpressionC>();
    value->setDictionary(m_dictionary);
    value->m_operator = BytecodeRulesLocal::operatorToken(step > 0 ? OperatorId::kIncrement : OperatorId::kDecrement);
    value->setExpression(local.get());
    push(value.get());
    return true;
}

// --------------------------------------------------------------- fallback

SmartObject<Object> BytecodeDecompiler::genericInstruction(Instruction* instruction) {
    InstructionType* type = instruction->m_type;
    const int operands = type ? type->m_operandCount : 0;
    const bool result = type && type->m_resultCount > 0;
    SmartObject<Object> made(static_cast<Object*>(instruction));
    if (operands > 0) {
        SmartObject<ObjectVector> group = makeObject<ObjectVector>(type->m_name);
        const int taken = std::min(operands, size());
        std::vector<SmartObject<Object>> values(taken);
        for (int i = taken - 1; i >= 0; --i) values[i] = pop();
        for (const SmartObject<Object>& value : values)
            if (value) group->addObject(value.get());
        group->addObject(instruction);
        made = SmartObject<Object>(group.get());
    }
    if (!result) return made;
    push(made.get());
    return SmartObject<Object>();
}

// ------------------------------------------------------------ call sites

MethodC* BytecodeDecompiler::dynamicCallSite(Instruction* instruction) const {
    if (!m_dynamicCalls) return nullptr;
    auto found = m_dynamicCalls->find(static_cast<int32_t>(instruction->m_pc));
    return found == m_dynamicCalls->end() ? nullptr : found->second;
}

// An invokedynamic takes the arguments of its call site's descriptor and
// leaves its result: a call named after the site, a LambdaC for a lambda
// or method reference. A string concatenation's call, with its recipe, is written as
// "+" once the typing has typed its arguments.
SmartObject<Object> BytecodeDecompiler::dynamicCallRule(Instruction* instruction, MethodC* site) {
    const int taken = std::min(site->getParameterCount(), size());
    std::vector<SmartObject<ExpressionC>> arguments(taken);
    for (int i = taken - 1; i >= 0; --i) arguments[i] = popWrapped();
    const int32_t pc = static_cast<int32_t>(instruction->m_pc);
    SmartObject<CallExpressionC> call;
    if (m_lambdaSites && m_lambdaSites->count(pc)) {
        SmartObject<LambdaC> lambda = makeObject<LambdaC>();
        m_lambdas.emplace_back(pc, lambda);
        call = SmartObject<CallExpressionC>(lambda.get());
    } else {
        call = makeObject<CallExpressionC>();
    }
    call->setDictionary(m_dictionary);
    for (const SmartObject<ExpressionC>& argument : arguments) call->m_params.add(argument.get());
    call->m_method = site;
    if (m_concatRecipes) {
        auto recipe = m_concatRecipes->find(static_cast<int32_t>(instruction->m_pc));
        if (recipe != m_concatRecipes->end()) {
            m_concatCalls[call.get()] = &recipe->second;
            m_concatHeld.emplace_back(call.get());
        }
    }
    if (!BytecodeRulesLocal::returnsValue(site)) return SmartObject<Object>(call.get());
    push(call.get());
    return SmartObject<Object>();
}

// ------------------------------------------------------------------ pushes

bool BytecodeDecompiler::pushRule(Instruction* instruction) {
    InstructionType* type = instruction->m_type;
    if (PushConstType* constant = asKind<PushConstType>(static_cast<Object*>(type))) {
        if (constant->m_constant) {
            push(constant->m_constant);
        } else {
            SmartObject<ConstantIdentifierC> null = makeObject<ConstantIdentifierC>();
            null->setDictionary(m_dictionary);
            null->m_name = Token(KeywordId::kNull, tokenKeyword);
            push(null.get());
        }
    } else if (BytecodeRulesLocal::isFamily<PushLocalExType>(type)) {
        Local* local = asKind<Local>(static_cast<Object*>(instruction));
        if (!local) return false;
        SmartObject<ExpressionC> value = localExpression(local->getLocal());
        noteStore(value.get(), type->m_dataType);
        push(value.get());
    } else if (PushLocalType* load = asKind<PushLocalType>(static_cast<Object*>(type))) {
        SmartObject<ExpressionC> value = localExpression(load->m_localVar);
        noteStore(value.get(), type->m_dataType);
        push(value.get());
    } else if (BytecodeRulesLocal::isFamily<PushConstantType>(type)) {
        Object* entry = BytecodeRulesLocal::poolEntryOf(instruction);
        if (NamespaceC* cls = asKind<NamespaceC>(entry)) {
            // A class constant names its class without holding it: the
            // class may be the one these statements belong to. It is the
            // class literal X.class.
            SmartObject<NamespaceIdentifierC> name = makeObject<NamespaceIdentifierC>();
            name->setDictionary(m_dictionary);
            name->m_ns = cls;
            SmartObject<IdentifierExpressionC> literal = makeObject<IdentifierExpressionC>();
            literal->setDictionary(m_dictionary);
            literal->m_name = Token(KeywordId::kClass, tokenKeyword);
            SmartObject<ReferenceExpressionC> reference = makeObject<ReferenceExpressionC>();
            reference->setDictionary(m_dictionary);
            reference->setLeft(name.get());
            reference->m_operator = BytecodeRulesLocal::operatorToken(OperatorId::kDot);
            reference->setRight(literal.get());
            push(reference.get());
        } else if (asKind<Number>(entry) || asKind<ObjectStringLiteral>(entry)) {
            push(entry);
        } else {
            cut(instruction);
        }
    } else if (BytecodeRulesLocal::isFamily<PushShortType>(type) || BytecodeRulesLocal::isFamily<PushByteType>(type)) {
        ShortInst* wide = asKind<ShortInst>(static_cast<Object*>(instruction));
        ByteInst* narrow = asKind<ByteInst>(static_cast<Object*>(instruction));
        if (!wide && !narrow) return false;
        const short value = wide ? static_cast<int16_t>(wide->m_short) : static_cast<int8_t>(narrow->m_byte);
        push(makeObject<Short>(value).get());
    } else if (BytecodeRulesLocal::isFamily<PushLocalArrayType>(type)) {
        SmartObject<Object> index = pop();
        SmartObject<ExpressionC> array = popWrapped();
        SmartObject<ArrayElementC> element = makeObject<ArrayElementC>();
        element->setDictionary(m_dictionary);
        if (index) element->m_array.add(index.get());
        codemodel::holdOperand(element->m_object, array.get(), element.get());
        push(element.get());
    } else {
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ stores

SmartObject<Object> BytecodeDecompiler::storeRule(Instruction* instruction, VectorObject* list) {
    InstructionType* type = instruction->m_type;
    SmartObject<Object> statement;
    if (PopLocalType* store = asKind<PopLocalType>(static_cast<Object*>(type))) {
        int slot = store->m_localVar;
        if (BytecodeRulesLocal::isFamily<PopLocalExType>(type)) {
            Local* local = asKind<Local>(static_cast<Object*>(instruction));
            if (!local) return genericInstruction(instruction);
            slot = local->getLocal();
        }
        SmartObject<Object> stored = pop();
        SmartObject<ExpressionC> value = wrapped(stored.get());
        SmartObject<ExpressionC> target = localExpression(slot);
        if (m_pendingDeclaration && value) inferType(m_pendingDeclaration, value.get());
        noteStore(target.get(), type->m_dataType);
        // "(x = f()) != null": the copy a test takes at once is the
        // assignment itself, so that the test joins the conditions around it.
        if (stored && value && !isStable(stored.get()) && copyFeedsBranch(stored.get())) {
            pop();
            SmartObject<AssignmentExpressionC> assignment = makeAssignment(target.get(), value.get());
            declarePending(list);
            push(assignment.get());
            return SmartObject<Object>();
        }
        // A copy of the value still on the stack (a dup before the store)
        // is the local from now on: the value is computed once.
        if (stored && !isStable(stored.get()))
            for (int i = 0; i < size(); ++i)
                if (static_cast<Object*>(get(i)) == stored.get()) set(i, target.get());
        SmartObject<AssignmentExpressionC> assignment = makeAssignment(target.get(), value.get());
        if (!stored) noteCaught(assignment.get());
        statement = SmartObject<Object>(assignment.get());
    } else if (BytecodeRulesLocal::isFamily<PopLocalArrayType>(type)) {
        SmartObject<ExpressionC> value = popWrapped();
        SmartObject<Object> index = pop();
        SmartObject<ExpressionC> array = popWrapped();
        // The stores that follow an array's creation fill its initial
        // values; the array stays on the stack as the dup left it.
        NewArrayExpressionC* created = asKind<NewArrayExpressionC>(array.get());
        if (created && addInitialValue(created, index.get(), value.get())) {
            push(created);
            return SmartObject<Object>();
        }
        SmartObject<ArrayElementC> element = makeObject<ArrayElementC>();
        element->setDictionary(m_dictionary);
        if (index) element->m_array.add(index.get());
        codemodel::holdOperand(element->m_object, array.get(), element.get());
        SmartObject<AssignmentExpressionC> assignment = makeAssignment(element.get(), value.get());
        statement = SmartObject<Object>(assignment.get());
    } else if (type->m_operandCount == 1) {
        statement = pop();
        if (!statement) statement = genericInstruction(instruction);
        // A local or a constant thrown away does nothing (and Java has no
        // statement of a bare value).
        else if (asKind<ExpressionC>(statement.get()) && isStable(statement.get())) {
            markReached(m_index);
            return SmartObject<Object>();
        }
    } else {
        return genericInstruction(instruction);
    }
    declarePending(list);
    return statement;
}

// The store takes a value a dup copied, the copy stays on top, and the
// instructions up to the next conditional branch only load, compare or
// look into values (no statement between, no jump target among them):
// that branch tests the copy, so no statement may stand between the
// store and the test. Each value is tracked by whether it holds the copy.
bool BytecodeDecompiler::copyFeedsBranch(Object* stored) {
    constexpr int kMaxLookAhead = 6;
    if (m_index < 1 || peek() != stored) return false;
    const int dupOpcode = instructionAt(m_index - 1)->m_type ? instructionAt(m_index - 1)->m_type->m_opcode : -1;
    if (dupOpcode != BytecodeRulesLocal::kOpcodeDup && dupOpcode != BytecodeRulesLocal::kOpcodeDup2) return false;
    std::vector<bool> holds{true};  // the values from the copy up
    // The first jump target after the store: no path may enter between.
    int32_t entered = INT32_MAX;
    if (m_labels) {
        auto label = std::upper_bound(m_labels->begin(), m_labels->end(), pcAt(m_index));
        if (label != m_labels->end()) entered = *label;
    }
    for (int i = m_index + 1; i < getInstructionCount() && i <= m_index + kMaxLookAhead; ++i) {
        Instruction* next = instructionAt(i);
        InstructionType* type = next->m_type;
        if (!type || pcAt(i) >= entered) return false;
        auto take = [&holds]() {
            const bool held = holds.back();
            holds.pop_back();
            return held;
        };
        if (BytecodeRulesLocal::isFamily<IfType>(type)) {
            if (!asKind<Branch>(static_cast<Object*>(next)) || holds.empty()) return false;
            const int operands = BytecodeRulesLocal::isFamily<IfIntType>(type) || BytecodeRulesLocal::isFamily<IfRefType>(type) ? 2 : 1;
            bool tested = false;
            for (int k = 0; k < operands && !holds.empty(); ++k) tested = take() || tested;
            return tested;
        }
        if (BytecodeRulesLocal::isFamily<PushType>(type) && !BytecodeRulesLocal::isFamily<PushLocalArrayType>(type)) {
            holds.push_back(false);
        } else if (BytecodeRulesLocal::isFamily<jvm::CompareType>(type) && holds.size() >= 2) {
            const bool held = take();
            holds.back() = holds.back() || held;
        } else if (!(BytecodeRulesLocal::isFamily<GetFieldType>(type) || BytecodeRulesLocal::isFamily<InstanceofType>(type) || BytecodeRulesLocal::isFamily<CheckCastType>(type) ||
                     type->m_opcode == BytecodeRulesLocal::kOpcodeArrayLength) ||
                   holds.empty()) {
            return false;
        }
    }
    return false;
}

// An element store into an array just made, at the next index or past
// it (the elements between keep their default values), joins the array's
// initial values: new T[] {a, b}. The creation's type becomes the array
// type, which the initial values follow in the text.
bool BytecodeDecompiler::addInitialValue(NewArrayExpressionC* array, Object* index, ExpressionC* value) {
    int32_t count = 0, at = 0;
    if (array->m_arrays.size() != 1 || !intValueOf(array->m_arrays.get(0), &count) || !intValueOf(index, &at) || !value ||
        count > kMaxInitialValues)
        return false;
    InitStructC* values = asKind<InitStructC>(array->m_initStruct);
    const int filled = values ? values->m_values.size() : 0;
    if (at < filled || at >= count) return false;
    TypeBase* element = array->m_dataType;
    if (!values) {
        SmartObject<InitStructC> made = makeObject<InitStructC>();
        made->setDictionary(m_dictionary);
        array->setInitStruct(made.get());
        values = made.get();
        SmartObject<TypeArray> arrayType = makeObject<TypeArray>();
        arrayType->setBaseType(element);
        holdReference(array->m_dataType, static_cast<TypeBase*>(arrayType.get()));
    } else if (TypeArray* arrayType = asKind<TypeArray>(static_cast<Object*>(element))) {
        element = arrayType->m_baseType;
    }
    for (int i = filled; i < at; ++i) values->m_values.add(BytecodeTyping::defaultValue(element, m_dictionary).get());
    values->m_values.add(value);
    return true;
}

bool BytecodeDecompiler::intValueOf(Object* value, int32_t* out) {
    if (JavaExpressionC* wrapper = asKind<JavaExpressionC>(value)) value = wrapper->m_object;
    if (ConstantExpressionC* constant = asKind<ConstantExpressionC>(value)) value = constant->m_constant;
    if (Integer* number = asKind<Integer>(value)) {
        *out = number->intValue();
        return true;
    }
    if (Short* number = asKind<Short>(value)) {
        *out = static_cast<short>(*number);
        return true;
    }
    return false;
}

// The JVM type of the first store into (or load from) each local, for the
// typing at the end.
void BytecodeDecompiler::noteStore(ExpressionC* target, uint8_t dataType) {
    FieldIdentifierC* name = asKind<FieldIdentifierC>(target);
    if (!name || !name->m_var || name->m_var->m_scope != scopeLocal) return;
    uint8_t kind = 0;
    switch (dataType) {
    case InstructionType::kInt: kind = BytecodeTyping::kStoreInt; break;
    case InstructionType::kLong: kind = BytecodeTyping::kStoreLong; break;
    case InstructionType::kFloat: kind = BytecodeTyping::kStoreFloat; break;
    case InstructionType::kDouble: kind = BytecodeTyping::kStoreDouble; break;
    case InstructionType::kReference: kind = BytecodeTyping::kStoreReference; break;
    default: return;
    }
    m_storeKinds.emplace(name->m_var, kind);
    m_nameKinds[name] = kind;
}

// Type of a new local from the first value stored into it.
void BytecodeDecompiler::inferType(VariableC* variable, Object* value) {
    // A conditional expression has the type of its parts; its first part
    // stands for both.
    for (;;) {
        if (ReferenceExpressionC* reference = asKind<ReferenceExpressionC>(value))
            value = reference->m_right;
        else if (QuestionExpressionC* choice = asKind<QuestionExpressionC>(value))
            value = choice->m_valueTrue;
        else
            break;
    }
    SmartObject<TypeBase> type;
    if (FieldIdentifierC* name = asKind<FieldIdentifierC>(value)) {
        if (name->m_var) type = SmartObject<TypeBase>(name->m_var->m_type);
    } else if (NewClassExpressionC* creation = asKind<NewClassExpressionC>(value)) {
        SmartObject<TypeObject> named = makeObject<TypeObject>();
        if (creation->m_constructor && creation->m_constructor->m_method)
            named->setClassName(creation->m_constructor->m_method->getName());
        type = SmartObject<TypeBase>(named.get());
    } else if (NewArrayExpressionC* array = asKind<NewArrayExpressionC>(value)) {
        SmartObject<TypeArray> arrayType = makeObject<TypeArray>();
        arrayType->setBaseType(array->m_dataType);
        type = SmartObject<TypeBase>(arrayType.get());
    } else if (CallExpressionC* call = asKind<CallExpressionC>(value)) {
        if (call->m_method) type = SmartObject<TypeBase>(call->m_method->m_returnType);
    } else if (JavaExpressionC* wrapper = asKind<JavaExpressionC>(value)) {
        Object* held = wrapper->m_object;
        if (asKind<ObjectStringLiteral>(held)) type = TypeBase::getBasicType(TypeString::s_name);
        else if (asKind<Integer>(held)) type = TypeBase::getBasicType(TypeInteger::s_name);
        else if (asKind<Double>(held)) type = TypeBase::getBasicType(TypeDouble::s_name);
        else if (asKind<Float>(held)) type = TypeBase::getBasicType(TypeFloat::s_name);
        else if (asKind<Long>(held)) type = TypeBase::getBasicType(TypeLong::s_name);
    } else if (CastExpressionC* cast = asKind<CastExpressionC>(value)) {
        type = SmartObject<TypeBase>(cast->m_dataType);
    } else if (isThis(value) && m_ownClass) {
        type = typeOfClass(m_ownClass);
    }
    variable->setType(type.get());
}

// ------------------------------------------------------------------- calls

SmartObject<Object> BytecodeDecompiler::callRule(Instruction* instruction) {
    MethodC* method = asKind<MethodC>(BytecodeRulesLocal::poolEntryOf(instruction));
    if (!method) {
        cut(instruction);
        return SmartObject<Object>();
    }
    const int taken = std::min(method->getParameterCount(), size());
    std::vector<SmartObject<ExpressionC>> arguments(taken);
    for (int i = taken - 1; i >= 0; --i) arguments[i] = popWrapped();
    InstructionType* type = instruction->m_type;
    NewClassExpressionC* creation = asKind<NewClassExpressionC>(peek());
    if (BytecodeRulesLocal::isFamily<InvokeSpecialType>(type) && asKind<NewExpressionC>(peek())) {
        // The constructor joins its new expression, which stays on the stack.
        if (creation) {
            SmartObject<CallExpressionC> constructor = makeObject<CallExpressionC>();
            constructor->setDictionary(m_dictionary);
            for (const SmartObject<ExpressionC>& argument : arguments) constructor->m_params.add(argument.get());
            constructor->m_method = method;
            holdReference(creation->m_constructor, constructor.get());
        }
        ValueInfo& top = m_info.back();
        joinSets(top.producer, m_index);
        top.depth = std::max(top.depth, m_poppedDepth + 1);
        top.weight = std::min<uint32_t>(top.weight + m_poppedWeight, kMaxExpressionWeight);
        return SmartObject<Object>();
    }
    SmartObject<Object> own;
    if (BytecodeRulesLocal::isFamily<InvokeSpecialType>(type) && isThis(peek()) && ownObjectCall(method, arguments, own)) return own;
    SmartObject<CallExpressionC> call;
    if (BytecodeRulesLocal::isFamily<InvokeStaticType>(type)) {
        SmartObject<NamespaceCallC> qualified = makeObject<NamespaceCallC>();
        if (method->m_namespace) qualified->m_namespace = method->m_namespace->m_name;
        qualified->m_name = method->m_name;
        call = SmartObject<CallExpressionC>(qualified.get());
    } else {
        call = makeObject<CallExpressionC>();
    }
    call->setDictionary(m_dictionary);
    for (const SmartObject<ExpressionC>& argument : arguments) call->m_params.add(argument.get());
    call->m_method = method;
    SmartObject<ExpressionC> expression(call.get());
    if (!BytecodeRulesLocal::isFamily<InvokeStaticType>(type)) {
        SmartObject<Object> object = pop();
        SmartObject<ExpressionC> left(asKind<ExpressionC>(object.get()));
        // A string's methods called on its literal: the literal is written
        // with Java's escapes, as an argument's is.
        if (asKind<ObjectStringLiteral>(object.get())) left = wrapped(object.get());
        if (object && !left) {
            SmartObject<ConstantExpressionC> constant = makeObject<ConstantExpressionC>();
            constant->setConstant(object.get());
            left = SmartObject<ExpressionC>(constant.get());
        }
        SmartObject<ReferenceExpressionC> reference = makeObject<ReferenceExpressionC>();
        reference->setDictionary(m_dictionary);
        reference->setLeft(left.get());
        reference->m_operator = BytecodeRulesLocal::operatorToken(OperatorId::kDot);
        reference->setRight(call.get());
        expression = SmartObject<ExpressionC>(reference.get());
    }
    if (!BytecodeRulesLocal::returnsValue(method)) return SmartObject<Object>(expression.get());
    push(expression.get());
    return SmartObject<Object>();
}

bool BytecodeDecompiler::isThis(Object* value) const {
    ConstantIdentifierC* name = asKind<ConstantIdentifierC>(value);
    return name && name->m_name.isKeyword(KeywordId::kThis);
}

// invokespecial on this: a constructor of the method's own class is this(...),
// one of another class super(...), both only as a constructor's statement;
// a method of another class is super.method(...), which a call through this
// would send to this class's override. False for anything else; true with
// the statement, or none when the call's value was pushed.
bool BytecodeDecompiler::ownObjectCall(MethodC* method, const std::vector<SmartObject<ExpressionC>>& arguments,
                                       SmartObject<Object>& statement) {
    // The class entry of the method's own class is the class the method
    // belongs to; a base class may have the same short name.
    const bool ownClass = method->m_namespace && method->m_namespace == m_method->m_namespace;
    SmartObject<ExpressionC> expression;
    if (method->m_constructor) {
        if (!m_method->m_constructor) return false;
        SmartObject<CallExpressionC> call;
        if (ownClass) call = SmartObject<CallExpressionC>(makeObject<ThisCallC>().get());
        else call = SmartObject<CallExpressionC>(makeObject<SuperCallC>().get());
        call->setDictionary(m_dictionary);
        for (const SmartObject<ExpressionC>& argument : arguments) call->m_params.add(argument.get());
        call->m_method = method;
        expression = SmartObject<ExpressionC>(call.get());
    } else {
        if (ownClass) return false;
        SmartObject<CallExpressionC> call = makeObject<CallExpressionC>();
        call->setDictionary(m_dictionary);
        for (const SmartObject<ExpressionC>& argument : arguments) call->m_params.add(argument.get());
        call->m_method = method;
        SmartObject<ConstantIdentifierC> base = makeObject<ConstantIdentifierC>();
        base->setDictionary(m_dictionary);
        base->m_name = Token(KeywordId::kSuper, tokenKeyword);
        SmartObject<ReferenceExpressionC> reference = makeObject<ReferenceExpressionC>();
        reference->setDictionary(m_dictionary);
        reference->setLeft(base.get());
        reference->m_operator = BytecodeRulesLocal::operatorToken(OperatorId::kDot);
        reference->setRight(call.get());
        expression = SmartObject<ExpressionC>(reference.get());
    }
    pop();
    if (BytecodeRulesLocal::returnsValue(method)) push(expression.get());
    else statement = SmartObject<Object>(expression.get());
    return true;
}

// ------------------------------------------------------------------ fields

SmartObject<Object> BytecodeDecompiler::fieldRule(Instruction* instruction) {
    InstructionType* type = instruction->m_type;
    if (BytecodeRulesLocal::isFamily<GetStaticFieldType>(type) || BytecodeRulesLocal::isFamily<SetStaticFieldType>(type)) return staticFieldRule(instruction);
    if (!BytecodeRulesLocal::isFamily<GetFieldType>(type) && !BytecodeRulesLocal::isFamily<SetFieldType>(type)) return genericInstruction(instruction);
    SmartObject<FieldIdentifierC> field = makeObject<FieldIdentifierC>();
    field->setDictionary(m_dictionary);
    field->m_var = asKind<VariableC>(BytecodeRulesLocal::poolEntryOf(instruction));
    SmartObject<ExpressionC> value;
    if (BytecodeRulesLocal::isFamily<SetFieldType>(type)) {
        value = popWrapped();
    } else if (isEmpty()) {
        cut(instruction);  // nothing to put the access in the place of
        return SmartObject<Object>();
    }
    SmartObject<ReferenceExpressionC> reference = makeObject<ReferenceExpressionC>();
    reference->setDictionary(m_dictionary);
    reference->setLeft(popWrapped().get());
    reference->m_operator = BytecodeRulesLocal::operatorToken(OperatorId::kDot);
    reference->setRight(field.get());
    if (BytecodeRulesLocal::isFamily<GetFieldType>(type)) {
        push(reference.get());
        return SmartObject<Object>();
    }
    SmartObject<AssignmentExpressionC> assignment = makeAssignment(reference.get(), value.get());
    return SmartObject<Object>(assignment.get());
}

// A static field of another class is named through its class:
// Owner.field; one of the method's own class by its name, as Java wants it
// where a final one is assigned.
SmartObject<Object> BytecodeDecompiler::staticFieldRule(Instruction* instruction) {
    VariableC* variable = asKind<VariableC>(BytecodeRulesLocal::poolEntryOf(instruction));
    if (!variable || !variable->m_namespace) {
        cut(instruction);
        return SmartObject<Object>();
    }
    SmartObject<FieldIdentifierC> field = makeObject<FieldIdentifierC>();
    field->setDictionary(m_dictionary);
    field->m_var = variable;
    SmartObject<ExpressionC> reference(field.get());
    const bool own = m_method && variable->m_namespace == m_method->m_namespace;
    if (!own) {
        SmartObject<NamespaceIdentifierC> owner = makeObject<NamespaceIdentifierC>();
        owner->setDictionary(m_dictionary);
        owner->m_ns = variable->m_namespace;
        SmartObject<ReferenceExpressionC> qualified = makeObject<ReferenceExpressionC>();
        qualified->setDictionary(m_dictionary);
        qualified->setLeft(owner.get());
        qualified->m_operator = BytecodeRulesLocal::operatorToken(OperatorId::kDot);
        qualified->setRight(field.get());
        reference = SmartObject<ExpressionC>(qualified.get());
    }
    if (BytecodeRulesLocal::isFamily<GetStaticFieldType>(instruction->m_type)) {
        push(reference.get());
        return SmartObject<Object>();
    }
    SmartObject<AssignmentExpressionC> assignment = makeAssignment(reference.get(), popWrapped().get());
    return SmartObject<Object>(assignment.get());
}

SmartObject<AssignmentExpressionC> BytecodeDecompiler::makeAssignment(ExpressionC* target, ExpressionC* value) {
    return makeAssignment(target, value, OperatorId::kAssign);
}

SmartObject<AssignmentExpressionC> BytecodeDecompiler::makeAssignment(ExpressionC* target, ExpressionC* value, int op) {
    SmartObject<AssignmentExpressionC> assignment = makeObject<AssignmentExpressionC>();
    assignment->setDictionary(m_dictionary);
    assignment->setLeft(target);
    assignment->m_operator = BytecodeRulesLocal::operatorToken(op);
    assignment->setRight(value);
    return assignment;
}

// A store of no value at a handler's entry takes the exception caught:
// Throwable where the handler catches any.
void BytecodeDecompiler::noteCaught(Object* store) {
    if (!m_handlers) return;
    auto found = m_handlers->find(pcAt(m_index));
    if (found == m_handlers->end()) return;
    SmartObject<TypeBase> type = found->second ? typeOfClass(found->second) : typeNamed(String("Throwable"));
    if (!type) return;
    m_caught[store] = type;
    m_caughtStores.push_back(SmartObject<Object>(store));
}

// --------------------------------------------------------------- creation

SmartObject<TypeBase> BytecodeDecompiler::typeOfClass(Object* poolEntry) {
    NamespaceC* cls = asKind<NamespaceC>(poolEntry);
    if (!cls) return SmartObject<TypeBase>();
    return typeNamed(m_dictionary->toString(cls->m_name));
}

namespace BytecodeRulesLocal {
namespace {

bool isBasicTypeName(const String& name) {
    for (const String* basic : {&TypeBoolean::s_name, &TypeChar::s_name, &TypeByte::s_name, &TypeShort::s_name,
                                &TypeInteger::s_name, &TypeLong::s_name, &TypeFloat::s_name, &TypeDouble::s_name})
        if (name.equals(*basic)) return true;
    return false;
}

}  // namespace
}  // namespace BytecodeRulesLocal

SmartObject<TypeBase> BytecodeDecompiler::typeNamed(const String& name) {
    if (m_typeCache)
        if (void* known = m_typeCache->get(name)) return SmartObject<TypeBase>(static_cast<TypeBase*>(known));
    // An array of a basic type ("int[][]", "jchar[]": the model names the
    // two-byte char "jchar") is the basic type in arrays, so that its
    // elements have that type, and the writer spells jchar as Java's char.
    const int bracket = name.indexOf('[');
    if (BytecodeRulesLocal::isBasicTypeName(bracket > 0 ? name.substring(0, bracket - 1) : name)) {
        SmartObject<TypeBase> type = TypeBase::getBasicType(bracket > 0 ? name.substring(0, bracket - 1) : name);
        for (int at = bracket; type && at > 0; at = name.indexOf('[', at + 1)) {
            SmartObject<TypeArray> array = makeObject<TypeArray>();
            array->setBaseType(type.get());
            type = SmartObject<TypeBase>(array.get());
        }
        if (type) return type;
    }
    SmartObject<TypeObject> type = makeObject<TypeObject>();
    type->setClassName(name);
    SmartObject<Object> unique = type->getUnique();
    if (m_typeCache) m_typeCache->put(name, unique.get());
    return SmartObject<TypeBase>(static_cast<TypeBase*>(unique.get()));
}

void BytecodeDecompiler::newArrayRule(Instruction* instruction, SmartObject<TypeBase> elementType) {
    if (!elementType) {
        cut(instruction);
        return;
    }
    SmartObject<Object> count = pop();
    SmartObject<NewArrayExpressionC> array = makeObject<NewArrayExpressionC>();
    array->setDictionary(m_dictionary);
    holdReference(array->m_dataType, elementType.get());
    if (count) array->m_arrays.add(count.get());
    push(array.get());
}

void BytecodeDecompiler::newObjectRule(Instruction* instruction) {
    SmartObject<TypeBase> type = typeOfClass(BytecodeRulesLocal::poolEntryOf(instruction));
    if (!type) {
        cut(instruction);
        return;
    }
    SmartObject<NewClassExpressionC> creation = makeObject<NewClassExpressionC>();
    creation->setDictionary(m_dictionary);
    holdReference(creation->m_dataType, type.get());
    push(creation.get());
}

// checkcast and instanceof put their node in the place of the top value.
void BytecodeDecompiler::typeTestRule(Instruction* instruction, bool cast) {
    NamespaceC* cls = asKind<NamespaceC>(BytecodeRulesLocal::poolEntryOf(instruction));
    if (!cls || isEmpty()) {
        cut(instruction);
        return;
    }
    if (!cast) m_file->getObjectPool()->getNamespace(cls->m_name);
    SmartObject<DataTypeExpressionC> test;
    if (cast) test = SmartObject<DataTypeExpressionC>(makeObject<CastExpressionC>().get());
    else test = SmartObject<DataTypeExpressionC>(makeObject<InstanceofC>().get());
    test->setDictionary(m_dictionary);
    holdReference(test->m_dataType, typeOfClass(cls).get());
    test->setExpression(popWrapped().get());
    push(test.get());
}

void BytecodeDecompiler::convertRule(Instruction* instruction) {
    ConvertType* type = asKind<ConvertType>(static_cast<Object*>(instruction->m_type));
    SmartObject<CastExpressionC> cast = makeObject<CastExpressionC>();
    cast->setDictionary(m_dictionary);
    holdReference(cast->m_dataType, type->m_targetType);
    cast->setExpression(popWrapped().get());
    push(cast.get());
}

// ---------------------------------------------------------------- operators

void BytecodeDecompiler::binaryRule(Instruction* instruction, bool logical) {
    BinaryOpType* type = static_cast<BinaryOpType*>(instruction->m_type);
    SmartObject<ExpressionC> right = popWrapped();
    SmartObject<ExpressionC> left = popWrapped();
    SmartObject<BinaryExpressionC> node;
    if (logical) node = SmartObject<BinaryExpressionC>(makeObject<LogicalExpressionC>().get());
    else node = SmartObject<BinaryExpressionC>(makeObject<ArithmeticExpressionC>().get());
    node->setDictionary(m_dictionary);
    node->setLeft(left.get());
    int op = logical ? BytecodeRulesLocal::bitwiseOperator(type->m_operator) : type->m_operator;
    if (BytecodeRulesLocal::isFamily<ShiftType>(instruction->m_type)) op = BytecodeRulesLocal::shiftOperator(type->m_opcode);
    node->m_operator = BytecodeRulesLocal::operatorToken(op);
    node->setRight(right.get());
    push(node.get());
}

// The value of a compare is -1, 0 or 1, which no Java operator gives: it
// is written as the choice that gives it (NaN taking 1 after fcmpg and
// dcmpg, -1 after fcmpl and dcmpl). The branch that tests it reads the
// two operands instead (makeCondition).
void BytecodeDecompiler::compareRule(Instruction* instruction) {
    const int opcode = instruction->m_type->m_opcode;
    SmartObject<ExpressionC> right = popWrapped();
    SmartObject<ExpressionC> left = popWrapped();
    const bool nanIsGreater = opcode == BytecodeRulesLocal::kOpcodeFcmpg || opcode == BytecodeRulesLocal::kOpcodeDcmpg;
    auto test = [&](int op) {
        SmartObject<LogicalExpressionC> comparison = makeObject<LogicalExpressionC>();
        comparison->setDictionary(m_dictionary);
        comparison->setLeft(left.get());
        comparison->m_operator = BytecodeRulesLocal::operatorToken(op);
        comparison->setRight(right.get());
        return comparison;
    };
    auto number = [&](int value) { return wrapped(makeObject<Integer>(value).get()); };
    auto choice = [&](ExpressionC* condition, ExpressionC* yes, ExpressionC* no) {
        SmartObject<QuestionExpressionC> made = makeObject<QuestionExpressionC>();
        made->setDictionary(m_dictionary);
        made->setCondition(condition);
        made->setValueTrue(yes);
        made->setValueFalse(no);
        return SmartObject<ExpressionC>(made.get());
    };
    // lcmp and the g forms: a < b ? -1 : (a == b ? 0 : 1); the l forms:
    // a > b ? 1 : (a == b ? 0 : -1).
    const bool lowFirst = opcode == BytecodeRulesLocal::kOpcodeLcmp || nanIsGreater;
    SmartObject<ExpressionC> inner = choice(test(OperatorId::kEqual).get(), number(0).get(), number(lowFirst ? 1 : -1).get());
    SmartObject<ExpressionC> value = lowFirst ? choice(test(OperatorId::kLess).get(), number(-1).get(), inner.get())
                                              : choice(test(OperatorId::kGreater).get(), number(1).get(), inner.get());
    m_compares[value.get()] = CompareInfo{left, right, opcode != BytecodeRulesLocal::kOpcodeLcmp, nanIsGreater};
    m_compareValues.push_back(SmartObject<Object>(value.get()));
    // Both operands stand in both tests: a compare of compares doubles the
    // text at each step, which the value's weight must show.
    m_poppedWeight = std::min<uint32_t>(2 * m_poppedWeight + 6, kMaxExpressionWeight + 1);
    m_poppedDepth += 2;
    push(value.get());
}

void BytecodeDecompiler::negateRule() {
    SmartObject<ExpressionC> operand = popWrapped();
    SmartObject<PreUnaryExpressionC> negated = makeObject<PreUnaryExpressionC>();
    negated->setDictionary(m_dictionary);
    negated->m_operator = BytecodeRulesLocal::operatorToken(OperatorId::kMinus);
    negated->setExpression(operand.get());
    push(negated.get());
}

// An array's length reads as its field "length".
void BytecodeDecompiler::arrayLengthRule(Instruction* instruction) {
    if (isEmpty()) {
        cut(instruction);
        return;
    }
    SmartObject<IdentifierExpressionC> length = makeObject<IdentifierExpressionC>();
    length->setDictionary(m_dictionary);
    length->m_name = m_dictionary->getToken(String("length"));
    SmartObject<ReferenceExpressionC> reference = makeObject<ReferenceExpressionC>();
    reference->setDictionary(m_dictionary);
    reference->setLeft(popWrapped().get());
    reference->m_operator = BytecodeRulesLocal::operatorToken(OperatorId::kDot);
    reference->setRight(length.get());
    push(reference.get());
}

// multianewarray names the array class and takes one count per dimension
// it makes; the dimensions it leaves open stay empty brackets.
void BytecodeDecompiler::multiArrayRule(Instruction* instruction) {
    MultiArrayInst* multi = asKind<MultiArrayInst>(static_cast<Object*>(instruction));
    NamespaceC* cls = multi ? asKind<NamespaceC>(multi->m_poolEntry) : nullptr;
    if (!cls || multi->m_dimensions == 0 || size() < multi->m_dimensions) {
        cut(instruction);
        return;
    }
    String name = m_dictionary->toString(cls->m_name);
    int open = 0;
    while (name.endsWith("[]")) {
        name = name.substring(0, name.length() - 3);
        ++open;
    }
    if (open < multi->m_dimensions) {
        cut(instruction);
        return;
    }
    std::vector<SmartObject<Object>> counts(multi->m_dimensions);
    for (int i = multi->m_dimensions - 1; i >= 0; --i) counts[i] = SmartObject<Object>(popWrapped().get());
    SmartObject<NewArrayExpressionC> array = makeObject<NewArrayExpressionC>();
    array->setDictionary(m_dictionary);
    holdReference(array->m_dataType, typeNamed(name).get());
    for (const SmartObject<Object>& count : counts) array->m_arrays.add(count.get());
    for (int i = multi->m_dimensions; i < open; ++i) array->m_arrays.add(makeObject<ObjectString>(String("[]")).get());
    push(array.get());
}

// iinc with a step other than a load's i++ is a compound assignment.
SmartObject<Object> BytecodeDecompiler::incrementRule(Instruction* instruction) {
    Inc* increment = asKind<Inc>(static_cast<Object*>(instruction));
    if (!increment) return genericInstruction(instruction);
    const int32_t step = increment->getIncrement();
    SmartObject<ExpressionC> target = localExpression(increment->getLocal());
    SmartObject<ExpressionC> amount = wrapped(makeObject<Integer>(step < 0 ? -step : step).get());
    SmartObject<AssignmentExpressionC> assignment =
        makeAssignment(target.get(), amount.get(), step < 0 ? OperatorId::kMinusAssign : OperatorId::kPlusAssign);
    return SmartObject<Object>(assignment.get());
}

// -------------------------------------------------------------- dup, ends

// A new expression whose constructor has not been called yet, or a new
// array (whose element stores follow it): neither is computed until later.
bool BytecodeDecompiler::isPendingCreation(Object* value) {
    if (NewClassExpressionC* creation = asKind<NewClassExpressionC>(value)) return creation->m_constructor == nullptr;
    return asKind<NewExpressionC>(value) != nullptr;
}

// No pending creation is duplicated: the constructor call that follows a
// new and the element stores that follow an array creation take the one
// value.
void BytecodeDecompiler::dupRule() {
    Object* top = peek();
    if (!top) {
        // Nothing to copy (the array an element store took): nothing changes.
        markReached(m_index);
        return;
    }
    ValueInfo info = m_info.back();
    joinSets(info.producer, m_index);
    // A new array a local store takes next is copied for good.
    const bool stored = asKind<NewArrayExpressionC>(top) && m_index + 1 < getInstructionCount() &&
                        instructionAt(m_index + 1)->m_type && BytecodeRulesLocal::isFamily<PopLocalType>(instructionAt(m_index + 1)->m_type);
    if (isPendingCreation(top) && !stored) return;
    StackObject::push(top);
    m_info.push_back(info);
}

// A value read again later is only the same value where nothing can
// change it in between: a constant, this, or a local or parameter.
bool BytecodeDecompiler::isStable(Object* value) {
    if (!asKind<ExpressionC>(value)) return value != nullptr;  // a number or a text
    if (asKind<ConstantC>(value) || asKind<ConstantExpressionC>(value) || asKind<JavaExpressionC>(value)) return true;
    FieldIdentifierC* name = asKind<FieldIdentifierC>(value);
    return name && name->m_var && (name->m_var->m_scope == scopeLocal || name->m_var->m_scope == scopeParameter);
}

// dup_x1 puts a copy of the top value under the second, dup_x2 under the
// third (under the second where that is a long or double); dup2 copies a
// long or double, or the top two other values, and dup2_x1 and dup2_x2
// put that copy lower down the same way. The copied values are stable by
// now (see spillCopied); a form whose values' sizes are not known ends
// the method's decompilation here.
void BytecodeDecompiler::wideDupRule(Instruction* instruction) {
    const int opcode = instruction->m_type->m_opcode;
    const int count = size();
    const int top = count >= 1 ? BytecodeTyping::isWide(wrapped(peek()).get()) : -1;
    const int second = count >= 2 ? BytecodeTyping::isWide(wrapped(static_cast<Object*>(get(count - 2))).get()) : -1;
    // An element store next takes an array, an index and the value.
    const bool elementStore = m_index + 1 < getInstructionCount() && instructionAt(m_index + 1)->m_type &&
                              BytecodeRulesLocal::isFamily<PopLocalArrayType>(instructionAt(m_index + 1)->m_type);
    auto copyTopUnder = [&](int index) {
        SmartObject<Object> value(peek());
        const ValueInfo info = m_info.back();
        joinSets(info.producer, m_index);
        insertAt(index, value.get(), info);
    };
    if (count >= 1 && isStable(peek())) {
        if (opcode == BytecodeRulesLocal::kOpcodeDupX1 && count >= 2) {
            copyTopUnder(count - 2);
            return;
        }
        if (opcode == BytecodeRulesLocal::kOpcodeDupX2 && count >= 3 && (elementStore || second == 0)) {
            copyTopUnder(count - 3);
            return;
        }
        if (opcode == BytecodeRulesLocal::kOpcodeDupX2 && count >= 2 && second == 1) {
            copyTopUnder(count - 2);
            return;
        }
        if (opcode == BytecodeRulesLocal::kOpcodeDup2X1 && top == 1 && count >= 2) {
            copyTopUnder(count - 2);
            return;
        }
        if (opcode == BytecodeRulesLocal::kOpcodeDup2X2 && top == 1 && count >= 3 && (elementStore || second == 0)) {
            copyTopUnder(count - 3);
            return;
        }
        if (opcode == BytecodeRulesLocal::kOpcodeDup2X2 && top == 1 && count >= 2 && second == 1) {
            copyTopUnder(count - 2);
            return;
        }
    }
    // A long or double whose copy a local store takes at once may be
    // computed (see spillCopied): that store makes the copy the local.
    if (opcode == BytecodeRulesLocal::kOpcodeDup2 && top == 1) {
        dupRule();
        return;
    }
    if (opcode == BytecodeRulesLocal::kOpcodeDup2 && top == 0 && count >= 2 && isStable(peek()) && isStable(static_cast<Object*>(get(count - 2)))) {
        const ValueInfo lower = m_info[count - 2], upper = m_info[count - 1];
        SmartObject<Object> first(static_cast<Object*>(get(count - 2))), last(peek());
        joinSets(lower.producer, m_index);
        joinSets(upper.producer, m_index);
        StackObject::push(first.get());
        m_info.push_back(lower);
        StackObject::push(last.get());
        m_info.push_back(upper);
        return;
    }
    cut(instruction);
}

void BytecodeDecompiler::insertAt(int index, Object* value, const ValueInfo& info) {
    add(index, value);
    m_info.insert(m_info.begin() + index, info);
}

// ---------------------------------------------------------------- spilling

namespace BytecodeRulesLocal {
namespace {

// The slot a load, store or increment names, or -1.
int namedSlot(Instruction* instruction) {
    InstructionType* type = instruction->m_type;
    if (!type) return -1;
    if (Inc* increment = asKind<Inc>(static_cast<Object*>(instruction))) return increment->getLocal();
    if (PopLocalType* store = asKind<PopLocalType>(static_cast<Object*>(type))) {
        if (!isFamily<PopLocalExType>(type)) return store->m_localVar;
        Local* local = asKind<Local>(static_cast<Object*>(instruction));
        return local ? local->getLocal() : -1;
    }
    return loadedSlot(instruction);
}

}  // namespace
}  // namespace BytecodeRulesLocal

// Whether computing the value later than the bytecode does could give
// another value after the write: it reads the local or field written, an
// array element where one is written, or calls a method where a field or
// an element is written.
bool BytecodeDecompiler::readsWritten(Object* value, const Written& written, uint32_t depth, uint32_t* budget) {
    ExpressionC* expression = asKind<ExpressionC>(value);
    if (!expression) return false;
    // Values a dup copied share their parts, so a walk of the tree may meet
    // one part many times: past the budget the value counts as a reader.
    if (depth > kMaxExpressionDepth || *budget == 0) return true;
    --*budget;
    if (FieldIdentifierC* name = asKind<FieldIdentifierC>(expression)) {
        VariableC* read = name->m_var;
        if (!read || !written.variable) return false;
        if (read == written.variable) return true;
        // A field may come through more than one pool entry.
        const bool local = read->m_scope == scopeLocal || read->m_scope == scopeParameter;
        const bool writtenLocal = written.variable->m_scope == scopeLocal || written.variable->m_scope == scopeParameter;
        return !local && !writtenLocal && read->m_name.equals(written.variable->m_name);
    }
    if (isPendingCreation(expression)) {
        NewArrayExpressionC* array = asKind<NewArrayExpressionC>(expression);
        for (int i = 0; array && i < array->m_arrays.size(); ++i)
            if (readsWritten(array->m_arrays.get(i), written, depth + 1, budget)) return true;
        InitStructC* values = array ? asKind<InitStructC>(array->m_initStruct) : nullptr;
        for (int i = 0; values && i < values->m_values.size(); ++i)
            if (readsWritten(values->m_values.get(i), written, depth + 1, budget)) return true;
        return false;
    }
    if (NewClassExpressionC* creation = asKind<NewClassExpressionC>(expression)) {
        if (written.calls) return true;
        return readsWritten(creation->m_constructor, written, depth + 1, budget);
    }
    if (CallExpressionC* call = asKind<CallExpressionC>(expression)) {
        if (written.calls) return true;
        for (int i = 0; i < call->m_params.size(); ++i)
            if (readsWritten(call->m_params.get(i), written, depth + 1, budget)) return true;
        return false;
    }
    if (ArrayElementC* element = asKind<ArrayElementC>(expression)) {
        if (written.arrays) return true;
        for (int i = 0; i < element->m_array.size(); ++i)
            if (readsWritten(element->m_array.get(i), written, depth + 1, budget)) return true;
        return readsWritten(element->m_object, written, depth + 1, budget);
    }
    if (BinaryExpressionC* binary = asKind<BinaryExpressionC>(expression))
        return readsWritten(binary->m_left, written, depth + 1, budget) || readsWritten(binary->m_right, written, depth + 1, budget);
    if (UnaryExpressionC* unary = asKind<UnaryExpressionC>(expression))
        return readsWritten(unary->m_expression, written, depth + 1, budget);
    if (QuestionExpressionC* choice = asKind<QuestionExpressionC>(expression))
        return readsWritten(choice->m_condition, written, depth + 1, budget) || readsWritten(choice->m_valueTrue, written, depth + 1, budget) ||
               readsWritten(choice->m_valueFalse, written, depth + 1, budget);
    return false;
}

// The first slot past every one the code names, and the next after it
// for each further local of the decompiler's own.
int32_t BytecodeDecompiler::spillSlot() {
    if (m_spillSlot < 0) {
        m_spillSlot = m_firstLocalSlot;
        for (int i = 0; i < getInstructionCount(); ++i) {
            const int slot = BytecodeRulesLocal::namedSlot(instructionAt(i));
            if (slot >= 0) m_spillSlot = std::max(m_spillSlot, slot + 2);  // a long or double takes two
        }
    }
    return m_spillSlot++;
}

// The value at the index, computed here into a local of its own that
// every copy of it on the stack becomes: "var_n = value;".
SmartObject<Object> BytecodeDecompiler::spill(int index, VectorObject* list) {
    declarePending(list);  // a local a load named first
    SmartObject<Object> value(static_cast<Object*>(get(index)));
    SmartObject<ExpressionC> expression = wrapped(value.get());
    SmartObject<ExpressionC> target = localExpression(spillSlot());
    if (m_pendingDeclaration) {
        inferType(m_pendingDeclaration, expression.get());
        if (SmartObject<TypeBase> type = BytecodeTyping::typeOfValue(expression.get())) m_pendingDeclaration->setType(type.get());
    }
    if (FieldIdentifierC* name = asKind<FieldIdentifierC>(target.get()))
        m_storeKinds.emplace(name->m_var, BytecodeTyping::kStoreValue);
    for (int i = 0; i < size(); ++i) {
        if (static_cast<Object*>(get(i)) != value.get()) continue;
        joinSets(m_info[i].producer, m_index);
        set(i, target.get());
        m_info[i] = ValueInfo{m_index, 1, 1};
    }
    SmartObject<AssignmentExpressionC> assignment = makeAssignment(target.get(), expression.get());
    declarePending(list);
    return SmartObject<Object>(assignment.get());
}

SmartObject<Object> BytecodeDecompiler::spillReaders(const Written& written, int operands, Object* stored, VectorObject* list) {
    const int limit = size() - operands;
    for (int i = 0; i < limit; ++i) {
        Object* value = static_cast<Object*>(get(i));
        uint32_t budget = kMaxReadsVisited;
        if (!value || value == stored || !readsWritten(value, written, 0, &budget)) continue;
        return spill(i, list);
    }
    return SmartObject<Object>();
}

// A value a dup copies is read twice; one that could change in between
// (a field, an element, a call's result, anything computed) is computed
// once into a local first. A dup whose copy a local store takes at once
// needs none: that store makes the copy the local.
SmartObject<Object> BytecodeDecompiler::spillCopied(Instruction* instruction, VectorObject* list) {
    const int opcode = instruction->m_type->m_opcode;
    const int count = size();
    if (count == 0) return SmartObject<Object>();
    int copied = 1;
    if (opcode == BytecodeRulesLocal::kOpcodeDup2 || opcode == BytecodeRulesLocal::kOpcodeDup2X1 || opcode == BytecodeRulesLocal::kOpcodeDup2X2) {
        const int wide = BytecodeTyping::isWide(wrapped(peek()).get());
        if (wide < 0) return SmartObject<Object>();
        copied = wide ? 1 : 2;
    }
    const bool copiesOne = opcode == BytecodeRulesLocal::kOpcodeDup || (opcode == BytecodeRulesLocal::kOpcodeDup2 && copied == 1);
    if (copiesOne && m_index + 1 < getInstructionCount()) {
        InstructionType* next = instructionAt(m_index + 1)->m_type;
        if (next && BytecodeRulesLocal::isFamily<PopLocalType>(next)) return SmartObject<Object>();
    }
    for (int i = std::max(0, count - copied); i < count; ++i) {
        Object* value = static_cast<Object*>(get(i));
        if (!value || isStable(value) || isPendingCreation(value)) continue;
        return spill(i, list);
    }
    return SmartObject<Object>();
}

// The local of a slot if the code has named it yet, else none.
VariableC* BytecodeDecompiler::knownLocal(int slot) {
    if (slot < 0) return nullptr;
    if (slot < m_firstLocalSlot) {
        const int number = m_paramNumber[slot];
        return number > 0 ? m_method->m_params->getParameter(number - 1) : nullptr;
    }
    const int number = slot - m_firstLocalSlot + 1;
    return number - 1 < m_locals.size() ? static_cast<VariableC*>(m_locals.get(number - 1)) : nullptr;
}

// Before a dup, a store or an increment: a statement that keeps a value
// in a local of its own, after which the instruction is read again; or
// none, and the instruction's own rule follows.
SmartObject<Object> BytecodeDecompiler::guardedRule(Instruction* instruction, VectorObject* list) {
    InstructionType* type = instruction->m_type;
    if (BytecodeRulesLocal::isFamily<DupType>(type)) return spillCopied(instruction, list);
    Written written;
    int operands = 0;
    if (BytecodeRulesLocal::isFamily<PopLocalType>(type)) {
        written.variable = knownLocal(BytecodeRulesLocal::namedSlot(instruction));
        operands = 1;
    } else if (BytecodeRulesLocal::isFamily<PopLocalArrayType>(type)) {
        // The element stores that fill a new array write nothing else reads.
        if (size() < 3 || isPendingCreation(static_cast<Object*>(get(size() - 3)))) return SmartObject<Object>();
        written.arrays = written.calls = true;
        operands = 3;
    } else if (BytecodeRulesLocal::isFamily<SetFieldType>(type) || BytecodeRulesLocal::isFamily<SetStaticFieldType>(type)) {
        written.variable = asKind<VariableC>(BytecodeRulesLocal::poolEntryOf(instruction));
        written.calls = true;
        operands = BytecodeRulesLocal::isFamily<SetFieldType>(type) ? 2 : 1;
    } else if (BytecodeRulesLocal::isFamily<IncType>(type)) {
        // "i++" as a value is read where the value stands.
        if (isPostIncrement(instruction)) return SmartObject<Object>();
        written.variable = knownLocal(BytecodeRulesLocal::namedSlot(instruction));
    } else {
        return SmartObject<Object>();
    }
    if (!written.variable && !written.arrays) return SmartObject<Object>();
    if (size() < operands) return SmartObject<Object>();
    // A local store makes the copies of its value the local (storeRule).
    Object* stored = operands > 0 && BytecodeRulesLocal::isFamily<PopLocalType>(type) ? peek() : nullptr;
    return spillReaders(written, operands, stored, list);
}

SmartObject<Object> BytecodeDecompiler::returnRule(Instruction* instruction) {
    if (BytecodeRulesLocal::isFamily<ReturnVoidType>(instruction->m_type)) {
        if (isLast()) {
            markReached(m_index);  // the end of the method itself
            return SmartObject<Object>();
        }
        return SmartObject<Object>(sharedReturn());
    }
    SmartObject<ReturnStatementC> statement = makeObject<ReturnStatementC>();
    statement->setDictionary(m_dictionary);
    statement->setExpression(popWrapped().get());
    return SmartObject<Object>(statement.get());
}

SmartObject<Object> BytecodeDecompiler::throwRule() {
    SmartObject<ThrowStatementC> statement = makeObject<ThrowStatementC>();
    statement->setDictionary(m_dictionary);
    statement->setExpression(popWrapped().get());
    return SmartObject<Object>(statement.get());
}
