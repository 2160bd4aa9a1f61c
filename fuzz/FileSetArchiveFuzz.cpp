// libFuzzer target: reads a file-set tree (a workspace's folders and files)
// from archive bytes, walks it the way the workbench does (paths, counts,
// look-ups by path, comparisons) and writes it back. Refusals are
// Throwables; a crash, a sanitizer report or a hang is a fault. Nothing here
// touches the disk: a tree read from bytes has a driver without the disk
// flag, and only questions that stay in the model are asked.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "archive/Archive.h"
#include "filesets/DiskVolumes.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"
#include "filesets/MemFileSet.h"
#include "filesets/NamedFileSet.h"
#include "io/MemoryFile.h"
#include "FuzzSupport.h"

namespace {

bool registerOnce() {
    registerFileSetTypeClasses();
    registerFileSetClasses();
    registerDiskVolumesClasses();
    registerNamedFileSetClasses();
    registerMemFileSetClasses();
    return true;
}

// Every node, parents before children; the links are checked on the way.
void walk(FileSet* set, int depth, std::vector<Object*>& seen) {
    if (seen.size() > 100000) return;
    seen.push_back(set);
    set->getPath();
    set->getRootRelativePath();
    set->getRoot();
    for (__Position* pos = set->m_lstFiles ? set->m_lstFiles->getFirstEntry() : nullptr; pos;) {
        DataFile* file = static_cast<DataFile*>(set->m_lstFiles->getNext(pos));
        if (file->m_pParent != set) __builtin_trap();
        file->getPath();
        file->getRootRelativePath();
        file->getTypeCode();
        seen.push_back(file);
    }
    for (__Position* pos = set->m_lstFileSets ? set->m_lstFileSets->getFirstEntry() : nullptr; pos;) {
        FileSet* child = static_cast<FileSet*>(set->m_lstFileSets->getNext(pos));
        if (child->m_pParent != set) __builtin_trap();
        walk(child, depth + 1, seen);
    }
}

void exercise(FileSet* root) {
    std::vector<Object*> seen;
    walk(root, 0, seen);
    root->countAllFiles();
    root->equals(root);
    for (Object* node : seen) {
        String path = FileSet::s_class.isKindOf(node) ? static_cast<FileSet*>(node)->getRootRelativePath()
                                                      : static_cast<DataFile*>(node)->getRootRelativePath();
        if (DataFile::s_class.isKindOf(node) && root->findFileByPath(path) != node &&
            !static_cast<DataFile*>(node)->m_strFileName.isEmpty() && root->m_pParent == nullptr)
            root->findFileByFullPath(static_cast<DataFile*>(node)->getPath(), true);
        if (FileSet::s_class.isKindOf(node)) root->findFileSetByPath(path);
    }
    OutputStreamPtr out = newByteArrayStream();
    Archive ar(out.get(), String("fuzz"), 0);
    ar.writeObject(root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_registered = registerOnce();
    (void)s_registered;
    Object* root = nullptr;
    try {
        Archive ar(new BufferMedium(data, size), String("fuzz"), Archive::kLoading);
        root = ar.readObject(&FileSet::s_class);
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    if (!root) return 0;
    try {
        exercise(static_cast<FileSet*>(root));
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    root->Release();
    return 0;
}
