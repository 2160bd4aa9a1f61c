// The nodes of an archive's tree. A data file (and, where the format has
// them, a folder) knows its entry by number, -1 for none; the root holds
// the driver that reads the archive. Each format names its own node classes
// on these, so that its driver and its archived class names stay its own;
// the entry numbers and the driver are transient fields.
#pragma once

#include "filesets/FileSet.h"
#include "props/ObjectProperties.h"
#include "reflect/DataObject.h"
#include "reflect/ObjectFields.h"

// A node with the number of its entry in the archive.
template <class Node>
class ArchiveEntryNode : public Node {
public:
    ArchiveEntryNode() : m_entryIndex(-1) {}
    explicit ArchiveEntryNode(const String& name) : Node(name), m_entryIndex(-1) {}

    int32_t m_entryIndex;
};

// A data file of an archive: its status and date never change.
class ArchiveDataFile : public ArchiveEntryNode<DataFile> {
public:
    using ArchiveEntryNode::ArchiveEntryNode;

    void updateStatus() override {}
};

// The root of an archive's tree; it owns its driver.
template <class SetNode>
class ArchiveRoot : public SetNode {
public:
    ArchiveRoot() : m_type(nullptr) {}
    explicit ArchiveRoot(const String& name) : SetNode(name), m_type(nullptr) {}
    ~ArchiveRoot() override {
        this->clearChildren();
        if (m_type) m_type->Release();
    }

    String getParentPath() const override { return String(); }
    SmartObject<IFileSetActions> getType() const override { return SmartObject<IFileSetActions>(m_type); }

    IFileSetActions* m_type;  // owned

protected:
    // Drives the tree with a new driver of that class over the archive.
    template <class Driver, class Archive>
    void driveArchive(Archive* archive) {
        SmartObject<Driver> driver = makeObject<Driver>();
        driver->m_archive = archive;
        takeDriver(driver.get());
    }

    // Takes a reference to the new driver and lets the old one go.
    void takeDriver(IFileSetActions* driver) {
        if (driver) driver->AddRef();
        if (m_type) m_type->Release();
        m_type = driver;
    }
};

// A driver that reads its tree's entries from an archive object. The
// archive owns the tree that owns the driver, so the driver does not count it.
template <class DriverBase, class Archive>
class ArchiveReaderType : public DriverBase {
public:
    Archive* m_archive = nullptr;
};

// Starts a parse's tree: a new archive object over the parser's bytes and
// its root, which shows the file's name, drives the archive and is held by
// it. The parser's two slots take a reference each; the last parse's go.
template <class Archive, class Root>
SmartObject<Archive> startArchiveTree(const String& fileName, IByteArray* bytes, const char* rootName,
                                      Archive*& archiveSlot, FileSet*& rootSlot) {
    SmartObject<Archive> archive = makeObject<Archive>();
    holdReference(archiveSlot, archive.get());
    archive->init(fileName, bytes);
    SmartObject<Root> root = makeObject<Root>(String(rootName));
    holdReference(rootSlot, static_cast<FileSet*>(root.get()));
    root->setName(fileName);
    root->setArchive(archive);
    archive->addObject(root);
    return archive;
}

// The transient fields of the nodes.
template <class X>
void addEntryIndexField(ObjectFields* table) {
    FieldTable<X>(table).addInteger("m_entryIndex", &X::m_entryIndex).setTransient();
}
template <class X>
void addDriverField(ObjectFields* table) {
    FieldTable<X>(table).addInterface("m_type", "IFileSetActions", &X::m_type).setTransient();
}
