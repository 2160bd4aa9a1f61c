// The per-function translator of x86 code. One object walks one function
// in one of two passes:
//
// - the assembly pass decodes the function from its first byte to its
//   last, makes the listing (one instruction object per instruction, data
//   inside the function as byte ranges) and a flat list of statements
//   written in terms of what the registers and the stack hold;
// - the C pass replays that list on a fresh machine state into a "C++"
//   block, carrying register values forward into stores, call arguments,
//   conditions and returns.
//
// The symbolic machine state (register file, value stack, stack-word
// offsets of ESP and EBP) belongs to each translator object; a branch copy
// starts with a copy of it and its changes are dropped when the branch
// ends. What outlives a branch (variables made for stack slots, values
// stored into them, the "ret_" counter) lives in the shared
// Parser_IntelVM_State.
//
// Every recursion (branch copies, inlined fragments, nested bodies of the
// C pass) is limited in depth, so no input can exhaust the stack.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <memory>

#include "core/Object.h"
#include "java/StackObject.h"
#include "lang/StringBuffer.h"
#include "util/ObjectGroup.h"
#include "x86/decoder/X86OpcodeTable.h"
#include "x86/translate/TranslatedCode.h"

class AsmBlockC;
class AsmCodeVector;
class AssignmentExpressionC;
class BlockC;
class CallExpressionC;
class ConditionalC;
class ExpressionC;
class IntegerSet;
class IntelIfConditionalC;
class MethodC;
class MethodPE;
class ObjectBlock;
class ObjectFilePE;
class ObjectPoolC;
class RegisterIdentifierC;
class StackIdentifierC;
class TokenDictionary;
class UnknownExpressionC;
class VariableC;
class X86Decoder;
namespace x86 {
class Instruction;
}

// What all branch copies of one translator share.
class Parser_IntelVM_State : public ObjectRefCount {
    LARK_DECLARE_CLASS(Parser_IntelVM_State)
public:
    Parser_IntelVM_State()
        : m_method(nullptr), m_objectFile(nullptr), m_dictionary(nullptr), m_pool(nullptr), m_thisOnStack(0),
          m_retCounter(0), m_uninitialized(nullptr), m_this(nullptr), m_stackConstant(nullptr) {}
    ~Parser_IntelVM_State() override;

    MethodPE* m_method;              // not owned
    ObjectFilePE* m_objectFile;      // not owned
    TokenDictionary* m_dictionary;   // not owned
    ObjectPoolC* m_pool;             // not owned
    uint8_t m_thisOnStack;
    ObjectGroup m_argValues;         // the value last stored into slot k at k - 1
    ObjectGroup m_localValues;       // the value last stored into slot -n at n - 1
    ObjectGroup m_locals;            // "var_" variables: slot -n at n - 2
    ObjectGroup m_stackReturns;      // "stackReturn_" variables
    int32_t m_retCounter;
    ExpressionC* m_uninitialized;    // owned
    ExpressionC* m_this;             // owned
    ExpressionC* m_stackConstant;    // owned
    // The pooled register identifiers met so far, by register id.
    SmartObject<RegisterIdentifierC> m_registers[x86RegisterCount];
    // The steps a pass has taken (instructions walked, statements
    // translated) and how many it may take: past the limit it stops where
    // it is, so no function's translation runs on without end.
    int64_t m_work = 0;
    int64_t m_workLimit = INT64_MAX;
    // The rest of a pass's work, which its steps bound: instructions decoded
    // by the scans before the walk and statements looked at by searches
    // back.
    int64_t m_scanned = 0;
};

class Parser_IntelVM {
public:
    // Nested branch copies, inlined fragments and translated bodies.
    static constexpr int kMaxDepth = 64;
    // The steps a pass may take: a floor, this many per byte of the
    // function, and a ceiling that bounds any translation (a step takes
    // about 1-4 microseconds; translations run on the worker). A step is
    // one instruction walked, one statement translated or one stack word
    // copied into a branch; the functions of the MinGW runtimes take far
    // fewer (under 10,000 for 15 KB of code).
    static constexpr int64_t kWorkFloor = 8192;
    static constexpr int64_t kWorkPerByte = 8;
    static constexpr int64_t kWorkCeiling = 262144;
    // How far back from a conditional jump its flags setter is looked for:
    // compilers set the flags a few statements before the jump (of 50,000
    // jumps in the MinGW runtimes, 3 at 33 to 64 statements and none
    // further), and a search through every statement before each jump made
    // a function of many jumps quadratic.
    static constexpr int kFlagsSetterReach = 64;
    static int64_t workLimit(uint32_t length) {
        return std::min(kWorkCeiling, kWorkFloor + kWorkPerByte * static_cast<int64_t>(length));
    }
    // Counts one step; false once the pass has used up its steps.
    bool takeStep() { return ++m_state->m_work <= m_state->m_workLimit; }
    bool outOfSteps() const { return m_state->m_work > m_state->m_workLimit; }
    static constexpr int kRegisterCount = 8;

    enum Pass { assemblyPass, cPass };

    // The translator of one pass over the method.
    Parser_IntelVM(MethodPE* method, Pass pass = assemblyPass);
    // A branch copy (see parseBranch).
    Parser_IntelVM(const Parser_IntelVM& other);
    Parser_IntelVM& operator=(const Parser_IntelVM&) = delete;
    ~Parser_IntelVM();

    // ----- Machine state -----
    void initState(MethodPE* method);
    void resetState();
    bool setRegister(int id, ExpressionC* value);
    ExpressionC* getRegister(int id) const;
    bool setRegisterOf(ExpressionC* expression, ExpressionC* value);
    ExpressionC* getRegisterOf(ExpressionC* expression) const;
    void setAllRegisters(ExpressionC* value);
    void copyRegisters(const Parser_IntelVM& other);
    ExpressionC* resolveValue(ExpressionC* expression) const;
    bool trackFramePointers(int dest, int op, ExpressionC* rhs, ExpressionC* value);
    void recordAssignment(AssignmentExpressionC* assignment);
    int stackSlot(StackIdentifierC* identifier) const;
    Object* recordedValue(StackIdentifierC* identifier) const;
    Object* stackVariable(int reg, int disp);
    VariableC* localVariable(int n);
    VariableC* stackReturnVariable(int n);
    SmartObject<ExpressionC> stackReturnIdentifier(int n);
    int argumentWords() const;
    void noteReturn(const X86Decoder& ret);
    int findFlagsSetter() const;
    int stackDepth(int reg) const;

    static int registerIdOf(Object* expression);
    static int assignedRegisterOf(Object* statement);
    static Object* integerConstantOf(Object* expression);
    static int binaryOperatorOf(int op);

    // ----- Identifiers and operands -----
    SmartObject<RegisterIdentifierC> registerIdentifier(int id);
    SmartObject<ExpressionC> operandExpression(x86::Instruction* instruction, X86Decoder& decoder, int n);
    SmartObject<ExpressionC> memoryOperand(x86::Instruction* instruction, X86Decoder& decoder, int n);
    SmartObject<ExpressionC> stackOperand(int reg, int disp);
    SmartObject<ExpressionC> indexedAddress(x86::Instruction* instruction, X86Decoder& decoder);
    SmartObject<ExpressionC> addressExpression(uint32_t address, int indexReg, int scale, bool deref);
    SmartObject<ExpressionC> addressOf(ExpressionC* expression);
    SmartObject<ExpressionC> memberField(ExpressionC* object, int regId, int offset);

    // ----- Statement rules -----
    SmartObject<Object> unaryStatement(x86::Instruction* instruction, X86Decoder& decoder, int op);
    SmartObject<Object> assignmentStatement(x86::Instruction* instruction, X86Decoder& decoder, int op);
    SmartObject<Object> addressStatement(x86::Instruction* instruction, X86Decoder& decoder);
    SmartObject<Object> compareExpression(x86::Instruction* instruction, X86Decoder& decoder);
    SmartObject<Object> floatingPointStatement(x86::Instruction* instruction, X86Decoder& decoder);
    SmartObject<Object> conversionStatement(x86::Instruction* instruction, X86Decoder& decoder);
    SmartObject<Object> signExtensionStatement(x86::Instruction* instruction, X86Decoder& decoder);

    // ----- Calls and jumps -----
    SmartObject<Object> bindArguments(CallExpressionC* call, MethodPE* method);
    SmartObject<AssignmentExpressionC> returnAssignment(CallExpressionC* call, ExpressionC* target);
    SmartObject<CallExpressionC> makeIndirectCall(VariableC* variable);
    Object* virtualMethodAt(int reg, int index);
    SmartObject<Object> gotoMethod(MethodPE* method, uint32_t address);
    SmartObject<Object> gotoAddress(uint32_t address);
    SmartObject<Object> translateCall(x86::Instruction* instruction, X86Decoder& decoder);
    SmartObject<Object> callMethod(MethodPE* method);

    // ----- Assembly pass -----
    void setMethod(MethodPE* method);
    void parseAsm();
    void parseBlock(VectorObject* target, int stop);
    SmartObject<Object> parseNext();
    SmartObject<Object> translateInstruction(x86::Instruction* instruction, X86Decoder& decoder);
    void addLabel();
    void closeMethod();
    void addJumpLabels();
    SmartObject<Object> refineAssignment(AssignmentExpressionC* assignment);
    SmartObject<Object> groupTry(AssignmentExpressionC* assignment);
    SmartObject<Object> translateString(x86::Instruction* instruction);
    void parseBranch(VectorObject* target, int stop);

    // ----- Branches and conditions -----
    void translateIf(IntelIfConditionalC* block, int stop);
    void buildCondition(IntelIfConditionalC* block);
    SmartObject<ExpressionC> conditionFromFlags(Object* setter, int op);
    void addGotoTo(ConditionalC* block, int offset);
    SmartObject<BlockC> inlineFragment(MethodPE* method);
    SmartObject<Object> translateJump(x86::Instruction* instruction, X86Decoder& decoder);
    SmartObject<Object> translateSwitch(x86::Instruction* instruction, X86Decoder& decoder);
    SmartObject<Object> translateSetFlag(x86::Instruction* instruction, X86Decoder& decoder);
    static int negatedCondition(int code);

    // ----- C pass -----
    // The register file at a point of the walk.
    struct RegisterFile {
        SmartObject<ExpressionC> values[kRegisterCount];
    };
    RegisterFile saveRegisters() const;
    void restoreRegisters(const RegisterFile& saved);
    // Where two paths meet: a register that holds different values on them
    // holds no known value.
    void mergeRegisters(const RegisterFile& other);
    // Whether the last statement of a list leaves it by a jump or a return.
    static bool endsFlow(Object* list);
    void collectGotoTargets(Object* statement);
    void translateStatements(VectorObject* list, ObjectBlock* block);
    SmartObject<Object> translateStatement(Object* element, ObjectBlock* block);
    SmartObject<Object> translateAssignment(AssignmentExpressionC* assignment);
    SmartObject<Object> adjustStackRegister(int reg, int op, ExpressionC* value);
    SmartObject<ExpressionC> resolveOperand(ExpressionC* expression);
    SmartObject<Object> translateBinary(Object* expression);
    SmartObject<Object> translateUnary(Object* expression);
    SmartObject<CallExpressionC> translateCallC(CallExpressionC* call);
    void collectArguments(CallExpressionC* call);
    SmartObject<Object> translateIfC(IntelIfConditionalC* statement);
    SmartObject<ExpressionC> flagsCondition(IntelIfConditionalC* statement);
    SmartObject<Object> translateSwitchC(Object* statement);
    SmartObject<Object> translateCase(Object* element);
    void translateBody(ConditionalC* original, ConditionalC* made);
    SmartObject<Object> translateStringGroup(AsmCodeVector* group);
    void materialize(int reg);
    bool adoptLocal(VariableC* variable);
    void declareLocal(VariableC* variable);
    SmartObject<IdentifierExpressionC> callResult(CallExpressionC* call);
    SmartObject<Object> applyGroup(AsmCodeVector* group);

    // The results of the assembly pass (references held by the translator).
    AsmBlockC* getListing() const { return m_listing; }
    VectorObject* getStatements() const { return m_statements; }
    Parser_IntelVM_State* getState() const { return m_state; }
    StackObject& getStack() { return m_stack; }

    // Common part.
    Parser_IntelVM_State* m_state;  // one reference
    StackObject m_stack;
    int32_t m_espWords;
    int32_t m_ebpWords;
    uint8_t m_bEspLost;
    uint8_t m_bEbpLost;
    ExpressionC* m_regs[kRegisterCount];  // one reference each, or none
    StringBuffer m_nameBuffer;
    VectorObject* m_target;  // not owned
    ObjectBlock* m_block;    // not owned
    int m_nDepth;

    // C pass.
    std::map<Object*, SmartObject<BlockC>> m_blockCache;
    // The labels that gotos of the parsed statements name, by text: paths
    // meet there.
    std::set<std::string> m_gotoTargets;
    // The registers before the if-block translated last, and after its
    // body, for the else-block that may follow it.
    RegisterFile m_beforeIf;
    RegisterFile m_afterThen;
    bool m_thenFallsThrough = true;
    // The block of the whole translation (not owned): every local and call
    // result is declared there once, before the first statement naming it,
    // so a name used after the block that first met it is still declared.
    ObjectBlock* m_rootBlock;

    // Assembly pass.
    AsmBlockC* m_listing;      // one reference
    VectorObject* m_statements;  // one reference
    // Fragments translated inline, shared by the copies of one translator.
    // A fragment's block is attached to jumps only once its translation is
    // complete, so no block ever holds itself.
    struct Inlined {
        SmartObject<BlockC> block;
        bool complete = false;
    };
    std::shared_ptr<std::map<MethodPE*, Inlined>> m_inlined;
    IntegerSet* m_labels;      // one reference, or none
    int32_t m_nextLabel;
    const uint8_t* m_codeBase;  // the bytes of the method's section
    uint32_t m_codeSize;
    uint32_t m_sectionStart;   // image address of the first of those bytes
    uint32_t m_start;
    uint32_t m_length;
    uint32_t m_offset;
    Object* m_saveEsp;         // one reference, or none
    Object* m_restoreEsp;      // one reference, or none
    Object* m_flagsSetter;     // one reference, or none

private:
    void releaseRegisters();
    bool makeBranchCopy() const { return m_nDepth < kMaxDepth; }
    SmartObject<Object> pushStatement(x86::Instruction* instruction, X86Decoder& decoder);
    SmartObject<Object> popStatement(x86::Instruction* instruction, X86Decoder& decoder);
    SmartObject<Object> returnStatement(X86Decoder& decoder);
    SmartObject<Object> skipData();
    SmartObject<Object> keepInstruction(x86::Instruction* instruction);
    SmartObject<Object> mulDivStatement(x86::Instruction* instruction, X86Decoder& decoder);
  public:
    void forgetWritten(x86::Instruction* instruction);
  private:
    SmartObject<Object> callThroughRegister(int reg);
    SmartObject<Object> callThroughMemory(x86::Instruction* instruction, X86Decoder& decoder);
    SmartObject<Object> virtualCall(int base, int32_t disp);
    SmartObject<Object> completeCall(CallExpressionC* call, MethodPE* method);
    void checkClosingGoto(IntelIfConditionalC* block, int stop, uint32_t target);
    int32_t jumpDisplacement(x86::Instruction* instruction, X86Decoder& decoder) const;
    SmartObject<ExpressionC> identifierOfListing(X86Decoder& decoder, int n);
    uint32_t instructionAddress(x86::Instruction* instruction) const;
};

// The assembly pass and, when asked and the call type allows, the C pass
// of a method; nothing for a method without size or outside the code.
// Answers the steps both passes took; each pass stops at
// Parser_IntelVM::workLimit of the function's length, and a translation
// that stopped ends with a comment that says so. The scans before the walk
// read only the instructions the walk can reach, so the work of a
// translation is bounded by that limit however long the function is.
// scanned, when given, receives the rest of the work (see m_scanned).
int64_t translateMethod(MethodPE* method, bool translate, int64_t* scanned = nullptr);

// The function as C: a function of the method's name, return type and
// parameters whose body is the statements of its C block (shared, not
// copied). A member of a class found in the image keeps its class; the
// "Global" namespace of the other functions is no C scope.
SmartObject<MethodC> translatedFunction(MethodPE* method);

// The typedef lines that declare the basic type names of translated code
// ("byte", "word", "dword") that a written text uses, in that order; each
// line ends as the text's lines end. Empty when the text uses none.
String basicTypeDeclarations(const String& text);
