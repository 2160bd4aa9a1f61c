// The nodes of an archive's tree. A data file (and, where the format has
// them, a folder) knows its entry by number, -1 for none; the root holds
// the driver that reads the archive. Each format names its own node classes
// on these, so that its driver and its archived class names stay its own;
// the entry numbers and the driver are transient fields.
#pragma once

#include "filesets/FileSet.h"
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
    // Takes a reference to the new driver and lets the old one go.
    void takeDriver(IFileSetActions* driver) {
        if (driver) driver->AddRef();
        if (m_type) m_type->Release();
        m_type = driver;
    }
};

// The transient fields of the nodes.
template <class X>
void addEntryIndexField(ObjectFields* table) {
    FieldTable<X>(table).addInteger("m_entryIndex", &X::m_entryIndex).setTransient();
}
template <class X>
void addDriverField(ObjectFields* table) {
    FieldTable<X>(table).addInterface("m_type", "IFileSetActions", &X::m_type).setTransient();
}
