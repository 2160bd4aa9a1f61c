// Calls and gotos: which kind of call a CALL is, its arguments from the
// value stack and the assignment of its result, and gotos to local
// labels, other functions or bare addresses.
#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/CodeTables.h"
#include "codemodel/Expressions.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/Operators.h"
#include "codemodel/VariableC.h"
#include "lang/Number.h"
#include "reflect/Type.h"
#include "x86/decoder/Instruction.h"
#include "x86/decoder/X86Decoder.h"
#include "x86/model/MethodPE.h"
#include "x86/model/ObjectFilePE.h"
#include "x86/model/StaticObjectPE.h"
#include "x86/translate/Parser_IntelVM.h"
#include "x86/translate/TranslatedCode.h"

using codemodel::asKind;

namespace CallRulesLocal {
namespace {

// Turns x86 calls and jumps into code-model nodes and keeps the symbolic machine state in step
// with them. translateCall chooses by operand: a register with a known value, a memory operand or
// a relative address. A known callee goes through callMethod or virtualCall into bindArguments,
// which takes the arguments from m_stack and wraps the call in an assignment when there is a
// result to store. A call whose callee stays unknown sets m_bEspLost, because nobody can tell how
// many words it pops, and stackVariable then refuses ESP-based slots. Jumps pass between
// gotoMethod and gotoAddress until the owner of the target is settled.
template <class T>
SmartObject<T> makeNode(TokenDictionary* dictionary) {
    SmartObject<T> node = makeObject<T>();
    node->setDictionary(dictionary);
    return node;
}

// A method with no return type recorded counts as returning nothing, just like void, so
// bindArguments makes no EAX assignment for it.
bool returnsValue(const MethodC* method) {
    return method->m_returnType && !isTypeOf(TypeVoid::s_class, method->m_returnType);
}

}  // namespace
}  // namespace CallRulesLocal

// ---------------------------------------------------------------------------
// Arguments and results

SmartObject<Object> Parser_IntelVM::bindArguments(CallExpressionC* call, MethodPE* method) {
    // Left side of the result assignment when the callee takes exactly one hidden word: that word
    // lies on top of the stack and says where the result goes.
    SmartObject<Object> destination;
    if (method->m_flagsPE & MethodPE::kParametersSettled) {
        int n = method->getParameterCount();
        int h = static_cast<int>(method->m_flagsPE & MethodPE::kExtraStackWordsMask);
        int s = m_stack.size();
        // Number of arguments the stack can supply below the h hidden words. With n = 3, h = 1 and
        // s = 3 it is min(3, 2) = 2; with s = 0 the outer max keeps it at 0 instead of -1.
        int k = std::max(0, std::min(n, s - h));
        // With this call type the callee pops nothing, so the values are read in place and stay on
        // m_stack for the caller's own cleanup. The top is the last index: with s = 4 and h = 1
        // the first argument is at index 2, the next at 1.
        if (method->m_callType == 1) {
            if (h == 1 && s > 0) destination = SmartObject<Object>(m_stack.peek());
            for (int j = 0; j < k; ++j)
                if (Object* value = static_cast<Object*>(m_stack.get(s - h - 1 - j))) call->m_params.add(value);
        } else {
            // Here the callee removes its words, so they are popped. The hidden words lie on top
            // and must go first, or they would be taken for arguments; more than one of them gives
            // no destination.
            if (h == 1)
                destination = m_stack.pop();
            else if (h > 1)
                m_stack.drop(h);
            for (int j = 0; j < k; ++j)
                if (SmartObject<Object> value = m_stack.pop()) call->m_params.add(value.get());
        }
        // Positions the stack could not fill get the placeholder expression, so a missing value
        // shows up in the call instead of shortening its argument list.
        for (int j = k; j < n; ++j) call->m_params.add(m_state->m_uninitialized);
    } else if (MethodPEImport::s_class.isKindOf(method)) {
        // An import whose parameters are not settled may pop any number of words, so ESP can't be
        // followed past this call.
        m_bEspLost = 1;
    }
    // Must be set before returnAssignment runs, which reads the callee back from the call to
    // choose the left side.
    call->m_method = method;
    if (ExpressionC* target = asKind<ExpressionC>(destination.get()))
        return SmartObject<Object>(returnAssignment(call, target).get());
    if (CallRulesLocal::returnsValue(method)) return SmartObject<Object>(returnAssignment(call, nullptr).get());
    // No assignment will replace EAX on this path, so the old values of EAX and ECX are forgotten
    // here; otherwise later reads would resolve to what they held before the call.
    setRegister(x86EAX, nullptr);
    setRegister(x86ECX, nullptr);
    return SmartObject<Object>(call);
}

// Picks the left side in order: the given target, then the first stack-return variable if the
// callee has hidden words, then EAX. stackReturnIdentifier yields null without an object pool,
// which also ends at EAX.
SmartObject<AssignmentExpressionC> Parser_IntelVM::returnAssignment(CallExpressionC* call, ExpressionC* target) {
    SmartObject<AssignmentExpressionC> assignment = CallRulesLocal::makeNode<AssignmentExpressionC>(m_state->m_dictionary);
    SmartObject<ExpressionC> left(target);
    MethodPE* callee = asKind<MethodPE>(call->m_method);
    if (!left && callee && (callee->m_flagsPE & MethodPE::kExtraStackWordsMask)) left = stackReturnIdentifier(0);
    if (!left) left = SmartObject<ExpressionC>(registerIdentifier(x86EAX).get());
    assignment->setLeft(left);
    assignment->m_operator = Token(OperatorId::kAssign, tokenOperator);
    assignment->setRight(call);
    return assignment;
}

// Calling through a variable proves that it holds a function pointer, so its type is changed to
// one as a side effect. No arguments are bound, since the callee's parameter count is unknown, and
// ESP is given up for the same reason.
SmartObject<CallExpressionC> Parser_IntelVM::makeIndirectCall(VariableC* variable) {
    SmartObject<IndirectCallC> call = CallRulesLocal::makeNode<IndirectCallC>(m_state->m_dictionary);
    call->m_var = variable;
    if (m_state->m_objectFile) variable->setType(m_state->m_objectFile->getFunctionPointerType());
    m_bEspLost = 1;
    return SmartObject<CallExpressionC>(call.get());
}

// Finds a table entry only if the register is known to hold an address or the content of one;
// otherwise, or for a negative index, the result is null and virtualCall falls back to an
// unresolved call.
Object* Parser_IntelVM::virtualMethodAt(int reg, int index) {
    ExpressionC* value = getRegister(reg);
    ObjectFilePE* file = m_state->m_objectFile;
    if (!file || index < 0) return nullptr;
    if (AddressIdentifierC* address = asKind<AddressIdentifierC>(value))
        return file->getVirtualMethod(address->m_address, index);
    if (IndirectAddressIdentifierC* memory = asKind<IndirectAddressIdentifierC>(value))
        return file->getVirtualMethod(memory->m_address, index);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Gotos

SmartObject<Object> Parser_IntelVM::gotoMethod(MethodPE* method, uint32_t address) {
    // The two goto methods can't loop: a jump into the current method becomes a label in
    // gotoAddress, which only comes back here with a different method.
    if (method == m_state->m_method) return gotoAddress(address);
    SmartObject<GotoMethodPE> jump = CallRulesLocal::makeNode<GotoMethodPE>(m_state->m_dictionary);
    jump->m_method = method;
    jump->m_address = address;
    jump->m_label = method->m_name;
    return SmartObject<Object>(jump.get());
}

SmartObject<Object> Parser_IntelVM::gotoAddress(uint32_t address) {
    MethodPE* own = m_state->m_method;
    TokenDictionary* dictionary = m_state->m_dictionary;
    // Unsigned on purpose of the range test below: an address before the method wraps to a huge
    // offset and fails it. For a method at 0x1000 with size 0x80, 0x1040 gives label 40, while
    // 0xFF0 gives 0xFFFFFFF0 and counts as outside.
    uint32_t offset = address - own->m_offset;
    uint32_t label = address;
    if (offset < own->m_size) {
        label = offset;
    } else if (m_state->m_objectFile) {
        MethodPE* other = asKind<MethodPE>(m_state->m_objectFile->findObjectAtOrBefore(address));
        // The search may return the current method itself when the address lies past its end with
        // no other object in between; the jump then keeps the full address as its label.
        if (other && other != own) return gotoMethod(other, address);
    }
    SmartObject<GotoStatementC> jump = CallRulesLocal::makeNode<GotoStatementC>(dictionary);
    if (dictionary) jump->m_label = dictionary->getNumberToken(Integer::toHexString(label));
    return SmartObject<Object>(jump.get());
}

// ---------------------------------------------------------------------------
// The call rule

SmartObject<Object> Parser_IntelVM::translateCall(x86::Instruction* instruction, X86Decoder& decoder) {
    ObjectFilePE* file = m_state->m_objectFile;
    int reg = decoder.getRegister(1);
    if (reg >= 0) {
        ExpressionC* value = getRegister(reg);
        if (MethodIdentifierC* identifier = asKind<MethodIdentifierC>(value)) {
            if (MethodPE* callee = asKind<MethodPE>(identifier->m_method)) {
                MethodPE* own = m_state->m_method;
                int at = own->indexOfCallee(instruction);
                // The call is now tied to a real method, so the entry kept for this instruction
                // leaves the callee list.
                if (at >= 0) own->m_grpCallees.remove(at);
                return callMethod(callee);
            }
        }
        FieldIdentifierC* field = asKind<FieldIdentifierC>(value);
        if (field && field->m_var) return SmartObject<Object>(makeIndirectCall(field->m_var).get());
        return callThroughRegister(reg);
    }
    if (decoder.hasMemoryOperand()) return callThroughMemory(instruction, decoder);
    if (decoder.isImmediateOperand(1) && file) {
        // A relative call counts from the end of its instruction, with 32-bit wraparound. At
        // 0x1000 with 5 bytes, an immediate of 0x20 gives 0x1025 and 0xFFFFFFF0 gives 0xFF5.
        uint32_t target = instructionAddress(instruction) + static_cast<uint32_t>(decoder.getLength()) +
                          decoder.getImmediate(1);
        if (MethodPE* callee = file->getMethodAt(target, false)) return callMethod(callee);
    }
    // Nothing matched, so the raw instruction stays as the statement.
    m_bEspLost = 1;
    return SmartObject<Object>(instruction);
}

SmartObject<Object> Parser_IntelVM::callThroughRegister(int reg) {
    SmartObject<RegisterCallC> call = CallRulesLocal::makeNode<RegisterCallC>(m_state->m_dictionary);
    SmartObject<RegisterIdentifierC> identifier = registerIdentifier(reg);
    call->setAddress(identifier);
    call->m_name = identifier->m_name;
    m_bEspLost = 1;
    return SmartObject<Object>(call.get());
}

SmartObject<Object> Parser_IntelVM::callThroughMemory(x86::Instruction* instruction, X86Decoder& decoder) {
    ObjectFilePE* file = m_state->m_objectFile;
    int32_t disp = decoder.getDisplacement();
    if (decoder.isDirectAddress() && file) {
        if (VariablePE* variable = asKind<VariablePE>(file->getStaticType(static_cast<uint32_t>(disp))))
            return SmartObject<Object>(makeIndirectCall(variable).get());
        // Static variables are looked up by full address, but method pointers by offset from the
        // image base: 0x402010 with base 0x400000 becomes 0x2010.
        if (MethodPE* callee = file->getMethodFromPointer(static_cast<uint32_t>(disp) - file->m_nImageBase))
            return callMethod(callee);
    } else {
        int base = decoder.getBaseRegister(1);
        bool indexed = decoder.hasSIB() && decoder.getIndexRegister() >= 0;
        if (base >= 0 && !indexed) {
            // stackVariable can also return the this expression or null; neither is a variable, so
            // such a call goes on to virtualCall.
            if (base == x86ESP || base == x86EBP)
                if (VariableC* variable = asKind<VariableC>(stackVariable(base, disp)))
                    return SmartObject<Object>(makeIndirectCall(variable).get());
            return virtualCall(base, disp);
        }
    }
    m_bEspLost = 1;
    return SmartObject<Object>(instruction);
}

SmartObject<Object> Parser_IntelVM::virtualCall(int base, int32_t disp) {
    TokenDictionary* dictionary = m_state->m_dictionary;
    SmartObject<IndirectIdentifierC> slot = CallRulesLocal::makeNode<IndirectIdentifierC>(dictionary);
    slot->m_regId = base;
    slot->m_index = disp;
    SmartObject<AddressCallC> call = CallRulesLocal::makeNode<AddressCallC>(dictionary);
    holdReference(call->m_object, static_cast<ExpressionC*>(registerIdentifier(x86ECX).get()));
    call->m_operator = Token(OperatorId::kArrow, tokenOperator);
    call->setAddress(slot);
    // Table entries are four bytes wide, so a displacement of 8 asks for entry 2.
    MethodPE* callee = asKind<MethodPE>(virtualMethodAt(base, disp / 4));
    if (callee) {
        call->m_name = callee->m_name;
        return bindArguments(call, callee);
    }
    m_bEspLost = 1;
    if (dictionary) call->m_name = dictionary->getIdentifierToken(slot->toString());
    return SmartObject<Object>(call.get());
}

// A static method without an object in ECX becomes a global or namespace call; anything else
// becomes an object call whose name is qualified when a namespace and a dictionary exist.
SmartObject<Object> Parser_IntelVM::callMethod(MethodPE* method) {
    TokenDictionary* dictionary = m_state->m_dictionary;
    NamespaceC* space = method->m_namespace;
    if (method->isStatic() && method->m_callType != 3) {
        SmartObject<CallExpressionC> call;
        if (space) {
            SmartObject<NamespaceCallC> scoped = CallRulesLocal::makeNode<NamespaceCallC>(dictionary);
            scoped->m_namespace = space->m_name;
            call = SmartObject<CallExpressionC>(scoped.get());
        } else {
            call = SmartObject<CallExpressionC>(CallRulesLocal::makeNode<GlobalCallC>(dictionary).get());
        }
        call->m_name = method->m_name;
        return bindArguments(call, method);
    }
    SmartObject<ObjectCallC> call = CallRulesLocal::makeNode<ObjectCallC>(dictionary);
    call->m_name = method->m_name;
    if (space && dictionary) {
        SmartObject<TokenArray> group = makeObject<TokenArray>();
        group->add(space->m_name);
        group->add(Token(OperatorId::kScope, tokenOperator));
        group->add(method->m_name);
        call->m_name = dictionary->addTokenGroup(group, tokenGroupName);
    }
    call->m_operator = Token(OperatorId::kArrow, tokenOperator);
    SmartObject<Object> object;
    if (method->m_callType == 3) {
        object = SmartObject<Object>(registerIdentifier(x86ECX).get());
        Object* value = getRegister(x86ECX);
        // ECX may hold only a reference to a stack slot, for instance after this was saved there,
        // so the value recorded for that slot is compared instead.
        if (StackIdentifierC* slot = asKind<StackIdentifierC>(value)) value = recordedValue(slot);
        MethodPE* own = m_state->m_method;
        // A function that calls a member on its own this belongs to that
        // member's class.
        if (value && value == m_state->m_this && space && !own->m_namespace && own != method) {
            space->add(own);
            if (!own->m_namespace) own->setNamespace(space);
        }
    } else {
        // The object lies above the arguments, so it must be popped before bindArguments counts
        // and takes the rest.
        object = m_stack.pop();
    }
    holdReference(call->m_object, asKind<ExpressionC>(object.get()));
    return bindArguments(call, method);
}
