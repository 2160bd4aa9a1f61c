// Where the two paths of a branch meet with a value on the operand stack
// (a ?: of the source, or && and || used as a value), the decompiled
// statements must do what the bytecode does. A class javac compiles here
// and commons-cli's HelpFormatter are judged by javap -c: the calls of each
// method, read from the statements in the order they run (receiver and
// arguments before the call, a ?: part by part), are javap's invoke
// instructions in code order; no statement is a bare value; nothing is left
// on the stack.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "DecompilerSupport.h"
#include "JarClasses.h"
#include "PeerCache.h"
#include "codemodel/Calls.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Expressions.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/Operators.h"
#include "codemodel/Statements.h"
#include "codemodel/VariableC.h"
#include "java/BytecodeDecoder.h"
#include "java/Instruction.h"
#include "props/ObjectCollection.h"

namespace ConditionalValueTestLocal {

using namespace decompiler;
using codemodel::asKind;

namespace {

const char* kSource = R"(public class Joins {
  String sep = "-"; StringBuffer buf = new StringBuffer(); int count;
  static String pick(boolean c, String a, String b) { return c ? a : b; }
  static int nested(int n) { return n < 0 ? -1 : n == 0 ? 0 : 1; }
  static int nestedThen(int n, int m) { return n < 0 ? (m < 0 ? 1 : 2) : 3; }
  void argument(StringBuffer sb, String o) { sb.append(o == null ? sep : " "); sb.append("<"); }
  void chained(StringBuffer sb, String a) { sb.append("x").append(a != null ? a.trim() : name()).append(">"); }
  void twoArguments(String a, String b) { both(a == null ? name() : a, b != null ? b : name()); }
  int inCondition(int a, int b) { if ((a > 0 ? a : b) > 3) return size(); return 0; }
  static int store(int a) { int x = a > 0 ? a : -a; return x + 1; }
  static int postIncrement(boolean c, int i, int j) { return c ? i++ : j; }
  static int countDown(int i) { int before = i--; return before + i; }
  static boolean and(boolean a, boolean b) { return a && b; }
  static boolean or(int a, int b) { return a > 0 || b > 0; }
  String compound(String a, int n) { return a != null && n > 0 || n < -5 ? a.trim() : name(); }
  void andElse(boolean a, boolean b) { if (a && b) call(1); else call(2); call(3); }
  void orThen(int a, int b) { if (a > 0 || b > 0) call(1); call(2); }
  void field(String o) { count = o == null ? size() : o.length(); buf.append(count); }
  void inLoop(String[] items) { for (int i = 0; i < items.length; i++) buf.append(items[i] == null ? "?" : items[i]); }
  boolean inJoinedCondition(boolean r, String a, String b) { r = r && (a == null ? b == null : a.equals(b)); return r; }
  void both(String a, String b) {}
  String name() { return "n"; }
  int size() { return 1; }
  void call(int x) {}
}
)";

// The writer's text without blanks and line breaks, which it puts where a
// long line breaks.
std::string oneLine(const std::string& javaText) {
    std::string out;
    for (char c : javaText)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out += c;
    return out;
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// javap -c: per method name, for each method of that name in the file's
// order, the names of the methods its invoke instructions call, in code
// order; constructors left out.
using CallTable = std::map<std::string, std::vector<std::vector<std::string>>>;

CallTable javapCalls(const std::string& output) {
    CallTable calls;
    std::istringstream lines(output);
    std::string line;
    std::vector<std::string>* method = nullptr;
    while (std::getline(lines, line)) {
        if (line.rfind("  ", 0) == 0 && line.rfind("   ", 0) != 0 && line.find('(') != std::string::npos) {
            std::string head = line.substr(0, line.find('('));
            std::vector<std::vector<std::string>>& named = calls[head.substr(head.rfind(' ') + 1)];
            named.emplace_back();
            method = &named.back();
            continue;
        }
        if (!method) continue;
        if (line.find(": invoke") == std::string::npos) continue;
        const size_t colon = line.rfind(":(");
        const size_t start = line.find_last_of(".: ", colon - 1);
        if (colon == std::string::npos || start == std::string::npos) continue;
        std::string name = line.substr(start + 1, colon - start - 1);
        if (name != "\"<init>\"") method->push_back(name);
    }
    return calls;
}

// Walks the statements in the order their code runs and notes every call
// (each call object once: dup pushes one value twice) and every fault.
class RunOrder {
public:
    std::vector<std::string> m_calls;
    std::vector<std::string> m_faults;

    void statements(ObjectBlock* block) {
        for (int i = 0; block && i < block->getChildCount(); ++i) statement(block->getChild(i));
    }

private:
    std::set<Object*> m_seen;

    void statement(Object* node) {
        if (!node) return;
        if (asKind<ObjectVector>(node) && text(static_cast<ObjectVector*>(node)->m_name) == "Attributes") return;
        if (DoLoopC* loop = asKind<DoLoopC>(node)) {
            statements(loop);
            expression(loop->m_condition);
            return;
        }
        if (ConditionalC* block = asKind<ConditionalC>(node)) {
            expression(block->m_condition);
            statements(block);
            return;
        }
        if (asKind<LabelStatementC>(node) || asKind<GotoStatementC>(node) || asKind<VariableC>(node) ||
            asKind<BreakStatementC>(node) || asKind<ContinueStatementC>(node))
            return;
        if (ReturnStatementC* ret = asKind<ReturnStatementC>(node)) return expression(ret->m_expression);
        if (ThrowStatementC* thrown = asKind<ThrowStatementC>(node)) return expression(thrown->m_expression);
        if (Instruction* instruction = asKind<Instruction>(node)) return raw(instruction);
        if (asKind<ObjectVector>(node)) return expression(node);
        // An expression standing as a statement must do something.
        const bool acts = asKind<AssignmentExpressionC>(node) || asKind<CallExpressionC>(node) ||
                          (asKind<ReferenceExpressionC>(node) &&
                           asKind<CallExpressionC>(static_cast<ReferenceExpressionC*>(node)->m_right));
        // Values no instruction took follow the instructions of a method
        // that ended early.
        if (!acts && !m_raw) m_faults.push_back("stray statement: " + text(node));
        expression(node);
    }

    void expression(Object* node) {
        if (!node) return;
        if (BinaryExpressionC* binary = asKind<BinaryExpressionC>(node)) {
            expression(binary->m_left);
            expression(binary->m_right);
        } else if (QuestionExpressionC* question = asKind<QuestionExpressionC>(node)) {
            expression(question->m_condition);
            expression(question->m_valueTrue);
            expression(question->m_valueFalse);
        } else if (NewClassExpressionC* creation = asKind<NewClassExpressionC>(node)) {
            if (creation->m_constructor) arguments(creation->m_constructor);
        } else if (CallExpressionC* call = asKind<CallExpressionC>(node)) {
            arguments(call);
            if (m_seen.insert(call).second && call->m_method && text(call->m_method->getName()) != "<init>")
                m_calls.push_back(text(call->m_method->getName()));
        } else if (DataTypeExpressionC* typed = asKind<DataTypeExpressionC>(node)) {
            expression(typed->m_expression);
        } else if (UnaryExpressionC* unary = asKind<UnaryExpressionC>(node)) {
            expression(unary->m_expression);
        } else if (ArrayElementC* element = asKind<ArrayElementC>(node)) {
            expression(element->m_object);
            for (int i = 0; i < element->m_array.size(); ++i) expression(element->m_array.get(i));
        } else if (Instruction* instruction = asKind<Instruction>(node)) {
            raw(instruction);
        } else if (JavaExpressionC* wrapper = asKind<JavaExpressionC>(node)) {
            expression(wrapper->m_object);
        } else if (ObjectVector* group = asKind<ObjectVector>(node)) {
            for (int i = 0; i < group->size(); ++i) expression(group->getObject(i));
        }
    }

    bool m_raw = false;

    // An instruction shown as it is: an invoke calls its method.
    void raw(Instruction* instruction) {
        m_raw = true;
        ObjectInst* withEntry = asKind<ObjectInst>(static_cast<Object*>(instruction));
        MethodC* method = withEntry ? asKind<MethodC>(withEntry->m_poolEntry) : nullptr;
        if (method && text(instruction->m_type->m_name).rfind("invoke", 0) == 0 && text(method->getName()) != "<init>")
            m_calls.push_back(text(method->getName()));
    }

    void arguments(CallExpressionC* call) {
        for (int i = 0; i < call->m_params.size(); ++i) expression(call->m_params.get(i));
    }
};

struct Decompiled {
    SmartObject<VectorObject> statements;
    bool cut = false;
    bool accounted = true;
};

// The method's listing decompiled afresh, to see whether it ended early
// and whether every instruction reached the statements.
SmartObject<VectorObject> listingOf(MethodC* method) {
    for (int i = 0; i < method->getChildCount(); ++i) {
        ObjectVector* group = asKind<ObjectVector>(method->getChild(i));
        for (int k = 0; group && k < group->size(); ++k)
            if (JavaAsmBlockC* listing = asKind<JavaAsmBlockC>(group->getObject(k))) return listing->getChildren();
    }
    return SmartObject<VectorObject>();
}

Decompiled decompileAgain(ObjectFileC* file, MethodC* method) {
    Decompiled out;
    SmartObject<VectorObject> listing = listingOf(method);
    if (!listing) return out;
    BytecodeDecoder targets;
    for (int k = 0; k < listing->size(); ++k)
        targets.addTargets(static_cast<Instruction*>(static_cast<Object*>(listing->get(k))));
    BytecodeDecompiler decompiler;
    decompiler.setDictionary(file->getDictionary());
    decompiler.setFile(file);
    decompiler.setInstructions(listing.get());
    if (!targets.getTargets().empty()) decompiler.setLabels(&targets.getTargets());
    decompiler.setMethod(method);
    out.statements = decompiler.decompile();
    out.cut = decompiler.wasCut();
    for (int k = 0; k < decompiler.getInstructionCount(); ++k) out.accounted = out.accounted && decompiler.isAccounted(k);
    return out;
}

// Judges one method of a parsed class against javap's calls; raw: the
// method ends early, its branches meeting in a shape no conditional
// expression rebuilds, and the rest stands as instructions.
void checkMethod(ObjectFileC* file, MethodC* method, const std::vector<std::string>& expected, const std::string& where,
                 bool raw = false) {
    RunOrder order;
    order.statements(method);
    EXPECT_EQ(order.m_calls, expected) << where << "\n" << formatJava(method);
    EXPECT_TRUE(order.m_faults.empty()) << where << ": " << order.m_faults.front() << "\n" << formatJava(method);
    Decompiled again = decompileAgain(file, method);
    EXPECT_EQ(again.cut, raw) << where;
    EXPECT_TRUE(again.accounted) << where;
}

struct JoinsClass {
    SmartObject<ObjectFileC> file;
    CallTable calls;
};

const JoinsClass& joins() {
    static JoinsClass s_joins;
    if (!s_joins.file) {
        std::string dir = sharedPeerOutput(kSource, {"javac", "javap"}, [](const std::string& folder) {
            TempDir::write(folder + "/Joins.java", kSource);
            ProgramResult javac = runProgram({"javac", "--release", "8", "-d", folder, folder + "/Joins.java"},
                                             ProgramErrors::merged);
            EXPECT_TRUE(javac.ok()) << javac.output;
            ProgramResult javap = runProgram({"javap", "-c", "-p", folder + "/Joins.class"});
            EXPECT_TRUE(javap.ok()) << javap.output;
            TempDir::write(folder + "/javap.txt", javap.output);
            return javac.ok() && javap.ok();
        });
        s_joins.calls = javapCalls(TempDir::read(dir + "/javap.txt"));
        s_joins.file = readModel(readBytes(dir + "/Joins.class"));
    }
    return s_joins;
}

struct JoinCase {
    const char* method;
    std::vector<const char*> text;  // what the method's Java text holds
    bool raw = false;
};

class ConditionalValues : public testing::TestWithParam<JoinCase> {};

TEST_P(ConditionalValues, StatementsDoWhatTheBytecodeDoes) {
    const JoinsClass& cls = joins();
    ASSERT_TRUE(cls.file);
    MethodC* method = methodNamed(theClass(cls.file.get()), GetParam().method);
    ASSERT_NE(method, nullptr) << GetParam().method;
    ASSERT_EQ(cls.calls.count(GetParam().method), 1u) << GetParam().method;
    checkMethod(cls.file.get(), method, cls.calls.at(GetParam().method).front(), GetParam().method, GetParam().raw);
    const std::string javaText = oneLine(formatJava(method));
    for (const char* expected : GetParam().text)
        EXPECT_NE(javaText.find(oneLine(expected)), std::string::npos) << expected << "\n" << formatJava(method);
}

INSTANTIATE_TEST_SUITE_P(
    Javac, ConditionalValues,
    testing::Values(
        JoinCase{"pick", {"return param_1 ? param_2 : param_3;"}},
        JoinCase{"nested", {"return (param_1 < 0) ? -1 : ((param_1 == 0) ? 0 : 1);"}},
        JoinCase{"nestedThen", {"return (param_1 < 0) ? ((param_2 < 0) ? 1 : 2) : 3;"}},
        JoinCase{"argument", {"param_1.append((param_2 == null) ? this.sep : \" \");", "param_1.append(\"<\");"}},
        JoinCase{"chained", {"param_1.append(\"x\").append((param_2 != null) ? param_2.trim() : this.name()).append(\">\");"}},
        JoinCase{"twoArguments", {"this.both((param_1 == null) ? this.name() : param_1, (param_2 != null) ? param_2 : this.name());"}},
        JoinCase{"inCondition", {"if (((param_1 > 0) ? param_1 : param_2) > 3)"}},
        JoinCase{"store", {"int var_1;", "var_1 = (param_1 > 0) ? param_1 : (-param_1);"}},
        // javac reads the local, then increments it: the value is the one
        // read, as "i++" gives it.
        JoinCase{"postIncrement", {"return param_1 ? (param_2 ++) : param_3;"}},
        JoinCase{"countDown", {"var_1 = param_1--;", "return var_1 + param_1;"}},
        JoinCase{"and", {"return param_1 && param_2;"}},
        JoinCase{"or", {"return (param_1 > 0) || (param_2 > 0);"}},
        JoinCase{"compound", {"? param_1.trim() : this.name();"}},
        JoinCase{"andElse", {"if (param_1 && param_2)", "else"}},
        JoinCase{"orThen", {"if ((param_1 > 0) || (param_2 > 0))"}},
        JoinCase{"field", {"this.count = (param_1 == null) ? this.size() : param_1.length();"}},
        JoinCase{"inLoop", {"? \"?\" : param_1[var_1]"}},
        // A ?: inside a condition that makes a value: the statements end
        // before the first branch of the value, the rest is instructions.
        JoinCase{"inJoinedCondition", {"if (param_2 == null)", "goto 28;", "27 iconst_0", "28 istore_1"}, true}),
    [](const testing::TestParamInfo<JoinCase>& info) { return std::string(info.param.method); });

// The method the fault was seen in, and every other method of its class.
TEST(ConditionalValuesInJars, HelpFormatterOfCommonsCli) {
    TempDir dir;
    std::vector<JarClass> all = readJarClasses("/usr/share/java/commons-cli.jar", dir);
    std::vector<JarClass> classes;
    for (const JarClass& cls : all)
        if (cls.name == "org.apache.commons.cli.HelpFormatter") classes.push_back(cls);
    ASSERT_EQ(classes.size(), 1u);
    ProgramResult javap = javapClasses(dir.path(), classes);
    ASSERT_TRUE(javap.ok()) << javap.output;
    CallTable calls = javapCalls(javap.output);
    std::map<std::string, size_t> met;
    SmartObject<ObjectFileC> file = readModel(classes[0].bytes);
    ClassC* model = theClass(file.get());
    ASSERT_NE(model, nullptr);
    MethodC* appendOption = methodNamed(model, "appendOption");
    ASSERT_NE(appendOption, nullptr);
    const std::string javaText = oneLine(formatJava(appendOption));
    EXPECT_NE(javaText.find(oneLine("param_1.append((param_2.getOpt() == null) ? this.longOptSeparator : \" \");")), std::string::npos)
        << javaText;
    EXPECT_EQ(javaText.find("this.longOptSeparator.append"), std::string::npos) << javaText;
    int checked = 0;
    for (int i = 0; i < model->getChildCount(); ++i) {
        MethodC* method = asKind<MethodC>(model->getChild(i));
        if (!method || method->m_declarationOnly || !listingOf(method)) continue;
        const std::string name = text(method->getName());
        // Overloads follow each other in the file's order in both.
        const size_t overload = met[name]++;
        if (!calls.count(name) || overload >= calls[name].size()) continue;
        checkMethod(file.get(), method, calls[name][overload], name + " #" + std::to_string(overload));
        ++checked;
    }
    EXPECT_GT(checked, 20);
}

}  // namespace

}  // namespace ConditionalValueTestLocal
