// A jar's classes decompiled, written as Java and compiled by javac, each
// of javac's errors judged by the line it stands on: a line under a limit
// the decompiler states (a goto or numbered label, or elsewhere in a method
// that has them; a handler's entry, or elsewhere in a method with exception
// handlers where no try was made; a listing line; a nested class named by
// its binary name; a dynamic call site written as a call of its name; a
// bridge beside its generic method; a member javac's parser lost to an
// earlier error; a local declared with one class where its stores or uses
// want another), or under none. An error counts against the innermost
// class whose lines hold it. The jar corpus test and the measure of other
// jars (bench/decompiler-jars.sh) judge the same way.
#pragma once

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DecompilerSupport.h"
#include "JarClasses.h"
#include "RunProgram.h"
#include "TempDir.h"

namespace jarjudge {

using namespace decompiler;

inline std::string joined(const std::vector<std::string>& parts, char separator) {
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

inline Decompiled decompileJar(const std::string& jar, const TempDir& dir) {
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

inline std::vector<JavacError> javacErrors(const std::string& output) {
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

inline std::string javapMethodName(const std::string& declaration) {
    if (declaration == "static {}") return "static";
    const size_t paren = declaration.find('(');
    if (paren == std::string::npos) return std::string();
    std::string name = declaration.substr(0, paren);
    name = name.substr(name.rfind(' ') + 1);
    return name.substr(name.rfind('.') + 1);
}

inline std::map<std::string, ClassFacts> classFacts(const std::string& javap) {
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

inline bool isJumpLine(const std::string& line) {
    static const std::regex jump("\\bgoto \\d+;|^\\s*\\d+ :");
    return std::regex_search(line, jump);
}

// A method with a switch keeps one variable per slot, as one with gotos.
inline bool isSwitchLine(const std::string& line) {
    static const std::regex choice("^\\s*switch \\(");
    return std::regex_search(line, choice);
}

// The line with each string or character literal written as "", by a
// scan: a regular expression's matcher takes a frame per character of a
// literal, and a table's long literal overflows the stack.
inline std::string withoutLiterals(const std::string& line) {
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

inline std::string trimmedLine(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// A class's header: its binary simple name, given the name of the class
// it is nested in (empty for the file's class); empty when the header
// declares no class. A nested class is written by its simple name, an
// anonymous or local one by its binary simple name.
inline std::string classOfHeader(const std::string& header, const std::string& outer) {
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
inline std::vector<MethodSpan> methodSpans(const std::vector<std::string>& lines, std::vector<ClassSpan>* classes = nullptr) {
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
inline std::string classOfLine(const std::vector<ClassSpan>& classes, int line) {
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

inline const char* limitName(Limit limit) {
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

inline std::vector<std::string> textLines(const std::string& text) {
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
inline std::string declaredClass(const std::vector<std::string>& lines, const MethodSpan& method, const std::string& local,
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

inline bool isBasicType(const std::string& name) {
    static const std::set<std::string> s_basic = {"boolean", "byte", "char", "short", "int", "long", "float", "double"};
    return s_basic.count(name) > 0;
}

// A local declared with the class of its first store, where a later store
// or a use wants another class: javac converts between two classes, one of
// them the class a local on the line is declared with; or a local declared
// Object (its stores of two classes that only their libraries' class files
// relate) lacks the method called on it.
inline bool isLocalClassError(const std::vector<std::string>& lines, const MethodSpan* method, const JavacError& error,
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
inline Limit limitOfLine(const JudgedText& judged, const JavacError& error,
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
inline std::set<std::string> membersLostToRecovery(const std::vector<JavacError>& errors,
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

// Messages of faults of our writing, which no limit excuses.
inline std::vector<const char*> writingFaults() {
    return {"incomparable types: boolean and int", "int cannot be converted to boolean",
            "possible lossy conversion", "'.' expected", "recursive constructor invocation",
            "missing method body", "illegal escape character", "call to super must be first",
            "call to this must be first", "initializers not allowed in interfaces",
            "classes cannot directly extend", "already defined in this compilation unit",
            "already defined by the single-type-import", "is already defined in class",
            "is already defined in interface", "this$0 might already have been assigned"};
}

// javac's options beside the release, the class path and the output folder.
inline std::vector<std::string> javacOptions() {
    return {"-nowarn", "-proc:none", "-encoding", "ISO-8859-1",
            // Attribution goes on past the first class that does not parse.
            "-XDshould-stop.ifError=FLOW", "-Xmaxerrs", "100000"};
}

// Writes each class that has a source of its own into folder, at its
// package's path; gives the files' paths.
inline std::vector<std::string> writeSources(const Decompiled& jar, const std::string& folder) {
    std::vector<std::string> paths;
    for (size_t i = 0; i < jar.classes.size(); ++i) {
        if (jar.carried.count(jar.classes[i].path)) continue;
        const std::string path = folder + "/" + jar.classes[i].path.substr(0, jar.classes[i].path.size() - 6) + ".java";
        runProgram({"mkdir", "-p", path.substr(0, path.rfind('/'))});
        TempDir::write(path, jar.texts[i]);
        paths.push_back(path);
    }
    return paths;
}

// One of javac's errors, with the class it counts against, the limit its
// line stands under and the line's text.
struct JudgedError {
    JavacError error;
    std::string internal;
    Limit limit = Limit::none;
    std::string line;
};

// A jar's verdict: the errors by limit, the classes rejected (by internal
// name), each error judged, and the errors on a file javac was not given.
struct JarVerdict {
    std::map<Limit, int> counts;
    std::set<std::string> rejected;
    std::vector<JudgedError> judged;
    std::vector<JavacError> strays;
};

// sourceFolder: where writeSources put the texts javac read; facts: javap
// -v's facts of the jar's classes.
inline JarVerdict judgeJar(const Decompiled& jar, const std::vector<JavacError>& errors,
                           const std::map<std::string, ClassFacts>& facts, const std::string& sourceFolder) {
    const std::string prefix = sourceFolder + "/";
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
    JarVerdict verdict;
    for (const JavacError& error : errors) {
        auto found = judged.find(error.path);
        if (found == judged.end()) {
            verdict.strays.push_back(error);
            continue;
        }
        const std::string& file = internalOf[error.path];
        const std::string held = classOfLine(found->second.classes, error.line);
        const std::string internal = held.empty() ? file : file.substr(0, file.rfind('/') + 1) + held;
        const Limit limit = limitOfLine(found->second, error, lost, firstError[error.path]);
        ++verdict.counts[limit];
        verdict.rejected.insert(internal);
        const std::vector<std::string>& lines = found->second.lines;
        verdict.judged.push_back({error, internal, limit,
                                  error.line >= 1 && error.line <= static_cast<int>(lines.size()) ? lines[error.line - 1] : ""});
    }
    return verdict;
}

}  // namespace jarjudge
