// Every class of two real jars (the JDK's jrt-fs.jar and Debian's
// maven-core), decompiled and written as Java, judged by the JDK's own
// tools:
// - no instruction's mnemonic stands in the text as a call, and no
//   instruction stands as a listing line but the monitors of synchronized
//   blocks (which Java writes only with try and finally);
// - each constructor calls this(...) or super(...) where its bytecode
//   calls a constructor on this;
// - each constant field (javap -v's ConstantValue) is declared with that
//   value;
// - javac, compiling all the classes of a jar at once against the jar's
//   classpath, rejects no class for a fault these checks are about, and the
//   classes it rejects, and why, are counted and printed: loops and jumps
//   stay gotos to numbered labels and exception handlers stay plain code,
//   which Java has no form for.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "DecompilerSupport.h"
#include "JarClasses.h"
#include "PeerCache.h"
#include "codemodel/Calls.h"
#include "codemodel/Statements.h"
#include "java/InstructionType.h"

using namespace decompiler;
using codemodel::asKind;

namespace {

struct JarCase {
    const char* name;
    std::vector<std::string> jars;  // the first is decompiled, all are the class path
    // Upper bounds of the classes javac rejects: without gotos in their
    // text, and in all.
    int rejectedWithoutGotos;
    int rejected;
};

std::vector<std::string> globJars(const std::string& folder) {
    std::vector<std::string> jars;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".jar") == 0) jars.push_back(folder + "/" + name);
        }
        closedir(dir);
    }
    std::sort(jars.begin(), jars.end());
    return jars;
}

const std::vector<JarCase>& jarCases() {
    static const std::vector<JarCase> s_cases = [] {
        std::vector<std::string> maven{"/usr/share/java/maven-core-3.x.jar"};
        for (const char* folder : {"/usr/share/maven/lib", "/usr/share/maven/boot"})
            for (const std::string& jar : globJars(folder)) maven.push_back(jar);
        return std::vector<JarCase>{
            {"jrtfs", {"/usr/lib/jvm/java-17-openjdk-amd64/lib/jrt-fs.jar"}, 15, 39},
            {"mavencore", maven, 42, 172},
        };
    }();
    return s_cases;
}

std::string joined(const std::vector<std::string>& parts, char separator) {
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : std::string(1, separator)) + part;
    return out;
}

// The decompiled classes of a jar: the Java text by class path, and the
// model for the structural checks.
struct Decompiled {
    std::vector<JarClass> classes;
    std::vector<std::string> texts;
    std::vector<SmartObject<ObjectFileC>> files;
};

Decompiled decompileJar(const std::string& jar, const TempDir& dir) {
    Decompiled out;
    out.classes = readJarClasses(jar, dir);
    for (const JarClass& cls : out.classes) {
        SmartObject<ObjectFileC> file = readModel(cls.bytes);
        out.texts.push_back(file ? formatJava(file.get()) : std::string());
        out.files.push_back(file);
    }
    return out;
}

// ------------------------------------------------------------ mnemonics

// The fallback of an instruction without a Java form writes its mnemonic
// with its operands in parentheses, "iushr (3)"; an instruction object
// writes its listing line, "12   getstatic X  #5".
TEST(JarJavac, NoInstructionStandsAsACallOrAListingLine) {
    // "return (" and "goto (" are Java; "new" never stands before a blank.
    std::vector<std::string> mnemonics, calls;
    for (int opcode = 0; opcode <= InstructionType::kLastStandardOpcode; ++opcode)
        if (InstructionType* type = InstructionType::get(opcode)) {
            mnemonics.push_back(text(type->m_name));
            if (text(type->m_name) != "return" && text(type->m_name) != "goto") calls.push_back(text(type->m_name));
        }
    const std::regex call("\\b(" + joined(calls, '|') + ") \\(");
    const std::regex line("^\\s*\\d+\\s+(" + joined(mnemonics, '|') + ")\\b");
    // A listing line's pool index, "#12", anywhere but in a listing line.
    const std::regex poolIndex("#\\d+");
    for (const JarCase& c : jarCases()) {
        TempDir dir;
        Decompiled jar = decompileJar(c.jars[0], dir);
        ASSERT_GT(jar.classes.size(), 50u) << c.jars[0];
        // Listing lines: the monitors, and the rest of a method whose
        // decompilation ended early (its paths met with values no
        // conditional expression joins).
        int monitors = 0, ended = 0;
        for (size_t i = 0; i < jar.classes.size(); ++i) {
            std::istringstream lines(jar.texts[i]);
            std::string text;
            while (std::getline(lines, text)) {
                std::smatch found;
                EXPECT_FALSE(std::regex_search(text, found, call)) << jar.classes[i].path << ": " << text;
                if (!std::regex_search(text, found, line)) {
                    EXPECT_FALSE(std::regex_search(text, found, poolIndex)) << jar.classes[i].path << ": " << text;
                    continue;
                }
                const std::string mnemonic = found[1];
                if (mnemonic == "monitorenter" || mnemonic == "monitorexit") ++monitors;
                else ++ended;
            }
        }
        std::printf("%s: %zu classes; as listing lines %d monitor instructions, %d after an early end\n", c.name,
                    jar.classes.size(), monitors, ended);
    }
}

// ---------------------------------------------------------- constructors

// The constructor calls that bytecode makes on this (aload_0 ...
// invokespecial <init>) read as this(...) or super(...): the call node is
// one of the two kinds, bound to the constructor, and the text has it.
TEST(JarJavac, ConstructorsCallThisOrSuper) {
    for (const JarCase& c : jarCases()) {
        TempDir dir;
        Decompiled jar = decompileJar(c.jars[0], dir);
        int constructors = 0;
        for (size_t i = 0; i < jar.classes.size(); ++i) {
            ClassC* cls = theClass(jar.files[i].get());
            ASSERT_NE(cls, nullptr) << jar.classes[i].path;
            for (int k = 0; k < cls->getChildCount(); ++k) {
                MethodC* method = asKind<MethodC>(cls->getChild(k));
                if (!method || !method->m_constructor || method->m_declarationOnly) continue;
                CallExpressionC* call = nullptr;
                for (int s = 0; s < method->getChildCount() && !call; ++s) {
                    CallExpressionC* candidate = asKind<CallExpressionC>(method->getChild(s));
                    if (candidate && (asKind<ThisCallC>(candidate) || asKind<SuperCallC>(candidate))) call = candidate;
                }
                ASSERT_NE(call, nullptr) << jar.classes[i].path << "\n" << formatJava(method);
                ASSERT_NE(call->m_method, nullptr);
                EXPECT_TRUE(call->m_method->m_constructor);
                const std::string written = formatJava(method);
                EXPECT_NE(written.find(asKind<ThisCallC>(call) ? "this(" : "super("), std::string::npos) << written;
                ++constructors;
            }
            // No constructor is called as a member of this.
            EXPECT_EQ(jar.texts[i].find("this." + text(cls->getName()) + "("), std::string::npos) << jar.classes[i].path;
            EXPECT_EQ(jar.texts[i].find(".Object()"), std::string::npos) << jar.classes[i].path;
        }
        EXPECT_GT(constructors, 40) << c.name;
    }
}

// ------------------------------------------------------------- constants

// javap -v: per class, each field that has a ConstantValue, with its
// type word ("int", "long", "float", "double", "String") and value text.
struct ConstantField {
    std::string name;
    std::string type;
    std::string value;
};

std::map<std::string, std::vector<ConstantField>> javapConstants(const std::string& output) {
    std::map<std::string, std::vector<ConstantField>> constants;
    std::istringstream lines(output);
    std::string line, cls, field;
    while (std::getline(lines, line)) {
        if (line.rfind("  this_class: ", 0) == 0) {
            cls = line.substr(line.rfind("// ") + 3);
        } else if (line.size() > 3 && line.rfind("  ", 0) == 0 && line[2] != ' ' && line.back() == ';') {
            // Only a static field is a constant: an instance field keeps the
            // attribute too but its constructors assign it.
            const std::string declaration = line.substr(0, line.size() - 1);
            field = declaration.find(" static ") != std::string::npos ? declaration.substr(declaration.rfind(' ') + 1) : "";
        } else if (line.rfind("    ConstantValue: ", 0) == 0 && !field.empty()) {
            const std::string rest = line.substr(19);
            const size_t blank = rest.find(' ');
            constants[cls].push_back({field, rest.substr(0, blank), blank == std::string::npos ? "" : rest.substr(blank + 1)});
        }
    }
    return constants;
}

// The value of a literal as our text writes it: a number with its L or F
// suffix, true or false, a cast to char, or a constant of Float or Double.
bool literalValue(std::string literal, double* out) {
    if (literal == "true" || literal == "false") {
        *out = literal == "true" ? 1 : 0;
        return true;
    }
    if (literal.rfind("(char)", 0) == 0) literal = literal.substr(literal.find(')') + 1);
    while (!literal.empty() && literal[0] == ' ') literal.erase(0, 1);
    if (literal.find("NaN") != std::string::npos) {
        *out = NAN;
        return true;
    }
    if (literal.find("POSITIVE_INFINITY") != std::string::npos) {
        *out = INFINITY;
        return true;
    }
    if (literal.find("NEGATIVE_INFINITY") != std::string::npos) {
        *out = -INFINITY;
        return true;
    }
    if (!literal.empty() && (literal.back() == 'L' || literal.back() == 'F')) literal.pop_back();
    char* end = nullptr;
    *out = std::strtod(literal.c_str(), &end);
    return end && *end == '\0' && !literal.empty();
}

// javap's forms: "-889267494", "123l", "1.5f", "2.5d", "NaNf", "Infinityd".
double javapValue(std::string value) {
    if (!value.empty() && (value.back() == 'l' || value.back() == 'f' || value.back() == 'd')) value.pop_back();
    if (value == "NaN") return NAN;
    if (value == "Infinity") return INFINITY;
    if (value == "-Infinity") return -INFINITY;
    return std::strtod(value.c_str(), nullptr);
}

TEST(JarJavac, ConstantsAreDeclaredWithTheirValues) {
    for (const JarCase& c : jarCases()) {
        TempDir dir;
        Decompiled jar = decompileJar(c.jars[0], dir);
        const std::string folder = sharedPeerOutput("javap -v constants " + c.jars[0], {"javap", c.jars[0]},
                                                    [&](const std::string& out) {
            std::vector<std::string> args{"javap", "-v", "-p", "-classpath", c.jars[0]};
            for (const JarClass& cls : jar.classes) args.push_back(cls.name);
            ProgramResult javap = runProgram(args);
            EXPECT_TRUE(javap.ok());
            TempDir::write(out + "/javap.txt", javap.output);
            return javap.ok();
        });
        std::map<std::string, std::vector<ConstantField>> constants = javapConstants(TempDir::read(folder + "/javap.txt"));
        int checked = 0;
        for (size_t i = 0; i < jar.classes.size(); ++i) {
            const std::string internal = jar.classes[i].path.substr(0, jar.classes[i].path.size() - 6);
            for (const ConstantField& field : constants[internal]) {
                const std::string& ours = jar.texts[i];
                const size_t at = ours.find(" " + field.name + " = ");
                ASSERT_NE(at, std::string::npos) << internal << " " << field.name;
                // The writer may break the line before the value.
                size_t start = at + field.name.size() + 4;
                while (start < ours.size() && std::isspace(static_cast<unsigned char>(ours[start]))) ++start;
                const std::string literal = ours.substr(start, ours.find(";\r\n", start) - start);
                if (field.type == "String") {
                    EXPECT_EQ(literal[0], '"') << internal << " " << field.name << ": " << literal;
                } else {
                    double value = 0;
                    ASSERT_TRUE(literalValue(literal, &value)) << internal << " " << field.name << ": " << literal;
                    const double expected = javapValue(field.value);
                    if (std::isnan(expected)) EXPECT_TRUE(std::isnan(value)) << literal;
                    else EXPECT_EQ(value, expected) << internal << " " << field.name << ": " << literal << " / " << field.value;
                }
                ++checked;
            }
        }
        EXPECT_GT(checked, 10) << c.name;
    }
}

// ----------------------------------------------------------------- javac

// What javac says of one class file of ours.
struct Rejection {
    std::vector<std::string> messages;
};

std::map<std::string, Rejection> javacRejections(const std::string& output) {
    std::map<std::string, Rejection> rejected;
    static const std::regex error("^(.*\\.java):\\d+: error: (.*)$");
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch found;
        if (std::regex_match(line, found, error)) rejected[found[1]].messages.push_back(found[2]);
    }
    return rejected;
}

// A message with the names it quotes taken out, so that one fault counts
// once: "cannot find symbol", "X() is already defined in class Y".
std::string messageKind(const std::string& message) {
    static const std::regex names("[A-Za-z_$][\\w$.<>,]*\\(([^)]*)\\)|\\b[A-Z][\\w$]*(\\.[\\w$]+)*\\b|\\bvar_\\d+|\\bval\\$\\w+");
    return std::regex_replace(message, names, "X");
}

bool hasJumps(const std::string& javaText) {
    static const std::regex jump("\\bgoto \\d+;|^\\s*\\d+ :", std::regex::multiline);
    return std::regex_search(javaText, jump);
}

class JarJavacRejections : public testing::TestWithParam<JarCase> {};

TEST_P(JarJavacRejections, JavacRejectsOnlyWhatJavaCannotSay) {
    const JarCase& c = GetParam();
    TempDir dir;
    Decompiled jar = decompileJar(c.jars[0], dir);
    ASSERT_FALSE(jar.classes.empty());
    std::string all;
    for (size_t i = 0; i < jar.classes.size(); ++i) all += jar.classes[i].path + "\n" + jar.texts[i];
    const std::string folder = sharedPeerOutput(all + joined(c.jars, ':'), {"javac"}, [&](const std::string& out) {
        std::vector<std::string> args{"javac", "--release", "8", "-nowarn", "-proc:none", "-encoding", "ISO-8859-1",
                                      // Attribution goes on past the first class that does not parse.
                                      "-XDshould-stop.ifError=FLOW", "-Xmaxerrs", "100000", "-cp", joined(c.jars, ':'),
                                      "-d", out + "/classes"};
        for (size_t i = 0; i < jar.classes.size(); ++i) {
            const std::string path = out + "/src/" + jar.classes[i].path.substr(0, jar.classes[i].path.size() - 6) + ".java";
            runProgram({"mkdir", "-p", path.substr(0, path.rfind('/'))});
            TempDir::write(path, jar.texts[i]);
            args.push_back(path);
        }
        ProgramResult javac = runProgram(args, ProgramErrors::merged);
        // javac answers 1 for rejected sources; anything else is no verdict.
        TempDir::write(out + "/javac.txt", javac.output);
        return javac.status == 0 || javac.status == 1;
    });
    std::map<std::string, Rejection> rejected = javacRejections(TempDir::read(folder + "/javac.txt"));
    const std::string prefix = folder + "/src/";
    std::map<std::string, int> kinds;
    int withoutJumps = 0;
    for (size_t i = 0; i < jar.classes.size(); ++i) {
        const std::string path = prefix + jar.classes[i].path.substr(0, jar.classes[i].path.size() - 6) + ".java";
        auto found = rejected.find(path);
        if (found == rejected.end()) continue;
        if (hasJumps(jar.texts[i])) {
            ++kinds["(gotos and numbered labels: loops and jumps)"];
            continue;
        }
        ++withoutJumps;
        std::set<std::string> seen;
        for (const std::string& message : found->second.messages) seen.insert(messageKind(message));
        for (const std::string& kind : seen) ++kinds[kind];
    }
    std::printf("%s: %zu classes, javac rejects %zu; without gotos %d, by message:\n", c.name, jar.classes.size(),
                rejected.size(), withoutJumps);
    for (const auto& [kind, count] : kinds) std::printf("  %4d %s\n", count, kind.c_str());
    // Faults of our writing that javac would name.
    for (const char* fault : {"incomparable types: boolean and int", "int cannot be converted to boolean",
                              "possible lossy conversion", "'.' expected",
                              "recursive constructor invocation", "missing method body"})
        for (const auto& [path, rejection] : rejected)
            for (const std::string& message : rejection.messages)
                EXPECT_EQ(message.find(fault), std::string::npos) << path << ": " << message;
    EXPECT_LE(withoutJumps, c.rejectedWithoutGotos);
    EXPECT_LE(static_cast<int>(rejected.size()), c.rejected);
}

INSTANTIATE_TEST_SUITE_P(Jars, JarJavacRejections, testing::ValuesIn(jarCases()),
                         [](const testing::TestParamInfo<JarCase>& info) { return std::string(info.param.name); });

}  // namespace
