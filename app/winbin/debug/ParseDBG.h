// The reader of Windows debug data: a separate debug-symbol file (.dbg),
// the debug directory of an image, and the CodeView blocks and symbol
// records those point to, each shown as a tree of record nodes, named
// groups, texts and hex dumps under a parent node the caller owns.
//
// The executable parser makes one on its stack, hands it a block of bytes
// with setBuffer, calls one reading operation and lets it go; the nodes
// point into those bytes, which must outlive the tree.
//
// Offsets are relative to the current origin (base + m_origin +
// m_recordOrigin + offset, computed without wrapping). Every read is
// bounded by its block: the bytes a directory entry, a subsection or a
// record says it has, cut at the end of the parser's bytes. A record cut
// short by its block still shows the fields that are there; a walk never
// leaves its block. Nothing throws: bad data gives a smaller tree.
#pragma once

#include <cstdint>

#include "filesets/ParserByteArray.h"

class ObjectFields;

class ParseDBG : public ParserByteArray {
    LARK_DECLARE_CLASS(ParseDBG)
public:
    // Debug-directory entry types that carry data of their own.
    static constexpr int32_t kTypeCodeView = 2;
    static constexpr int32_t kTypeFpo = 3;
    static constexpr int32_t kTypeMisc = 4;

    ParseDBG();
    ~ParseDBG() override;

    // ----- Separate debug-symbol files and debug directories
    // The first 16-bit word is "DI" (0x4944).
    bool isDbgFile();
    void readDbgFile(ObjectVector* parent, uint32_t base);
    void readDebugDirectory(ObjectVector* parent, uint32_t offset, uint32_t size);
    void readMisc(ObjectVector* parent, uint32_t offset, uint32_t size);
    void readFpo(ObjectVector* parent, uint32_t offset, uint32_t size);
    // "CodeView", "FPO", ... for the types 0-10; empty for any other.
    static String getDebugTypeName(int32_t type);

    // ----- CodeView
    void readCodeView(ObjectVector* parent, uint32_t offset, uint32_t size);
    // The subsection directory at the offset, counted from the block's start.
    void readOmfDirectory(ObjectVector* parent, uint32_t offset);
    // "sstModule" ... "sstStaticSym" for the kinds 0x120-0x134, else
    // "Unknown CodeView Subsection".
    static String getSubsectionName(int32_t kind);
    void readModule(ObjectVector* parent, uint32_t offset, uint32_t size);
    void readSourceModule(ObjectVector* parent, uint32_t offset, uint32_t size);
    void readLibraries(ObjectVector* parent, uint32_t offset, uint32_t size);
    void readGlobalTypes(ObjectVector* parent, uint32_t offset, uint32_t size);
    void readSymbols(ObjectVector* parent, uint32_t offset, uint32_t size);
    // One symbol record at the position; the position moves past it
    // (reclen + 2 bytes), to the end of the bytes when its head is cut.
    void readSymbol(ObjectVector* parent);

    // Declares the sixteen record templates of the namespace "Dbg", once.
    static void registerRecords();

private:
    // Absolute offsets of the bytes a read may use.
    struct Block {
        uint64_t start = 0;
        uint64_t end = 0;
        uint64_t size() const { return end - start; }
    };

    // The block of size bytes at a relative offset, cut at the parser's
    // bytes; empty when the offset lies outside them.
    Block blockAt(uint64_t offset, uint64_t size) const;
    uint64_t absolute(uint64_t offset) const { return uint64_t(m_origin) + m_recordOrigin + offset; }
    // Numbers at an absolute offset when they lie inside the block.
    bool wordIn(const Block& block, uint64_t at, uint16_t* out) const;
    bool dwordIn(const Block& block, uint64_t at, uint32_t* out) const;
    // A record node over the bytes at an absolute offset, its fields bounded
    // by the block; none when the block holds no byte of it.
    SmartObject<ObjectProperties> recordIn(ObjectFields* fields, const Block& block, uint64_t at) const;
    void addRecordIn(ObjectVector* parent, ObjectFields* fields, const Block& block, uint64_t at) const;
    // Text of count bytes (or what the block holds of them).
    String textIn(const Block& block, uint64_t at, uint64_t count) const;
    // Zero-terminated text; *next is set past the terminator, or to the
    // block's end when the text runs to it.
    String cTextIn(const Block& block, uint64_t at, uint64_t* next) const;
    String wideTextIn(const Block& block, uint64_t at) const;

    void readSections(ObjectVector* parent, const Block& file, uint64_t at, uint32_t count);
    void readExportedNames(ObjectVector* parent, const Block& names);
    void readDirectoryEntry(ObjectVector* parent, const Block& directory, uint64_t at);
    void readOmfEntry(ObjectVector* group, const Block& directory, uint64_t at);
    void readSubsection(ObjectVector* group, int32_t kind, uint32_t offset, uint32_t size);
    void readSymbolIn(ObjectVector* parent, const Block& block);
};

// Enters ParseDBG into the class registry (4 objects per pool block).
void registerParseDBG();
