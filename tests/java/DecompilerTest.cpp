// The decompiler against code we did not write: a class javac compiles here
// (ifs and else chains, loops, switches, arrays, fields, calls, new), whose
// methods must decompile into the statement shapes, labels and names the
// decompiler promises; and every class of Debian's commons-cli, jansi and
// maven-core jars, each of whose methods must decompile and format as Java
// text with every instruction accounted for. Forms javac never emits (a
// loop entered by a goto, negative bipush, a short stack) are decoded from
// code bytes written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>

#include "DecompilerSupport.h"
#include "JarClasses.h"
#include "PeerCache.h"
#include "codemodel/Calls.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Expressions.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/Operators.h"
#include "codemodel/Statements.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/VariableC.h"
#include "java/BytecodeDecoder.h"
#include "java/Instruction.h"
#include "lang/Number.h"
#include "props/ObjectCollection.h"

namespace DecompilerTestLocal {

using namespace decompiler;
using codemodel::asKind;

namespace {

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<Object*> statementsOf(ObjectBlock* block) {
    std::vector<Object*> out;
    for (int i = 0; block && i < block->getChildCount(); ++i) {
        Object* child = block->getChild(i);
        // The method's attribute groups follow its statements.
        if (asKind<ObjectVector>(child) && text(static_cast<ObjectVector*>(child)->m_name) == "Attributes") continue;
        out.push_back(child);
    }
    return out;
}

// One letter per statement: D declaration, L label, G goto, I if, E else-if,
// O else, S switch, W while, U do, B break, C continue, R return, T throw,
// Y try, K catch, P finally, A assignment, X other expression, N
// instruction, F fallback group.
char shapeOf(Object* statement) {
    if (asKind<VariableC>(statement)) return 'D';
    if (asKind<GotoStatementC>(statement)) return 'G';
    if (asKind<LabelStatementC>(statement)) return 'L';
    if (asKind<ElseIfConditionalC>(statement)) return 'E';
    if (asKind<ElseConditionalC>(statement)) return 'O';
    if (asKind<IfConditionalC>(statement)) return 'I';
    if (asKind<SwitchC>(statement)) return 'S';
    if (asKind<WhileLoopC>(statement)) return 'W';
    if (asKind<DoLoopC>(statement)) return 'U';
    if (asKind<BreakStatementC>(statement)) return 'B';
    if (asKind<ContinueStatementC>(statement)) return 'C';
    if (asKind<ReturnStatementC>(statement)) return 'R';
    if (asKind<ThrowStatementC>(statement)) return 'T';
    if (asKind<TryC>(statement)) return 'Y';
    if (asKind<CatchC>(statement)) return 'K';
    if (asKind<FinallyC>(statement)) return 'P';
    if (asKind<BlockC>(statement)) return 'Z';
    if (asKind<AssignmentExpressionC>(statement)) return 'A';
    if (asKind<ExpressionC>(statement)) return 'X';
    if (asKind<Instruction>(statement)) return 'N';
    if (asKind<ObjectVector>(statement)) return 'F';
    return '?';
}

std::string shapes(ObjectBlock* block) {
    std::string out;
    for (Object* statement : statementsOf(block)) out += shapeOf(statement);
    return out;
}

std::string conditionText(Object* block) {
    ConditionalC* conditional = asKind<ConditionalC>(block);
    return conditional && conditional->m_condition ? text(conditional->m_condition) : std::string();
}

// The instructions of the method's listing block.
SmartObject<VectorObject> listingOf(MethodC* method) {
    for (int i = 0; i < method->getChildCount(); ++i) {
        ObjectVector* group = asKind<ObjectVector>(method->getChild(i));
        for (int k = 0; group && k < group->size(); ++k)
            if (JavaAsmBlockC* listing = asKind<JavaAsmBlockC>(group->getObject(k)))
                return listing->getChildren();
    }
    return SmartObject<VectorObject>();
}

// ------------------------------------------------------------ javac class

const char* kShapesSource = R"(public class Shapes {
  int count; String name; static int shared; Shapes next;
  public Shapes(int c) { count = c; }
  int branch(int a, int b) { if (a < b) call(a); return b; }
  void ifElse(int a) { if (a == 1) call(1); else call(2); done(); }
  void chain(int a) { if (a == 1) call(1); else if (a == 2) call(2); else call(3); done(); }
  int loop(int n) { int s = 0; for (int i = 0; i < n; i++) s += i; return s; }
  int lookup(int k) { switch (k) { case 1: return 10; case 500: return 20; default: return 0; } }
  int table(int k) { switch (k) { case 1: return 1; case 2: return 2; case 3: return 3; } return 0; }
  int[] arrays(int n) { int[] a = new int[n]; a[0] = n; String[] s = new String[3]; s[1] = name; return a; }
  void fields(Shapes other) { other.count = count; next = other; }
  Object make(int n) { Shapes s = new Shapes(n); return s; }
  static long wide(long a, int b) { long c = a + b; int d = b; return c + d; }
  static int nulls(Object o) { if (o == null) return 1; return 2; }
  void twice() { count = 1; count = 2; int x = count; x = 3; call(x); }
  void early(int a) { if (a > 0) { call(a); return; } call(0); }
  void fail(String s) { throw new IllegalStateException(s); }
  void pair() { Shapes a = new Shapes(1); Shapes b = new Shapes(2); next.count = 1; }
  void longs(long a, long b) { if (a < b) call(1); }
  void call(int x) {}
  void done() {}
  int sum(int a, int b) { return a + b; }
  void loopChain(int a) { while (a > 0) { if (a == 1) call(1); else if (a == 2) call(2); else call(3); a--; } }
  void backChain(int a) { while (a > 0) { a--; if (a == 1) call(1); else if (a == 2) call(2); else call(3); } }
  void breakOuter(int n) { outer: for (int i = 0; i < n; i++) { for (int j = 0; j < n; j++) { if (j == i) break outer; call(j); } call(-1); } }
  void switchIn(int a) { while (a > 0) { switch (a) { case 1: call(1); break; default: call(2); } a--; } }
  void exitInner(int n) { outer: for (int i = 0; i < n; i++) for (int j = 0; j < n; j++) { if (j == i) continue outer; call(j); } }
  int guarded(String s) { try { return Integer.parseInt(s); } catch (NumberFormatException e) { return 0; } catch (RuntimeException e) { return 1; } }
  void closing(int a) { try { call(a); } finally { done(); } }
  void closingLocal(int a) { try { call(a); } finally { int b = a * 2; call(b); } }
  int closingCatch(String s) { try { return Integer.parseInt(s); } catch (NumberFormatException e) { return 0; } finally { done(); } }
  void locked(Object o) { synchronized (o) { call(1); } }
  Object lockOf() { return this; }
  void lockedCall() { synchronized (lockOf()) { call(2); } }
}
)";

ObjectFileC* shapesFile() {
    static SmartObject<ObjectFileC> s_file;
    if (!s_file) {
        std::string dir = sharedPeerOutput(kShapesSource, {"javac"}, [](const std::string& folder) {
            TempDir::write(folder + "/Shapes.java", kShapesSource);
            ProgramResult javac =
                runProgram({"javac", "--release", "8", "-d", folder, folder + "/Shapes.java"}, ProgramErrors::merged);
            EXPECT_TRUE(javac.ok()) << javac.output;
            return javac.ok();
        });
        s_file = readModel(readFile(dir + "/Shapes.class"));
    }
    return s_file.get();
}

MethodC* shapesMethod(const char* name) {
    MethodC* method = methodNamed(theClass(shapesFile()), name);
    EXPECT_NE(method, nullptr) << name;
    return method;
}

struct ShapeCase {
    const char* method;
    const char* shapes;
};

class JavacShapes : public testing::TestWithParam<ShapeCase> {};

// The statement kinds of each method body, in order.
TEST_P(JavacShapes, MethodBodyHasItsStatementShapes) {
    MethodC* method = shapesMethod(GetParam().method);
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(shapes(method), GetParam().shapes) << formatJava(method);
}

INSTANTIATE_TEST_SUITE_P(Shapes, JavacShapes,
                         // Labels stand only where a goto still jumps.
                         testing::Values(ShapeCase{"Shapes", "XA"},          // super(), this.count = c; no return
                                         ShapeCase{"branch", "IR"},          // if, return
                                         ShapeCase{"ifElse", "IOX"},         // if, else
                                         ShapeCase{"chain", "IEOX"},         // if, else if, else
                                         ShapeCase{"loop", "DADAWR"},        // two locals, the loop
                                         ShapeCase{"lookup", "ZR"},   // switch in blocks its cases break out of
                                         ShapeCase{"table", "ZR"},    // so is a tableswitch
                                         ShapeCase{"arrays", "DAADAAR"},     // int[] and String[] locals
                                         ShapeCase{"fields", "AA"},          // two field stores
                                         ShapeCase{"make", "DAR"},           // new with its constructor call
                                         ShapeCase{"wide", "DADAR"},         // long parameter takes two slots
                                         ShapeCase{"nulls", "IR"},           // ifnonnull
                                         ShapeCase{"twice", "AADAAX"},       // one declaration for two stores
                                         ShapeCase{"early", "IX"},           // the shared return inside the if
                                         ShapeCase{"fail", "T"},             // throw new
                                         ShapeCase{"pair", "DADAA"},         // two news, a chained store
                                         ShapeCase{"longs", "I"},            // lcmp, ifge
                                         ShapeCase{"sum", "R"}),
                         [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.method); });

TEST(JavacDecompiler, ConditionsHoldWhenTheBranchIsNotTaken) {
    MethodC* branch = shapesMethod("branch");
    ASSERT_NE(branch, nullptr);
    std::vector<Object*> statements = statementsOf(branch);
    ASSERT_EQ(statements.size(), 2u);
    EXPECT_EQ(conditionText(statements[0]), "param_1 < param_2");
    EXPECT_EQ(shapes(asKind<ObjectBlock>(statements[0])), "X");

    std::vector<Object*> chain = statementsOf(shapesMethod("chain"));
    ASSERT_EQ(chain.size(), 4u);
    EXPECT_EQ(conditionText(chain[0]), "param_1 == 1");
    EXPECT_EQ(conditionText(chain[1]), "param_1 == 2");
    EXPECT_EQ(text(asKind<ObjectBlock>(chain[2])->getChild(0)), "this.call(3)");
    // No goto is left in any part: the gotos to the chain's end are gone.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shapes(asKind<ObjectBlock>(chain[i])), "X") << i;

    std::vector<Object*> nulls = statementsOf(shapesMethod("nulls"));
    ASSERT_FALSE(nulls.empty());
    EXPECT_EQ(conditionText(nulls[0]), "param_1 == null");
}

// javac puts a for loop's test at its head: the test's if block runs the
// body and jumps back to the head, which reads as a while loop.
TEST(JavacDecompiler, ForLoopsBecomeWhileLoops) {
    MethodC* loop = shapesMethod("loop");
    ASSERT_NE(loop, nullptr);
    std::vector<Object*> statements = statementsOf(loop);
    ASSERT_EQ(statements.size(), 6u);
    EXPECT_EQ(text(static_cast<VariableC*>(statements[0])->m_name), "var_1");
    EXPECT_EQ(text(static_cast<VariableC*>(statements[0])->getTypeText()), "int");
    EXPECT_EQ(text(static_cast<VariableC*>(statements[2])->m_name), "var_2");
    EXPECT_EQ(conditionText(statements[4]), "var_2 < param_1");
    ObjectBlock* body = asKind<ObjectBlock>(statements[4]);
    EXPECT_EQ(shapes(body), "AA");  // s += i, i += 1 (the iinc)
    EXPECT_EQ(text(body->getChild(1)), "var_2 += 1");
}

// An else-if chain inside a loop: where the chain is the body's last
// statement javac sends each part straight back to the loop head; the
// chain still reads as if, else if and else, in the loop.
TEST(JavacDecompiler, ElseIfChainsInLoopsKeepTheirParts) {
    struct Case {
        const char* method;
        const char* body;  // the shapes inside the loop
    };
    for (const Case& c : {Case{"loopChain", "IEOA"}, Case{"backChain", "AIEO"}}) {
        MethodC* method = shapesMethod(c.method);
        ASSERT_NE(method, nullptr);
        std::vector<Object*> statements = statementsOf(method);
        ASSERT_EQ(shapes(method), "W") << formatJava(method);
        ObjectBlock* loop = asKind<ObjectBlock>(statements[0]);
        EXPECT_EQ(shapes(loop), c.body) << formatJava(method);
        for (Object* part : statementsOf(loop)) {
            if (asKind<ConditionalC>(part)) {
                EXPECT_EQ(shapes(asKind<ObjectBlock>(part)), "X") << formatJava(method);
            }
        }
    }
}

// A loop that a goto leaves for somewhere other than the code right after
// it keeps its gotos, and so does the loop around it. A continue of the
// outer loop that is the inner loop's exit is the inner loop's break. A
// loop whose switch jumps to its cases' code is a loop of labelled blocks
// the cases break out of, with no goto left.
TEST(JavacDecompiler, LoopsWithOtherJumpsStayGotos) {
    struct Case {
        const char* method;
        const char* shapes;
    };
    MethodC* switchIn = shapesMethod("switchIn");
    ASSERT_NE(switchIn, nullptr);
    ASSERT_EQ(shapes(switchIn), "W") << formatJava(switchIn);
    EXPECT_EQ(shapes(asKind<ObjectBlock>(statementsOf(switchIn)[0])), "ZA") << formatJava(switchIn);
    EXPECT_EQ(formatJava(switchIn).find("goto"), std::string::npos) << formatJava(switchIn);
    for (const Case& c : {Case{"breakOuter", "DALI"}, Case{"exitInner", "DAW"}}) {
        MethodC* method = shapesMethod(c.method);
        ASSERT_NE(method, nullptr);
        EXPECT_EQ(shapes(method), c.shapes) << formatJava(method);
    }
    MethodC* exitInner = shapesMethod("exitInner");
    ASSERT_NE(exitInner, nullptr);
    ObjectBlock* outer = asKind<ObjectBlock>(statementsOf(exitInner)[2]);
    ASSERT_EQ(shapes(outer), "DAWA") << formatJava(exitInner);
    EXPECT_EQ(shapes(asKind<ObjectBlock>(outer->getChild(2))), "IB") << formatJava(exitInner);
}

// A try with its catches; a finally part (javac copies it into each way
// out) is the handler's copy, the others gone, and the handler's local
// stays declared before the try.
TEST(JavacDecompiler, HandlersBecomeTryAndCatchWhereTheyNest) {
    MethodC* guarded = shapesMethod("guarded");
    ASSERT_NE(guarded, nullptr);
    ASSERT_EQ(shapes(guarded), "YKK") << formatJava(guarded);
    const std::vector<Object*> parts = statementsOf(guarded);
    EXPECT_EQ(shapes(asKind<ObjectBlock>(parts[0])), "R") << formatJava(guarded);
    // The handler's local takes the parameter first.
    EXPECT_EQ(shapes(asKind<ObjectBlock>(parts[1])), "DAR") << formatJava(guarded);
    EXPECT_EQ(text(asKind<CatchC>(parts[2])->m_var->m_type), "RuntimeException") << formatJava(guarded);
    MethodC* closing = shapesMethod("closing");
    ASSERT_NE(closing, nullptr);
    ASSERT_EQ(shapes(closing), "DYP") << formatJava(closing);
    EXPECT_EQ(shapes(asKind<ObjectBlock>(statementsOf(closing)[1])), "X") << formatJava(closing);
    EXPECT_EQ(shapes(asKind<ObjectBlock>(statementsOf(closing)[2])), "X") << formatJava(closing);
    // A finally part with a local of its own (each copy's in another slot)
    // and one after a catch keep their statements.
    for (const char* kept : {"closingLocal", "closingCatch"}) {
        MethodC* method = shapesMethod(kept);
        ASSERT_NE(method, nullptr);
        EXPECT_EQ(shapes(method).find_first_of("YP"), std::string::npos) << formatJava(method);
    }
}

// A monitor javac wrote for a synchronized block on a parameter is that
// block, its lock the parameter; the locals of the lock and the handler
// stay declared. One on a call's value keeps its monitor lines.
TEST(JavacDecompiler, MonitorsOfALocalOrFieldBecomeSynchronizedBlocks) {
    MethodC* locked = shapesMethod("locked");
    ASSERT_NE(locked, nullptr);
    ASSERT_EQ(shapes(locked), "DDZ") << formatJava(locked);
    SynchronizedBlockC* block = asKind<SynchronizedBlockC>(statementsOf(locked)[2]);
    ASSERT_NE(block, nullptr) << formatJava(locked);
    EXPECT_EQ(text(block->m_exp), "param_1");
    EXPECT_EQ(shapes(block), "X") << formatJava(locked);
    MethodC* lockedCall = shapesMethod("lockedCall");
    ASSERT_NE(lockedCall, nullptr);
    const std::string kept = shapes(lockedCall);
    EXPECT_EQ(kept.find('Z'), std::string::npos) << formatJava(lockedCall);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), 'N'), 3) << formatJava(lockedCall);
}

// Each case breaks out of a labelled block around the switch, which its
// code stands right after: the blocks nest, the first case's innermost.
TEST(JavacDecompiler, SwitchCasesBreakOutOfTheBlocksTheirCodeFollows) {
    MethodC* lookup = shapesMethod("lookup");
    ASSERT_NE(lookup, nullptr);
    std::vector<Object*> statements = statementsOf(lookup);
    ASSERT_FALSE(statements.empty());
    std::vector<std::string> blocks;  // outermost first
    Object* inner = statements[0];
    while (BlockC* block = asKind<BlockC>(inner)) {
        blocks.push_back(text(block));
        ASSERT_GT(block->getChildCount(), 0) << formatJava(lookup);
        inner = block->getChild(0);
    }
    SwitchC* choice = asKind<SwitchC>(inner);
    ASSERT_NE(choice, nullptr) << formatJava(lookup);
    EXPECT_EQ(conditionText(choice), "param_1");
    ASSERT_EQ(choice->getChildCount(), 3);
    EXPECT_EQ(text(asKind<SwitchCaseC>(choice->getChild(0))->getCaseValueText()), "1");
    EXPECT_EQ(text(asKind<SwitchCaseC>(choice->getChild(1))->getCaseValueText()), "500");
    EXPECT_NE(asKind<DefaultCaseC>(choice->getChild(2)), nullptr);
    ASSERT_EQ(blocks.size(), 3u) << formatJava(lookup);
    for (int i = 0; i < 3; ++i) {
        ObjectBlock* entry = asKind<ObjectBlock>(choice->getChild(i));
        ASSERT_EQ(shapes(entry), "B");
        EXPECT_EQ(text(entry->getChild(0)) + " :", "break " + blocks[2 - i]) << formatJava(lookup);
    }
    // A table switch has a case per key from low to high, and its default.
    std::vector<Object*> table = statementsOf(shapesMethod("table"));
    ASSERT_FALSE(table.empty());
    Object* held = table[0];
    while (BlockC* block = asKind<BlockC>(held)) held = block->getChildCount() > 0 ? block->getChild(0) : nullptr;
    SwitchC* keys = asKind<SwitchC>(held);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(conditionText(keys), "param_1");
    ASSERT_EQ(keys->getChildCount(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(text(asKind<SwitchCaseC>(keys->getChild(i))->getCaseValueText()), std::to_string(i + 1));
    EXPECT_NE(asKind<DefaultCaseC>(keys->getChild(3)), nullptr);
}

TEST(JavacDecompiler, LocalsAreNamedBySlotAndTypedByTheirFirstStore) {
    std::vector<Object*> make = statementsOf(shapesMethod("make"));
    ASSERT_EQ(make.size(), 3u);
    VariableC* local = asKind<VariableC>(make[0]);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(text(local->m_name), "var_1");
    EXPECT_EQ(text(local->getTypeText()), "Shapes");
    AssignmentExpressionC* store = asKind<AssignmentExpressionC>(make[1]);
    ASSERT_NE(store, nullptr);
    NewClassExpressionC* creation = asKind<NewClassExpressionC>(store->m_right);
    ASSERT_NE(creation, nullptr);
    ASSERT_NE(creation->m_constructor, nullptr);
    EXPECT_EQ(creation->m_constructor->m_params.size(), 1);
    EXPECT_EQ(text(store), "var_1 = new Shapes(param_1)");

    std::vector<Object*> arrays = statementsOf(shapesMethod("arrays"));
    ASSERT_EQ(arrays.size(), 7u);
    EXPECT_EQ(text(static_cast<VariableC*>(arrays[0])->getTypeText()), "int[]");
    EXPECT_EQ(text(arrays[2]), "var_1[0] = param_1");
    EXPECT_EQ(text(arrays[4]), "var_2 = new String[3]");
    EXPECT_EQ(text(arrays[5]), "var_2[1] = this.name");

    // Static: the long parameter a is slot 0 and 1, b slot 2, c slots 3-4,
    // d slot 5.
    std::vector<Object*> wide = statementsOf(shapesMethod("wide"));
    ASSERT_EQ(wide.size(), 5u);
    EXPECT_EQ(text(wide[1]), "var_1 = param_1 + (( long ) param_2)");
    EXPECT_EQ(text(static_cast<VariableC*>(wide[2])->m_name), "var_3");
    EXPECT_EQ(text(wide[3]), "var_3 = param_2");

    // One declaration for the first of two stores into one slot.
    std::vector<Object*> twice = statementsOf(shapesMethod("twice"));
    ASSERT_EQ(twice.size(), 6u);
    EXPECT_EQ(text(twice[3]), "var_1 = this.count");
    EXPECT_EQ(text(twice[4]), "var_1 = 3");
}

// Two news of one class share the interned type; a branch on a compare
// compares the compare's operands.
TEST(JavacDecompiler, NewTypesAreSharedAndComparesReadTheirOperands) {
    std::vector<Object*> pair = statementsOf(shapesMethod("pair"));
    ASSERT_EQ(pair.size(), 5u);
    NewClassExpressionC* first = asKind<NewClassExpressionC>(asKind<AssignmentExpressionC>(pair[1])->m_right);
    NewClassExpressionC* second = asKind<NewClassExpressionC>(asKind<AssignmentExpressionC>(pair[3])->m_right);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->m_dataType, second->m_dataType);
    EXPECT_EQ(text(first->m_dataType->m_name), "Shapes");
    EXPECT_EQ(text(pair[4]), "this.next.count = 1");

    std::vector<Object*> longs = statementsOf(shapesMethod("longs"));
    ASSERT_EQ(longs.size(), 1u);
    LogicalExpressionC* test = asKind<LogicalExpressionC>(asKind<ConditionalC>(longs[0])->m_condition);
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(text(CodeOperator::getName(test->m_operator.id())), "<");
    EXPECT_EQ(text(test->m_left), "param_1");
    EXPECT_EQ(text(test->m_right), "param_2");
}

TEST(JavacDecompiler, ReturnsInTheMiddleShareOneStatement) {
    std::vector<Object*> early = statementsOf(shapesMethod("early"));
    ASSERT_EQ(early.size(), 2u);
    ObjectBlock* then = asKind<ObjectBlock>(early[0]);
    ASSERT_EQ(shapes(then), "XR");
    EXPECT_EQ(then->getChild(1), static_cast<Object*>(BytecodeDecompiler::sharedReturn()));
    EXPECT_EQ(conditionText(early[0]), "param_1 > 0");
}

TEST(JavacDecompiler, FormatsAsJavaText) {
    const std::string javaText = formatJava(shapesFile());
    for (const char* expected : {"if (param_1 < param_2)", "else if (param_1 == 2)", "switch (param_1)",
                                 "var_1 = new Shapes(param_1);", "throw new IllegalStateException(param_1);",
                                 "return param_1 + param_2;", "int[] var_1;"})
        EXPECT_NE(javaText.find(expected), std::string::npos) << expected << "\n" << javaText;
}

// javac 9 and later make lambdas and string concatenation invokedynamic
// calls: each takes its call site's arguments off the stack and leaves its
// result, so the statements after it keep their own values; a string
// concatenation reads as Java's "+" of its recipe's texts and arguments,
// a lambda as a lambda with its method's statements.
// Casts to arrays name the array type.
const char* kSitesSource = R"(public class Sites {
  java.util.List<String> items = new java.util.ArrayList<>();
  String label(int n, String s) { return "n=" + n + " s=" + s; }
  String[] strings(Object o) { return (String[]) o; }
  int[][] grid(Object o) { return (int[][]) o; }
  void lambdas() {
    java.util.function.Function<String, Integer> f = t -> t.length();
    items.forEach(t -> items.add(t + f.apply(t)));
    Runnable r = () -> System.out.println("run");
    r.run();
  }
}
)";

TEST(JavacDecompiler, DynamicCallsAndArrayCastsReadAsJava) {
    TempDir dir;
    TempDir::write(dir / "Sites.java", kSitesSource);
    ProgramResult javac = runProgram({"javac", "-d", dir.path(), dir / "Sites.java"}, ProgramErrors::merged);
    ASSERT_TRUE(javac.ok()) << javac.output;
    SmartObject<ObjectFileC> file = readModel(readFile(dir / "Sites.class"));
    ClassC* cls = theClass(file.get());
    ASSERT_NE(cls, nullptr);
    struct Case {
        const char* method;
        std::vector<const char*> expected;
    };
    const Case cases[] = {
        {"label", {"return \"n=\" + param_1 + \" s=\" + param_2;"}},
        // Array class entries name their array types.
        {"strings", {"String[])param_1;"}},
        {"grid", {"int[][])param_1;"}},
        // A lambda is cast to its raw interface, whose method takes Object:
        // its parameter is cast back to the type the lambda's method takes.
        // A captured local keeps its name, the lambda's own names its number.
        {"lambdas",
         {"Function var_1;", "var_1 = (( Function) ( Object arg_1$1) -> {", "String param_1$1 = ( String) arg_1$1;",
          "return Integer.valueOf(param_1$1.length());", "this.items.forEach((( Consumer) ( Object arg_1$2) -> {",
          "var_1.apply(param_2$2)", "var_2 = (( Runnable) () -> {", "var_2.run();"}},
    };
    for (const Case& c : cases) {
        MethodC* method = methodNamed(cls, c.method);
        ASSERT_NE(method, nullptr) << c.method;
        const std::string javaText = formatJava(method);
        for (const char* expected : c.expected)
            EXPECT_NE(javaText.find(expected), std::string::npos) << expected << "\n" << javaText;
        EXPECT_EQ(javaText.find("unused"), std::string::npos) << javaText;
    }
}

// Lambdas nested 70 deep: each lambda's method holds the next lambda. The
// outer ones are written within each other, at most 64 deep; the deeper
// ones keep their methods, and the text is written whole.
TEST(JavacDecompiler, LambdasNestAtMostSixtyFourDeep) {
    constexpr int kDepth = 70;
    std::string source = "public class Deep {\n  interface F { F next(); }\n  static F deep() {\n    return ";
    for (int i = 0; i < kDepth; ++i) source += "() -> ";
    source += "null;\n  }\n}\n";
    TempDir dir;
    TempDir::write(dir / "Deep.java", source);
    ProgramResult javac = runProgram({"javac", "-d", dir.path(), dir / "Deep.java"}, ProgramErrors::merged);
    ASSERT_TRUE(javac.ok()) << javac.output;
    SmartObject<ObjectFileC> file = readModel(readFile(dir / "Deep.class"));
    ASSERT_NE(theClass(file.get()), nullptr);
    const std::string javaText = formatJava(file.get());
    int lambdas = 0;
    for (size_t at = javaText.find("->"); at != std::string::npos; at = javaText.find("->", at + 2)) ++lambdas;
    int methods = 0;
    for (size_t at = javaText.find(" lambda$"); at != std::string::npos; at = javaText.find(" lambda$", at + 1)) ++methods;
    EXPECT_GE(lambdas, 60) << javaText;
    EXPECT_LE(lambdas, 64) << javaText;
    EXPECT_EQ(lambdas + methods, kDepth) << javaText;
}

// ------------------------------------------------------------ code bytes

// Decompiles code bytes for a method with the given parameter types
// ("int", "String", "long") and staticness.
struct CodeRun {
    SmartObject<ObjectFileC> file;
    SmartObject<MethodC> method;
    SmartObject<VectorObject> instructions;
    std::vector<int32_t> targets;
    SmartObject<VectorObject> statements;
    std::string remaining;  // the values left on the stack, by text
};

// handlers: the exception table's entries, each catching the class named
// by caught (empty: any); without ranges, only their handlers are told.
struct CodeHandler {
    int32_t start;
    int32_t end;
    int32_t handler;
    const char* caught;
};

CodeRun decompileCode(const std::vector<uint8_t>& code, std::vector<const char*> parameters, bool isStatic,
                      const std::vector<CodeHandler>& handlers = {}, bool ranges = true) {
    registerOnce();
    CodeRun run;
    SmartObject<TokenDictionary> dictionary = createObjectAs<TokenDictionary>(String("TokenDictionaryJava"));
    run.file = makeObject<ObjectFileC>();
    run.file->setDictionary(dictionary.get());
    run.method = makeObject<MethodC>();
    run.method->setDictionary(dictionary.get());
    run.method->m_static = isStatic;
    for (size_t i = 0; i < parameters.size(); ++i) {
        SmartObject<VariableC> parameter = makeObject<VariableC>();
        parameter->m_name = String(("param_" + std::to_string(i + 1)).c_str());
        parameter->setType(TypeBase::getBasicType(String(parameters[i])).get());
        run.method->addParameter(parameter.get());
    }
    BytecodeDecoder decoder;
    run.instructions = decoder.decodeAll(code.data(), static_cast<int32_t>(code.size()));
    run.targets = decoder.getTargets();
    BytecodeDecompiler decompiler;
    decompiler.setDictionary(dictionary.get());
    decompiler.setFile(run.file.get());
    decompiler.setInstructions(run.instructions.get());
    if (!run.targets.empty()) decompiler.setLabels(&run.targets);
    decompiler.setMethod(run.method.get());
    std::vector<SmartObject<ClassC>> classes;
    std::vector<HandlerRange> table;
    std::map<int32_t, Object*> entries;
    for (const CodeHandler& handler : handlers) {
        Object* caught = nullptr;
        if (*handler.caught) {
            classes.push_back(makeObject<ClassC>());
            classes.back()->m_name = dictionary->getToken(String(handler.caught));
            caught = classes.back().get();
        }
        table.push_back(HandlerRange{handler.start, handler.end, handler.handler, caught});
        entries.emplace(handler.handler, caught);
    }
    decompiler.setHandlers(&entries);
    if (ranges) decompiler.setHandlerRanges(&table);
    run.statements = decompiler.decompile();
    return run;
}

std::vector<std::string> texts(VectorObject* list) {
    std::vector<std::string> out;
    for (int i = 0; list && i < list->size(); ++i) out.push_back(text(static_cast<Object*>(list->get(i))));
    return out;
}

struct CodeCase {
    const char* name;
    std::vector<uint8_t> code;
    std::vector<const char*> parameters;
    bool isStatic;
    std::vector<std::string> statements;
};

class CodeBytes : public testing::TestWithParam<CodeCase> {};

TEST_P(CodeBytes, DecompileToTheseStatements) {
    const CodeCase& c = GetParam();
    CodeRun run = decompileCode(c.code, c.parameters, c.isStatic);
    EXPECT_EQ(texts(run.statements.get()), c.statements);
}

// Opcodes: 0x84 iinc, 0x03 iconst_0, 0x04 iconst_1, 0x1a-0x1d iload_0-3, 0x2a aload_0,
// 0x2b aload_1, 0x3c istore_1, 0x3e istore_3, 0x36 istore, 0x60 iadd,
// 0x10 bipush, 0x11 sipush, 0xa7 goto, 0xa2 if_icmpge, 0xa0 if_icmpne,
// 0x9a ifne, 0xab lookupswitch, 0xac ireturn, 0xb1 return, 0x57 pop,
// 0x59 dup, 0x5f swap, 0x00 nop.
INSTANTIATE_TEST_SUITE_P(
    Rules, CodeBytes,
    testing::Values(
        CodeCase{"Empty", {}, {}, false, {}},
        // istore declares an int.
        CodeCase{"InstanceSlots", {0x2a, 0x1b, 0x1c, 0x60, 0x3e, 0xb1}, {"int", "int"}, false,
                 {"int var_1", "var_1 = param_1 + param_2", "this"}},
        CodeCase{"StaticSlotZeroIsTheFirstParameter", {0x1a, 0xac}, {"int"}, true, {"return param_1"}},
        // A local met only by a load is declared at the top, typed by the load.
        CodeCase{"StaticWithoutParametersHasLocals", {0x1a, 0xac}, {}, true, {"int var_1", "return var_1"}},
        CodeCase{"LongParameterTakesTwoSlots", {0x1d, 0xac}, {"long", "int"}, false, {"return param_2"}},
        CodeCase{"SignedBytesAndShorts", {0x10, 0x9c, 0x3c, 0x11, 0xff, 0x38, 0x3c, 0x10, 0x64, 0xac}, {}, false,
                 {"int var_1", "var_1 = -100", "var_1 = -200", "return 100"}},
        // iconst_1 istore_1 at pc 2 is a branch target just after the goto
        // and the declaration: neither goto nor label is left.
        CodeCase{"DeclarationThenLabelThenStore", {0xa7, 0x00, 0x03, 0x04, 0x3c, 0xb1}, {}, false,
                 {"int var_1", "var_1 = 1"}},
        // goto C; B: call-free body (nop); C: if (a != b) goto B. The nop
        // makes no statement, so both labels lead into the if.
        CodeCase{"LoopEnteredByGoto", {0xa7, 0x00, 0x04, 0x00, 0x1b, 0x1c, 0xa0, 0xff, 0xfd, 0xb1}, {"int", "int"},
                 false, {"goto 4", "3 :", "4 :", "if ( param_1 != param_2 )"}},
        CodeCase{"DupOfALoadPushesTheSameValue", {0x1b, 0x59, 0x60, 0xac}, {"int"}, false,
                 {"return param_1 + param_1"}},
        CodeCase{"PopMakesTheValueAStatement", {0x1b, 0x1c, 0x60, 0x57, 0xb1}, {"int", "int"}, false,
                 {"param_1 + param_2"}},
        CodeCase{"SwapExchangesTheTopValues", {0x1b, 0x1c, 0x5f, 0x60, 0xac}, {"int", "int"}, false,
                 {"return param_2 + param_1"}},
        CodeCase{"ReturnInTheMiddle", {0xb1, 0x00}, {}, false, {"return"}},
        // A value no instruction takes stays after the last statement.
        CodeCase{"LeftoverValuesStayVisible", {0x1b, 0xb1}, {"int"}, false, {"param_1"}},
        // swap with one value: the method ends there, the rest as instructions.
        CodeCase{"SwapOnAShortStackEndsTheMethod", {0x1b, 0x5f, 0x00, 0xb1}, {"int"}, false,
                 {"1    swap", "2    nop", "3    return", "param_1"}}),
    [](const testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

// A range that ends before the body's last statement would put that
// statement under the catch: it makes no try, and the statements stay as
// they are. Ending at the goto, it makes one.
TEST(CodeBytesDecompiler, ATryTakesOnlyTheStatementsItsRangeCovers) {
    // 0 iload_0 iload_1 idiv istore_2; 4 iload_2 iload_1 idiv istore_2;
    // 8 goto 14; 11 astore_3 iconst_0 istore_2; 14 iload_2 ireturn
    const std::vector<uint8_t> code{0x1a, 0x1b, 0x6c, 0x3d, 0x1c, 0x1b, 0x6c, 0x3d, 0xa7, 0x00,
                                    0x06, 0x4e, 0x03, 0x3d, 0x1c, 0xac};
    const std::vector<CodeHandler> part{{0, 4, 11, "java/lang/ArithmeticException"}};
    CodeRun plain = decompileCode(code, {"int", "int"}, true, part, false);
    CodeRun kept = decompileCode(code, {"int", "int"}, true, part);
    EXPECT_EQ(texts(kept.statements.get()), texts(plain.statements.get()));
    CodeRun whole = decompileCode(code, {"int", "int"}, true, {{0, 8, 11, "java/lang/ArithmeticException"}});
    std::string made;
    for (int i = 0; i < whole.statements->size(); ++i) made += shapeOf(static_cast<Object*>(whole.statements->get(i)));
    EXPECT_EQ(made, "DDYKR") << testing::PrintToString(texts(whole.statements.get()));
    ObjectBlock* body = asKind<ObjectBlock>(static_cast<Object*>(whole.statements->get(2)));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(shapes(body), "AA") << testing::PrintToString(texts(whole.statements.get()));
}

TEST(CodeBytesDecompiler, ForwardBranchesMakeIfAndElseBlocks) {
    // iload_1 iload_2 if_icmpne E(+9); iinc 1 1; goto F(+6); E: iinc 2 1; F: return; nop
    CodeRun run = decompileCode({0x1b, 0x1c, 0xa0, 0x00, 0x09, 0x84, 0x01, 0x01, 0xa7, 0x00, 0x06, 0x84, 0x02, 0x01,
                                 0xb1, 0x00},
                                {"int", "int"}, false);
    // No goto is left to the chain's end, so no label stands there.
    ASSERT_EQ(texts(run.statements.get()), (std::vector<std::string>{"if ( param_1 == param_2 )", "else", "return"}));
    Object* head = static_cast<Object*>(run.statements->get(0));
    Object* otherwise = static_cast<Object*>(run.statements->get(1));
    EXPECT_EQ(texts(asKind<ObjectBlock>(head)->getChildren().get()), std::vector<std::string>{"param_1 += 1"});
    ASSERT_NE(asKind<ElseConditionalC>(otherwise), nullptr);
    EXPECT_EQ(texts(asKind<ObjectBlock>(otherwise)->getChildren().get()), std::vector<std::string>{"param_2 += 1"});
}

TEST(CodeBytesDecompiler, LookupSwitchCasesBreakToLabelledCode) {
    // iload_1; lookupswitch (pad 2) default +36, 2 pairs: 1 -> +30, 5 -> +32;
    // nop... return at the targets.
    std::vector<uint8_t> code{0x1b, 0xab, 0x00, 0x00, 0, 0, 0, 36, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 30,
                              0, 0, 0, 5, 0, 0, 0, 32};
    code.resize(31, 0x00);  // nops up to pc 30
    code.insert(code.end(), {0xb1, 0x00, 0xb1, 0x00, 0x00, 0x00, 0xb1, 0x00});
    CodeRun run = decompileCode(code, {"int"}, false);
    ASSERT_GE(run.statements->size(), 1);
    Object* inner = static_cast<Object*>(run.statements->get(0));
    for (const char* name : {"block_37 :", "block_33 :", "block_31 :"}) {
        BlockC* block = asKind<BlockC>(inner);
        ASSERT_NE(block, nullptr) << name;
        EXPECT_EQ(text(block), name);
        inner = block->getChild(0);
    }
    SwitchC* choice = asKind<SwitchC>(inner);
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->getChildCount(), 3);
    EXPECT_EQ(text(choice->getChild(0)), "case 1 :");
    EXPECT_EQ(texts(asKind<ObjectBlock>(choice->getChild(0))->getChildren().get()), std::vector<std::string>{"break block_31"});
    EXPECT_EQ(texts(asKind<ObjectBlock>(choice->getChild(1))->getChildren().get()), std::vector<std::string>{"break block_33"});
    EXPECT_EQ(texts(asKind<ObjectBlock>(choice->getChild(2))->getChildren().get()), std::vector<std::string>{"break block_37"});
}

// A value dup copies is computed once into a local: each dup + iadd
// doubles the value, not the text.
TEST(CodeBytesDecompiler, ADuplicatedSumIsComputedOnce) {
    std::vector<uint8_t> code{0x1b};
    for (int i = 0; i < 40; ++i) code.insert(code.end(), {0x59, 0x60});
    code.push_back(0xac);
    CodeRun run = decompileCode(code, {"int"}, false);
    const std::vector<std::string> all = texts(run.statements.get());
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), "return var_40 + var_40") << testing::PrintToString(all);
    EXPECT_NE(std::find(all.begin(), all.end(), "var_2 = param_1 + param_1"), all.end()) << testing::PrintToString(all);
    EXPECT_NE(std::find(all.begin(), all.end(), "var_3 = var_2 + var_2"), all.end()) << testing::PrintToString(all);
    for (const std::string& statement : all) {
        EXPECT_EQ(statement.find("ireturn"), std::string::npos) << statement;
        EXPECT_LT(statement.size(), 100u) << statement;
    }
}

// Expressions that would grow without bound end the method instead: 500
// loads summed up nest deeper than any expression is let grow.
TEST(CodeBytesDecompiler, RunawayExpressionsEndTheMethod) {
    std::vector<uint8_t> code(500, 0x1b);
    code.insert(code.end(), 499, 0x60);
    code.push_back(0xac);
    CodeRun run = decompileCode(code, {"int"}, false);
    ASSERT_GT(run.statements->size(), 0);
    const std::vector<std::string> all = texts(run.statements.get());
    EXPECT_NE(std::find_if(all.begin(), all.end(),
                           [](const std::string& s) { return s.find("ireturn") != std::string::npos; }),
              all.end());
    for (const std::string& statement : all) EXPECT_LT(statement.size(), 2000000u);
}

// Branches nested past the limit stay jumps: if blocks holding gotos, with
// every instruction still in the statements. Each branch jumps to a nop of
// its own after the ones of the branches inside it, so no two join into
// one condition.
TEST(CodeBytesDecompiler, DeepNestingStaysJumps) {
    constexpr int kBranches = 300;
    constexpr int kBody = kBranches * 4;  // the nop inside the last branch
    std::vector<uint8_t> code;
    for (int i = 0; i < kBranches; ++i) {
        const int offset = kBody + kBranches - i - (i * 4 + 1);  // from the ifeq to the nop at kBody + kBranches - i
        code.insert(code.end(), {0x1b, 0x99, static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset)});
    }
    code.insert(code.end(), kBranches + 1, 0x00);
    code.insert(code.end(), {0xb1, 0x00});
    CodeRun run = decompileCode(code, {"int"}, false);
    std::function<int(VectorObject*, int)> deepest = [&](VectorObject* list, int depth) {
        int most = depth;
        for (int i = 0; list && i < list->size(); ++i)
            if (ObjectBlock* block = asKind<IfConditionalC>(static_cast<Object*>(list->get(i))))
                most = std::max(most, deepest(block->getChildren().get(), depth + 1));
        return most;
    };
    const int depth = deepest(run.statements.get(), 0);
    EXPECT_GT(depth, 100);
    EXPECT_LE(depth, BytecodeDecompiler::kMaxNesting + 1);
    std::string javaText;
    for (int i = 0; i < run.statements->size(); ++i) javaText += formatJava(static_cast<Object*>(run.statements->get(i)));
    // The first branch past the limit, and the last one.
    const int first = kBody + kBranches - BytecodeDecompiler::kMaxNesting;
    EXPECT_NE(javaText.find("goto " + std::to_string(first) + ";"), std::string::npos);
    EXPECT_NE(javaText.find("goto " + std::to_string(kBody + 1) + ";"), std::string::npos);
}

// Branches to one target join with "and", however many: the condition of
// the one block holds all of them.
TEST(CodeBytesDecompiler, BranchesToOneTargetJoinIntoOneCondition) {
    constexpr int kBranches = 300;
    std::vector<uint8_t> code;
    for (int i = 0; i < kBranches; ++i) {
        const int offset = kBranches * 4 - (i * 4 + 1);  // from the ifeq to the nop after the last branch
        code.insert(code.end(), {0x1b, 0x99, static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset)});
    }
    code.insert(code.end(), {0x00, 0xb1, 0x00});
    CodeRun run = decompileCode(code, {"int"}, false);
    ASSERT_GE(run.statements->size(), 1);
    IfConditionalC* block = asKind<IfConditionalC>(static_cast<Object*>(run.statements->get(0)));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->getChildCount(), 0) << formatJava(block);
    const std::string condition = conditionText(block);
    size_t joined = 0;
    for (size_t at = condition.find("&&"); at != std::string::npos; at = condition.find("&&", at + 1)) ++joined;
    EXPECT_EQ(joined, static_cast<size_t>(kBranches - 1));
}

// ------------------------------------------------------------------- jars

// Every method of every class: every instruction is accounted for, and the
// whole class formats as Java text. A method whose branches meet with
// values in a shape no conditional expression rebuilds ends early, with
// the rest as instructions; that stays rare.
void checkJar(const char* jar) {
    TempDir dir;
    std::vector<JarClass> classes = readJarClasses(jar, dir);
    ASSERT_FALSE(classes.empty()) << jar;
    int methods = 0;
    std::vector<std::string> ended;
    for (const JarClass& cls : classes) {
        SmartObject<ObjectFileC> file = readModel(cls.bytes);
        ASSERT_TRUE(file) << cls.path;
        ClassC* model = theClass(file.get());
        ASSERT_NE(model, nullptr) << cls.path;
        for (int i = 0; i < model->getChildCount(); ++i) {
            MethodC* method = asKind<MethodC>(model->getChild(i));
            SmartObject<VectorObject> listing = method ? listingOf(method) : SmartObject<VectorObject>();
            if (!listing) continue;
            ++methods;
            BytecodeDecoder targets;
            for (int k = 0; k < listing->size(); ++k)
                targets.addTargets(static_cast<Instruction*>(static_cast<Object*>(listing->get(k))));
            BytecodeDecompiler decompiler;
            decompiler.setDictionary(file->getDictionary());
            decompiler.setFile(file.get());
            decompiler.setInstructions(listing.get());
            if (!targets.getTargets().empty()) decompiler.setLabels(&targets.getTargets());
            decompiler.setMethod(method);
            SmartObject<VectorObject> statements = decompiler.decompile();
            if (decompiler.wasCut()) ended.push_back(cls.path + " " + text(method->getName()));
            for (int k = 0; k < decompiler.getInstructionCount(); ++k)
                EXPECT_TRUE(decompiler.isAccounted(k))
                    << cls.path << " " << text(method->getName()) << " "
                    << text(static_cast<Object*>(listing->get(k)));
        }
        const std::string javaText = formatJava(file.get());
        EXPECT_NE(javaText.find(text(model->getName())), std::string::npos) << cls.path;
    }
    EXPECT_GT(methods, 0);
    EXPECT_LE(ended.size() * 200, static_cast<size_t>(methods)) << ::testing::PrintToString(ended);
}

class JarDecompiler : public testing::TestWithParam<const char*> {};

TEST_P(JarDecompiler, EveryMethodDecompilesWithEveryInstructionAccountedFor) { checkJar(GetParam()); }

INSTANTIATE_TEST_SUITE_P(DebianJars, JarDecompiler,
                         testing::Values("/usr/share/java/commons-cli.jar", "/usr/share/java/jansi.jar",
                                         "/usr/share/java/maven-core-3.x.jar"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             name = name.substr(name.rfind('/') + 1);
                             std::string out;
                             for (char c : name)
                                 if (std::isalnum(static_cast<unsigned char>(c))) out += c;
                             return out;
                         });

}  // namespace

// A compare's value names both operands twice (a < b ? -1 : (a == b ? 0 :
// 1)), so a chain of compares of compares doubles its text at each step:
// 0x1e lload_0, 0x94 lcmp, 0x85 i2l, 60 steps. The method ends where the
// text would pass the weight any expression may have, and every
// instruction from there on stays as it is; no statement's text grows
// past that weight.
TEST(CodeBytesDecompiler, ComparesOfComparesEndTheMethodBeforeTheirTextDoubles) {
    std::vector<uint8_t> code{0x1e, 0x1e, 0x94};
    for (int i = 0; i < 60; ++i) code.insert(code.end(), {0x85, 0x1e, 0x94});
    code.push_back(0xac);
    CodeRun run = decompileCode(code, {"long"}, true);
    ASSERT_GT(run.statements->size(), 0);
    const std::vector<std::string> all = texts(run.statements.get());
    EXPECT_NE(all.back().find("ireturn"), std::string::npos) << all.back();
    size_t compares = 0, written = 0;
    for (int i = 0; i < run.statements->size(); ++i) {
        const std::string java = formatJava(static_cast<Object*>(run.statements->get(i)));
        EXPECT_LT(java.size(), 4 * size_t(BytecodeDecompiler::kMaxExpressionWeight)) << i;
        written += java.size();
        if (asKind<Instruction>(static_cast<Object*>(run.statements->get(i))) && all[i].find("lcmp") != std::string::npos) ++compares;
    }
    // Each step at least doubles the weight: the method ends within the
    // first log2(weight) + 1 compares, and the rest stay instructions.
    EXPECT_GE(compares, 61u - 17u);
    EXPECT_LT(written, 8 * size_t(BytecodeDecompiler::kMaxExpressionWeight));
}

}  // namespace DecompilerTestLocal
