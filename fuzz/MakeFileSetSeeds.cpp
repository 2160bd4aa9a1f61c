// Writes seed archives of file-set trees for FileSetArchiveFuzz:
//   MakeFileSetSeeds <folder>
// Trees of model-only nodes (a plain driver never touches the disk), from
// one empty root to nested folders with files, statuses and dates.
#include <cstdio>
#include <string>

#include "archive/Archive.h"
#include "filesets/DiskVolumes.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"
#include "filesets/MemFileSet.h"
#include "filesets/NamedFileSet.h"
#include "io/FileStream.h"
#include "io/FileSystem.h"

namespace {

// Hangs a new folder under parent and hands it back, so that the caller can build the next level
// beneath it.
SmartObject<FileSet> child(FileSet* parent, const char* name) {
    SmartObject<FileSet> set = makeObject<FileSet>(String(name));
    parent->addFileSet(set);
    return set;
}

// Adds a file with a chosen status and time. The time may be negative: x.java gets -5000, five
// seconds before the zero point.
void file(FileSet* parent, const char* name, int32_t status, int64_t millis) {
    SmartObject<DataFile> f = makeObject<DataFile>(String(name));
    parent->addFile(f);
    f->m_status = status;
    f->m_lastModified->setTime(millis);
}

// Writes one tree as one archive file. The archive is declared after the stream and is therefore
// destroyed first, while the stream it was built on is still held.
void save(Object* root, const std::string& path) {
    OutputStreamPtr out = globalFileSystem()->openOutputStream(String(path.c_str()), 3);
    Archive ar(out.get(), String(path.c_str()), 0);
    ar.writeObject(root);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeFileSetSeeds <folder>\n");
        return 2;
    }
    // The classes are registered before the first tree is built or saved.
    registerFileSetTypeClasses();
    registerFileSetClasses();
    registerDiskVolumesClasses();
    registerNamedFileSetClasses();
    registerMemFileSetClasses();
    std::string folder = argv[1];

    SmartObject<RootFileSet> empty = makeObject<RootFileSet>(String("/"), nullptr);
    save(empty, folder + "/empty-root");

    SmartObject<RootFileSet> root = makeObject<RootFileSet>(String("/work"), nullptr);
    SmartObject<FileSet> src = child(root, "src");
    SmartObject<FileSet> lib = child(src, "lib");
    child(root, "Docs");
    file(root, "README", 1, 0);
    file(src, "a.c", 0, 1700000000000LL);
    file(src, "B.H", 0, 1600000000000LL);
    file(lib, "x.java", 1, -5000);
    save(root, folder + "/tree");
    // src still hangs under root when it is saved alone, so this archive starts in the middle of a
    // tree. The set saved as plain-set was never added to a parent.
    save(src, folder + "/subtree");

    SmartObject<FileSet> loose = makeObject<FileSet>(String("loose"));
    file(loose, "one.txt", 0, 1000);
    save(loose, folder + "/plain-set");

    SmartObject<RootDisk> disk = makeObject<RootDisk>(String("/"), nullptr);
    SmartObject<FileSet> usr = child(disk, "usr");
    // Makes f0.h to f19.h with alternating status and times one second apart: f7.h gets status 1
    // and time 7000. The temporary std::string lives until the call returns, which keeps c_str()
    // valid.
    for (int i = 0; i < 20; ++i) file(usr, ("f" + std::to_string(i) + ".h").c_str(), i % 2, i * 1000);
    save(disk, folder + "/disk");

    SmartObject<RootNamedFileSet> named = makeObject<RootNamedFileSet>();
    // The names differ in form on purpose: absolute paths, a URL with a path, a URL with a host
    // alone and, below, a bare word.
    named->getOrCreateFileSet(String("/home/user/src"));
    named->getOrCreateFile(String("/etc/hosts"));
    named->getOrCreateFile(String("http://example.org/a/page.html"));
    named->getOrCreateFile(String("ftp://example.org"));
    FileSet* virtualFolder = named->getOrCreateFileSet(String("Notes"));
    // The cast is unchecked: it relies on this folder creating its files as NamedDataFile.
    NamedDataFile* link = static_cast<NamedDataFile*>(virtualFolder->getOrCreateFile(String("/tmp/x/todo.txt")));
    link->setName(String("Things to do"));
    save(named, folder + "/named");

    SmartObject<RootMemFileSet> tar = makeObject<RootMemFileSet>(String("Tar"), nullptr);
    // Both paths begin with usr and part after it, so the tree branches below a common first
    // folder.
    tar->getOrCreateFileByPath(String("usr/share/doc/readme.txt"));
    tar->getOrCreateFileByPath(String("usr/bin/tool"));
    save(tar, folder + "/memory");
    return 0;
}
