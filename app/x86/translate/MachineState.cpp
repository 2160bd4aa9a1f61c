// The symbolic machine state of the translator: the register file, the
// frame-pointer offsets, the recorded stack-slot values and the variables
// of stack slots (parameters, hidden result words, locals and this).
#include <cstring>

#include "codemodel/CodeTables.h"
#include "codemodel/Expressions.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/Operators.h"
#include "codemodel/VariableC.h"
#include "lang/Number.h"
#include "reflect/Type.h"
#include "x86/decoder/X86Decoder.h"
#include "x86/model/MethodPE.h"
#include "x86/model/ObjectFilePE.h"
#include "x86/translate/Parser_IntelVM.h"
#include "x86/translate/TranslatedCode.h"

// Tracks what registers and stack slots hold while a method is translated, and turns stack offsets
// into named variables. initState builds the state for a method and resetState fills it with entry
// values; recordAssignment then updates it statement by statement. Stack positions are counted in
// words from ESP at entry, where the return address is 0, arguments are positive and locals
// negative. m_espWords, m_ebpWords and m_stack supply that distance, and the two lost flags tell
// when it can't be relied on. stackVariable creates parameters and locals on first use, and
// noteReturn fixes the parameter count from the RET.
LARK_IMPLEMENT_CLASS(Parser_IntelVM_State, ObjectRefCount)

using codemodel::asKind;

namespace {

constexpr const char* kLocalPrefix = "var_";
constexpr const char* kStackReturnPrefix = "stackReturn_";
// A displacement far beyond any real frame would otherwise make millions of
// parameters or local slots.
constexpr int kMaxStackParameters = 256;
// Bounds both the recorded values and the variables of locals, as adoptLocal uses it too.
constexpr int kMaxLocalSlots = 0x10000;

// The n of a local's name "var_n", or -1.
int localNumber(const String& name) {
    const int prefix = static_cast<int>(std::strlen(kLocalPrefix));
    // At most six digits are accepted, so the number stays below 1000000 and can't overflow.
    // "var_12" gives 12, while a bare "var_" gives -1.
    if (!name.startsWith(String(kLocalPrefix)) || name.length() <= prefix || name.length() > prefix + 6) return -1;
    int number = 0;
    for (int i = prefix; i < name.length(); ++i) {
        const char c = name.charAt(i);
        if (c < '0' || c > '9') return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

bool isSettled(const MethodPE* method) { return (method->m_flagsPE & MethodPE::kParametersSettled) != 0; }
// Words at the start of the argument area that are not declared parameters. stackVariable maps
// them to stack-return variables, and bindArguments skips them before it reads arguments.
int hiddenWords(const MethodPE* method) { return static_cast<int>(method->m_flagsPE & MethodPE::kExtraStackWordsMask); }

}  // namespace

Parser_IntelVM_State::~Parser_IntelVM_State() {
    for (SmartObject<RegisterIdentifierC>& identifier : m_registers) identifier = nullptr;
    // These are raw pointers whose references were taken through holdReference, so they need a
    // manual Release. They can be null, for instance when the method had no object pool.
    if (m_stackConstant) m_stackConstant->Release();
    if (m_this) m_this->Release();
    if (m_uninitialized) m_uninitialized->Release();
    m_stackReturns.clear();
    m_locals.clear();
    m_localValues.clear();
    m_argValues.clear();
}

// ---------------------------------------------------------------------------
// Setting up

void Parser_IntelVM::initState(MethodPE* method) {
    // A null method is accepted and leaves every derived pointer null, but resetState reads the
    // method without a check and so needs a real one.
    SmartObject<Parser_IntelVM_State> state = makeObject<Parser_IntelVM_State>();
    state->m_method = method;
    state->m_dictionary = method ? method->getDictionary() : nullptr;
    state->m_objectFile = method ? method->m_pFile : nullptr;
    state->m_pool = state->m_objectFile ? state->m_objectFile->getObjectPool() : nullptr;
    state->m_retCounter = 0;
    holdReference(m_state, state.get());
    m_target = nullptr;
    m_block = nullptr;
}

// Needs initState first. Every register starts as the "Uninitialized" placeholder, and only
// afterwards are ECX and ESP given their entry values, which the blanket fill would otherwise
// overwrite.
void Parser_IntelVM::resetState() {
    Parser_IntelVM_State* state = m_state;
    MethodPE* method = state->m_method;
    SmartObject<UnknownExpressionC> unknown = makeObject<UnknownExpressionC>();
    unknown->setDictionary(state->m_dictionary);
    if (state->m_dictionary) unknown->setTokens(state->m_dictionary, state->m_dictionary->getToken(String("Uninitialized")));
    holdReference(state->m_uninitialized, static_cast<ExpressionC*>(unknown.get()));
    if (state->m_pool) {
        // One shared expression stands for this throughout, so callMethod can recognize it by
        // comparing pointers.
        holdReference(state->m_this,
                      static_cast<ExpressionC*>(state->m_pool->getConstant(Token(KeywordId::kThis, tokenKeyword)).get()));
        if (state->m_dictionary)
            holdReference(state->m_stackConstant, static_cast<ExpressionC*>(
                                                      state->m_pool->getConstant(state->m_dictionary->getToken(String("stack"))).get()));
    }
    setAllRegisters(state->m_uninitialized);
    state->m_thisOnStack = 0;
    // Call type 3 receives this in ECX. Any other non-static method gets it as the first stack
    // word, which shifts its arguments by one.
    if (method->m_callType == 3)
        setRegister(x86ECX, state->m_this);
    else if (!method->isStatic())
        state->m_thisOnStack = 1;
    m_espWords = m_ebpWords = 0;
    // Stack offsets count as known only for a method that is seen to be entered, by a caller or as
    // an export.
    bool entered = method->m_grpCallers.size() > 0 || MethodPEExport::s_class.isKindOf(method);
    m_bEspLost = method->m_callType == 5 || method->m_callType == 6 || !entered;
    // On entry EBP still belongs to the caller; it becomes usable once it is copied from a tracked
    // ESP.
    m_bEbpLost = 1;
    setRegister(x86ESP, state->m_stackConstant);
}

// ---------------------------------------------------------------------------
// Registers

bool Parser_IntelVM::setRegister(int id, ExpressionC* value) {
    if (id >= x86EAX && id <= x86EDI) {
        holdReference(m_regs[id - x86EAX], value);
        return true;
    }
    // Writing a part of a register makes the whole value unknown, so the full register's slot is
    // cleared. The index arithmetic needs AL and AX numbered at multiples of eight and AH at four.
    if ((id >= x86AL && id <= x86BL) || (id >= x86AX && id <= x86DI))
        holdReference(m_regs[id % 8], static_cast<ExpressionC*>(nullptr));
    else if (id >= x86AH && id <= x86BH)
        holdReference(m_regs[id - 4], static_cast<ExpressionC*>(nullptr));
    return false;
}

// Null means unknown, which covers partial registers and the -1 that registerIdOf gives for a
// non-register.
ExpressionC* Parser_IntelVM::getRegister(int id) const {
    return id >= x86EAX && id <= x86EDI ? m_regs[id - x86EAX] : nullptr;
}

bool Parser_IntelVM::setRegisterOf(ExpressionC* expression, ExpressionC* value) {
    int id = registerIdOf(expression);
    return id >= 0 && setRegister(id, value);
}

ExpressionC* Parser_IntelVM::getRegisterOf(ExpressionC* expression) const { return getRegister(registerIdOf(expression)); }

void Parser_IntelVM::setAllRegisters(ExpressionC* value) {
    for (ExpressionC*& slot : m_regs) holdReference(slot, value);
}

// Copies the register values alone; the frame offsets, the lost flags and m_stack stay as they
// are.
void Parser_IntelVM::copyRegisters(const Parser_IntelVM& other) {
    for (int i = 0; i < kRegisterCount; ++i) holdReference(m_regs[i], other.m_regs[i]);
}

void Parser_IntelVM::releaseRegisters() { setAllRegisters(nullptr); }

// Replaces a register by its recorded value, one step only. With nothing recorded the register
// expression itself comes back.
ExpressionC* Parser_IntelVM::resolveValue(ExpressionC* expression) const {
    if (RegisterIdentifierC* identifier = asKind<RegisterIdentifierC>(expression))
        if (ExpressionC* value = getRegister(identifier->m_regId)) return value;
    return expression;
}

// ---------------------------------------------------------------------------
// Frame pointers and assignments

bool Parser_IntelVM::trackFramePointers(int dest, int op, ExpressionC* rhs, ExpressionC* value) {
    if (Integer* constant = static_cast<Integer*>(integerConstantOf(value))) {
        // Offsets grow as the stack grows downwards: SUB ESP,8 adds 2 words and ADD ESP,8 takes 2
        // away. The value is already resolved, so a register known to hold a constant works as
        // well.
        int32_t words = constant->intValue() / 4;
        int32_t change;
        if (op == OperatorId::kMinusAssign)
            change = words;
        else if (op == OperatorId::kPlusAssign)
            change = -words;
        else
            return false;
        (dest == x86ESP ? m_espWords : m_ebpWords) += change;
        return true;
    }
    int source = registerIdOf(rhs);
    if (op != OperatorId::kAssign || source < 0) return false;
    if (source == x86ESP) {
        // EBP must also count the words still held in m_stack, as m_espWords leaves them out.
        // After PUSH EBP and MOV EBP,ESP at entry this is 0 + 1 = 1.
        m_ebpWords = m_espWords + m_stack.size();
        m_bEbpLost = m_bEspLost;
    } else if (source == x86EBP) {
        // Copying EBP back also copies its lost flag, so an unknown EBP makes ESP unknown.
        m_espWords = m_ebpWords;
        m_bEspLost = m_bEbpLost;
    } else {
        (dest == x86ESP ? m_espWords : m_ebpWords) = 0;
    }
    return false;
}

void Parser_IntelVM::recordAssignment(AssignmentExpressionC* assignment) {
    if (!assignment) return;
    ExpressionC* left = assignment->m_left;
    int op = static_cast<int>(assignment->m_operator.value());
    ExpressionC* value = resolveValue(assignment->m_right);
    int dest = registerIdOf(left);
    if (dest == x86ESP || dest == x86EBP) {
        // A compound operator the offsets cannot absorb (AND ESP,-8) leaves
        // the register's value unknown.
        if (!trackFramePointers(dest, op, assignment->m_right, value))
            setRegister(dest, op == OperatorId::kAssign ? value : nullptr);
        return;
    }
    if (dest >= 0) {
        // After a compound operator such as += the right side alone is not the new content, so the
        // register becomes unknown.
        bool plain = op == OperatorId::kAssign || op == OperatorId::kAnd;
        setRegister(dest, plain ? value : nullptr);
        return;
    }
    StackIdentifierC* slot = asKind<StackIdentifierC>(left);
    // Values are recorded per whole word; a slot at an offset not divisible by four is ignored.
    if (!slot || slot->m_index % 4 != 0) return;
    if ((slot->m_regId == x86ESP && m_bEspLost) || (slot->m_regId == x86EBP && m_bEbpLost)) return;
    if (slot->m_regId != x86ESP && slot->m_regId != x86EBP) return;
    // Slot k = 1 is stored at index 0 of the arguments and k = -1 at index 0 of the locals. Slot 0
    // is recorded nowhere.
    int k = stackSlot(slot);
    if (k > 0 && k <= kMaxStackParameters) {
        if (m_state->m_argValues.size() < k) m_state->m_argValues.setSize(k);
        m_state->m_argValues.set(k - 1, value);
    } else if (k < 0 && -k <= kMaxLocalSlots) {
        if (m_state->m_localValues.size() < -k) m_state->m_localValues.setSize(-k);
        m_state->m_localValues.set(-k - 1, value);
    }
}

// Words between the register and the entry ESP. Pushed values live in m_stack and not in
// m_espWords, so ESP needs both.
int Parser_IntelVM::stackDepth(int reg) const {
    return reg == x86ESP ? m_espWords + m_stack.size() : m_ebpWords;
}

int Parser_IntelVM::stackSlot(StackIdentifierC* identifier) const {
    // With EBP one word below entry, [EBP+8] gives 2 - 1 = 1, the first argument, and [EBP-4]
    // gives -1 - 1 = -2.
    int k = identifier->m_index / 4 - stackDepth(identifier->m_regId);
    // A this word on the stack moves from 1 to 0 and so is treated like the return address; the
    // arguments after it start again at 1.
    if (k >= 1 && m_state->m_thisOnStack) --k;
    return k;
}

// Null means that nothing was recorded, either because the slot is beyond the stored range or
// because its entry is empty.
Object* Parser_IntelVM::recordedValue(StackIdentifierC* identifier) const {
    int k = stackSlot(identifier);
    if (k > 0 && m_state->m_argValues.size() >= k) return m_state->m_argValues.get(k - 1);
    if (k < 0 && m_state->m_localValues.size() >= -k) return m_state->m_localValues.get(-k - 1);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Variables of stack slots

Object* Parser_IntelVM::stackVariable(int reg, int disp) {
    bool known = (reg == x86ESP && !m_bEspLost) || (reg == x86EBP && !m_bEbpLost);
    if (!known || disp % 4 != 0) return nullptr;
    int k = disp / 4 - stackDepth(reg);
    MethodPE* method = m_state->m_method;
    if (k > 0) {
        if (m_state->m_thisOnStack) {
            if (k == 1) return m_state->m_this;
            --k;
        }
        int h = hiddenWords(method);
        if (k <= h) return stackReturnVariable(k - 1);
        // The hidden words come before the parameters: with h = 1, slot 1 is stackReturn_1 and
        // slot 2 is parameter 1.
        int p = k - h;
        if (p > method->getParameterCount()) {
            // Until the count is settled, reading a higher slot is taken as proof of more
            // parameters and extends the list. Once settled, such a slot has no variable.
            if (isSettled(method) || p > kMaxStackParameters) return nullptr;
            method->ensureParameters(p);
        }
        return method->m_params ? method->m_params->getParameter(p - 1) : nullptr;
    }
    // Slot 0 is the return address, and anything below the current ESP is not part of the frame.
    // With m_espWords at 2 and m_stack empty, slot -3 is refused.
    if (k == 0 || k < -(m_espWords + m_stack.size())) return nullptr;
    return localVariable(-k);
}

VariableC* Parser_IntelVM::localVariable(int n) {
    // The word right below the return address, where a saved EBP usually lies, gets no variable.
    // So n = 2 uses index 0 and is named "var_1".
    int i = n - 2;
    if (i < 0 || n > kMaxLocalSlots) return nullptr;
    ObjectGroup& locals = m_state->m_locals;
    if (locals.size() < i + 1) locals.setSize(i + 1);
    // One slot keeps one variable for the whole method, so repeated reads share it and it is
    // declared only once.
    if (Object* existing = locals.get(i)) return static_cast<VariableC*>(existing);
    SmartObject<VariableC> variable = makeObject<VariableC>();
    variable->setDictionary(nullptr, m_state->m_dictionary);
    variable->setType(TypeBase::getBasicType(TypeDword::s_name));
    // The buffer is shared with stackReturnVariable, so it has to be emptied before each name.
    m_nameBuffer.setLength(0);
    m_nameBuffer.append(kLocalPrefix).append(n - 1);
    variable->m_name = m_nameBuffer.toString();
    locals.set(i, variable.get());
    declareLocal(variable.get());
    return variable.get();
}

// Where the translation stands: the assembly pass's statement vector; in
// the C pass the block of the whole translation.
void Parser_IntelVM::declareLocal(VariableC* variable) {
    // With neither a block nor a target vector the variable still gets its slot but is declared
    // nowhere.
    if (ObjectBlock* home = m_rootBlock ? m_rootBlock : m_block)
        home->add(variable);
    else if (m_target)
        m_target->add(variable);
}

// A local the assembly pass declared names its slot in the C pass too, so
// that both passes' names of one slot are one variable declared once: the
// first variable of a slot stays, a later one of the same slot is dropped.
// True when the variable is declared here.
bool Parser_IntelVM::adoptLocal(VariableC* variable) {
    int number = localNumber(variable->m_name);
    if (number < 1 || number >= kMaxLocalSlots) {
        // A name that gives no usable slot number can't be matched by slot, so the variable itself
        // is searched for in the root block to avoid declaring it twice.
        for (int i = 0; m_rootBlock && i < m_rootBlock->getChildCount(); ++i)
            if (m_rootBlock->getChild(i) == variable) return false;
        declareLocal(variable);
        return true;
    }
    ObjectGroup& locals = m_state->m_locals;
    // Uses the same index as localVariable: "var_1" is at 0 in both, which is what lets the two
    // passes meet.
    if (locals.size() < number) locals.setSize(number);
    if (locals.get(number - 1)) return false;
    locals.set(number - 1, variable);
    declareLocal(variable);
    return true;
}

VariableC* Parser_IntelVM::stackReturnVariable(int n) {
    ObjectGroup& returns = m_state->m_stackReturns;
    if (n < 0) return nullptr;
    if (returns.size() < n + 1) returns.setSize(n + 1);
    if (Object* existing = returns.get(n)) return static_cast<VariableC*>(existing);
    MethodPE* method = m_state->m_method;
    SmartObject<VariableC> variable = makeObject<VariableC>();
    variable->setDictionary(nullptr, m_state->m_dictionary);
    // Only the first hidden word takes the method's return type; further ones are plain dwords.
    if (n == 0 && method->m_returnType)
        variable->setType(method->m_returnType);
    else
        variable->setType(TypeBase::getBasicType(TypeDword::s_name));
    m_nameBuffer.setLength(0);
    m_nameBuffer.append(kStackReturnPrefix).append(n + 1);
    variable->m_name = m_nameBuffer.toString();
    returns.set(n, variable.get());
    // Registered as a pool field, not declared in a block as locals are; stackReturnIdentifier
    // then gets its expression from the pool.
    if (m_state->m_pool) m_state->m_pool->addField(variable);
    return variable.get();
}

SmartObject<ExpressionC> Parser_IntelVM::stackReturnIdentifier(int n) {
    VariableC* variable = stackReturnVariable(n);
    if (!variable || !m_state->m_pool) return SmartObject<ExpressionC>();
    return SmartObject<ExpressionC>(m_state->m_pool->getFieldIdentifier(variable).get());
}

int Parser_IntelVM::argumentWords() const {
    MethodPE* method = m_state->m_method;
    int words = hiddenWords(method) + method->getParameterCount();
    for (int i = 0; method->m_params && i < method->m_params->getCount(); ++i) {
        VariableC* parameter = method->m_params->getParameter(i);
        TypeBase* type = parameter ? parameter->m_type : nullptr;
        // A parameter wider than one word takes further stack words: one of 8 bytes adds 8 / 4 - 1
        // = 1.
        if (type && !type->isVariableSize() && type->m_size > 4) words += static_cast<int>(type->m_size / 4) - 1;
    }
    return words;
}

void Parser_IntelVM::noteReturn(const X86Decoder& ret) {
    // A RET tells about the arguments only if ESP is known and back at its entry position.
    if (m_bEspLost || m_espWords != 0) return;
    MethodPE* method = m_state->m_method;
    uint32_t bytes = ret.isImmediateOperand(1) ? ret.getImmediate(1) & 0xFFFF : 0;
    int popped = static_cast<int>(bytes / 4);
    int words = argumentWords();
    // RET 0xFFFC would make 16383 parameters, each an argument of every call.
    if (popped > words && !isSettled(method) && popped <= kMaxStackParameters) method->ensureParameters(popped);
    // From here on stackVariable adds no parameters and bindArguments binds arguments for calls to
    // this method.
    method->m_flagsPE |= MethodPE::kParametersSettled;
    // Type 4 is still open and is decided by who removes the arguments. RET 8 makes it 0, a plain
    // RET with arguments present makes it 1, and with neither it stays 4.
    if (method->m_callType == 4) {
        if (bytes > 0)
            method->m_callType = 0;
        else if (words > 0)
            method->m_callType = 1;
    }
}

// Searches backwards from the last statement for the one whose result the flags reflect, within
// kFlagsSetterReach statements, and returns its index or -1.
int Parser_IntelVM::findFlagsSetter() const {
    if (!m_target) return -1;
    const int last = m_target->size() - 1;
    for (int i = last; i >= 0 && last - i < kFlagsSetterReach; --i) {
        ++m_state->m_scanned;
        Object* statement = static_cast<Object*>(m_target->get(i));
        if (AssignmentExpressionC* assignment = asKind<AssignmentExpressionC>(statement)) {
            // A plain assignment stands for a move, which leaves the x86 flags alone, so the
            // search goes past it; a compound one such as -= sets them.
            if (!assignment->m_operator.isOperator(OperatorId::kAssign)) return i;
            continue;
        }
        if (asKind<BinaryExpressionC>(statement) || asKind<UnaryExpressionC>(statement)) return i;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Helpers

int Parser_IntelVM::registerIdOf(Object* expression) {
    RegisterIdentifierC* identifier = asKind<RegisterIdentifierC>(expression);
    return identifier ? identifier->m_regId : -1;
}

int Parser_IntelVM::assignedRegisterOf(Object* statement) {
    AssignmentExpressionC* assignment = asKind<AssignmentExpressionC>(statement);
    return assignment ? registerIdOf(assignment->m_left) : -1;
}

// The result is an Integer or null, so trackFramePointers can cast it without another check.
Object* Parser_IntelVM::integerConstantOf(Object* expression) {
    ConstantExpressionC* constant = asKind<ConstantExpressionC>(expression);
    return constant && Integer::s_class.isKindOf(constant->m_constant) ? constant->m_constant : nullptr;
}

// Zero means that the operator has no binary counterpart, so callers must test for it before using
// the result.
int Parser_IntelVM::binaryOperatorOf(int op) {
    using namespace OperatorId;
    switch (op) {
    case kMinusAssign: return kMinus;
    case kPlusAssign: return kPlus;
    case kAndAssign: return kAnd;
    case kOrAssign: return kOr;
    case kXorAssign: return kXor;
    default: return 0;
    }
}
