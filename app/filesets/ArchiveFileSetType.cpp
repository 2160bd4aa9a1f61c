#include "filesets/ArchiveFileSetType.h"

#include <cstring>
#include <algorithm>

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

ArchivePathCursor::ArchivePathCursor(FileSet* root) : m_root(root), m_driver(nullptr), m_lastFolder(nullptr) {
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

// A path not walked before is walked from its longest walked folder on.
FileSet* ArchivePathCursor::folder(const char* path, int length) {
    if (!m_root || length < 0) return nullptr;
    const std::string_view wanted(path, static_cast<size_t>(length));
    if (m_lastFolder && wanted == m_lastPath) return m_lastFolder;
    FileSet* set = nullptr;
    auto known = m_folders.find(wanted);
    if (known != m_folders.end()) {
        set = known->second;
    } else {
        const size_t cut = wanted.rfind('/');
        FileSet* parent = cut == std::string_view::npos ? m_root : folder(path, static_cast<int>(cut));
        const size_t start = cut == std::string_view::npos ? 0 : cut + 1;
        set = parent ? childFolder(parent, path + start, length - static_cast<int>(start)) : nullptr;
        if (!set) return nullptr;
        m_folders.emplace(wanted, set);
    }
    m_lastPath.assign(wanted);
    m_lastFolder = set;
    return set;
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
