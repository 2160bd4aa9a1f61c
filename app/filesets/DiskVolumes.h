// The disk in the workspace: "MyComputer" holds one RootDisk per drive the
// file system names (on this platform the one drive "/"), each a tree whose
// driver lists folders on demand.
#pragma once

#include "filesets/FileSet.h"

class VectorObject;

class RootDisk : public RootFileSet {
    LARK_DECLARE_CLASS(RootDisk)
public:
    // An empty root with a plain driver.
    RootDisk() {}
    RootDisk(const String& name, IFileSetActions* driver) : RootFileSet(name, driver) {}
};

class DiskVolumes : public DataObject {
    LARK_DECLARE_DATA_OBJECT(DiskVolumes)
public:
    DiskVolumes();
    // Builds one drive per drive name of the file system, with the driver.
    DiskVolumes(const String& name, IFileSetActions* driver);
    ~DiskVolumes() override;

    String toString() const override { return m_strName; }
    // The file at an absolute path, listing folders on the way; null when
    // no drive holds it.
    DataFile* findFile(const String& fullPath);
    int getDiskCount() const;
    RootDisk* getDisk(int index) const;

    String m_strName;
    VectorObject* m_disks;  // owned, RootDisk elements

private:
    void buildDiskList(IFileSetActions* driver);
};

// "MyComputer", built on the first call after start-up or after a release.
DiskVolumes* globalDiskVolumes();
// At exit: lets go of "MyComputer" (views that still show it keep theirs).
void releaseDiskVolumes();

// Registers RootDisk and DiskVolumes.
void registerDiskVolumesClasses();
