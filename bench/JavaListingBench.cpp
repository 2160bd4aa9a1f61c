// Listing every method of every class of a jar (maven-core's 411 classes by
// default): our decoder and listing against `javap -c -p` over the same
// classes in one virtual machine, in the same run. Ours reads each class
// file's methods, decodes them and makes every listing line; javap's time
// is its whole run, start-up included, since that is what a user waits for.
//   build/bench/JavaListingBench [jar]
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "ClassFileCode.h"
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

}  // namespace

int main(int argc, char** argv) {
    const std::string jar = argc > 1 ? argv[1] : "/usr/share/java/maven3-core.jar";
    TempDir dir;
    std::vector<JarClass> classes = readJarClasses(jar, dir);
    if (classes.empty()) {
        std::fprintf(stderr, "no classes read from %s\n", jar.c_str());
        return 1;
    }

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
    return 0;
}
