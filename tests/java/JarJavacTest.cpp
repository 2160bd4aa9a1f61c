// Every class of two real jars (the JDK's jrt-fs.jar and Debian's
// maven-core), decompiled and written as Java, judged by the JDK's own
// tools:
// - no instruction's mnemonic stands in the text as a call, and no
//   instruction stands as a listing line but the monitors of synchronized
//   blocks whose shape is not taken, at most a stated number a jar;
// - each constructor calls this(...) or super(...) where its bytecode
//   calls a constructor on this;
// - each constant field (javap -v's ConstantValue) is declared with that
//   value;
// - javac, compiling all the classes of a jar at once against the jar's
//   classpath, reports each error at a line that stands under a limit the
//   decompiler states: a goto or numbered label, or elsewhere in a method
//   that has them (its flow, one variable per slot); a handler's entry, or
//   elsewhere in a method with exception handlers (javap shows an
//   exception table, for it or a lambda it makes) where no try was made; a listing line; a
//   nested class named by its binary name; a dynamic call site written as
//   a call of its name; a bridge beside its generic method; a member
//   javac's parser lost to an earlier error; or a local declared with one
//   class where its stores or uses want another (a conversion between its
//   declared class and another class, or a method missing from a local
//   declared Object), at most a stated number a jar. Errors are counted by
//   limit, and no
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

#include "JavacJudge.h"
#include "PeerCache.h"
#include "codemodel/Calls.h"
#include "codemodel/Statements.h"
#include "java/InstructionType.h"

namespace JarJavacTestLocal {

using namespace decompiler;
using namespace jarjudge;
using codemodel::asKind;

namespace {

// Upper bounds of the classes javac rejects (an error in any line), and of
// the errors on a local declared with another class than its stores or
// uses want.
constexpr int kJrtFsRejected = 9;
constexpr int kMavenCoreRejected = 36;
constexpr int kJrtFsLocalClassErrors = 0;
constexpr int kMavenCoreLocalClassErrors = 1;
// Upper bounds of the monitor instructions written as listing lines.
constexpr int kJrtFsMonitorLines = 0;
constexpr int kMavenCoreMonitorLines = 3;

struct JarCase {
    const char* name;
    std::vector<std::string> jars;  // the first is decompiled, all are the class path
    int rejected;                   // upper bound of the classes javac rejects
    int localClassErrors;           // upper bound of the errors of a local's class
    int monitorLines;               // upper bound of the monitors left as listing lines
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
            {"jrtfs", {"/usr/lib/jvm/java-17-openjdk-amd64/lib/jrt-fs.jar"}, kJrtFsRejected, kJrtFsLocalClassErrors,
             kJrtFsMonitorLines},
            {"mavencore", maven, kMavenCoreRejected, kMavenCoreLocalClassErrors, kMavenCoreMonitorLines},
        };
    }();
    return s_cases;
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
        EXPECT_LE(monitors, c.monitorLines) << c.name;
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
        ProgramResult javap = runProgram(withFirstTierJit(args));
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

// The judge itself is JavacJudge.h's.

// The judge of a line excuses what stands under a limit and nothing else:
// a type error in a method without gotos or handlers is no limit's, the
// same error in a method with a goto is, and so is a conversion between a
// local's declared class and another class.
TEST(JarJavac, EachErrorIsJudgedByItsLine) {
    const std::string text =
        "package p;\r\n"
        "public class A extends Object\r\n"
        "{\r\n"
        "\tpublic int plain( String param_1)\r\n"
        "\t{\r\n"
        "\t\tint var_2;\r\n"
        "\t\tvar_2 = param_1;\r\n"
        "\t\treturn apply(var_2);\r\n"
        "\t}\r\n"
        "\t\r\n"
        "\tpublic int loop( String param_1,\r\n"
        "\t\t\tint param_2)\r\n"
        "\t{\r\n"
        "\t\tint var_2;\r\n"
        "\t\t4 :\r\n"
        "\t\tvar_2 = param_1;\r\n"
        "\t\tif (\"}\".length() > var_2)\r\n"
        "\t\t\tgoto 4;\r\n"
        "\t\treturn var_2;\r\n"
        "\t}\r\n"
        "\t\r\n"
        "\tpublic void guarded()\r\n"
        "\t{\r\n"
        "\t\tthis.plain(\"x\");\r\n"
        "\t\tvar_1;\r\n"
        "\t\tvar_1 = ;\r\n"
        "\t}\r\n"
        "\t\r\n"
        "\tpublic Object typed( Graph param_1)\r\n"
        "\t{\r\n"
        "\t\tGraph var_1;\r\n"
        "\t\tvar_1 = param_1;\r\n"
        "\t\tObject var_2;\r\n"
        "\t\tvar_2 = var_1.sorted();\r\n"
        "\t\tvar_1 = new Filtered(var_1);\r\n"
        "\t\tvar_2.rewind();\r\n"
        "\t\treturn this.plain(var_2);\r\n"
        "\t}\r\n"
        "}\r\n";
    JudgedText judged;
    judged.lines = textLines(text);
    judged.methods = methodSpans(judged.lines);
    ASSERT_EQ(judged.methods.size(), 4u);
    EXPECT_EQ(judged.methods[1].name, "loop");
    EXPECT_EQ(judged.methods[1].first, 11);
    EXPECT_EQ(judged.methods[1].last, 20);
    EXPECT_TRUE(judged.methods[1].jumps);
    EXPECT_FALSE(judged.methods[0].jumps);
    ClassFacts facts;
    facts.handlerMethods = {"guarded"};
    facts.callSites = {"apply"};
    judged.facts = &facts;
    const std::string converted = "incompatible types: String cannot be converted to int";
    const struct {
        int line;
        const char* message;
        const char* symbol;
        Limit limit;
        const char* location = "";
    } cases[] = {
        {7, converted.c_str(), "", Limit::none},
        {8, "cannot find symbol", "apply", Limit::callSite},
        {8, "cannot find symbol", "other", Limit::none},
        {15, "illegal start of expression", "", Limit::jumpLine},
        {16, converted.c_str(), "", Limit::jumpMethod},
        {18, "not a statement", "", Limit::jumpLine},
        {24, "unreported exception IOException; must be caught or declared to be thrown", "", Limit::handlerMethod},
        {25, "not a statement", "", Limit::handlerEntry},
        {26, "illegal start of expression", "", Limit::handlerEntry},
        {2, "class, interface, or enum expected", "", Limit::none},
        // A local's declared class and another class: a store of another
        // class, a method its declared Object lacks, a use as another
        // class; not a class the line's locals are not declared with, a
        // local of a class that lacks the method, or a basic type.
        {35, "incompatible types: Filtered cannot be converted to Graph", "", Limit::localClass},
        {35, "incompatible types: Filtered cannot be converted to Other", "", Limit::none},
        {36, "cannot find symbol", "rewind", Limit::localClass, "variable var_2 of type Object"},
        {36, "cannot find symbol", "rewind", Limit::none, "variable var_2 of type Graph"},
        {37, "incompatible types: Object cannot be converted to String", "", Limit::localClass},
        {37, "incompatible types: Object cannot be converted to int", "", Limit::none},
        {34, "incompatible types: Object cannot be converted to Graph", "", Limit::localClass},
    };
    for (const auto& c : cases)
        EXPECT_EQ(limitName(limitOfLine(judged, {"A.java", c.line, c.message, c.symbol, c.location}, {}, c.line)),
                  std::string(limitName(c.limit)))
            << c.line << ": " << c.message;
    EXPECT_EQ(limitOfLine(judged, {"A.java", 39, "class, interface, or enum expected", "", ""}, {}, 7), Limit::recovery);
}

// A method's lines are found past string and character literals however
// long they are, and braces and quotes inside them count for nothing.
TEST(JarJavac, MethodSpansReadPastLongLiterals) {
    const std::string longText(200000, '{');
    const std::vector<std::string> lines = {
        "public class A extends Object",
        "{",
        "\tstatic String table()",
        "\t{",
        "\t\treturn \"" + longText + "\\\"}\" + '}' + '\\'' + \"'\";",
        "\t}",
        "\t",
        "\tint next()",
        "\t{",
        "\t\treturn 1;",
        "\t}",
        "}",
    };
    const std::vector<MethodSpan> spans = methodSpans(lines);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].name, "table");
    EXPECT_EQ(spans[0].first, 3);
    EXPECT_EQ(spans[0].last, 6);
    EXPECT_EQ(spans[1].name, "next");
    EXPECT_EQ(spans[1].first, 8);
    EXPECT_EQ(spans[1].last, 11);
}

// A nested class's methods are its own, named with its binary simple name;
// an error between a nested class's methods counts against it.
TEST(JarJavac, NestedClassesHaveTheirOwnSpans) {
    const std::vector<std::string> lines = {
        "package p;",                     // 1
        "import q.B;",                    // 2
        "public class A extends Object",  // 3
        "\t",                             // 4
        "{",                              // 5
        "\tint f()",                      // 6
        "\t{",                            // 7
        "\t\treturn 1;",                  // 8
        "\t}",                            // 9
        "\t",                             // 10
        "\tstatic class Inner extends B", // 11
        "\t\timplements Runnable",        // 12
        "\t{",                            // 13
        "\t\tint x;",                     // 14
        "\t\tstatic class A$1 extends Object", // 15
        "\t\t{",                          // 16
        "\t\t\tvoid g()",                 // 17
        "\t\t\t{",                        // 18
        "\t\t\t}",                        // 19
        "\t\t}",                          // 20
        "\t\tpublic void run()",          // 21
        "\t\t{",                          // 22
        "\t\t\tgoto 4;",                  // 23
        "\t\t}",                          // 24
        "\t}",                            // 25
        "}",                              // 26
    };
    std::vector<ClassSpan> classes;
    const std::vector<MethodSpan> spans = methodSpans(lines, &classes);
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[0].name, "A");
    EXPECT_EQ(classes[0].first, 3);
    EXPECT_EQ(classes[0].last, 26);
    EXPECT_EQ(classes[1].name, "A$Inner");
    EXPECT_EQ(classes[1].first, 11);
    EXPECT_EQ(classes[1].last, 25);
    EXPECT_EQ(classes[2].name, "A$1");
    EXPECT_EQ(classes[2].last, 20);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].owner, "A");
    EXPECT_EQ(spans[1].name, "g");
    EXPECT_EQ(spans[1].owner, "A$1");
    EXPECT_EQ(spans[2].name, "run");
    EXPECT_EQ(spans[2].owner, "A$Inner");
    EXPECT_EQ(spans[2].first, 21);
    EXPECT_TRUE(spans[2].jumps);
    EXPECT_EQ(classOfLine(classes, 14), "A$Inner");
    EXPECT_EQ(classOfLine(classes, 18), "A$1");
    EXPECT_EQ(classOfLine(classes, 8), "A");
    EXPECT_EQ(classOfLine(classes, 1), "");
}

class JarJavacRejections : public testing::TestWithParam<JarCase> {};

TEST_P(JarJavacRejections, JavacRejectsOnlyTheStatedLimits) {
    const JarCase& c = GetParam();
    TempDir dir;
    Decompiled jar = decompileJar(c.jars[0], dir);
    ASSERT_FALSE(jar.classes.empty());
    std::string all;
    for (size_t i = 0; i < jar.classes.size(); ++i)
        if (!jar.carried.count(jar.classes[i].path)) all += jar.classes[i].path + "\n" + jar.texts[i];
    const std::string folder = sharedPeerOutput(all + joined(c.jars, ':'), {"javac"}, [&](const std::string& out) {
        std::vector<std::string> args{"javac", "--release", "8"};
        for (const std::string& option : javacOptions()) args.push_back(option);
        for (const std::string& option : {std::string("-cp"), joined(c.jars, ':'), std::string("-d"), out + "/classes"})
            args.push_back(option);
        for (const std::string& path : writeSources(jar, out + "/src")) args.push_back(path);
        ProgramResult javac = runProgram(withFirstTierJit(args), ProgramErrors::merged);
        // javac answers 1 for rejected sources; anything else is no verdict.
        TempDir::write(out + "/javac.txt", javac.output);
        return javac.status == 0 || javac.status == 1;
    });
    const std::vector<JavacError> errors = javacErrors(TempDir::read(folder + "/javac.txt"));
    const JarVerdict verdict = judgeJar(jar, errors, classFacts(javapVerbose(c, jar)), folder + "/src");
    for (const JavacError& error : verdict.strays) ADD_FAILURE() << error.path << ":" << error.line << ": " << error.message;
    for (const JudgedError& judged : verdict.judged)
        EXPECT_NE(judged.limit, Limit::none) << judged.internal << ":" << judged.error.line << ": " << judged.error.message
                                             << " " << judged.error.symbol << "\n  " << judged.line;
    const std::set<std::string>& rejected = verdict.rejected;
    std::map<Limit, int> counts = verdict.counts;
    std::printf("%s: %zu classes (%zu written within others), javac rejects %zu with %zu errors:\n", c.name,
                jar.classes.size(), jar.carried.size(), rejected.size(), errors.size());
    for (const auto& [limit, count] : counts) std::printf("  %5d %s\n", count, limitName(limit));
    // Faults of our writing that javac would name, in any class.
    for (const char* fault : writingFaults())
        for (const JavacError& error : errors)
            EXPECT_EQ(error.message.find(fault), std::string::npos) << error.path << ":" << error.line << ": " << error.message;
    EXPECT_LE(static_cast<int>(rejected.size()), c.rejected);
    EXPECT_LE(counts[Limit::localClass], c.localClassErrors);
}

INSTANTIATE_TEST_SUITE_P(Jars, JarJavacRejections, testing::ValuesIn(jarCases()),
                         [](const testing::TestParamInfo<JarCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace JarJavacTestLocal
