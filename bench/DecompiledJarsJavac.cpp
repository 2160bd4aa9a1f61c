// The decompiler's rate on jars no test names: each jar's classes
// decompiled and written as Java, compiled by javac against the jar and a
// class path, and each of javac's errors judged by its line as the jar
// corpus test judges them (tests/java/JavacJudge.h). Prints, per jar and in
// all, the classes, those javac accepts (no error on their lines), the
// errors by the limit their lines stand under, and the errors of a few
// messages that a limit does not explain.
//   build/bench/DecompiledJarsJavac [--release N] [--classpath CP] [--in-module] [--unstated] JAR...
// --in-module: each jar holds the classes of the JDK module it is named
// after (java.sql.jar), compiled in their module with no release.
// --unstated: each error under no stated limit is printed with its line.
// bench/decompiler-jars.sh runs it over the jars the README names.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "JavacJudge.h"

namespace {

using namespace jarjudge;

struct Options {
    std::string release = "8";
    std::string classPath;
    bool inModule = false;
    bool unstated = false;
    std::vector<std::string> jars;
};

// What one jar or all of them came to.
struct Tally {
    size_t classes = 0;
    size_t accepted = 0;
    size_t errors = 0;
    std::map<Limit, int> counts;
    std::map<std::string, int> messages;

    void add(const Tally& other) {
        classes += other.classes;
        accepted += other.accepted;
        errors += other.errors;
        for (const auto& [limit, count] : other.counts) counts[limit] += count;
        for (const auto& [message, count] : other.messages) messages[message] += count;
    }
};

// Messages the README follows: a declaration between an if and its else, a
// slot's local typed wrongly or declared twice, a private member of the
// nest reached from another class, a captured local that is not
// effectively final, and the faults the corpus test allows nowhere.
std::vector<std::string> followedMessages() {
    std::vector<std::string> messages{"'else' without 'if'", "is already defined in method",
                                      "cannot be converted to boolean", "has private access in",
                                      "must be final or effectively final"};
    for (const char* fault : writingFaults()) messages.push_back(fault);
    return messages;
}

bool readOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--release" && i + 1 < argc) options->release = argv[++i];
        else if (arg == "--classpath" && i + 1 < argc) options->classPath = argv[++i];
        else if (arg == "--in-module") options->inModule = true;
        else if (arg == "--unstated") options->unstated = true;
        else if (arg.rfind("--", 0) == 0) return false;
        else options->jars.push_back(arg);
    }
    return !options->jars.empty();
}

std::string moduleOf(const std::string& jar) {
    const size_t slash = jar.rfind('/');
    const std::string name = jar.substr(slash == std::string::npos ? 0 : slash + 1);
    return name.substr(0, name.size() > 4 ? name.size() - 4 : name.size());
}

std::vector<std::string> javacCommand(const Options& options, const std::string& jar, const std::string& out) {
    std::vector<std::string> args{"javac"};
    if (options.inModule) {
        args.push_back("--patch-module");
        args.push_back(moduleOf(jar) + "=" + out + "/src");
    } else {
        args.push_back("--release");
        args.push_back(options.release);
        args.push_back("-cp");
        args.push_back(options.classPath.empty() ? jar : jar + ":" + options.classPath);
    }
    for (const std::string& option : javacOptions()) args.push_back(option);
    args.push_back("-d");
    args.push_back(out + "/classes");
    return args;
}

// javap -v -p of every class of the jar, for the facts of its class files.
std::map<std::string, ClassFacts> jarFacts(const std::string& jar, const Decompiled& decompiled) {
    std::vector<std::string> args{"javap", "-v", "-p", "-classpath", jar};
    for (const JarClass& cls : decompiled.classes) args.push_back(cls.name);
    return classFacts(runProgram(withFirstTierJit(args), ProgramErrors::discarded).output);
}

bool measureJar(const Options& options, const std::string& jar, Tally* tally) {
    TempDir dir;
    const Decompiled decompiled = decompileJar(jar, dir);
    if (decompiled.classes.empty()) {
        std::fprintf(stderr, "%s: no classes read\n", jar.c_str());
        return false;
    }
    TempDir out;
    std::vector<std::string> args = javacCommand(options, jar, out.path());
    for (const std::string& path : writeSources(decompiled, out.path() + "/src")) args.push_back(path);
    const ProgramResult javac = runProgram(withFirstTierJit(args), ProgramErrors::merged);
    // javac answers 1 for rejected sources; anything else is no verdict.
    if (javac.status != 0 && javac.status != 1) {
        std::fprintf(stderr, "%s: javac ended with %d:\n%s\n", jar.c_str(), javac.status, javac.output.c_str());
        return false;
    }
    const std::vector<JavacError> errors = javacErrors(javac.output);
    const JarVerdict verdict = judgeJar(decompiled, errors, jarFacts(jar, decompiled), out.path() + "/src");
    tally->classes = decompiled.classes.size();
    for (const JarClass& cls : decompiled.classes)
        tally->accepted += verdict.rejected.count(cls.path.substr(0, cls.path.size() - 6)) ? 0 : 1;
    tally->errors = errors.size();
    tally->counts = verdict.counts;
    if (!verdict.strays.empty()) tally->counts[Limit::none] += static_cast<int>(verdict.strays.size());
    for (const JudgedError& judged : verdict.judged)
        if (options.unstated && judged.limit == Limit::none)
            std::printf("  unstated %s:%d: %s %s\n    %s\n", judged.internal.c_str(), judged.error.line,
                        judged.error.message.c_str(), judged.error.symbol.c_str(), judged.line.c_str());
    for (const std::string& message : followedMessages())
        for (const JavacError& error : errors)
            if (error.message.find(message) != std::string::npos) ++tally->messages[message];
    return true;
}

void printTally(const std::string& name, const Tally& tally) {
    std::printf("%s: %zu classes, javac accepts %zu; %zu errors\n", name.c_str(), tally.classes, tally.accepted,
                tally.errors);
    for (const auto& [limit, count] : tally.counts) std::printf("  %6d %s\n", count, limitName(limit));
    for (const auto& [message, count] : tally.messages) std::printf("  %6d with \"%s\"\n", count, message.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!readOptions(argc, argv, &options)) {
        std::fprintf(stderr, "usage: %s [--release N] [--classpath CP] [--in-module] [--unstated] JAR...\n", argv[0]);
        return 2;
    }
    Tally all;
    bool measured = true;
    for (const std::string& jar : options.jars) {
        Tally tally;
        if (!measureJar(options, jar, &tally)) {
            measured = false;
            continue;
        }
        printTally(jar, tally);
        all.add(tally);
    }
    printTally("all " + std::to_string(options.jars.size()) + " jars", all);
    std::fflush(stdout);
    return measured ? 0 : 1;
}
