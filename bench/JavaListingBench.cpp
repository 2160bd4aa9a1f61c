// Listing every method of every class of a jar (maven-core's 411 classes by
// default): our decoder and listing against `javap -c -p` over the same
// classes in one virtual machine, in the same run. Ours reads each class
// file's methods, decodes them and makes every listing line; javap's time
// is its whole run, start-up included, since that is what a user waits for.
// Then both as whole processes, three alternating runs: javap writing to
// /dev/null, and this program started again to read the jar with our own
// ZIP reader and list it.
//   build/bench/JavaListingBench [jar]
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "ClassFileCode.h"
#include "JarByOurZip.h"
#include "JarClasses.h"
#include "java/BytecodeDecoder.h"
#include "util/Vector.h"

namespace {

typedef std::chrono::steady_clock Clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Listed {
    size_t methods = 0;
    size_t lines = 0;
    size_t bytes = 0;
};

Listed listAll(const std::vector<JarClass>& classes) {
    Listed listed;
    for (const JarClass& cls : classes) {
        ClassFileCode file(cls.bytes);
        for (const MethodCode& method : file.methods()) {
            BytecodeDecoder decoder;
            SmartObject<VectorObject> list =
                decoder.decodeAll(method.code.data(), static_cast<int32_t>(method.code.size()));
            for (int i = 0; i < list->size(); ++i) listed.bytes += static_cast<Object*>(list->get(i))->toString().length();
            listed.lines += static_cast<size_t>(list->size());
            ++listed.methods;
        }
    }
    return listed;
}

// javap over every class as a whole process, its listing thrown away.
double javapProcessMillis(const std::string& jar, const std::vector<JarClass>& classes) {
    std::vector<std::string> args{"javap", "-c", "-p", "-classpath", jar};
    for (const JarClass& cls : classes) args.push_back(cls.name);
    bench::Clock::time_point start = bench::Clock::now();
    int status = bench::runPeer(args);
    return status == 0 ? bench::millisSince(start) : -1;
}

// As a whole process: the jar read by our ZIP reader and every method listed.
int listPiece(const std::string& jar) {
    bench::registerJarReading();
    return listAll(bench::readJarClassesOurselves(jar)).methods > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // As a whole process: "list" and the jar.
    if (bench::isOwnProcessRun(argc, argv)) return argc > 3 ? listPiece(argv[3]) : 2;
    const std::string jar = argc > 1 ? argv[1] : "/usr/share/java/maven3-core.jar";
    bench::registerJarReading();
    TempDir dir;
    std::vector<JarClass> classes = readJarClasses(jar, dir);
    if (classes.empty()) {
        std::fprintf(stderr, "no classes read from %s\n", jar.c_str());
        return 1;
    }
    if (!bench::sameClasses(classes, bench::readJarClassesOurselves(jar)))
        std::printf("our ZIP reader did not read the classes unzip read; the whole-process times are not comparable\n");

    listAll(classes);  // the opcode table and the class pools are made once
    constexpr int kRounds = 5;
    double ours = 1e9;
    Listed listed;
    for (int round = 0; round < kRounds; ++round) {
        Clock::time_point start = Clock::now();
        listed = listAll(classes);
        ours = std::min(ours, secondsSince(start));
    }

    Clock::time_point start = Clock::now();
    ProgramResult javap = javapClasses(jar, classes);
    const double theirs = secondsSince(start);
    if (!javap.ok()) {
        std::fprintf(stderr, "javap failed\n");
        return 1;
    }

    std::printf("%zu classes, %zu methods, %zu instructions (%zu bytes of listing)\n", classes.size(), listed.methods,
                listed.lines, listed.bytes);
    std::printf("ours  (best of %d): %8.2f ms\n", kRounds, ours * 1000);
    std::printf("javap -c -p       : %8.2f ms (%zu bytes of output)\n", theirs * 1000, javap.output.size());
    std::printf("ratio             : %8.1fx faster\n", theirs / ours);

    std::vector<double> ourProcess, javapProcess;
    for (int round = 0; round < 3; ++round) {
        javapProcess.push_back(javapProcessMillis(jar, classes));
        ourProcess.push_back(bench::ownProcessMillis("list", {jar}));
    }
    bench::reportWholeProcesses("list every method", ourProcess, javapProcess, "javap -c -p");
    return 0;
}
