// Named file sets: virtual folders that the user arranges freely. A
// NamedDataFile is a link to a file anywhere on the disk (or at a web
// address) shown under a display name; a NamedFileSet a folder of links
// that may stand for a folder elsewhere. m_strPath is the folder that holds
// the node's file or folder, empty for the parent's own folder, so a node's
// path is where its file lies. The driver never lists folders; moving a
// link between virtual folders moves nothing on the disk.
//
// Archive form after the plain one: a flag byte (bit 0: the display name
// differs from the disk name, bit 1: the node has a folder of its own),
// then the display name and the folder when their bits are set.
#pragma once

#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"

class NamedDataFile : public DataFile {
    LARK_DECLARE_DATA_OBJECT(NamedDataFile)
public:
    NamedDataFile() {}
    // From a path or web address: its last part is the file name and the
    // display name, the rest the folder.
    explicit NamedDataFile(const String& path);

    String toString() const override { return m_strName; }
    bool equals(const Object* other) const override;
    void serialize(Archive& ar) override;
    String getParentPath() const override;
    bool hasValidName() const override;
    // The object this link stands for in a richer model; none here.
    virtual SmartObject<Object> getObjectFor(const String& what);

    void setFilePath(const String& path);
    void setDirectory(const String& folder);
    // The display name; keeps the parent's list sorted.
    void setName(const String& name);
    // Gives the file on the disk the display name.
    void syncFileName();

    String m_strName;
    String m_strPath;
};

class NamedFileSet : public FileSet {
    LARK_DECLARE_DATA_OBJECT(NamedFileSet)
public:
    NamedFileSet() {}
    explicit NamedFileSet(const String& path);

    String toString() const override { return m_strName; }
    bool equals(const Object* other) const override;
    void serialize(Archive& ar) override;
    String getParentPath() const override;

    void setPath(const String& path);
    void setName(const String& name);

    String m_strName;
    String m_strPath;
};

class NamedFileSetType : public FileSetType {
    LARK_DECLARE_CLASS(NamedFileSetType)
public:
    NamedFileSetType() {}

    FileSet* createFileSet(String name, FileSet* parent) override;
    DataFile* createDataFile(String name, FileSet* parent) override;
    bool moveFileSet(FileSet* target, FileSet* moved) override;
    bool moveFile(FileSet* target, DataFile* moved) override;
    void renameFileSet(FileSet* set, String newName) override;
    void renameFile(DataFile* file, String newName) override;
};

class RootNamedFileSet : public NamedFileSet {
    LARK_DECLARE_DATA_OBJECT(RootNamedFileSet)
public:
    // An empty root with a new named driver.
    RootNamedFileSet();
    ~RootNamedFileSet() override;

    String getParentPath() const override { return String(); }
    SmartObject<IFileSetActions> getType() const override { return SmartObject<IFileSetActions>(m_type); }

    IFileSetActions* m_type;  // owned
};

// Whether a text is a web address ("http://", "ftp://").
bool isWebLink(const String& text);

// Registers the named node, root and driver classes.
void registerNamedFileSetClasses();
