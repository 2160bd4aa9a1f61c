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

#include "DecompilerSupport.h"
#include "JarClasses.h"
#include "PeerCache.h"
#include "codemodel/Calls.h"
#include "codemodel/Statements.h"
#include "java/InstructionType.h"

namespace JarJavacTestLocal {

using namespace decompiler;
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

std::string joined(const std::vector<std::string>& parts, char separator) {
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : std::string(1, separator)) + part;
    return out;
}

// The decompiled classes of a jar: the Java text by class path, and the
// model for the structural checks.
// carried: the classes whose members another class's text holds (the
// bodies of an enum's constants), which have no source of their own.
struct Decompiled {
    std::vector<JarClass> classes;
    std::vector<std::string> texts;
    std::vector<SmartObject<ObjectFileC>> files;
    std::set<std::string> carried;
};

Decompiled decompileJar(const std::string& jar, const TempDir& dir) {
    Decompiled out;
    out.classes = readJarClasses(jar, dir);
    std::map<std::string, const JarClass*> byName;
    for (const JarClass& cls : out.classes) byName[cls.path.substr(0, cls.path.size() - 6)] = &cls;
    const ParserCLASS::ClassBytes others = [&byName](const std::string& internalName) {
        auto found = byName.find(internalName);
        return found == byName.end() ? std::vector<uint8_t>() : found->second->bytes;
    };
    for (const JarClass& cls : out.classes) {
        SmartObject<ObjectFileC> file = readModel(cls.bytes, others);
        out.texts.push_back(file ? formatJava(file.get()) : std::string());
        out.files.push_back(file);
        const std::string package = cls.path.substr(0, cls.path.rfind('/') + 1);
        for (const std::string& body : file ? bodiesWritten(file.get()) : std::vector<std::string>())
            out.carried.insert(package + body + ".class");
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

// One error javac reports: the file and line (from 1), the message, and
// the name of the symbol it cannot find and where it looked ("variable
// var_2 of type Object"), when it names them.
struct JavacError {
    std::string path;
    int line = 0;
    std::string message;
    std::string symbol;
    std::string location;
};

std::vector<JavacError> javacErrors(const std::string& output) {
    std::vector<JavacError> errors;
    static const std::regex error("^(.*\\.java):(\\d+): error: (.*)$");
    static const std::regex symbol("^\\s+symbol:\\s+\\w+ ([^\\s(]+)");
    static const std::regex location("^\\s+location: (.*)$");
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch found;
        if (std::regex_match(line, found, error))
            errors.push_back({found[1], std::stoi(found[2]), found[3], std::string(), std::string()});
        else if (!errors.empty() && std::regex_search(line, found, symbol))
            errors.back().symbol = found[1];
        else if (!errors.empty() && errors.back().location.empty() && std::regex_match(line, found, location))
            errors.back().location = found[1];
    }
    return errors;
}

// What javap -v tells of each class (by internal name): its methods with
// an exception table, its bridge methods (by name; a constructor by its
// class's short binary name, the initialiser as "static") and the names
// of its dynamic call sites.
struct ClassFacts {
    std::set<std::string> handlerMethods;
    std::set<std::string> bridges;
    std::set<std::string> callSites;
};

std::string javapMethodName(const std::string& declaration) {
    if (declaration == "static {}") return "static";
    const size_t paren = declaration.find('(');
    if (paren == std::string::npos) return std::string();
    std::string name = declaration.substr(0, paren);
    name = name.substr(name.rfind(' ') + 1);
    return name.substr(name.rfind('.') + 1);
}

std::map<std::string, ClassFacts> classFacts(const std::string& javap) {
    std::map<std::string, ClassFacts> facts;
    static const std::regex callSite("= InvokeDynamic\\s+#\\d+:#\\d+\\s+// #\\d+:(\\w+):");
    static const std::regex lambdaMethod("lambda\\$(\\w+)\\$\\d+");
    std::istringstream lines(javap);
    std::string line, cls, method;
    while (std::getline(lines, line)) {
        std::smatch found;
        if (line.rfind("  this_class: ", 0) == 0) {
            cls = line.substr(line.rfind("// ") + 3);
        } else if (std::regex_search(line, found, callSite)) {
            facts[cls].callSites.insert(found[1]);
        } else if (line.size() > 3 && line.rfind("  ", 0) == 0 && line[2] != ' ' && line[2] != '#' && line.back() == ';') {
            method = javapMethodName(line.substr(2, line.size() - 3));
        } else if (line.rfind("    flags: ", 0) == 0 && line.find("ACC_BRIDGE") != std::string::npos) {
            facts[cls].bridges.insert(method);
        } else if (line.find("Exception table:") != std::string::npos) {
            facts[cls].handlerMethods.insert(method);
            // A lambda's statements stand in the method that makes it,
            // whose name javac gives its method: lambda$run$0, lambda$new$1
            // in a constructor, lambda$static$2 in the initialiser.
            std::smatch lambda;
            if (std::regex_match(method, lambda, lambdaMethod))
                facts[cls].handlerMethods.insert(lambda[1] == "new" ? cls.substr(cls.rfind('/') + 1) : lambda[1].str());
        }
    }
    return facts;
}

// A method of our text: its name ("static" for the initialiser), the
// class that declares it (its binary simple name, "Outer$Inner") and its
// lines, the header's first to the closing brace's, and whether it holds
// a goto, a numbered label or a switch.
struct MethodSpan {
    std::string name;
    int first = 0;
    int last = 0;
    bool jumps = false;
    std::string owner;
};

// A class of our text, nested ones too: its binary simple name and its
// lines, the header's first to the closing brace's.
struct ClassSpan {
    std::string name;
    int first = 0;
    int last = 0;
};

bool isJumpLine(const std::string& line) {
    static const std::regex jump("\\bgoto \\d+;|^\\s*\\d+ :");
    return std::regex_search(line, jump);
}

// A method with a switch keeps one variable per slot, as one with gotos.
bool isSwitchLine(const std::string& line) {
    static const std::regex choice("^\\s*switch \\(");
    return std::regex_search(line, choice);
}

// The line with each string or character literal written as "", by a
// scan: a regular expression's matcher takes a frame per character of a
// literal, and a table's long literal overflows the stack.
std::string withoutLiterals(const std::string& line) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        const char quote = line[i];
        if (quote != '"' && quote != '\'') {
            out += quote;
            continue;
        }
        for (++i; i < line.size() && line[i] != quote; ++i)
            if (line[i] == '\\') ++i;
        out += "\"\"";
    }
    return out;
}

std::string trimmedLine(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// A class's header: its binary simple name, given the name of the class
// it is nested in (empty for the file's class); empty when the header
// declares no class. A nested class is written by its simple name, an
// anonymous or local one by its binary simple name.
std::string classOfHeader(const std::string& header, const std::string& outer) {
    static const std::regex opening("^(?:[a-z]+ )*(?:class|interface|enum) ([\\w$]+)");
    // The header runs on from the last declaration: the imports, a field.
    const size_t end = header.rfind(';');
    const std::string declaration = trimmedLine(header.substr(end == std::string::npos ? 0 : end + 1));
    std::smatch found;
    if (!std::regex_search(declaration, found, opening)) return std::string();
    const std::string name = found[1];
    return outer.empty() || name.find('$') != std::string::npos ? name : outer + "$" + name;
}

// The writer opens a class's and a method's body on a line of its own; a
// member's header is what stands at its class's level since the last blank
// line. String and character literals may hold braces. classes: when
// given, the classes' spans, the file's class first.
std::vector<MethodSpan> methodSpans(const std::vector<std::string>& lines, std::vector<ClassSpan>* classes = nullptr) {
    std::vector<MethodSpan> spans;
    std::vector<ClassSpan> found;
    std::vector<std::pair<int, size_t>> open;  // a class body's depth, and its span
    std::string header, before;  // before: the header a blank line ended
    int depth = 0, headerLine = 0, declarationLine = 0;  // a class's header starts after the last ";"
    bool inMethod = false;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        const std::string bare = withoutLiterals(lines[i]);
        const std::string trimmed = trimmedLine(bare);
        const int level = open.empty() ? 0 : open.back().first;
        if (depth == level && !inMethod) {
            const std::string outer = open.empty() ? std::string() : found[open.back().second].name;
            // A class's header may stand a blank line before its brace.
            const std::string nested =
                trimmed == "{" ? classOfHeader(header.empty() ? before : header, outer) : std::string();
            before.clear();
            if (!nested.empty()) {
                found.push_back({nested, declarationLine, 0});
                open.push_back({depth + 1, found.size() - 1});
                header.clear();
            } else if (!open.empty() && trimmed == "{" && (header == "static" || header.find('(') != std::string::npos)) {
                const std::string head = header == "static" ? header : header.substr(0, header.find('('));
                spans.push_back({head.substr(head.find_last_of(" \t") == std::string::npos ? 0 : head.find_last_of(" \t") + 1),
                                 headerLine, 0, false, outer});
                inMethod = true;
            } else if (trimmed.empty() || trimmed == "{" || trimmed == "}") {
                if (trimmed.empty()) before = header;
                header.clear();
            } else {
                if (header.empty()) headerLine = i + 1;
                if (header.empty() || header.back() == ';') declarationLine = i + 1;
                header += (header.empty() ? "" : " ") + trimmed;
            }
        }
        if (inMethod && (isJumpLine(lines[i]) || isSwitchLine(lines[i]))) spans.back().jumps = true;
        for (char c : bare) depth += c == '{' ? 1 : c == '}' ? -1 : 0;
        if (inMethod && depth <= level) {
            spans.back().last = i + 1;
            inMethod = false;
            header.clear();
        }
        while (!open.empty() && depth < open.back().first) {
            found[open.back().second].last = i + 1;
            open.pop_back();
            header.clear();
        }
    }
    if (classes) *classes = found;
    return spans;
}

// The innermost class whose lines hold the line; empty when none does.
std::string classOfLine(const std::vector<ClassSpan>& classes, int line) {
    std::string name;
    for (const ClassSpan& span : classes)
        if (span.first <= line && line <= span.last) name = span.name;  // a nested class follows its outer
    return name;
}

// Why javac may reject a line of ours: the limits the README states.
enum class Limit {
    jumpLine,
    jumpMethod,
    handlerEntry,
    handlerMethod,
    listingLine,
    binaryNestedName,
    callSite,
    bridgeClash,
    recovery,
    localClass,
    none
};

const char* limitName(Limit limit) {
    switch (limit) {
    case Limit::jumpLine: return "a goto or a numbered label";
    case Limit::jumpMethod: return "elsewhere in a method with gotos or a switch (flow, one variable per slot)";
    case Limit::handlerEntry: return "a handler's entry taking the caught exception";
    case Limit::handlerMethod: return "elsewhere in a method with exception handlers (a try not made)";
    case Limit::listingLine: return "a listing line (monitors, instructions after an early end)";
    case Limit::binaryNestedName: return "a nested class named by its binary name";
    case Limit::callSite: return "a dynamic call site written as a call of its name";
    case Limit::bridgeClash: return "a bridge beside its generic method (no type arguments)";
    case Limit::recovery: return "javac's recovery from a class that did not parse";
    case Limit::localClass: return "a local declared with its first store's class";
    case Limit::none: return "NO STATED LIMIT";
    }
    return "";
}

// A decompiled class as javac judged it: its lines, its methods, its
// classes, and the facts javap gives of its class file and of the class
// files of the classes it holds (by their binary simple names).
struct JudgedText {
    std::vector<std::string> lines;
    std::vector<MethodSpan> methods;
    const ClassFacts* facts = nullptr;
    std::vector<ClassSpan> classes;
    std::map<std::string, const ClassFacts*> nestedFacts;
};

std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The class a local of the decompiler's ("var_2") is declared with in the
// method, by the nearest declaration before the line ("Object var_2;", not
// "return var_2;"); empty when none.
std::string declaredClass(const std::vector<std::string>& lines, const MethodSpan& method, const std::string& local,
                          int line) {
    const std::regex declaration("^\\s*([\\w$.]+(\\[\\])*) " + local + ";$");
    for (int i = std::min(line - 1, method.last); i >= method.first && i >= 1; --i) {
        std::smatch found;
        if (i <= static_cast<int>(lines.size()) && std::regex_match(lines[i - 1], found, declaration) &&
            found[1] != "return" && found[1] != "throw")
            return found[1];
    }
    return std::string();
}

bool isBasicType(const std::string& name) {
    static const std::set<std::string> s_basic = {"boolean", "byte", "char", "short", "int", "long", "float", "double"};
    return s_basic.count(name) > 0;
}

// A local declared with the class of its first store, where a later store
// or a use wants another class: javac converts between two classes, one of
// them the class a local on the line is declared with; or a local declared
// Object (its stores of two classes that only their libraries' class files
// relate) lacks the method called on it.
bool isLocalClassError(const std::vector<std::string>& lines, const MethodSpan* method, const JavacError& error,
                       const std::string& line) {
    static const std::regex local("\\bvar_\\w+");
    static const std::regex conversion("^incompatible types: ([\\w$.]+) cannot be converted to ([\\w$.]+)$");
    static const std::regex objectLocal("^variable var_\\w+ of type Object$");
    if (!method) return false;
    if (error.message == "cannot find symbol") return std::regex_match(error.location, objectLocal);
    std::smatch classes;
    if (!std::regex_match(error.message, classes, conversion) || isBasicType(classes[1]) || isBasicType(classes[2]))
        return false;
    for (std::sregex_iterator it(line.begin(), line.end(), local), end; it != end; ++it) {
        const std::string declared = declaredClass(lines, *method, it->str(), error.line);
        if (!declared.empty() && (declared == classes[1] || declared == classes[2])) return true;
    }
    return false;
}

// lostMembers: the methods javac's parser lost (membersLostToRecovery);
// firstError: the line of the first error javac reports in the file.
Limit limitOfLine(const JudgedText& judged, const JavacError& error,
                  const std::set<std::string>& lostMembers, int firstError) {
    static const std::regex listing("^\\s*\\d+\\s+[a-z_0-9]+\\b");
    static const std::regex handlerEntry("^\\s*\\w+( = )?;\\s*$");
    static const std::regex binaryName("\\b\\w+\\$\\w+");
    const std::string line =
        error.line >= 1 && error.line <= static_cast<int>(judged.lines.size()) ? judged.lines[error.line - 1] : "";
    const MethodSpan* method = nullptr;
    for (const MethodSpan& span : judged.methods)
        if (span.first <= error.line && error.line <= span.last) method = &span;
    const ClassFacts none;
    auto nested = judged.nestedFacts.find(method ? method->owner : classOfLine(judged.classes, error.line));
    const ClassFacts* own = nested != judged.nestedFacts.end() ? nested->second : judged.facts;
    const ClassFacts& facts = own ? *own : none;
    const bool handlers = method && facts.handlerMethods.count(method->name);
    const bool missing = error.message == "cannot find symbol" ||
                         error.message.find("does not exist") != std::string::npos ||
                         error.message.find("is not public in") != std::string::npos;
    if (isJumpLine(line)) return Limit::jumpLine;
    if (std::regex_search(line, listing)) return Limit::listingLine;
    if (handlers && std::regex_match(line, handlerEntry)) return Limit::handlerEntry;
    if (error.message == "cannot find symbol" && facts.callSites.count(error.symbol)) return Limit::callSite;
    if (missing && std::regex_search(line, binaryName) &&
        (error.symbol.empty() || error.symbol.find('$') != std::string::npos))
        return Limit::binaryNestedName;
    if (error.message.rfind("name clash: ", 0) == 0) {
        for (const std::string& bridge : facts.bridges)
            if (line.find(" " + bridge + "(") != std::string::npos) return Limit::bridgeClash;
    }
    if (error.message == "class, interface, or enum expected" && firstError < error.line) return Limit::recovery;
    if (error.message == "cannot find symbol" && lostMembers.count(error.symbol)) return Limit::recovery;
    if (method && method->jumps) return Limit::jumpMethod;
    if (handlers) return Limit::handlerMethod;
    if (isLocalClassError(judged.lines, method, error, line)) return Limit::localClass;
    return Limit::none;
}

// The methods javac's parser lost: those declared after a line where it
// found a class's end too early ("class, interface, or enum expected").
std::set<std::string> membersLostToRecovery(const std::vector<JavacError>& errors,
                                           const std::map<std::string, JudgedText>& judged) {
    std::set<std::string> lost;
    for (const JavacError& error : errors) {
        auto found = judged.find(error.path);
        if (error.message != "class, interface, or enum expected" || found == judged.end()) continue;
        for (const MethodSpan& span : found->second.methods)
            if (span.first >= error.line) lost.insert(span.name);
    }
    return lost;
}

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
        std::vector<std::string> args{"javac", "--release", "8", "-nowarn", "-proc:none", "-encoding", "ISO-8859-1",
                                      // Attribution goes on past the first class that does not parse.
                                      "-XDshould-stop.ifError=FLOW", "-Xmaxerrs", "100000", "-cp", joined(c.jars, ':'),
                                      "-d", out + "/classes"};
        for (size_t i = 0; i < jar.classes.size(); ++i) {
            if (jar.carried.count(jar.classes[i].path)) continue;
            const std::string path = out + "/src/" + jar.classes[i].path.substr(0, jar.classes[i].path.size() - 6) + ".java";
            runProgram({"mkdir", "-p", path.substr(0, path.rfind('/'))});
            TempDir::write(path, jar.texts[i]);
            args.push_back(path);
        }
        ProgramResult javac = runProgram(withFirstTierJit(args), ProgramErrors::merged);
        // javac answers 1 for rejected sources; anything else is no verdict.
        TempDir::write(out + "/javac.txt", javac.output);
        return javac.status == 0 || javac.status == 1;
    });
    const std::vector<JavacError> errors = javacErrors(TempDir::read(folder + "/javac.txt"));
    const std::map<std::string, ClassFacts> facts = classFacts(javapVerbose(c, jar));
    const std::string prefix = folder + "/src/";
    std::map<std::string, JudgedText> judged;  // by the path javac names
    std::map<std::string, std::string> internalOf;
    for (size_t i = 0; i < jar.classes.size(); ++i) {
        const std::string internal = jar.classes[i].path.substr(0, jar.classes[i].path.size() - 6);
        JudgedText& text = judged[prefix + internal + ".java"];
        text.lines = textLines(jar.texts[i]);
        text.methods = methodSpans(text.lines, &text.classes);
        auto found = facts.find(internal);
        text.facts = found == facts.end() ? nullptr : &found->second;
        const std::string package = internal.substr(0, internal.rfind('/') + 1);
        for (size_t k = 1; k < text.classes.size(); ++k)
            if (auto held = facts.find(package + text.classes[k].name); held != facts.end())
                text.nestedFacts[text.classes[k].name] = &held->second;
        internalOf[prefix + internal + ".java"] = internal;
    }
    const std::set<std::string> lost = membersLostToRecovery(errors, judged);
    std::map<std::string, int> firstError;
    for (const JavacError& error : errors)
        if (!firstError.count(error.path) || error.line < firstError[error.path]) firstError[error.path] = error.line;
    std::map<Limit, int> counts;
    std::set<std::string> rejected;
    for (const JavacError& error : errors) {
        auto found = judged.find(error.path);
        ASSERT_NE(found, judged.end()) << error.path << ":" << error.line << ": " << error.message;
        // An error counts against the innermost class whose lines hold it.
        const std::string& file = internalOf[error.path];
        const std::string held = classOfLine(found->second.classes, error.line);
        const std::string internal = held.empty() ? file : file.substr(0, file.rfind('/') + 1) + held;
        const Limit limit = limitOfLine(found->second, error, lost, firstError[error.path]);
        ++counts[limit];
        rejected.insert(internal);
        const std::vector<std::string>& lines = found->second.lines;
        EXPECT_NE(limit, Limit::none) << internal << ":" << error.line << ": " << error.message << " " << error.symbol
                                      << "\n  " << (error.line >= 1 && error.line <= static_cast<int>(lines.size()) ? lines[error.line - 1] : "");
    }
    std::printf("%s: %zu classes (%zu written within others), javac rejects %zu with %zu errors:\n", c.name,
                jar.classes.size(), jar.carried.size(), rejected.size(), errors.size());
    for (const auto& [limit, count] : counts) std::printf("  %5d %s\n", count, limitName(limit));
    // Faults of our writing that javac would name, in any class.
    for (const char* fault : {"incomparable types: boolean and int", "int cannot be converted to boolean",
                              "possible lossy conversion", "'.' expected", "recursive constructor invocation",
                              "missing method body", "illegal escape character", "call to super must be first",
                              "call to this must be first", "initializers not allowed in interfaces",
                              "classes cannot directly extend", "already defined in this compilation unit",
                              "already defined by the single-type-import", "is already defined in class",
                              "is already defined in interface", "this$0 might already have been assigned"})
        for (const JavacError& error : errors)
            EXPECT_EQ(error.message.find(fault), std::string::npos) << error.path << ":" << error.line << ": " << error.message;
    EXPECT_LE(static_cast<int>(rejected.size()), c.rejected);
    EXPECT_LE(counts[Limit::localClass], c.localClassErrors);
}

INSTANTIATE_TEST_SUITE_P(Jars, JarJavacRejections, testing::ValuesIn(jarCases()),
                         [](const testing::TestParamInfo<JarCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace JarJavacTestLocal
