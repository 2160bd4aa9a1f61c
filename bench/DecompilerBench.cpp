// Decompiling a whole jar to Java files (maven-core's 411 classes by
// default): ours reads every class into the source model, which decompiles
// each method, and writes the model as Java text into one file per class;
// procyon (Debian's procyon-decompiler, `procyon -jar`) decompiles the same
// jar into a folder in the same run. Both wall times count the whole work,
// procyon's start-up included, since that is what a user waits for; peak
// memory is our process's and procyon's (the largest child).
//
// A second jar (guava's classes that use no invokedynamic, by default)
// checks that our time grows with the bytes of code, not faster.
//
// Then the first jar as whole processes: procyon's run above beside this
// program started again (three times, the median) to read the jar with our
// own ZIP reader, decompile every class into files and exit.
//   build/bench/DecompilerBench [jar] [second jar] [--ours-only]
// bench/decompiler-bench.sh installs procyon and runs it.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "JarByOurZip.h"
#include "JarClasses.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/JavaFormatter.h"
#include "codemodel/ObjectFileC.h"
#include "io/Stream.h"
#include "java/BytecodeDecoder.h"
#include "java/ClassFileParser.h"
#include "java/JavaNodes.h"
#include "text/TokenizerCode.h"

namespace {

typedef std::chrono::steady_clock Clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

long peakKilobytes(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

// Writes what the formatter hands it into one file.
class FileSink : public OutputStream {
public:
    explicit FileSink(const std::string& path) : m_out(path, std::ios::binary) {}
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    void close() override {}
    void flush() override { m_out.flush(); }
    void write(const unsigned char* b, int len) override { write(b, 0, len); }
    void write(int b) override { m_out.put(static_cast<char>(b)); }
    void write(const unsigned char* b, int off, int len) override {
        m_out.write(reinterpret_cast<const char*>(b) + off, len);
    }

private:
    std::ofstream m_out;
};

void registerOnce() {
    registerTokenizerCodeClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
    registerJavaNodeClasses();
    registerFormaterJavaClasses();
    CodeKeyword::initTables();
}

struct Decompiled {
    size_t classes = 0;
    size_t bytes = 0;  // of class files
    double seconds = 0;
};

Decompiled decompileAll(const std::vector<JarClass>& classes, const std::filesystem::path& out) {
    Decompiled done;
    Clock::time_point start = Clock::now();
    SmartObject<FormaterJava> formater = makeObject<FormaterJava>();
    for (const JarClass& cls : classes) {
        SmartObject<ParserCLASS> reader = makeObject<ParserCLASS>();
        reader->setBuffer(cls.bytes.data(), static_cast<uint32_t>(cls.bytes.size()));
        SmartObject<Object> file = reader->parse(String(cls.path.c_str()));
        std::filesystem::path target = out / (cls.path.substr(0, cls.path.size() - 6) + ".java");
        std::filesystem::create_directories(target.parent_path());
        FileSink sink(target.string());
        formater->format(file.get(), &sink);
        formater->getWriter().setOutput(nullptr);
        ++done.classes;
        done.bytes += cls.bytes.size();
    }
    done.seconds = secondsSince(start);
    return done;
}

// Classes none of whose methods holds an invokedynamic.
std::vector<JarClass> withoutInvokeDynamic(std::vector<JarClass> classes) {
    std::vector<JarClass> kept;
    for (JarClass& cls : classes) {
        const std::string text(cls.bytes.begin(), cls.bytes.end());
        // An invokedynamic names a bootstrap method: a class without the
        // "BootstrapMethods" attribute has none.
        if (text.find("BootstrapMethods") == std::string::npos) kept.push_back(std::move(cls));
    }
    return kept;
}

void printRun(const char* name, const Decompiled& run) {
    std::printf("%-28s %5zu classes %8.1f KB  %8.1f ms  %6.3f ms/KB\n", name, run.classes, run.bytes / 1024.0,
                run.seconds * 1000, run.seconds * 1000 / (run.bytes / 1024.0));
}

// As a whole process: the jar read by our ZIP reader, decompiled into a folder.
int decompilePiece(const std::string& jar, const std::string& folder) {
    bench::registerJarReading();
    return decompileAll(bench::readJarClassesOurselves(jar), folder).classes > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    registerOnce();
    // As a whole process: "decompile", the jar and the folder to write into.
    if (bench::isOwnProcessRun(argc, argv)) return argc > 4 ? decompilePiece(argv[3], argv[4]) : 2;
    const std::string jar = argc > 1 ? argv[1] : "/usr/share/java/maven3-core.jar";
    const std::string second = argc > 2 ? argv[2] : "/usr/share/java/guava.jar";
    bench::registerJarReading();
    TempDir dir;
    std::vector<JarClass> classes = readJarClasses(jar, dir);
    if (classes.empty()) {
        std::fprintf(stderr, "no classes read from %s\n", jar.c_str());
        return 1;
    }
    TempDir secondDir;
    std::vector<JarClass> larger = withoutInvokeDynamic(readJarClasses(second, secondDir));

    const Decompiled ours = decompileAll(classes, std::filesystem::path(dir.path()) / "ours");
    const Decompiled oursLarger = larger.empty() ? Decompiled() : decompileAll(larger, std::filesystem::path(secondDir.path()) / "ours");
    const long oursPeak = peakKilobytes(RUSAGE_SELF);
    if (argc > 3 && std::string(argv[3]) == "--ours-only") {
        printRun(jar.c_str(), ours);
        if (!larger.empty()) printRun((second + " (no indy)").c_str(), oursLarger);
        return 0;
    }

    Clock::time_point start = Clock::now();
    ProgramResult procyon = runProgram({"procyon", "-jar", jar, "-o", dir / "procyon"}, ProgramErrors::merged);
    const double theirs = secondsSince(start);
    const long theirPeak = peakKilobytes(RUSAGE_CHILDREN);
    if (!procyon.ok()) {
        std::fprintf(stderr, "procyon failed (bench/decompiler-bench.sh installs it)\n%s\n", procyon.output.c_str());
        return 1;
    }

    printRun(jar.c_str(), ours);
    if (!larger.empty()) printRun((second + " (no indy)").c_str(), oursLarger);
    std::printf("ours:    %8.1f ms  peak %7.1f MB\n", ours.seconds * 1000, oursPeak / 1024.0);
    std::printf("procyon: %8.1f ms  peak %7.1f MB\n", theirs * 1000, theirPeak / 1024.0);
    std::printf("ratio:   %8.1fx faster, %.1fx less memory\n", theirs / ours.seconds,
                static_cast<double>(theirPeak) / static_cast<double>(oursPeak));

    if (!bench::sameClasses(classes, bench::readJarClassesOurselves(jar)))
        std::printf("our ZIP reader did not read the classes unzip read; the whole-process times are not comparable\n");
    const std::string wholeOut = dir / "whole";
    std::vector<double> ourProcess;
    for (int round = 0; round < 3; ++round) ourProcess.push_back(bench::ownProcessMillis("decompile", {jar, wholeOut}));
    bench::reportWholeProcesses("decompile the jar into files", ourProcess, {theirs * 1000}, "procyon");
    return 0;
}
