// What the archive benches list: the files of a tree, and a tar archive
// read into one by the program's own reader.
#pragma once

#include <string>

#include "containers/Tar.h"
#include "filesets/FileSet.h"
#include "io/FileSystem.h"
#include "io/MemoryFile.h"

namespace bench {

inline int countFiles(FileSet* set) {
    int count = set->getFileCount();
    if (LinkedListObject* sets = set->getFileSets())
        for (__Position* pos = sets->getFirstEntry(); pos;) count += countFiles(static_cast<FileSet*>(sets->getNext(pos)));
    return count;
}

// The files of a tar archive, as the "Files" tree lists them.
inline int ourTarList(const std::string& path) {
    InputStreamPtr file = globalFileSystem()->openInputStream(String(path.c_str()));
    ByteArrayPtr bytes(file.get());
    SmartObject<ParserTar> parser = makeObject<ParserTar>();
    parser->setByteArray(bytes.get());
    SmartObject<Object> archive = parser->parse(String(path.c_str()));
    return countFiles(parser->m_root);
}

}  // namespace bench
