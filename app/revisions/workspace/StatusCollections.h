// The status views of a project: collections of its file links by
// revision-control state, filled once on first request (a new view builds
// new collections). ProjectStatusCollection holds the six others over the
// same project and recursion, in the order the view shows them.
#pragma once

#include "filesets/FileLists.h"

class LockedFilesCollection : public DataFileCollection {
    LARK_DECLARE_DATA_OBJECT(LockedFilesCollection)
public:
    LockedFilesCollection() { m_strName = name(); }
    LockedFilesCollection(FileSet* set, bool recursive) : DataFileCollection(set, recursive) { m_strName = name(); }
    static const String& name();
    // A file link checked out by the tree's user.
    bool includeObject(DataFile* file) override;
};

class NoArchiveFilesCollection : public DataFileCollection {
    LARK_DECLARE_DATA_OBJECT(NoArchiveFilesCollection)
public:
    NoArchiveFilesCollection() { m_strName = name(); }
    NoArchiveFilesCollection(FileSet* set, bool recursive) : DataFileCollection(set, recursive) { m_strName = name(); }
    static const String& name();
    // A file link without archive after its status update, or whose archive
    // is not there.
    bool includeObject(DataFile* file) override;
};

class OutOfDateFilesCollection : public DataFileCollection {
    LARK_DECLARE_DATA_OBJECT(OutOfDateFilesCollection)
public:
    OutOfDateFilesCollection() { m_strName = name(); }
    OutOfDateFilesCollection(FileSet* set, bool recursive) : DataFileCollection(set, recursive) { m_strName = name(); }
    static const String& name();
    bool includeObject(DataFile* file) override;
};

class MergeFilesCollection : public DataFileCollection {
    LARK_DECLARE_DATA_OBJECT(MergeFilesCollection)
public:
    MergeFilesCollection() { m_strName = name(); }
    MergeFilesCollection(FileSet* set, bool recursive) : DataFileCollection(set, recursive) { m_strName = name(); }
    static const String& name();
    bool includeObject(DataFile* file) override;
};

class NoWorkFileFilesCollection : public DataFileCollection {
    LARK_DECLARE_DATA_OBJECT(NoWorkFileFilesCollection)
public:
    NoWorkFileFilesCollection() { m_strName = name(); }
    NoWorkFileFilesCollection(FileSet* set, bool recursive) : DataFileCollection(set, recursive) { m_strName = name(); }
    static const String& name();
    // Any data file whose working file is not there.
    bool includeObject(DataFile* file) override;
};

class CorruptArchiveFilesCollection : public DataFileCollection {
    LARK_DECLARE_DATA_OBJECT(CorruptArchiveFilesCollection)
public:
    CorruptArchiveFilesCollection() { m_strName = name(); }
    CorruptArchiveFilesCollection(FileSet* set, bool recursive) : DataFileCollection(set, recursive) {
        m_strName = name();
    }
    static const String& name();
    // A linked file link whose archive driver finds the archive unreadable.
    bool includeObject(DataFile* file) override;
};

class ProjectStatusCollection : public DataFileCollection {
    LARK_DECLARE_DATA_OBJECT(ProjectStatusCollection)
public:
    ProjectStatusCollection() { m_strName = name(); }
    ProjectStatusCollection(FileSet* set, bool recursive);
    static const String& name();
    bool includeObject(DataFile*) override { return false; }
};

void registerStatusCollectionClasses();
