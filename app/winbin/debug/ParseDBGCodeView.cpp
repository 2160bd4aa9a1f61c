// The CodeView side of ParseDBG: a CodeView block (a four-character
// signature, then the offset of its subsection directory), the directory
// with one group per subsection, the five subsection kinds it decodes, and
// the 32-bit symbol records.
#include "reflect/ObjectFields.h"
#include "winbin/WinBinConstants.h"
#include "winbin/debug/ParseDBG.h"

namespace ParseDBGCodeViewLocal {
namespace {

constexpr uint16_t kDirHeaderSize = 16;
constexpr uint16_t kDirEntrySize = 12;
constexpr int32_t kFirstSubsection = 0x120;
constexpr uint32_t kModuleHeadSize = 8;
constexpr uint32_t kSegDescSize = 12;
constexpr uint32_t kSymHashSize = 16;

enum SubsectionKind : int32_t {
    sstModule = 0x120,
    sstSrcModule = 0x127,
    sstLibraries = 0x128,
    sstGlobalSym = 0x129,
    sstGlobalPub = 0x12A,
    sstGlobalTypes = 0x12B,
    sstStaticSym = 0x134,
};

enum SymbolType : uint16_t {
    S_LDATA_32 = 0x1007,
    S_GDATA_32 = 0x1008,
    S_PUB_32 = 0x1009,
    S_LPROC_32 = 0x100A,
    S_GPROC_32 = 0x100B,
};

ObjectFields* dbgTemplate(const char* name) {
    SmartObject<ObjectFields>* slot = findRecordTemplate(name);
    return slot ? slot->get() : nullptr;
}

// Inside a CodeView block the origin is the block's signature and the
// parser's bytes end where the block ends; both come back afterwards.
class BlockScope {
public:
    BlockScope(ParseDBG* parser, uint32_t offset, uint32_t end)
        : m_parser(parser), m_origin(parser->m_origin), m_size(parser->m_size) {
        parser->m_origin += offset;
        parser->m_size = end;
    }
    ~BlockScope() {
        m_parser->m_origin = m_origin;
        m_parser->m_size = m_size;
    }
    BlockScope(const BlockScope&) = delete;
    BlockScope& operator=(const BlockScope&) = delete;

private:
    ParseDBG* m_parser;
    uint32_t m_origin, m_size;
};

}  // namespace
}  // namespace ParseDBGCodeViewLocal

// ---------------------------------------------------------------------------
// The block and its directory

// The signature is shown, not tested: every block is read with the one
// directory layout.
void ParseDBG::readCodeView(ObjectVector* parent, uint32_t offset, uint32_t size) {
    Block block = blockAt(offset, size);
    if (size == 0 || block.size() == 0) return;
    parent->addStringProp(getWinBinText(WinBinText::signature), textIn(block, block.start, 4));
    addRecordIn(parent, ParseDBGCodeViewLocal::dbgTemplate("PEDebugCodeView"), block, block.start);
    uint32_t directory = 0;
    if (!dwordIn(block, block.start + 4, &directory)) return;
    ParseDBGCodeViewLocal::BlockScope scope(this, offset, static_cast<uint32_t>(block.end));
    readOmfDirectory(parent, directory);
}

void ParseDBG::readOmfDirectory(ObjectVector* parent, uint32_t offset) {
    Block directory = blockAt(offset, UINT64_MAX);
    uint16_t headerSize = 0, entrySize = 0;
    if (!wordIn(directory, directory.start, &headerSize) || !wordIn(directory, directory.start + 2, &entrySize) ||
        headerSize != ParseDBGCodeViewLocal::kDirHeaderSize || entrySize != ParseDBGCodeViewLocal::kDirEntrySize)
        return;
    SmartObject<ObjectVector> group = makeObject<ObjectVector>(getWinBinText(WinBinText::directoryHeader));
    addRecordIn(group, ParseDBGCodeViewLocal::dbgTemplate("OMFDirHeader"), directory, directory.start);
    uint32_t count = 0;
    dwordIn(directory, directory.start + 4, &count);
    uint64_t at = directory.start + ParseDBGCodeViewLocal::kDirHeaderSize;
    for (uint32_t i = 0; i < count && at < directory.end; ++i, at += ParseDBGCodeViewLocal::kDirEntrySize) readOmfEntry(group, directory, at);
    parent->addObject(group);
}

// Each entry: its group holds the entry record, the decoded subsection and
// a hex dump of the subsection's bytes (addresses from 0).
void ParseDBG::readOmfEntry(ObjectVector* group, const Block& directory, uint64_t at) {
    uint16_t kind = 0;
    bool known = wordIn(directory, at, &kind);
    uint32_t lfo = 0, cb = 0;
    bool located = dwordIn(directory, at + 4, &lfo) && dwordIn(directory, at + 8, &cb);
    SmartObject<ObjectVector> entry = makeObject<ObjectVector>(getSubsectionName(known ? kind : -1));
    addRecordIn(entry, ParseDBGCodeViewLocal::dbgTemplate("OMFDirEntry"), directory, at);
    if (known && located) readSubsection(entry, kind, lfo, cb);
    group->addObject(entry);
    Block bytes = located ? blockAt(lfo, cb) : Block();
    const uint8_t* start = bytes.size() ? m_pBase + bytes.start : m_pBase;
    entry->addObject(makeObject<ObjectBinaryVector>(start, 0u, static_cast<int32_t>(bytes.size())));
}

void ParseDBG::readSubsection(ObjectVector* group, int32_t kind, uint32_t offset, uint32_t size) {
    switch (kind) {
        case ParseDBGCodeViewLocal::sstModule: readModule(group, offset, size); break;
        case ParseDBGCodeViewLocal::sstSrcModule: readSourceModule(group, offset, size); break;
        case ParseDBGCodeViewLocal::sstLibraries: readLibraries(group, offset, size); break;
        case ParseDBGCodeViewLocal::sstGlobalSym:
        case ParseDBGCodeViewLocal::sstGlobalPub:
        case ParseDBGCodeViewLocal::sstStaticSym: readSymbols(group, offset, size); break;
        case ParseDBGCodeViewLocal::sstGlobalTypes: readGlobalTypes(group, offset, size); break;
        default: break;
    }
}

String ParseDBG::getSubsectionName(int32_t kind) {
    if (kind >= ParseDBGCodeViewLocal::kFirstSubsection && kind < ParseDBGCodeViewLocal::kFirstSubsection + kSubsectionCount)
        return getSubsectionNames()[kind - ParseDBGCodeViewLocal::kFirstSubsection];
    return String("Unknown CodeView Subsection");
}

// ---------------------------------------------------------------------------
// Subsections

// The segment descriptors and the name follow only in the "CV" style.
void ParseDBG::readModule(ObjectVector* parent, uint32_t offset, uint32_t size) {
    Block module = blockAt(offset, size);
    if (module.size() == 0) return;
    addRecordIn(parent, ParseDBGCodeViewLocal::dbgTemplate("OMFModule"), module, module.start);
    String style = textIn(module, module.start + 6, 2);
    parent->addStringProp(getWinBinText(WinBinText::style), style);
    if (!style.equals(getWinBinText(WinBinText::codeView))) return;
    uint16_t segments = 0;
    wordIn(module, module.start + 4, &segments);
    ObjectFields* descriptor = ParseDBGCodeViewLocal::dbgTemplate("OMFSegDesc");
    uint64_t at = module.start + ParseDBGCodeViewLocal::kModuleHeadSize;
    for (uint32_t i = 0; i < segments && at < module.end; ++i, at += ParseDBGCodeViewLocal::kSegDescSize)
        addRecordIn(parent, descriptor, module, at);
    if (at >= module.end) return;
    uint8_t length = m_pBase[at];
    parent->addStringProp(getWinBinText(WinBinText::name), textIn(module, at + 1, length));
}

void ParseDBG::readSourceModule(ObjectVector* parent, uint32_t offset, uint32_t size) {
    Block module = blockAt(offset, size);
    if (module.size() == 0) return;
    addRecordIn(parent, ParseDBGCodeViewLocal::dbgTemplate("OMFSourceModule"), module, module.start);
    uint16_t files = 0;
    wordIn(module, module.start, &files);
    uint32_t base = 0;
    for (uint32_t i = 0; i < files && dwordIn(module, module.start + 4 + 4 * uint64_t(i), &base); ++i)
        parent->addDwordProp(getWinBinText(WinBinText::baseSourceFile), base);
}

// Counted names after the one-byte head; a name longer than what is left
// ends the list.
void ParseDBG::readLibraries(ObjectVector* parent, uint32_t offset, uint32_t size) {
    Block libraries = blockAt(offset, size);
    if (libraries.size() == 0) return;
    addRecordIn(parent, ParseDBGCodeViewLocal::dbgTemplate("OMFLibrary"), libraries, libraries.start);
    for (uint64_t at = libraries.start + 1; at < libraries.end;) {
        uint8_t length = m_pBase[at];
        if (length > libraries.end - at - 1) break;
        parent->addString(textIn(libraries, at + 1, length));
        at += uint64_t(length) + 1;
    }
}

// The type records themselves are left to the hex dump.
void ParseDBG::readGlobalTypes(ObjectVector* parent, uint32_t offset, uint32_t size) {
    Block types = blockAt(offset, size);
    addRecordIn(parent, ParseDBGCodeViewLocal::dbgTemplate("OMFGlobalTypes"), types, types.start);
}

// The hash head, then records to the end of the subsection: the walk goes
// by the directory's size, so the hash tables after the symbols are walked
// as records too.
void ParseDBG::readSymbols(ObjectVector* parent, uint32_t offset, uint32_t size) {
    Block symbols = blockAt(offset, size);
    m_pos = offset;
    if (symbols.size() == 0) return;
    addRecordIn(parent, ParseDBGCodeViewLocal::dbgTemplate("OMFSymHash"), symbols, symbols.start);
    advance(ParseDBGCodeViewLocal::kSymHashSize);
    while (absolute(m_pos) < symbols.end) readSymbolIn(parent, symbols);
}

// ---------------------------------------------------------------------------
// Symbol records

void ParseDBG::readSymbol(ObjectVector* parent) { readSymbolIn(parent, blockAt(0, UINT64_MAX)); }

// The record is bounded by its own length as well as by the block, so a
// name count that lies reads no byte of the next record.
void ParseDBG::readSymbolIn(ObjectVector* parent, const Block& block) {
    uint64_t at = absolute(m_pos);
    uint16_t length = 0, type = 0;
    if (!wordIn(block, at, &length)) {
        advance(at < block.end ? block.end - at : 2);
        return;
    }
    uint64_t next = at + length + 2;
    Block record{at, next < block.end ? next : block.end};
    if (wordIn(record, at + 2, &type)) {
        if (type == ParseDBGCodeViewLocal::S_LDATA_32 || type == ParseDBGCodeViewLocal::S_GDATA_32 || type == ParseDBGCodeViewLocal::S_PUB_32)
            addRecordIn(parent, ParseDBGCodeViewLocal::dbgTemplate("CVPublicSymbol32"), record, at);
        else if (type == ParseDBGCodeViewLocal::S_LPROC_32 || type == ParseDBGCodeViewLocal::S_GPROC_32)
            addRecordIn(parent, ParseDBGCodeViewLocal::dbgTemplate("CVProcSymbol32"), record, at);
    }
    advance(uint64_t(length) + 2);
}
