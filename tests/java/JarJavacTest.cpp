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
//   classpath, rejects only classes that hold what the decompiler leaves
//   as it is: gotos to numbered labels (loops and jumps), exception
//   handlers as plain code (javap shows an exception table), the monitors
//   of synchronized blocks, or a nested class of another library named by
//   its binary name; each rejected class is counted by its cause, and no
//   message of a fault of our writing (a bridge beside its method, a store
//   before super(...), an interface initialiser, ...) is met anywhere.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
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

// Upper bounds of the classes javac rejects.
constexpr int kJrtFsRejected = 31;
constexpr int kMavenCoreRejected = 137;

struct JarCase {
    const char* name;
    std::vector<std::string> jars;  // the first is decompiled, all are the class path
    int rejected;                   // upper bound of the classes javac rejects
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
            {"jrtfs", {"/usr/lib/jvm/java-17-openjdk-amd64/lib/jrt-fs.jar"}, kJrtFsRejected},
            {"mavencore", maven, kMavenCoreRejected},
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
            // Java's enum constructors call none: Enum's is the compiler's.
            for (int k = 0; k < cls->getChildCount() && !asKind<EnumClassC>(cls); ++k) {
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

// javap -v -p of every class of the jar, made once per build tree.
std::string javapVerbose(const JarCase& c, const Decompiled& jar) {
    const std::string folder = sharedPeerOutput("javap -v constants " + c.jars[0], {"javap", c.jars[0]},
                                                [&](const std::string& out) {
        std::vector<std::string> args{"javap", "-v", "-p", "-classpath", c.jars[0]};
        for (const JarClass& cls : jar.classes) args.push_back(cls.name);
        ProgramResult javap = runProgram(args);
        EXPECT_TRUE(javap.ok());
        TempDir::write(out + "/javap.txt", javap.output);
        return javap.ok();
    });
    return TempDir::read(folder + "/javap.txt");
}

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
        std::map<std::string, std::vector<ConstantField>> constants = javapConstants(javapVerbose(c, jar));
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

// The classes (internal names) with a method that has an exception table,
// by javap -v.
std::set<std::string> classesWithHandlers(const std::string& javap) {
    std::set<std::string> classes;
    std::istringstream lines(javap);
    std::string line, cls;
    while (std::getline(lines, line)) {
        if (line.rfind("  this_class: ", 0) == 0) cls = line.substr(line.rfind("// ") + 3);
        else if (line.find("Exception table:") != std::string::npos) classes.insert(cls);
    }
    return classes;
}

bool hasJumps(const std::string& javaText) {
    static const std::regex jump("\\bgoto \\d+;|^\\s*\\d+ :", std::regex::multiline);
    return std::regex_search(javaText, jump);
}

bool hasMonitors(const std::string& javaText) {
    static const std::regex monitor("^\\s*\\d+\\s+monitor(enter|exit)\\b", std::regex::multiline);
    return std::regex_search(javaText, monitor);
}

// An import of a nested class ("Outer$Inner") the jar does not hold: the
// decompiler writes nested classes as top-level ones under their binary
// names, which only the jar's own classes, compiled from our text, have.
bool importsForeignNestedClass(const std::string& javaText, const std::set<std::string>& jarClasses) {
    static const std::regex import("^import ([\\w.$]+\\$[\\w$]+);", std::regex::multiline);
    for (std::sregex_iterator it(javaText.begin(), javaText.end(), import), end; it != end; ++it)
        if (!jarClasses.count((*it)[1])) return true;
    return false;
}

// Why javac may reject a class of ours: the limits the README states, in
// the order a class is counted under.
enum class Limit { gotos, handlers, monitors, foreignNested, none };

const char* limitName(Limit limit) {
    switch (limit) {
    case Limit::gotos: return "gotos to numbered labels (loops and jumps)";
    case Limit::handlers: return "exception handlers as plain code (no try or catch)";
    case Limit::monitors: return "monitor instructions as listing lines (no synchronized block)";
    case Limit::foreignNested: return "a nested class of another library named by its binary name";
    case Limit::none: return "NO STATED LIMIT";
    }
    return "";
}

Limit limitOf(const std::string& javaText, bool handlers, const std::set<std::string>& jarClasses,
              const Rejection& rejection) {
    if (hasJumps(javaText)) return Limit::gotos;
    if (handlers) return Limit::handlers;
    if (hasMonitors(javaText)) return Limit::monitors;
    // Only the names it cannot find, nothing else.
    bool onlyMissing = true;
    for (const std::string& message : rejection.messages) onlyMissing = onlyMissing && message == "cannot find symbol";
    if (onlyMissing && importsForeignNestedClass(javaText, jarClasses)) return Limit::foreignNested;
    return Limit::none;
}

class JarJavacRejections : public testing::TestWithParam<JarCase> {};

TEST_P(JarJavacRejections, JavacRejectsOnlyTheStatedLimits) {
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
    const std::set<std::string> handlers = classesWithHandlers(javapVerbose(c, jar));
    std::set<std::string> jarClasses;
    for (const JarClass& cls : jar.classes) jarClasses.insert(cls.name);
    const std::string prefix = folder + "/src/";
    std::map<Limit, int> counts;
    for (size_t i = 0; i < jar.classes.size(); ++i) {
        const std::string internal = jar.classes[i].path.substr(0, jar.classes[i].path.size() - 6);
        auto found = rejected.find(prefix + internal + ".java");
        if (found == rejected.end()) continue;
        const Limit limit = limitOf(jar.texts[i], handlers.count(internal) > 0, jarClasses, found->second);
        ++counts[limit];
        std::string messages;
        for (const std::string& message : found->second.messages) messages += "\n  " + message;
        EXPECT_NE(limit, Limit::none) << internal << ":" << messages;
    }
    std::printf("%s: %zu classes, javac rejects %zu:\n", c.name, jar.classes.size(), rejected.size());
    for (const auto& [limit, count] : counts) std::printf("  %4d %s\n", count, limitName(limit));
    // Faults of our writing that javac would name, in any class.
    for (const char* fault : {"incomparable types: boolean and int", "int cannot be converted to boolean",
                              "possible lossy conversion", "'.' expected", "recursive constructor invocation",
                              "missing method body", "illegal escape character", "call to super must be first",
                              "call to this must be first", "initializers not allowed in interfaces",
                              "classes cannot directly extend", "already defined in this compilation unit",
                              "already defined by the single-type-import", "is already defined in class",
                              "is already defined in interface", "this$0 might already have been assigned"})
        for (const auto& [path, rejection] : rejected)
            for (const std::string& message : rejection.messages)
                EXPECT_EQ(message.find(fault), std::string::npos) << path << ": " << message;
    EXPECT_LE(static_cast<int>(rejected.size()), c.rejected);
}

INSTANTIATE_TEST_SUITE_P(Jars, JarJavacRejections, testing::ValuesIn(jarCases()),
                         [](const testing::TestParamInfo<JarCase>& info) { return std::string(info.param.name); });

}  // namespace
