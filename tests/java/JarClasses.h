// The classes of a jar as javac left them: listed and unpacked by unzip
// into a scratch folder, with the names javap takes.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TempDir.h"

struct JarClass {
    std::string path;  // inside the jar: "org/apache/commons/cli/Option.class"
    std::string name;  // for javap: "org.apache.commons.cli.Option"
    std::vector<uint8_t> bytes;
};

// Class files outside META-INF, module descriptors left out; empty when the
// jar cannot be read.
inline std::vector<JarClass> readJarClasses(const std::string& jar, const TempDir& dir) {
    std::vector<JarClass> classes;
    ProgramResult listing = runProgram({"unzip", "-Z1", jar});
    if (!listing.ok() || !runProgram({"unzip", "-q", "-o", jar, "-d", dir.path()}).ok()) return classes;
    size_t start = 0;
    while (start < listing.output.size()) {
        size_t end = listing.output.find('\n', start);
        if (end == std::string::npos) end = listing.output.size();
        std::string path = listing.output.substr(start, end - start);
        start = end + 1;
        const std::string suffix = ".class";
        if (path.size() <= suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0 ||
            path.rfind("META-INF/", 0) == 0 || path.find("module-info") != std::string::npos)
            continue;
        JarClass cls;
        cls.path = path;
        cls.name = path.substr(0, path.size() - suffix.size());
        for (char& c : cls.name)
            if (c == '/') c = '.';
        std::ifstream in(dir / path, std::ios::binary);
        cls.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        classes.push_back(std::move(cls));
    }
    return classes;
}

// javap's listing of all the classes, in one virtual machine.
inline ProgramResult javapClasses(const std::string& classPath, const std::vector<JarClass>& classes) {
    std::vector<std::string> args{"javap", "-c", "-p", "-classpath", classPath};
    for (const JarClass& cls : classes) args.push_back(cls.name);
    return runProgram(withFirstTierJit(args));
}
