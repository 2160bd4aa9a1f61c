// The bytecode decompiler: turns one method's instructions into statements
// of the source code model by symbolic execution in one forward pass.
// Instructions that compute values push expressions on the operand stack
// (the decompiler is that stack); instructions that consume a value without
// leaving one produce statements; branch targets become labels named by
// their decimal pc. Forward conditional branches become if, else-if and
// else blocks; every other jump stays a goto, a backward branch an if block
// holding a goto, a lookupswitch a switch of gotos. Branches with no
// statement between them that share a target, or jump over the next one,
// join into one condition with && and || (a local stored from a dup and
// tested at once stands as the assignment inside the test, "(x = f()) !=
// null", so that no statement parts the branches); a branch whose two
// parts are values meeting at one join (a ?: of the source) becomes a
// conditional expression. Last, exception handlers become try and catch
// (TryShapes), the monitors of synchronized blocks those blocks
// (MonitorShapes), the copies of a finally part and its handler try and
// finally (FinallyShapes), and the natural loops among the gotos while and
// do loops (LoopShapes), each where that keeps their meaning.
//
// Names: slot 0 of an instance method is this; the parameters take the
// slots after it (from slot 0 in a static method), long and double ones two
// slots each, and are named param_1, param_2 ...; every slot above them is
// a local var_n, n counting from the first slot after the parameters. A
// local is declared (a VariableC in the statements) at the first store
// after it is met.
//
// Nothing of the code is lost: an instruction no rule models becomes a group
// named after its mnemonic holding its operands and the instruction; values
// still on the stack when the method ends are appended as statements; and
// where the stack lacks a value that a rule would have to replace, or an
// expression grows past the limits below, the method's decompilation ends
// there and the remaining instructions follow as instruction statements.
// The same holds where the two paths of a branch meet with values on the
// stack that cannot be joined into one conditional expression: statements
// written past such a join would mix the values of both paths.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "java/BytecodeTyping.h"
#include "java/DisjointSets.h"
#include "java/FinallyShapes.h"
#include "java/MonitorShapes.h"
#include "java/StackObject.h"
#include "util/HashTable.h"

class AssignmentExpressionC;
class Branch;
class ConditionalC;
class ExpressionC;
class GotoStatementC;
class Instruction;
class JavaConditionalC;
class LambdaC;
class LogicalExpressionC;
class LookupSwitch;
class MethodC;
class NewArrayExpressionC;
class ObjectFileC;
class ReturnStatementC;
class SwitchC;
class TokenDictionary;
class TryShapes;
class TypeBase;
class VariableC;

// An entry of a method's exception table: the range [start, end), the
// handler's pc, and the pool's class it catches (null: any).
struct HandlerRange {
    int32_t start;
    int32_t end;
    int32_t handler;
    Object* caught;
};

class BytecodeDecompiler : public StackObject {
    LARK_DECLARE_CLASS(BytecodeDecompiler)
public:
    // Deeper expressions, or more nodes under one expression, end the
    // method's decompilation: text of such size helps no reader, and the
    // writers recurse once per level.
    static constexpr uint32_t kMaxExpressionDepth = 400;
    static constexpr uint32_t kMaxExpressionWeight = 50000;
    // The parts of one value looked at for a read of what is written.
    static constexpr uint32_t kMaxReadsVisited = 4096;
    // A statement whose text would hold more parts than this, counting a
    // part a dup shared in each place it stands, ends the decompilation.
    static constexpr uint64_t kMaxStatementWeight = 4 * uint64_t(kMaxExpressionWeight);
    // Conditionals nested deeper stay jumps (an if block holding a goto).
    static constexpr int kMaxNesting = 200;
    // Larger arrays keep their element stores as statements.
    static constexpr int32_t kMaxInitialValues = 4096;

    BytecodeDecompiler();
    ~BytecodeDecompiler() override;

    void setDictionary(TokenDictionary* dictionary);
    void setFile(ObjectFileC* file);
    void setMethod(MethodC* method);
    void setInstructions(VectorObject* instructions);
    // The sorted jump targets; the caller keeps the vector alive.
    void setLabels(const std::vector<int32_t>* targets) { m_labels = targets; }
    // Class name to its interned type, shared by the methods of one file:
    // interning scans every live type, so each name is interned once.
    void setTypeCache(HashTableString* cache) { m_typeCache = cache; }
    // The method of each invokedynamic by its pc; the caller keeps the map
    // alive. A call site without one stays an instruction object.
    void setDynamicCalls(const std::map<int32_t, MethodC*>* calls) { m_dynamicCalls = calls; }
    // The recipe of each string concatenation call site by its pc; the
    // caller keeps the map alive. A site without one stays a call.
    void setConcatenations(const std::map<int32_t, ConcatRecipe>* recipes) { m_concatRecipes = recipes; }
    // The pcs of the lambda and method reference call sites; the caller
    // keeps the set alive. Each such site makes a LambdaC, kept in
    // m_lambdas with its pc, which the caller gives its form.
    void setLambdaSites(const std::set<int32_t>* sites) { m_lambdaSites = sites; }
    // The pc of each exception handler with the pool's class of what it
    // catches (null: any); the caller keeps the map alive. No try
    // or catch is made here: a local stored at a handler's entry, from no
    // value on the stack, is declared with the class caught.
    void setHandlers(const std::map<int32_t, Object*>* handlers) { m_handlers = handlers; }
    // The exception table's entries; the caller keeps the vector alive.
    // Their ranges become try and catch blocks where TryShapes finds them.
    void setHandlerRanges(const std::vector<HandlerRange>* ranges) { m_handlerRanges = ranges; }
    // The pool's entry of the method's own class, which a local stored
    // from this takes; the caller keeps it alive.
    void setOwnClass(Object* poolEntry) { m_ownClass = poolEntry; }

    // A new statement list holding the whole method.
    SmartObject<VectorObject> decompile();
    void decompileRange(VectorObject* list, int32_t stopPc);
    SmartObject<Object> nextStatement(VectorObject* list, int32_t stopPc);
    Instruction* nextInstruction();
    void updateNextPc();
    void addLabel(VectorObject* list);
    static bool makesNothing(Instruction* instruction);

    // The operand stack; each value keeps the instruction that made it.
    void push(Object* value);
    SmartObject<Object> pop();
    void swap();
    void drop(int n);
    SmartObject<ExpressionC> localExpression(int slot);

    // Rules of the instructions.
    SmartObject<Object> genericInstruction(Instruction* instruction);
    // The popped value, or none; a value that is no expression is wrapped.
    SmartObject<JavaConditionalC> conditionalBranch(Instruction* instruction);
    SmartObject<GotoStatementC> gotoStatement(int32_t pc);
    void ifElse(JavaConditionalC* conditional, int32_t stopPc, VectorObject* list);
    void negateCondition(ConditionalC* conditional);
    // Whether a condition is a comparison, or && and || of comparisons,
    // which negateExpression turns into its negation in place.
    static bool isNegatable(ExpressionC* condition);
    void negateExpression(ExpressionC* condition);
    SmartObject<SwitchC> lookupSwitch(Instruction* instruction);
    SmartObject<SwitchC> tableSwitch(Instruction* instruction);

    // Whether the instruction at the index reached the statements: made a
    // statement, a label-free jump or a group there, or gave a value that
    // one of them holds, or is the return that ends the method.
    bool isAccounted(int index);
    int getInstructionCount() const;
    // The method's decompilation ended early (see above).
    bool wasCut() const { return m_bCut; }

    // The one "return;" every return in the middle of a method shares.
    static ReturnStatementC* sharedReturn();

    VectorObject m_locals;  // local n at n-1
    const std::vector<int32_t>* m_labels;
    HashTableString* m_typeCache;  // no reference; none: every type is interned afresh
    const std::map<int32_t, MethodC*>* m_dynamicCalls;  // no reference; may be null
    const std::map<int32_t, ConcatRecipe>* m_concatRecipes = nullptr;  // may be null
    // The concatenation calls made, held while the typing writes them.
    std::map<const Object*, const ConcatRecipe*> m_concatCalls;
    std::vector<SmartObject<Object>> m_concatHeld;
    const std::set<int32_t>* m_lambdaSites = nullptr;  // may be null
    std::vector<std::pair<int32_t, SmartObject<LambdaC>>> m_lambdas;
    const std::map<int32_t, Object*>* m_handlers = nullptr;  // no reference; may be null
    const std::vector<HandlerRange>* m_handlerRanges = nullptr;  // may be null
    std::vector<int32_t> m_rangeLabels;  // the jump targets and the table's pcs
    std::set<int32_t> m_emptyStackPcs;   // where statements began on an empty stack
    Object* m_ownClass = nullptr;                             // no reference; may be null
    ObjectFileC* m_file;              // one reference
    TokenDictionary* m_dictionary;    // one reference
    MethodC* m_method;                // one reference
    VectorObject* m_instructions;     // one reference
    VectorObject* m_output;           // one reference
    VectorObject* m_current;          // no reference
    int32_t m_index;
    int32_t m_nextPc;
    VariableC* m_pendingDeclaration;  // one reference

private:
    // What the parallel stack keeps for each value.
    struct ValueInfo {
        int32_t producer;  // instruction index
        uint32_t depth;
        uint32_t weight;
    };
    // A statement read ahead and given back, with the pc it began at, the
    // sizes of its condition and the target of the branches it joins.
    struct ReadAhead {
        SmartObject<Object> statement;
        int32_t pc;
        int32_t after;   // pc after its last instruction
        int32_t target;  // of a conditional: where its joined branches go
        ValueInfo condition;
        int32_t sizeBefore;  // of the stack when its reading began
        int32_t low;         // the lowest stack size while it was read
    };

    // What a compare instruction's value was made of.
    struct CompareInfo {
        SmartObject<ExpressionC> left;
        SmartObject<ExpressionC> right;
        bool floating;
        bool nanIsGreater;  // fcmpg and dcmpg: a NaN gives 1
    };

    // Rules by family (the table order lives in handleInstruction).
    SmartObject<Object> handleInstruction(Instruction* instruction, VectorObject* list);
    SmartObject<Object> valueRule(Instruction* instruction);
    SmartObject<Object> staticFieldRule(Instruction* instruction);
    SmartObject<Object> incrementRule(Instruction* instruction);
    void compareRule(Instruction* instruction);
    void negateRule();
    void arrayLengthRule(Instruction* instruction);
    void multiArrayRule(Instruction* instruction);
    bool addInitialValue(NewArrayExpressionC* array, Object* index, ExpressionC* value);
    static bool intValueOf(Object* value, int32_t* out);
    bool isThis(Object* value) const;
    bool ownObjectCall(MethodC* method, const std::vector<SmartObject<ExpressionC>>& arguments,
                       SmartObject<Object>& statement);
    SmartObject<ExpressionC> compareCondition(const CompareInfo& info, int comparison);
    static bool compareHolds(int value, int comparison);
    SmartObject<LogicalExpressionC> negatedTest(ExpressionC* test);
    SmartObject<TypeBase> typeNamed(const String& name);
    bool pushRule(Instruction* instruction);
    SmartObject<Object> storeRule(Instruction* instruction, VectorObject* list);
    // A dup's copy of the value stored is tested by the branch that comes
    // next, with nothing but loads and compares between.
    bool copyFeedsBranch(Object* stored);
    SmartObject<Object> callRule(Instruction* instruction);
    SmartObject<Object> dynamicCallRule(Instruction* instruction, MethodC* site);
    MethodC* dynamicCallSite(Instruction* instruction) const;
    SmartObject<Object> fieldRule(Instruction* instruction);
    void newArrayRule(Instruction* instruction, SmartObject<TypeBase> elementType);
    void newObjectRule(Instruction* instruction);
    void typeTestRule(Instruction* instruction, bool cast);
    void dupRule();
    void wideDupRule(Instruction* instruction);
    static bool isStable(Object* value);
    static bool isPendingCreation(Object* value);
    // What a store or an increment writes: a local or field, or any array
    // element. Values still on the stack that read it are computed before
    // the write; they are kept in locals of their own first.
    struct Written {
        VariableC* variable = nullptr;
        bool arrays = false;
        bool calls = false;  // a call may read what is written
    };
    // budget: the parts of the value still to look at.
    static bool readsWritten(Object* value, const Written& written, uint32_t depth, uint32_t* budget);
    // The first value below the store's operands that reads what it
    // writes, kept in a new local: the statement, or none.
    SmartObject<Object> spillReaders(const Written& written, int operands, Object* stored, VectorObject* list);
    // The value a dup copies that could change before its second reading,
    // kept in a new local: the statement, or none.
    SmartObject<Object> spillCopied(Instruction* instruction, VectorObject* list);
    SmartObject<Object> spill(int index, VectorObject* list);
    int32_t spillSlot();
    SmartObject<Object> guardedRule(Instruction* instruction, VectorObject* list);
    void insertAt(int index, Object* value, const ValueInfo& info);
    SmartObject<Object> returnRule(Instruction* instruction);
    void binaryRule(Instruction* instruction, bool logical);
    void convertRule(Instruction* instruction);
    SmartObject<Object> throwRule();
    // A load of a local followed at once by an iinc of it by one is the
    // value of "i++" (or "i--"); true when the value on the stack became
    // that expression.
    bool postIncrementRule(Instruction* instruction);
    bool isPostIncrement(Instruction* instruction);
    VariableC* knownLocal(int slot);
    void inferType(VariableC* variable, Object* value);
    void noteStore(ExpressionC* target, uint8_t dataType);
    SmartObject<TypeBase> typeOfClass(Object* poolEntry);
    void noteCaught(Object* store);
    // "target = value"; op: a compound assignment's operator instead.
    SmartObject<AssignmentExpressionC> makeAssignment(ExpressionC* target, ExpressionC* value);
    SmartObject<AssignmentExpressionC> makeAssignment(ExpressionC* target, ExpressionC* value, int op);
    SmartObject<ExpressionC> wrapped(Object* value);
    SmartObject<ExpressionC> popWrapped() { return wrapped(pop().get()); }
    SmartObject<ExpressionC> makeCondition(Instruction* instruction);

    // if/else recovery steps.
    // onward: where a jump after the chain goes (see closePart), or -1.
    // partPc: the pc of the branch that opens the part being filled.
    bool takeElseParts(ConditionalC*& current, int32_t& target, int32_t& elseEnd, int32_t& onward, ValueInfo condition,
                       int32_t partPc, int32_t stopPc, VectorObject* list);
    void joinShortCircuit(ConditionalC* current, int32_t& target, ValueInfo& condition, int32_t stopPc, VectorObject* body);
    bool joinCondition(ConditionalC* left, int32_t& target, ValueInfo& condition, const ReadAhead& right);
    bool isValueJoin(ConditionalC* current, int32_t base, int32_t low);
    bool closePart(ConditionalC* current, int32_t target, int32_t& elseEnd, int32_t& onward, int32_t partPc,
                   int32_t stopPc);
    bool runsOnInto(int32_t pc) const;
    // Whether the last instruction before the pc is a goto back to it or
    // before (a loop's jump back to its head).
    bool endsInJumpBack(int32_t pc) const;
    // The pcs of the jumps to each target (branches, gotos and the
    // switches' offsets), in order; made on first use.
    const std::vector<int32_t>& jumpsTo(int32_t target);
    // Whether a jump from before the pc from, or from the target on,
    // names the target: a jump the if chain being read does not make.
    bool isNamedOutside(int32_t target, int32_t from);
    void nestInElse(ConditionalC* part, int32_t elseEnd, VectorObject* list);
    // The pc of a goto to the target that stands last before stopPc (a
    // loop's jump back at the end of its body, or an enclosing part's jump
    // past its else), or -1.
    int32_t endingJumpBack(int32_t stopPc, int32_t target) const;
    int32_t throughClosingJump(int32_t target, int32_t stopPc) const;
    bool settleValueJoin(ConditionalC* current, int32_t target, int32_t base, int32_t low, ValueInfo condition,
                         int32_t stopPc, bool inElse, VectorObject* list);
    // Gives statements back in order, before any given back earlier.
    void giveBack(std::vector<ReadAhead>& statements);
    int32_t stackBase() const;

    // Slot layout of the method's parameters.
    void layoutSlots();
    // Ends the method's decompilation at the current instruction.
    void cut(Instruction* instruction);
    // Ends it so that the instruction at the index is the first shown as is.
    void cutAt(int32_t index);
    void appendRemainder(VectorObject* output);
    static bool holdsRunawayStatement(VectorObject* statements);
    void appendLeftovers(VectorObject* output);
    void declarePending(VectorObject* list);
    void keepUndeclaredLocals();
    // The jump targets with the table's starts and handlers, which mark
    // where a try and its catches begin.
    void labelHandlerRanges(const std::vector<MonitorShapes::Block>& monitors, const std::vector<FinallyShapes::Block>& finals);
    void makeTryShapes(TryShapes& tries, VectorObject* output);
    std::vector<MonitorShapes::Entry> anyEntries() const;
    std::vector<MonitorShapes::Block> monitorBlocks() const;
    void makeFinallyShapes(std::vector<FinallyShapes::Block> finals, VectorObject* output);
    void makeMonitorShapes(std::vector<MonitorShapes::Block> monitors, VectorObject* output);
    bool onlyLeavesBetween(int32_t from, int32_t to) const;

    // Instruction accounting (a union of the instructions whose values
    // meet in one node).
    void joinSets(int32_t a, int32_t b);
    void markReached(int32_t index);
    // Joins the popped values into the current instruction and sums their
    // sizes for the next value pushed.
    void notePopped(const ValueInfo& info);
    void resetPopped();
    bool isLast() const;
    int32_t pcAt(int index) const;
    Instruction* instructionAt(int index) const;

    // Compare values on the stack by the value (held here too, so that no
    // other value takes its address while it is listed).
    std::map<Object*, CompareInfo> m_compares;
    std::vector<SmartObject<Object>> m_compareValues;
    // Comparisons of floating values, which negate as "== false".
    std::set<Object*> m_nanTests;
    // The class caught, by the store at a handler's entry that takes it
    // (held: the store is a key).
    std::map<const Object*, SmartObject<TypeBase>> m_caught;
    std::vector<SmartObject<Object>> m_caughtStores;
    // The kind of the first store into each local, and of each load and
    // store by its name node (no reference: the statements hold them).
    std::map<VariableC*, uint8_t> m_storeKinds;
    std::map<const Object*, uint8_t> m_nameKinds;
    // The next slot for a value kept in a local of its own (-1: not yet
    // chosen), and whether the instruction is read again after the
    // statement that kept one.
    int32_t m_spillSlot = -1;
    bool m_readAgain = false;
    std::vector<ValueInfo> m_info;       // parallel to the stack
    DisjointSets m_sets;                 // over the instructions
    std::vector<uint8_t> m_reached;      // by set root
    std::vector<int32_t> m_paramNumber;  // by slot: parameter number, 0 for this, -1 for none
    std::vector<uint8_t> m_declared;     // by local number - 1
    int32_t m_firstLocalSlot;
    uint32_t m_poppedDepth;
    uint32_t m_poppedWeight;
    int32_t m_nesting;
    std::map<int32_t, std::vector<int32_t>> m_jumpSources;
    bool m_jumpSourcesMade = false;
    // Sizes of the condition the last conditional branch made.
    ValueInfo m_lastCondition;
    // The lowest stack size since the part being read began.
    int32_t m_lowWater;
    // Statements read ahead and given back: nextStatement returns them
    // first, in order.
    std::deque<ReadAhead> m_readAhead;
    // Where the branches of the conditional nextStatement returned last go,
    // when branches joined it before it was given back; -1 otherwise.
    int32_t m_readTarget;
    // Instruction indexes of the last statement read and of the one before.
    int32_t m_lastStatement;
    int32_t m_statementBefore;
    bool m_bCut;
    int32_t m_cutIndex;
    Object* m_cutStatement;  // one reference: the instruction the method ended at
};

// Enters the decompiler's classes into the class registry; a second call
// does nothing.
void registerBytecodeDecompilerClasses();
