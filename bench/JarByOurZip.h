// The classes of a jar read by the program's own ZIP reader, as a jar a user
// opens is read: the classes JarClasses.h takes from unzip (outside
// META-INF, module descriptors left out), in the tree's order. The benches'
// whole processes read their jar this way, as their peers read it
// themselves.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "JarClasses.h"
#include "containers/Zip.h"
#include "io/FileSystem.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"

namespace bench {

inline void registerJarReading() {
    registerBinaryParserClasses();
    registerFileSetClasses();
    registerMemFileSetClasses();
    registerZipParser();
}

inline bool isListedClass(const std::string& path) {
    const std::string suffix = ".class";
    return path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0 &&
           path.rfind("META-INF/", 0) != 0 && path.find("module-info") == std::string::npos;
}

inline void collectClasses(FileSet* set, std::vector<JarClass>& classes) {
    if (LinkedListObject* files = set->getFiles()) {
        for (__Position* pos = files->getFirstEntry(); pos;) {
            DataFile* file = static_cast<DataFile*>(files->getNext(pos));
            std::string path = file->getRootRelativePath().c_str();
            if (!path.empty() && path[0] == '/') path.erase(0, 1);
            if (!isListedClass(path)) continue;
            JarClass cls;
            cls.path = path;
            cls.name = path.substr(0, path.size() - 6);
            std::replace(cls.name.begin(), cls.name.end(), '/', '.');
            InputStreamPtr stream = file->getInputStream();
            unsigned char buffer[1 << 14];
            for (int n; stream && (n = stream->read(buffer, 0, sizeof buffer)) > 0;)
                cls.bytes.insert(cls.bytes.end(), buffer, buffer + n);
            classes.push_back(std::move(cls));
        }
    }
    if (LinkedListObject* sets = set->getFileSets())
        for (__Position* pos = sets->getFirstEntry(); pos;) collectClasses(static_cast<FileSet*>(sets->getNext(pos)), classes);
}

// Empty when the jar cannot be opened.
inline std::vector<JarClass> readJarClassesOurselves(const std::string& jar) {
    std::vector<JarClass> classes;
    InputStreamPtr file;
    try {
        file = globalFileSystem()->openInputStream(String(jar.c_str()));
    } catch (Exception* e) {
        Throwable::Delete(e);
    }
    if (!file) return classes;
    ByteArrayPtr bytes(file.get());
    SmartObject<ParserZip> parser = makeObject<ParserZip>();
    parser->setByteArray(bytes.get());
    SmartObject<Object> archive = parser->parse(String(jar.c_str()));
    if (parser->m_root) collectClasses(parser->m_root, classes);
    return classes;
}

// Whether both readers took the same classes with the same bytes.
inline bool sameClasses(std::vector<JarClass> a, std::vector<JarClass> b) {
    auto byPath = [](const JarClass& x, const JarClass& y) { return x.path < y.path; };
    std::sort(a.begin(), a.end(), byPath);
    std::sort(b.begin(), b.end(), byPath);
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const JarClass& x, const JarClass& y) { return x.path == y.path && x.bytes == y.bytes; });
}

}  // namespace bench
