// Compound files in the workbench: the records of their structures,
// ParserStg (the file as a folder tree), ViewerStg (the file as a tree of
// its header, table, directory and stream records), and the making of new
// files.
#pragma once

#include "containers/StgFileSet.h"
#include "filesets/ParserByteArray.h"

class ObjectFields;

// The record tables of the namespace "Stg", built once on first need.
struct StgRecords {
    static SmartObject<ObjectFields> Header;
    static SmartObject<ObjectFields> Fat;
    static SmartObject<ObjectFields> DirEntry;

    static void ensureRegistered();
};

class ParserStg : public ParserByteArray {
    LARK_DECLARE_CLASS(ParserStg)
public:
    ParserStg() : m_stg(nullptr) {}
    ~ParserStg() override;

    // The compound file with its "Storage" folder tree as its only child;
    // null for bytes that are no compound file. A file cut short keeps the
    // entries that can still be read, and getDamage says what lies past its
    // end.
    SmartObject<Object> parse(const String& fileName) override;

    ObjectStg* m_stg;  // one reference held
};

class ViewerStg : public ParserByteArray {
    LARK_DECLARE_CLASS(ViewerStg)
public:
    ViewerStg() : m_stg(nullptr), m_streams(nullptr) {}
    ~ViewerStg() override;

    // "Header", "FAT", "Mini FAT", "Directory", "Streams" and the bytes
    // after the tables; null for bytes that are no compound file.
    SmartObject<Object> parse(const String& fileName) override;

    ObjectStg* m_stg;         // one reference held
    ObjectVector* m_streams;  // one reference held, made with the first stream

private:
    void readTables(ObjectStg* stg);
    void readDirectoryRecords(ObjectStg* stg);
    bool fitsAt(uint64_t offset, uint32_t size) const { return offset <= m_size && size <= m_size - offset; }
};

// Turns an open mapped file into a new, empty compound file of 2048 bytes:
// header, table sector, directory sector with the root entry, mini table
// sector. Null when the file offers no mapping.
SmartObject<ObjectStg> initStgFile(const String& name, IMemMapFile* file);
// A new compound file at the path (created, or emptied when present); null
// when it cannot be made.
SmartObject<ObjectStg> createStgFile(const String& path);
// The compound file a data file holds, or null.
SmartObject<ObjectStg> openStgFileSet(DataFile* file, Object* unused);
// The folder tree of a parsed compound file, or null.
RootStgFileSet* rootFileSetOf(ObjectStg* stg);

// Registers the engine's classes, the tree's, ParserStg and ViewerStg.
void registerStgEngineClasses();
