#include "filesets/ArchiveFileSetType.h"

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

void registerArchiveFileSetTypeClasses() {
    ArchiveFileInfo::registerCodeObject();
    ArchiveFileSetType::registerCodeObject();
}
