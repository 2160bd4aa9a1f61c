#include "filesets/ArchiveFileSetType.h"

#include <algorithm>
#include <cstring>
#include <vector>

LARK_IMPLEMENT_CLASS(ArchiveFileInfo, CodeObject)
LARK_IMPLEMENT_ABSTRACT_CLASS(ArchiveFileSetType, CodeObject)
LARK_BEGIN_INTERFACE_MAP(ArchiveFileInfo, CodeObject)
LARK_END_INTERFACE_MAP()
LARK_BEGIN_INTERFACE_MAP(ArchiveFileSetType, CodeObject)
LARK_INTERFACE(ArchiveFileSetType, IFileSetActions)
LARK_END_INTERFACE_MAP()

static const bool s_archivePoolSizes = (ArchiveFileInfo::s_class.setElementsPerBlock(4), true);

FileFindPtr ArchiveFileSetType::makeFileInfo(DataFile* file, uint32_t length) {
    SmartObject<ArchiveFileInfo> info = makeObject<ArchiveFileInfo>(file, length);
    return FileFindPtr(static_cast<IFileFind*>(info.get()));
}

ArchiveEntryFacts ArchiveFileSetType::describeEntry(DataFile*) { return {false, 0, false}; }

InputStreamPtr ArchiveFileSetType::openEntry(DataFile*) { return InputStreamPtr(); }

FileFindPtr ArchiveFileSetType::getFileInfo(DataFile* file) {
    ArchiveEntryFacts facts = describeEntry(file);
    return facts.isEntry ? makeFileInfo(file, static_cast<uint32_t>(facts.length)) : FileFindPtr();
}

SmartObject<FileSet> ArchiveFileSetType::newFileSet(const String& name) { return makeObject<FileSet>(name); }

SmartObject<DataFile> ArchiveFileSetType::newDataFile(const String& name) { return makeObject<DataFile>(name); }

FileSet* ArchiveFileSetType::createFileSet(String name, FileSet* parent) {
    if (!parent || !isValidNodeName(name)) return nullptr;
    SmartObject<FileSet> set = newFileSet(name);
    return parent->addFileSet(set) ? set.get() : nullptr;
}

DataFile* ArchiveFileSetType::createDataFile(String name, FileSet* parent) {
    if (!parent || !isValidNodeName(name)) return nullptr;
    SmartObject<DataFile> file = newDataFile(name);
    return parent->addFile(file) ? file.get() : nullptr;
}

void ArchiveFileSetType::renameFileSet(FileSet* set, String newName) {
    if (set && isValidNodeName(newName)) set->setName(newName);
}

void ArchiveFileSetType::renameFile(DataFile* file, String newName) {
    if (file && isValidNodeName(newName)) file->setName(newName);
}

String archiveNameText(const char* chars, int length) {
    return String::adoptArray(String::concatArrays(chars, length, nullptr, 0));
}

// ---------------------------------------------------------------------------
// ArchivePathCursor

ArchivePathCursor::ArchivePathCursor(FileSet* root) : m_root(root), m_driver(nullptr) {
    if (root) m_driver = root->getType().detach();
}

ArchivePathCursor::~ArchivePathCursor() {
    if (m_driver) m_driver->Release();
}

// As FileSet::getOrCreateFileSet: the child of that exact name, else a new
// one from the tree's driver.
FileSet* ArchivePathCursor::childFolder(FileSet* parent, const char* name, int length) {
    if (FileSet* known = parent->findFileSet(NodeNameView{name, length})) return known;
    return m_driver ? m_driver->createFileSet(String(name, length), parent) : nullptr;
}

String ArchivePathCursor::fullText() {
    return String("the entries' paths need more than ") + String(std::to_string(kMaxFolders).c_str()) +
           String(" folders: the entries from there on are not listed");
}

// The parts the path shares with the last one keep their folders; the walk
// goes on after the last shared part, one look-up a part.
FileSet* ArchivePathCursor::folder(const char* path, int length) {
    if (!m_root || length < 0) return nullptr;
    const int common = std::min(length, static_cast<int>(m_path.size()));
    int same = 0;
    while (same < common && path[same] == m_path[static_cast<size_t>(same)]) ++same;
    // A part is shared when the paths agree up to its end and the new path
    // ends there or goes on with a separator.
    size_t kept = 0;
    while (kept < m_parts.size()) {
        const int end = m_parts[kept].first;
        if (end > same || (end == same && end != length && path[end] != '/')) break;
        ++kept;
    }
    m_parts.resize(kept);
    m_path.assign(path, static_cast<size_t>(length));
    if (kept > 0 && m_parts.back().first == length) return m_parts.back().second;
    FileSet* set = kept > 0 ? m_parts.back().second : m_root;
    for (int start = kept > 0 ? m_parts.back().first + 1 : 0;;) {
        const int end = partEnd(path, start, length);
        FileSet* known = set->findFileSet(NodeNameView{path + start, end - start});
        if (!known) return madeFolders(set, path, start, length);
        set = known;
        m_parts.emplace_back(end, set);
        if (end == length) return set;
        start = end + 1;
    }
}

int ArchivePathCursor::partEnd(const char* path, int start, int length) {
    const void* slash = std::memchr(path + start, '/', static_cast<size_t>(length - start));
    return slash ? static_cast<int>(static_cast<const char*>(slash) - path) : length;
}

// Below a folder just made there is nothing yet, so every part from
// `start` on is new. An archive's driver makes them from the deepest up,
// each added to the one above while that one is still outside the tree,
// and the top one last: no addition walks a chain of new folders up to the
// root, and a path of n parts costs n steps, not n * n / 2.
FileSet* ArchivePathCursor::madeFolders(FileSet* parent, const char* path, int start, int length) {
    std::vector<std::pair<int, int>> parts;  // start and end of each new part
    for (int at = start;; at = parts.back().second + 1) {
        parts.emplace_back(at, partEnd(path, at, length));
        if (parts.back().second == length) break;
    }
    if (m_bFull || parts.size() > kMaxFolders - m_nFolders) {
        m_bFull = true;
        return forgetPath();
    }
    m_nFolders += parts.size();
    auto* type = dynamic_cast<ArchiveFileSetType*>(m_driver);
    std::vector<SmartObject<FileSet>> made(parts.size());
    for (size_t i = parts.size(); type && i-- > 0;) {
        const String name(path + parts[i].first, parts[i].second - parts[i].first);
        if (isValidNodeName(name)) made[i] = type->newFileSet(name);
        if (!made[i] || (i + 1 < parts.size() && !made[i]->addFileSet(made[i + 1].get()))) return forgetPath();
    }
    FileSet* set = parent;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!type) {
            set = childFolder(set, path + parts[i].first, parts[i].second - parts[i].first);
        } else if (i == 0) {
            set = parent->addFileSet(made[0].get()) ? made[0].get() : nullptr;
        } else {
            set = made[i].get();
        }
        if (!set) return forgetPath();
        m_parts.emplace_back(parts[i].second, set);
    }
    return set;
}

FileSet* ArchivePathCursor::forgetPath() {
    m_parts.clear();
    m_path.clear();
    return nullptr;
}

FileSet* ArchivePathCursor::folderOfFile(const char* path, int length, NodeNameView& name) {
    const char* slash = length > 0 ? static_cast<const char*>(memrchr(path, '/', static_cast<size_t>(length))) : nullptr;
    const int cut = slash ? static_cast<int>(slash - path) : -1;
    name = NodeNameView{path + cut + 1, length - cut - 1};
    return cut < 0 ? m_root : folder(path, cut);
}

// As FileSet::getOrCreateFile in the path's folder.
DataFile* ArchivePathCursor::file(const char* path, int length) {
    NodeNameView name{nullptr, 0};
    FileSet* set = folderOfFile(path, length, name);
    if (!set || name.length <= 0) return nullptr;
    if (DataFile* known = set->findFile(name)) return known;
    return m_driver ? m_driver->createDataFile(archiveNameText(name.chars, name.length), set) : nullptr;
}

void registerArchiveFileSetTypeClasses() {
    ArchiveFileInfo::registerCodeObject();
    ArchiveFileSetType::registerCodeObject();
}
