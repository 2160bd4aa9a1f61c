// Reads every class file under a folder with both class-file readers, the
// structure view and the parse into the source model, and prints how many
// were read, how many gave no result and how long it took. Built in the
// sanitizer tree (fuzz/), where a fault stops it with a report; run by
// tools/class-file-sweep.sh over the classes of the installed JDK.
#include <ftw.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codemodel/ObjectFileC.h"
#include "java/ClassFileParser.h"
#include "java/JavaNodes.h"
#include "text/TokenizerCode.h"

namespace {

std::vector<std::string> s_paths;

int collect(const char* path, const struct stat*, int type, struct FTW*) {
    std::string name = path;
    if (type == FTW_F && name.size() > 6 && name.compare(name.size() - 6, 6, ".class") == 0) s_paths.push_back(name);
    return 0;
}

template <class Reader>
bool readWith(const std::vector<uint8_t>& bytes) {
    SmartObject<Reader> reader = makeObject<Reader>();
    reader->setBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bool(reader->parse(String("sweep.class")));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    registerTokenizerCodeClasses();
    registerCodeModelClasses();
    registerJavaNodeClasses();
    nftw(argv[1], collect, 32, FTW_PHYS);
    int viewed = 0, parsed = 0;
    double slowest = 0;
    std::string slowestPath;
    auto start = std::chrono::steady_clock::now();
    for (const std::string& path : s_paths) {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto one = std::chrono::steady_clock::now();
        viewed += readWith<ViewerCLASS>(bytes) ? 1 : 0;
        parsed += readWith<ParserCLASS>(bytes) ? 1 : 0;
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - one).count();
        if (seconds > slowest) {
            slowest = seconds;
            slowestPath = path;
        }
    }
    double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu class files: %d structure views, %d models, %.1f s (slowest %.3f s: %s)\n", s_paths.size(), viewed,
                parsed, total, slowest, slowestPath.c_str());
    return viewed == static_cast<int>(s_paths.size()) && parsed == viewed ? 0 : 1;
}
