// Decompiled code must compute what the bytecode computes. Classes javac
// compiles here hold, one method each, the forms where javac keeps a value
// on the operand stack while it writes something (an assignment or an
// increment used as a value, a dup of a field, an element or a call's
// result, a local written while a read of it waits): their decompiled Java
// text, compiled again by javac, runs under java with the same driver as
// the originals, and each method's line of output must be the original's.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>

#include "DecompilerSupport.h"
#include "PeerCache.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "java/InstructionType.h"

namespace DecompiledRunTestLocal {

using namespace decompiler;

namespace {

struct RunCase {
    const char* name;
    const char* method;  // declared in the class Stores
    const char* call;    // of the Stores object s, in the driver
};

const std::vector<RunCase>& runCases() {
    static const std::vector<RunCase> s_cases{
        // A copy of a call's result: the call runs once.
        {"staticSet", "int staticSet() { return total = next(); }", "s.staticSet()"},
        {"fieldSet", "int fieldSet() { return value = next(); }", "s.fieldSet()"},
        {"elementSet", "int elementSet(int i) { return arr[i] = next(); }", "s.elementSet(2)"},
        {"chainedFields", "int chainedFields() { value = pos = next(); return value * 100 + pos; }", "s.chainedFields()"},
        {"otherObject", "int otherObject(Stores o) { return o.value += next(); }", "s.otherObject(s)"},
        // A field or element read, then written: the value is the one read.
        {"fieldPostIncrement", "int fieldPostIncrement() { value = 7; return value++; }", "s.fieldPostIncrement()"},
        {"fieldPreIncrement", "int fieldPreIncrement() { value = 7; return ++value; }", "s.fieldPreIncrement()"},
        {"staticPostIncrement", "int staticPostIncrement() { total = 4; return total++; }", "s.staticPostIncrement()"},
        {"staticCompound", "int staticCompound() { total = 4; return total += next(); }", "s.staticCompound()"},
        {"elementPostIncrement", "int elementPostIncrement(int i) { arr[i] = 9; return arr[i]++; }",
         "s.elementPostIncrement(3)"},
        {"elementIncrementAlone", "int elementIncrementAlone(int i) { arr[i]++; arr[i] += 5; return arr[i]; }",
         "s.elementIncrementAlone(1)"},
        {"fieldIndex", "String fieldIndex(int x) { arr[pos++] = x; arr[pos++] = x + 1; return state(); }",
         "s.fieldIndex(6)"},
        {"staticInArgument", "int staticInArgument() { total = 2; return pair(total++, total); }",
         "s.staticInArgument()"},
        // The same field of one object through two names.
        {"aliasedCompound", "int aliasedCompound() { pos = 3; other = this; other.pos += pos++; return pos; }",
         "s.aliasedCompound()"},
        {"fieldArgument", "int fieldArgument() { value = 2; return pair(value, value = 5) * 10 + value; }",
         "s.fieldArgument()"},
        {"newObjectTwice", "int newObjectTwice() { Object a, b; a = b = new StringBuilder(\"xy\"); return (a == b ? 10 : 20) + a.toString().length(); }",
         "s.newObjectTwice()"},
        {"newArrayTwice", "int newArrayTwice() { int[] a, b; a = b = new int[3]; b[1] = 4; return a.length * 10 + a[1]; }",
         "s.newArrayTwice()"},
        // A local written while a read of it waits on the stack.
        {"localAssignArgument", "int localAssignArgument(int i) { return pair(i, i = 5) * 10 + i; }",
         "s.localAssignArgument(3)"},
        {"localIncrementArgument", "int localIncrementArgument(int i) { return pair(i, i += 2) * 10 + i; }",
         "s.localIncrementArgument(3)"},
        {"localPostIncrement", "int localPostIncrement(int i) { return pair(i++, i); }", "s.localPostIncrement(3)"},
        // Longs: dup2, dup2_x1 and dup2_x2.
        {"longStatic", "long longStatic() { return wide = next() * 1000000007L; }", "s.longStatic()"},
        {"longField", "long longField() { return big = next() * 1000000009L; }", "s.longField()"},
        {"longElement", "long longElement(int i) { return longs[i] = next() * 7L; }", "s.longElement(1)"},
        {"longLocals", "long longLocals() { long a, b; a = b = next() * 3L; return a + b * 2; }", "s.longLocals()"},
        {"longFieldIncrement", "long longFieldIncrement() { big = 11; return big++; }", "s.longFieldIncrement()"},
    };
    return s_cases;
}

// Each case is a class of its own, S_<name>, with the fields and helpers
// below and the case's method; R_<name> runs it, and Drive runs each R_
// class it finds, so that a class javac refuses leaves the others to run.
const char* kHead = R"(public class Stores {
  static int calls; static int total; static long wide;
  int value; int pos; long big; int[] arr = new int[8]; long[] longs = new long[4]; Stores other;
  static int next() { calls = calls + 3; return calls; }
  static int pair(int a, int b) { return a * 10 + b; }
  String state() {
    return value + "/" + pos + "/" + big + "/" + calls + "/" + total + "/" + wide + "/" + java.util.Arrays.toString(arr)
        + "/" + java.util.Arrays.toString(longs);
  }
)";

const char* kDriver = R"(public class Drive {
  public static void main(String[] names) {
    for (String name : names) {
      String result;
      try {
        result = (String) Class.forName("R_" + name).getMethod("run").invoke(null);
      } catch (Throwable t) {
        result = "! " + t;
      }
      System.out.println(name + "=" + result);
    }
  }
}
)";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string caseClass(const RunCase& c) {
    return replaced(std::string(kHead) + "  " + c.method + "\n}\n", "Stores", "S_" + std::string(c.name));
}

std::string runnerClass(const RunCase& c) {
    const std::string cls = "S_" + std::string(c.name);
    return "public class R_" + std::string(c.name) + " {\n  public static String run() {\n    " + cls + " s = new " + cls +
           "();\n    return (" + c.call + ") + \" \" + s.state();\n  }\n}\n";
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each case's line of the driver's output, by case name.
std::map<std::string, std::string> linesByName(const std::string& output) {
    std::map<std::string, std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) lines[line.substr(0, equals)] = line;
    }
    return lines;
}

// javac over the driver and the classes of the named cases; java Drive
// over the names.
ProgramResult compile(const std::string& folder, const std::vector<std::string>& names) {
    std::vector<std::string> args{"javac", "--release", "8", "-d", folder, folder + "/Drive.java"};
    for (const std::string& name : names) {
        args.push_back(folder + "/S_" + name + ".java");
        args.push_back(folder + "/R_" + name + ".java");
    }
    return runProgram(args, ProgramErrors::merged);
}

ProgramResult drive(const std::string& folder, const std::vector<std::string>& names) {
    std::vector<std::string> args{"java", "-cp", folder, "Drive"};
    args.insert(args.end(), names.begin(), names.end());
    return runProgram(args);
}

struct Runs {
    std::map<std::string, std::string> decompiled;  // the Java text of each case's class
    std::map<std::string, std::string> refused;     // javac's messages on a case's decompiled class
    std::map<std::string, std::string> original, again;
};

const Runs& runs() {
    static const Runs s_runs = [] {
        Runs out;
        std::vector<std::string> names;
        std::string inputs = kDriver;
        for (const RunCase& c : runCases()) {
            names.push_back(c.name);
            inputs += caseClass(c) + runnerClass(c);
        }
        const std::string dir = sharedPeerOutput(inputs, {"javac", "java"}, [&](const std::string& folder) {
            TempDir::write(folder + "/Drive.java", kDriver);
            for (const RunCase& c : runCases()) {
                TempDir::write(folder + "/S_" + c.name + ".java", caseClass(c));
                TempDir::write(folder + "/R_" + c.name + ".java", runnerClass(c));
            }
            ProgramResult javac = compile(folder, names);
            EXPECT_TRUE(javac.ok()) << javac.output;
            if (!javac.ok()) return false;
            ProgramResult java = drive(folder, names);
            EXPECT_TRUE(java.ok()) << java.output;
            TempDir::write(folder + "/expected.txt", java.output);
            return java.ok();
        });
        out.original = linesByName(TempDir::read(dir + "/expected.txt"));
        TempDir again;
        TempDir::write(again / "Drive.java", kDriver);
        for (const RunCase& c : runCases()) {
            SmartObject<ObjectFileC> file = readModel(readBytes(dir + "/S_" + c.name + ".class"));
            out.decompiled[c.name] = file ? formatJava(file.get()) : std::string();
            TempDir::write(again / ("S_" + std::string(c.name) + ".java"), out.decompiled[c.name]);
            TempDir::write(again / ("R_" + std::string(c.name) + ".java"), runnerClass(c));
        }
        // The classes javac refuses are left out of the next compile (which
        // may find what the first did not look for once it had errors).
        std::vector<std::string> accepted = names;
        ProgramResult javac = compile(again.path(), accepted);
        const std::regex error("S_([A-Za-z0-9]+)\\.java:\\d+: error");
        while (!javac.ok()) {
            const size_t before = out.refused.size();
            for (std::sregex_iterator it(javac.output.begin(), javac.output.end(), error), end; it != end; ++it)
                out.refused[(*it)[1]] = javac.output;
            if (out.refused.size() == before) break;
            accepted.clear();
            for (const std::string& name : names)
                if (!out.refused.count(name)) accepted.push_back(name);
            javac = compile(again.path(), accepted);
        }
        if (javac.ok()) out.again = linesByName(drive(again.path(), accepted).output);
        return out;
    }();
    return s_runs;
}

// The text of one method of the decompiled class: from its declaration to
// the closing brace at its own indentation.
std::string methodText(const std::string& javaText, const std::string& name) {
    const size_t start = javaText.find(" " + name + "(");
    if (start == std::string::npos) return std::string();
    const size_t end = javaText.find("\n\t}", start);
    return javaText.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

class DecompiledRun : public testing::TestWithParam<RunCase> {};

TEST_P(DecompiledRun, ComputesWhatTheBytecodeComputes) {
    const Runs& all = runs();
    const RunCase& c = GetParam();
    ASSERT_EQ(all.original.count(c.name), 1u) << "the original class gave no line for " << c.name;
    const std::string& decompiled = all.decompiled.at(c.name);
    const std::string body = methodText(decompiled, c.name);
    ASSERT_FALSE(body.empty()) << decompiled;
    ASSERT_EQ(all.refused.count(c.name), 0u) << all.refused.at(c.name) << "\n" << decompiled;
    ASSERT_EQ(all.again.count(c.name), 1u) << decompiled;
    EXPECT_EQ(all.again.at(c.name), all.original.at(c.name)) << body;
    // No instruction stands as a listing line.
    for (int opcode = 0; opcode <= InstructionType::kLastStandardOpcode; ++opcode)
        if (InstructionType* type = InstructionType::get(opcode)) {
            const std::regex line("\\n\\s*\\d+\\s+" + text(type->m_name) + "\\b");
            EXPECT_FALSE(std::regex_search(body, line)) << body;
        }
}

INSTANTIATE_TEST_SUITE_P(Javac, DecompiledRun, testing::ValuesIn(runCases()),
                         [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace DecompiledRunTestLocal
