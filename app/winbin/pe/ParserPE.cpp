/*
 * Parses DOS and PE images, COFF objects, libraries and debug files into a tree of nodes, and
 * fills a program model for images on the way. PEParseAction picks the entry point by type code;
 * that method checks the format, reads the headers along m_pos and then the sections, which in
 * turn read the data directories that start inside them. Offsets given to pointerAt are shifted by
 * two origins and checked against the buffer. Order counts: symbols come before relocations, the
 * optional header before the sections, and takeResults last.
 */
#include "winbin/pe/ParserPE.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "actions/ObjectActionContext.h"
#include "filesets/FileSet.h"
#include "io/FileSystem.h"
#include "lang/Throwable.h"
#include "memory/GlobalMemory.h"
#include "memory/Memory.h"
#include "props/ObjectProperties.h"
#include "reflect/ObjectFields.h"
#include "winbin/CppDemangler.h"
#include "winbin/PERecords.h"
#include "winbin/debug/ParseDBG.h"
#include "winbin/res/ParseRES.h"
#include "x86/model/MethodPE.h"
#include "x86/model/ObjectFilePE.h"
#include "x86/model/SectionPE.h"
#include "x86/model/StaticObjectPE.h"

LARK_IMPLEMENT_CLASS(ParserPE, ParserByteArray)

namespace {

constexpr uint16_t kDosSignature = 0x5A4D;     // "MZ"
constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr uint16_t kNeSignature = 0x454E;      // "NE"
constexpr uint16_t kNewHeaderRelocations = 0x40;
constexpr uint16_t kMachineI386 = 0x14C;
constexpr uint16_t kMagicPE32 = 0x10B;
constexpr uint32_t kCodeFlag = 0x20;
constexpr uint32_t kCoffHeaderSize = 20;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kSymbolSize = 18;
constexpr uint32_t kRelocationSize = 10;
constexpr uint32_t kLineNumberSize = 6;
constexpr uint32_t kSegmentSize = 12;
constexpr uint32_t kMemberHeaderSize = 60;
constexpr uint32_t kCodeViewSignatureSize = 4;
constexpr uint32_t kImportDescriptorSize = 20;
constexpr uint32_t kDelayDescriptorSize = 32;
constexpr uint32_t kThunkOrdinal = 0x80000000u;
constexpr int kReadDirectories = 15;  // the sixteenth, "Reserved", is never read
// Descriptors may share one lookup table; the walk stops after this many
// imports so that a lying table cannot make it quadratic.
constexpr uint32_t kMaxImports = 1u << 16;
constexpr uint8_t kArchiveSignature[8] = {0x21, 0x3C, 0x61, 0x72, 0x63, 0x68, 0x3E, 0x0A};
// The machines of the PE/COFF specification, unknown (0) among them.
constexpr uint16_t kObjectMachines[] = {0x0,    0x14C,  0x162,  0x166,  0x168,  0x169,  0x184,  0x1A2,  0x1A3,
                                        0x1A4,  0x1A6,  0x1A8,  0x1C0,  0x1C2,  0x1C4,  0x1D3,  0x1F0,  0x1F1,
                                        0x200,  0x266,  0x284,  0x366,  0x466,  0x5032, 0x5064, 0x5128, 0x6232,
                                        0x6264, 0x8664, 0x9041, 0xAA64, 0xC0EE, 0xEBC};

enum StorageClass { classExternal = 2, classStatic = 3, classFunction = 101, classFile = 103 };

enum DirectoryIndex {
    dirExports = 0,
    dirImports = 1,
    dirResources = 2,
    dirExceptions = 3,
    dirRelocations = 5,
    dirDebug = 6,
    dirTLS = 9,
    dirLoadConfig = 10,
    dirBoundImport = 11,
    dirIAT = 12,
    dirDelayImport = 13,
};

// The walk's own numbers are decoded as little-endian, whatever m_swap tells the records that are
// shown.
uint32_t le32(const uint8_t* p) { return ByteReader::decode(p, 4, ByteReader::littleEndian); }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(ByteReader::decode(p, 2, ByteReader::littleEndian)); }

// Remembers both origins and the position, and puts them back.
class OriginScope {
public:
    explicit OriginScope(ParserPE* parser)
        : m_parser(parser), m_origin(parser->m_origin), m_record(parser->m_recordOrigin), m_pos(parser->m_pos) {}
    // Runs on every way out of the scope, so the early returns of readSectionData cannot leave one
    // section's origin in force for the next header.
    ~OriginScope() {
        m_parser->m_origin = m_origin;
        m_parser->m_recordOrigin = m_record;
        m_parser->m_pos = m_pos;
    }

private:
    ParserPE* m_parser;
    uint32_t m_origin, m_record, m_pos;
};

// The text of the 8-byte name fields: up to the first zero, or all 8.
String fixedName(const uint8_t* name) {
    int length = 0;
    while (length < 8 && name[length]) ++length;
    return String(reinterpret_cast<const char*>(name), length);
}

}  // namespace

// ---------------------------------------------------------------------------
// Symbol entries

String ObjectPESymbolEntry::toString() const {
    CppDemangler demangler;
    // The name is demangled for display alone; m_text keeps it as stored.
    return String::valueOf(static_cast<int>(m_index)) + String(" = ") + demangler.toString(m_text);
}

void* ObjectPESymbolEntry::operator new(size_t size) { return globalAllocObject(size); }

void ObjectPESymbolEntry::operator delete(void* p, size_t size) { globalFreeObject(p, size); }

// ---------------------------------------------------------------------------
// Life

ParserPE::ParserPE()
    : m_mapped(0),
      m_imageBase(0),
      m_coffHeaderOffset(0),
      m_sectionTableOffset(0),
      m_stringTableOffset(0),
      m_symbols(nullptr),
      m_sections(nullptr),
      m_model(nullptr),
      m_resources(nullptr) {}

ParserPE::ParserPE(IByteArray* bytes, bool mapped) : ParserPE() {
    // Layouts and model classes are registered before any parsing, because the parse methods take
    // their records from PERecords.
    registerPERecords();
    registerPEModelClasses();
    setByteArray(bytes);
    m_mapped = mapped ? 1 : 0;
}

// Registers nothing, unlike the constructor above, so the record layouts must be there already.
// readMemberBody uses it for an object inside a library, at a point where
// ObjectPELibraryMember::open has made an outer parser that registered them.
ParserPE::ParserPE(const uint8_t* data, uint32_t size) : ParserPE() { setBuffer(data, size); }

// These four are bare pointers that each hold one reference, taken where the member is set.
ParserPE::~ParserPE() {
    if (m_resources) m_resources->Release();
    if (m_model) m_model->Release();
    if (m_sections) m_sections->Release();
    if (m_symbols) m_symbols->Release();
}

void ParserPE::setSymbols(ObjectVectorPE* symbols) {
    // The new reference is taken before the old one is dropped, so setting the same list again
    // cannot destroy it. The index is cleared because its bare pointers belong to the old list.
    if (symbols) symbols->AddRef();
    if (m_symbols) m_symbols->Release();
    m_symbols = symbols;
    m_symbolIndex.clear();
}

void ParserPE::setModel(ObjectFilePE* model) {
    if (model) model->AddRef();
    if (m_model) m_model->Release();
    m_model = model;
}

// Must run while the parser lives, since its destructor drops its own references to the model and
// the resources.
void ParserPE::takeResults(ObjectExe* root) {
    root->setModel(m_model);
    if (m_resources) root->setResources(m_resources);
}

// ---------------------------------------------------------------------------
// Checked access

const uint8_t* ParserPE::pointerAt(uint32_t offset, uint64_t size) const {
    uint32_t at = bufferOffset(offset);
    // The size is compared with what is left rather than added to the offset, so a huge size
    // cannot wrap past the check: in 100 bytes, offset 96 with size 8 fails because 8 > 4. Size 0
    // is accepted right at the end of the buffer, where cStringAt then finds an empty text.
    if (!m_pBase || at > m_size || size > m_size - at) return nullptr;
    return m_pBase + at;
}

bool ParserPE::wordAtRel(uint32_t offset, uint16_t* out) const {
    const uint8_t* p = pointerAt(offset, 2);
    // On failure the output keeps its old value. Many callers ignore the result and rely on that,
    // so they must set a default first.
    if (p) *out = le16(p);
    return p != nullptr;
}

bool ParserPE::dwordAtRel(uint32_t offset, uint32_t* out) const {
    const uint8_t* p = pointerAt(offset, 4);
    if (p) *out = le32(p);
    return p != nullptr;
}

String ParserPE::cStringAt(uint32_t offset) const {
    const uint8_t* first = pointerAt(offset, 0);
    if (!first) return String();
    // A text without a closing zero runs to the end of the buffer, and an offset outside it gives
    // an empty string.
    size_t available = m_size - (first - m_pBase);
    const void* zero = std::memchr(first, 0, available);
    size_t length = zero ? static_cast<const uint8_t*>(zero) - first : available;
    return String(reinterpret_cast<const char*>(first), static_cast<int>(length));
}

SmartObject<ObjectProperties> ParserPE::recordAtRel(ObjectFields* fields, uint32_t offset) const {
    // A layout without a positive size is checked as 0 bytes, so the record's bounds, set below to
    // the whole buffer, have to limit its later reads. A missing layout or a record that does not
    // fit gives null, which callers test.
    int32_t size = fields && fields->m_size > 0 ? fields->m_size : 0;
    const uint8_t* p = fields ? pointerAt(offset, static_cast<uint32_t>(size)) : nullptr;
    if (!p) return SmartObject<ObjectProperties>();
    SmartObject<ObjectProperties> record = makeObject<ObjectProperties>(fields, p);
    record->setBounds(m_pBase, m_size);
    record->m_bSwap = m_swap;
    return record;
}

// ---------------------------------------------------------------------------
// The COFF layer

int64_t ParserPE::readCoffHeader(ObjectVector* group) {
    // The result is the header's offset, or -1 when the header does not fit; 64 bits keep -1 apart
    // from every 32-bit offset. On success m_pos is left just behind the 20 bytes, and the callers
    // work out the section table from there.
    uint32_t header = m_pos;
    m_stringTableOffset = 0;  // a member without symbols has no table of its own
    SmartObject<ObjectProperties> record = recordAtRel(PERecords::s_COFFHeader.get(), header);
    if (!record) return -1;
    group->addObject(record);
    m_pos = header + kCoffHeaderSize;
    uint32_t table = 0, count = 0;
    dwordAtRel(header + 8, &table);
    dwordAtRel(header + 12, &count);
    // Taken as signed, so a count of 0x80000000 or more is treated like a missing symbol table.
    if (static_cast<int32_t>(count) <= 0) return header;
    uint32_t saved = m_pos;
    // The string table follows the last symbol: a symbol table at 0x200 with 10 entries of 18
    // bytes puts it at 0x2B4. The sum is made in 64 bits so that a large count cannot wrap round
    // to a small offset.
    uint64_t stringTable = uint64_t(table) + uint64_t(kSymbolSize) * count;
    uint32_t stringSize = 0;
    // Both tables must lie inside the bytes; otherwise the walk goes on without them.
    if (stringTable <= 0xFFFFFFFFu && pointerAt(table, uint64_t(kSymbolSize) * count) &&
        dwordAtRel(static_cast<uint32_t>(stringTable), &stringSize) &&
        pointerAt(static_cast<uint32_t>(stringTable), stringSize < 4 ? 4 : stringSize)) {
        // Must be set before the symbols are read, since readSymbol takes long names from this
        // table.
        m_stringTableOffset = static_cast<uint32_t>(stringTable);
        SmartObject<ObjectVectorMem> strings = makeObject<ObjectVectorMem>(String("String Table"), m_stringTableOffset);
        readStringTable(strings, m_stringTableOffset);
        SmartObject<ObjectVectorPE> symbols = makeObject<ObjectVectorPE>(String("Symbols"));
        symbols->addObject(strings);
        readSymbolTable(symbols, table, static_cast<int>(count));
        group->addObject(symbols);
    }
    // readSymbolTable has moved m_pos through the symbols, and the callers need it behind the
    // header again.
    m_pos = saved;
    return header;
}

void ParserPE::readStringTable(ObjectVector* node, uint32_t offset) {
    uint32_t size = 0;
    if (!dwordAtRel(offset, &size)) return;
    // The count node goes in first and gets its value at the end, so it stands before the strings
    // it counts.
    SmartObject<ObjectPropInt> count = makeObject<ObjectPropInt>(String("Count"), 0);
    node->addObject(count);
    node->addIntegerProp(String("Size"), static_cast<int32_t>(size));
    // The stored size includes its own 4 bytes: the strings start at offset + 4 and end at offset
    // + size, and a size of 4 means that there are none.
    uint64_t end = uint64_t(offset) + size;
    int strings = 0;
    for (uint64_t next = uint64_t(offset) + 4; next < end && pointerAt(static_cast<uint32_t>(next), 1);) {
        String text = cStringAt(static_cast<uint32_t>(next));
        node->addString(text);
        ++strings;
        next += uint64_t(text.length()) + 1;
    }
    count->m_value = strings;
}

void ParserPE::readSymbolTable(ObjectVector* group, uint32_t offset, int count) {
    // The cast demands that group is an ObjectVectorPE, which is what readCoffHeader passes. The
    // call also empties the index that readSymbol fills again.
    setSymbols(static_cast<ObjectVectorPE*>(group));
    m_pos = offset;
    // readSymbol moves i by 1 plus the number of auxiliary entries: a symbol at 4 with two of them
    // is followed by symbol 7. Relocations name symbols by this raw index, so auxiliary entries
    // have to count.
    for (uint32_t i = 0; i < static_cast<uint32_t>(count);) {
        if (!readSymbol(group, &i)) break;
    }
}

// One entry and its auxiliary entries; moves the index past them.
bool ParserPE::readSymbol(ObjectVector* group, uint32_t* index) {
    const uint8_t* entry = pointerAt(m_pos, kSymbolSize);
    if (!entry) return false;
    String name;
    // Four zero bytes at the start mean that the next four are an offset into the string table.
    // Without a table such a name stays empty.
    if (le32(entry) != 0)
        name = fixedName(entry);
    else if (m_stringTableOffset != 0)
        name = cStringAt(m_stringTableOffset + le32(entry + 4));
    // Signed, so 0xFFFF and 0xFFFE come out as -1 and -2; linkSymbolsToSections passes over these
    // and over 0, as they name no section.
    int section = static_cast<int16_t>(le16(entry + 12));
    ObjectPESymbolEntry* node = new ObjectPESymbolEntry(static_cast<int>(*index), name, section);
    SmartObject<ObjectPESymbolEntry> held;
    held.attach(node);
    node->addString(name);
    if (SmartObject<ObjectProperties> record = recordAtRel(PERecords::s_Symbol.get(), m_pos)) node->addObject(record);
    m_pos += kSymbolSize;
    int aux = entry[17];
    if (aux > 0) {
        // addAuxiliary reads at m_pos, which stands on the first auxiliary entry now, so it has to
        // run before advance skips them all.
        addAuxiliary(node, entry[16], aux);
        advance(uint64_t(aux) * kSymbolSize);
        *index += aux;
    }
    group->addObject(node);
    // The key is the index of the main entry; an index that falls on an auxiliary entry finds
    // nothing in findSymbol.
    m_symbolIndex[node->m_index] = node;
    *index += 1;
    return true;
}

void ParserPE::addAuxiliary(ObjectVector* node, int storageClass, int aux) {
    ObjectFields* fields = nullptr;
    // The storage class chooses the layout for the first auxiliary entry, and further ones are not
    // decoded. A file entry holds a text instead of fields, and a class without a layout is shown
    // as one raw block.
    switch (storageClass) {
        case classExternal: fields = PERecords::s_SymbolAuxFunctionDef.get(); break;
        case classStatic: fields = PERecords::s_SymbolAuxSection.get(); break;
        case classFunction: fields = PERecords::s_SymbolAuxFunction.get(); break;
        case classFile:
            if (pointerAt(m_pos, 1)) node->addString(cStringAt(m_pos));
            return;
        default: break;
    }
    if (fields) {
        if (SmartObject<ObjectProperties> record = recordAtRel(fields, m_pos)) node->addObject(record);
        return;
    }
    uint32_t at = bufferOffset(m_pos);
    if (at > m_size) return;
    uint32_t length = uint32_t(aux) * kSymbolSize;
    // Cut to the bytes that are left: two entries make 36 bytes, but with 20 left the block takes
    // 20.
    if (length > m_size - at) length = m_size - at;
    SmartObject<ObjectBinaryVector> block = makeObject<ObjectBinaryVector>(m_pBase, at, static_cast<int32_t>(length));
    block->m_name = String("AuxSymbolEntry");
    node->addObject(block);
}

ObjectPESymbolEntry* ParserPE::findSymbol(int index) const {
    auto found = m_symbolIndex.find(index);
    return found == m_symbolIndex.end() ? nullptr : found->second;
}

void ParserPE::linkSymbolsToSections() {
    // Needs the symbol list and the section list together, so readCoffObject calls it after both
    // have been read.
    if (!m_symbols || !m_sections) return;
    for (int i = 0; i < m_symbols->size(); ++i) {
        Object* child = m_symbols->m_objects.get(i);
        // The "String Table" node is no symbol.
        if (!child || child->getClass() != &ObjectVectorPE::s_class) continue;
        // The list holds the string table's node and symbol entries, so the class test above is
        // enough for this cast.
        ObjectPESymbolEntry* symbol = static_cast<ObjectPESymbolEntry*>(child);
        if (symbol->m_section <= 0) continue;
        // The list may begin with the ".first" node, which has no entry in m_sectionInfo; the
        // difference of the two sizes is then 1 and shifts the place. Section 2 is found at place
        // 2 with that node and at 1 without it.
        int place = symbol->m_section - 1 + (m_sections->size() - static_cast<int>(m_sectionInfo.size()));
        if (symbol->m_section > static_cast<int>(m_sectionInfo.size()) || place < 0) continue;
        static_cast<ObjectVector*>(m_sections->m_objects.get(place))->addObject(symbol);
    }
}

// ---------------------------------------------------------------------------
// Sections

// A name longer than eight characters is stored as "/" and its decimal
// offset into the string table (objects, and images that GNU ld links).
String ParserPE::resolveSectionName(const uint8_t* header) const {
    String name = fixedName(header);
    if (name.length() < 2 || name.charAt(0) != '/' || m_stringTableOffset == 0) return name;
    // At most 7 digits can follow the slash, so the number stays below 10,000,000 and cannot
    // overflow. "/25" gives offset 25, while a name with anything but digits after the slash is
    // kept as it is.
    uint32_t offset = 0;
    for (int i = 1; i < name.length(); ++i) {
        char c = name.charAt(i);
        if (c < '0' || c > '9') return name;
        offset = offset * 10 + uint32_t(c - '0');
    }
    uint32_t size = 0;
    // An offset below 4 would fall into the table's own size field, and one from size on lies
    // outside the table; in both cases the raw name is kept.
    if (!dwordAtRel(m_stringTableOffset, &size) || offset < 4 || offset >= size) return name;
    return cStringAt(m_stringTableOffset + offset);
}

bool ParserPE::readSectionInfo(uint32_t headerOffset, SectionInfo* info) const {
    const uint8_t* header = pointerAt(headerOffset, kSectionHeaderSize);
    if (!header) return false;
    info->name = resolveSectionName(header);
    info->virtualSize = le32(header + 8);
    info->virtualAddress = le32(header + 12);
    info->rawSize = le32(header + 16);
    info->rawOffset = le32(header + 20);
    info->characteristics = le32(header + 36);
    return true;
}

// The headers lie at absolute offsets, whatever origin a section set.
bool ParserPE::optionalDword(uint32_t at, uint32_t* out) const {
    // pointerAt applies both origins again, so taking them off here cancels them. This lets
    // placeDirectories read the optional header while readSectionData has a section's origin in
    // force.
    uint32_t relative = m_coffHeaderOffset - m_origin - m_recordOrigin;
    uint16_t optionalSize = 0;
    if (!wordAtRel(relative + 16, &optionalSize) || optionalSize == 0) return false;
    // A field beyond the declared header size is refused even when bytes follow it: with a size of
    // 96, at = 96 fails because 100 > 96. The directory walk in placeDirectories ends this way
    // when the header is short.
    return at + 4 <= optionalSize && dwordAtRel(relative + kCoffHeaderSize + at, out);
}

bool ParserPE::isPE32() const {
    uint32_t relative = m_coffHeaderOffset - m_origin - m_recordOrigin;
    uint16_t optionalSize = 0, magic = 0;
    return wordAtRel(relative + 16, &optionalSize) && optionalSize != 0 &&
           wordAtRel(relative + kCoffHeaderSize, &magic) && magic == kMagicPE32;
}

void ParserPE::readSections(ObjectVector* group, int count) {
    SmartObject<ObjectVectorPE> sections = makeObject<ObjectVectorPE>(String("Sections"));
    // m_sections is a bare pointer with a reference of its own, beside the one this function
    // holds.
    sections->AddRef();
    if (m_sections) m_sections->Release();
    m_sections = sections;
    // The headers are all read before the contents of the first section, because mapAddress must
    // find an address in whichever section holds it, even a later one.
    m_sectionInfo.clear();
    for (int i = 0; i < count; ++i) {
        SectionInfo info;
        if (!readSectionInfo(m_sectionTableOffset + uint32_t(i) * kSectionHeaderSize, &info)) break;
        m_sectionInfo.push_back(info);
    }
    SmartObject<ObjectVector> first = makeObject<ObjectVector>(String(".first"));
    uint32_t baseOfCode = 0;
    // Offset 20 is where the code starts. Directories that begin below it, say at 0x240 with code
    // at 0x1000, are gathered under ".first", and that node is added only when it got something.
    // linkSymbolsToSections allows for its presence.
    if (optionalDword(20, &baseOfCode)) placeDirectories(first, 0, baseOfCode);
    if (first->size() > 0) sections->addObject(first);
    if (m_model) {
        // The sections enter the model before readSection walks their directories, which add
        // exports, imports and relocations to it.
        for (size_t i = 0; i < m_sectionInfo.size(); ++i)
            addSectionToModel(m_sectionTableOffset + uint32_t(i) * kSectionHeaderSize);
        uint32_t entry = 0;
        optionalDword(16, &entry);
        m_model->setEntryPoint(entry);
    }
    m_pos = m_sectionTableOffset;
    // Two budgets of one buffer's size each, shared by all the sections: the first is spent by
    // takeTableEntries, the second by readSectionData.
    m_nTableBytes = m_size;
    m_nSectionBytes = m_size;
    for (int number = 1; number <= count; ++number)
        if (!readSection(sections, number)) break;
    group->addObject(sections);
}

bool ParserPE::readSection(ObjectVector* group, int number) {
    const uint8_t* header = pointerAt(m_pos, kSectionHeaderSize);
    SectionInfo info;
    // The loop in readSections ends at the first header that does not fit; the sections before it
    // stay in the tree.
    if (!header || !readSectionInfo(m_pos, &info)) return false;
    ObjectPESectionEntry* node = new ObjectPESectionEntry(info.name, number);
    SmartObject<ObjectPESectionEntry> held;
    held.attach(node);
    if (SmartObject<ObjectProperties> record = recordAtRel(PERecords::s_SectionHeader.get(), m_pos))
        node->addObject(record);
    // Moved on before the contents are read. readSectionData changes m_pos but puts this value
    // back through its OriginScope.
    m_pos += kSectionHeaderSize;
    uint16_t relocations = le16(header + 32), lines = le16(header + 34);
    // Both tables are given by offsets from the start of the file, so they are read here, outside
    // the scope in which readSectionData shifts the record origin.
    if (relocations > 0) readRelocations(node, le32(header + 24), relocations);
    if (lines > 0) readLineNumbers(node, le32(header + 28), lines);
    readSectionData(node, info);
    group->addObject(node);
    return true;
}

// Tables of sections may point at the same bytes; together they make no
// more entries than the bytes could hold one after the other.
int ParserPE::takeTableEntries(int count, uint32_t entrySize) {
    // With 1000 bytes left and entries of 10 bytes, a count of 150 is cut to 100 and nothing
    // remains for later tables. A negative count is treated as 0.
    uint64_t room = m_nTableBytes / entrySize;
    int taken = static_cast<int>(std::min<uint64_t>(room, uint64_t(std::max(count, 0))));
    m_nTableBytes -= uint64_t(taken) * entrySize;
    return taken;
}

void ParserPE::readRelocations(ObjectVector* node, uint32_t from, int count) {
    count = takeTableEntries(count, kRelocationSize);
    SmartObject<ObjectVectorPE> group = makeObject<ObjectVectorPE>(String("Relocations"));
    ObjectFields* fields = PERecords::s_Relocation.get();
    for (int i = 0; i < count; ++i) {
        uint32_t at = from + uint32_t(i) * kRelocationSize;
        const uint8_t* entry = pointerAt(at, kRelocationSize);
        if (!entry) break;
        SmartObject<ObjectVectorPE> relocation = makeObject<ObjectVectorPE>(fields->m_name);
        appendRecordFields(relocation, fields, entry, m_swap != 0);
        // Offset 4 of an entry is a raw index into the symbol table. The node added here is the
        // one in the "Symbols" list, not a copy, and an unknown index adds nothing.
        if (ObjectPESymbolEntry* symbol = findSymbol(static_cast<int>(le32(entry + 4)))) relocation->addObject(symbol);
        group->addObject(relocation);
    }
    node->addObject(group);
}

void ParserPE::readLineNumbers(ObjectVector* node, uint32_t from, int count) {
    count = takeTableEntries(count, kLineNumberSize);
    SmartObject<ObjectVectorPE> group = makeObject<ObjectVectorPE>(String("Line Numbers"));
    for (int i = 0; i < count; ++i) {
        const uint8_t* entry = pointerAt(from + uint32_t(i) * kLineNumberSize, kLineNumberSize);
        if (!entry) break;
        if (le16(entry + 4) == 0) {
            appendRecordFields(group, PERecords::s_LineNumber2.get(), entry, m_swap != 0);
            if (ObjectPESymbolEntry* symbol = findSymbol(static_cast<int>(le32(entry)))) group->addObject(symbol);
        } else {
            appendRecordFields(group, PERecords::s_LineNumber.get(), entry, m_swap != 0);
        }
    }
    node->addObject(group);
}

void ParserPE::readSectionData(ObjectVector* node, const SectionInfo& info) {
    OriginScope scope(this);
    // A mapped image holds a section at its virtual size, a file at its stored size. Uninitialized
    // data has no stored bytes in a file, so such a section ends here.
    uint32_t size = m_mapped ? info.virtualSize : info.rawSize;
    if (size == 0) return;
    // Lets virtual addresses serve as offsets. For a section at 0x1000 stored at 0x400 the origin
    // wraps to 0xFFFFF400, and adding it to 0x1010 gives byte 0x410.
    if (!m_mapped) m_recordOrigin = info.rawOffset - info.virtualAddress;
    placeDirectories(node, info.virtualAddress, info.virtualSize);
    bool directives = info.name.equals(String(".drectve"));
    bool codeView = info.name.equals(String(".debug$S")) || info.name.equals(String(".debug$T"));
    if (!directives && !codeView) return;
    // Beyond the end of the buffer the subtraction in the next step would wrap to a huge length.
    if (info.rawOffset > m_size) return;
    uint32_t length = info.rawSize <= m_size - info.rawOffset ? info.rawSize : m_size - info.rawOffset;
    // Sections may name the same bytes; together they copy or walk no more
    // than the bytes hold once.
    uint32_t read = static_cast<uint32_t>(std::min<uint64_t>(length, m_nSectionBytes));
    m_nSectionBytes -= read;
    if (directives) {
        node->addString(String(reinterpret_cast<const char*>(m_pBase + info.rawOffset), static_cast<int>(read)));
        return;
    }
    // The raw block spans the whole clamped length, while the record walk below stops at what the
    // budget allowed.
    SmartObject<ObjectBinaryVector> block =
        makeObject<ObjectBinaryVector>(m_pBase, info.rawOffset, static_cast<int32_t>(length));
    block->m_name = info.name;
    node->addObject(block);
    readCodeViewRecords(node, m_pBase + info.rawOffset, read);
}

// The records of a ".debug$S" or ".debug$T" section follow its 4-byte
// signature and run to the section's end.
void ParserPE::readCodeViewRecords(ObjectVector* node, const uint8_t* data, uint32_t size) {
    ParseDBG reader;
    reader.m_name = m_name;
    reader.setBuffer(data, size);
    // The loop has no other end than m_pos reaching size, so it relies on readSymbol moving m_pos
    // forward. A section of 4 bytes or less holds no records and is not walked.
    reader.m_pos = kCodeViewSignatureSize;
    while (reader.m_pos < size) reader.readSymbol(node);
}

// The directory's bytes alone go to the debug-data reader, so each entry
// shows its record; the data it points to lies in the file, not in them.
void ParserPE::readDebugDirectory(ObjectVector* group, uint32_t address, uint32_t size) {
    // mapAddress answers an offset relative to this parser's origins. The second reader has
    // origins of its own, so bufferOffset turns it into a plain place in the buffer first.
    uint32_t at = bufferOffset(mapAddress(address));
    if (at >= m_size) return;
    ParseDBG reader;
    reader.m_name = m_name;
    reader.setBuffer(m_pBase + at, size <= m_size - at ? size : m_size - at);
    reader.readDebugDirectory(group, 0, size);
}

// ---------------------------------------------------------------------------
// The image

SmartObject<ObjectExe> ParserPE::parseImage(const String& name) {
    m_name = name;
    m_pos = 0;
    uint16_t signature = 0;
    // A null result says that the bytes are of another format, and PEParseAction::parse may go on
    // to try one. Once this signature fits, a root is returned however little of the rest can be
    // read.
    if (!wordAtRel(0, &signature) || signature != kDosSignature) return SmartObject<ObjectExe>();
    SmartObject<ObjectExe> root = makeObject<ObjectExe>(name, m_pBytes);
    SmartObject<ObjectProperties> header = recordAtRel(PERecords::s_MSDOSHeader.get(), 0);
    if (!header) return root;
    root->addObject(header);
    m_pos = 64;
    uint16_t relocationTable = 0;
    wordAtRel(24, &relocationTable);
    // A PE image is known by its signature whatever e_lfarlc says.
    uint32_t newHeader = 0, newSignature = 0;
    // The offset of the new header is the last field of the 64-byte DOS header, so a value below
    // 64 would point back into that header and does not count as a PE image here.
    bool peSignature = dwordAtRel(60, &newHeader) && dwordAtRel(newHeader, &newSignature) &&
                       newSignature == kPeSignature && newHeader >= 64;
    // Either mark is enough to look for a new header; a file with neither is read as a plain DOS
    // program.
    if (relocationTable != kNewHeaderRelocations && !peSignature) {
        readMsDos(root);
        return root;
    }
    if (!dwordAtRel(newHeader, &newSignature)) return root;
    m_pos = newHeader + 4;
    if (newSignature == kPeSignature) {
        readPeImage(root);
    } else if ((newSignature & 0xFFFF) == kNeSignature) {
        if (SmartObject<ObjectProperties> ne = recordAtRel(PERecords::s_NEHeader.get(), m_pos)) root->addObject(ne);
    }
    return root;
}

void ParserPE::readPeImage(ObjectExe* root) {
    m_coffHeaderOffset = m_pos;
    if (readCoffHeader(root) < 0) return;
    uint16_t optionalSize = 0, sectionCount = 0;
    wordAtRel(m_coffHeaderOffset + 2, &sectionCount);
    wordAtRel(m_coffHeaderOffset + 16, &optionalSize);
    // m_pos stands behind the COFF header now. With the PE signature at 0x80 that is 0x98, and an
    // optional header of 0xE0 bytes puts the section table at 0x178.
    m_sectionTableOffset = m_pos + static_cast<int16_t>(optionalSize);
    // Has to come before readSections, because it sets the image base and makes the model that
    // sections and directories are entered into.
    readOptionalHeader(root);
    readSections(root, static_cast<int16_t>(sectionCount));
    takeResults(root);
}

void ParserPE::readOptionalHeader(ObjectVector* group) {
    uint32_t optional = m_coffHeaderOffset + kCoffHeaderSize;
    m_pos = optional;
    // The size of the buffer serves until a PE32 header gives the image size at offset 56.
    m_imageExtent = m_size;
    if (SmartObject<ObjectProperties> standard = recordAtRel(PERecords::s_StandardHeader.get(), m_pos)) {
        group->addObject(standard);
        // These 28 bytes and the 196 of the next record make up the 224 of a full PE32 optional
        // header. The reads further down count from optional, as m_pos has moved.
        m_pos += 28;
    }
    uint16_t magic = 0;
    wordAtRel(optional, &magic);
    if (magic == kMagicPE32) {
        if (SmartObject<ObjectProperties> header32 = recordAtRel(PERecords::s_Header32.get(), m_pos)) {
            group->addObject(header32);
            m_pos += 196;
        }
        dwordAtRel(optional + 28, &m_imageBase);
        dwordAtRel(optional + 56, &m_imageExtent);
    } else if (m_mapped) {
        m_imageBase = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_pBase));
        uint32_t code = 0, data = 0, bss = 0;
        // With exactly 4096 bytes at hand the extent is summed up from the header: code 0x3000,
        // data 0x1000 and bss 0 give 0x5000, the last 0x1000 standing for the 4096 added at the
        // end.
        if (m_size == 4096 && dwordAtRel(optional + 4, &code) && dwordAtRel(optional + 8, &data) &&
            dwordAtRel(optional + 12, &bss))
            m_imageExtent = code + data + bss + 4096;
    }
    SmartObject<ObjectFilePE> model = makeObject<ObjectFilePE>();
    model->m_bMappedImage = m_mapped != 0;
    // The model sees addresses relative to the image; a mapped module's base
    // is the buffer's own address.
    model->setImageRange(m_imageBase, m_imageExtent);
    setModel(model);
}

void ParserPE::addSectionToModel(uint32_t headerOffset) {
    SectionInfo info;
    if (!m_model || !readSectionInfo(headerOffset, &info)) return;
    uint32_t size = m_mapped ? info.virtualSize : info.rawSize;
    if (size == 0) return;
    // In a mapped image a section's bytes lie at its virtual address, in a file at its raw offset.
    uint32_t fileOffset = m_mapped ? info.virtualAddress : info.rawOffset;
    SectionPE section = SectionPE::make(m_pBase, m_size, fileOffset, info.virtualAddress, size, size);
    // Exact, case-sensitive names.
    if (info.name.equals(String(".text")))
        m_model->setTextSection(section);
    else if (info.name.equals(String(".rdata")))
        m_model->setReadOnlyDataSection(section);
    else if (info.name.equals(String(".data")))
        m_model->setDataSection(section);
    else if (info.name.equals(String(".reloc")))
        m_model->setRelocSection(section);
    else if (info.characteristics & kCodeFlag)
        m_model->addCodeRange(section);
    else
        m_model->addDataRange(section);
}

// ---------------------------------------------------------------------------
// MS-DOS programs

void ParserPE::readMsDos(ObjectExe* root) {
    SmartObject<ObjectFilePE> model = makeObject<ObjectFilePE>();
    model->m_bMappedImage = false;
    setModel(model);
    // A wide range to begin with: the final size is known only after the segments have been read,
    // and is set then.
    m_model->setImageRange(0, 0x10000000);
    uint16_t lastPage = 0, pages = 0, relocations = 0, paragraphs = 0, ip = 0, cs = 0, table = 0;
    wordAtRel(2, &lastPage);
    wordAtRel(4, &pages);
    wordAtRel(6, &relocations);
    wordAtRel(8, &paragraphs);
    wordAtRel(20, &ip);
    wordAtRel(22, &cs);
    wordAtRel(24, &table);
    uint32_t headerSize = uint32_t(paragraphs) * 16;
    uint32_t fileSize = uint32_t(pages) * 512;
    // The last page counts just its used bytes: 3 pages with 80 used in the last give 1536 + 80 -
    // 512 = 1104. A zero here means that the last page is full.
    if (lastPage != 0) fileSize = fileSize + lastPage - 512;
    m_pos = table;
    addBinaryBlock(root, String("Relocations"), relocations * 4);
    readMsDosSegments(root, headerSize, &fileSize);
    m_model->setImageRange(0, fileSize);
    // The code segment counts in units of 16 bytes, so 0x10:0x20 becomes address 0x120.
    m_model->setEntryPoint(uint32_t(cs) * 16 + ip);
    takeResults(root);
}

void ParserPE::readMsDosSegments(ObjectExe* root, uint32_t headerSize, uint32_t* fileSize) {
    uint16_t relocations = 0, table = 0;
    wordAtRel(6, &relocations);
    wordAtRel(24, &table);
    uint32_t tableEnd = uint32_t(table) + 4u * relocations;
    if (headerSize <= tableEnd) return;
    // The space between the relocation table and the end of the header is taken as 6 leading bytes
    // and then segment entries of 12 bytes: a gap of 30 gives (30 - 6) / 12 = 2 entries. A gap
    // below 6 has no such table.
    uint32_t gap = headerSize - tableEnd;
    if (gap < 6) return;
    SmartObject<ObjectVector> sections = makeObject<ObjectVector>(String("Sections"));
    root->addObject(sections);
    m_pos = tableEnd;
    addBinaryBlock(sections, String("Sections"), 6);
    uint32_t count = (gap - 6) / kSegmentSize;
    // Segments are taken to be stored one after the other behind the header, so each starts in the
    // file where the sizes before it end. Their addresses in memory come from the entry instead.
    uint32_t load = headerSize;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* segment = pointerAt(m_pos, kSegmentSize);
        SmartObject<ObjectProperties> record = recordAtRel(PERecords::s_Segment.get(), m_pos);
        if (!segment || !record) break;
        sections->addObject(record);
        m_pos += kSegmentSize;
        // segment, offset, size, ..., type: six words.
        uint32_t address = uint32_t(le16(segment)) * 16 + le16(segment + 2);
        uint32_t size = le16(segment + 4);
        uint16_t type = le16(segment + 10);
        SectionPE range = SectionPE::make(m_pBase, m_size, load, address, size, size);
        if (type == 2) {
            m_model->addCodeRange(range);
            SmartObject<MethodPE> method = m_model->newMethod(String(), address);
            if (method) m_model->addToCodePage(method);
        } else {
            m_model->addDataRange(range);
            m_model->addStaticObject(address, size);
        }
        // A segment may reach further in memory than the page count says, so the caller's size
        // grows to the furthest end.
        if (address + size > *fileSize) *fileSize = address + size;
        load += size;
    }
}

// ---------------------------------------------------------------------------
// Data directories

uint32_t ParserPE::mapAddress(uint32_t address) const {
    // The origins are taken off because the result goes back through pointerAt, which applies them
    // again.
    if (m_mapped) return address - m_origin - m_recordOrigin;
    // Files are walked in file layout: the section that holds the address
    // gives its byte, whatever section holds the directory.
    for (const SectionInfo& info : m_sectionInfo) {
        // For a section at 0x2000 with 0x400 bytes stored at 0x600, address 0x2010 stands at byte
        // 0x610. An address below the section wraps to a large difference and fails the test, and
        // one behind the stored bytes has no place in the file.
        uint32_t extent = info.virtualSize > info.rawSize ? info.virtualSize : info.rawSize;
        if (address - info.virtualAddress < extent && address - info.virtualAddress < info.rawSize)
            return info.rawOffset + (address - info.virtualAddress) - m_origin - m_recordOrigin;
    }
    // An address that no section stores is handed back unchanged, which suits the headers: they
    // lie at the same offsets in the file and in memory.
    return address;
}

void ParserPE::placeDirectories(ObjectVector* group, uint32_t start, uint32_t size) {
    if (!isPE32() || !m_model) return;
    for (int index = 0; index < kReadDirectories; ++index) {
        uint32_t address = 0, length = 0;
        // Directory entries take 8 bytes each from offset 96 on: index 1, the imports, has its
        // address at 104 and its size at 108. The walk ends at the first entry outside the
        // declared optional header.
        if (!optionalDword(96 + 8 * index, &address) || !optionalDword(100 + 8 * index, &length)) break;
        // One unsigned comparison covers both ends, as an address below start wraps to a large
        // difference. It is the start of a directory that decides which section shows it.
        if (length == 0 || address - start >= size) continue;
        readDirectory(group, index, address, length);
        m_model->addNamedObject(getDataDirectoryName(index), address, length);
    }
}

void ParserPE::readDirectory(ObjectVector* group, int index, uint32_t address, uint32_t size) {
    uint32_t saved = m_pos;
    // readDelayImports begins at m_pos, so it must hold the directory's address; the old position
    // is put back at the end.
    m_pos = address;
    String name = getDataDirectoryName(index);
    auto addRecord = [&](ObjectFields* fields) {
        // fields is the layout chosen by the case; if the record does not fit into the bytes the
        // directory is left out of the group.
        if (SmartObject<ObjectProperties> record = recordAtRel(fields, mapAddress(address))) {
            record->m_name = name;
            group->addObject(record);
        }
    };
    switch (index) {
        case dirExports: {
            SmartObject<ObjectVectorPE> exports = makeObject<ObjectVectorPE>(name);
            readExports(exports, address, size);
            group->addObject(exports);
            break;
        }
        case dirImports: {
            SmartObject<ObjectVectorPE> imports = makeObject<ObjectVectorPE>(name);
            readImports(imports, address);
            group->addObject(imports);
            break;
        }
        case dirResources: {
            SmartObject<ObjectVectorPE> resources = makeObject<ObjectVectorPE>(name);
            readResources(resources, address);
            // The parser keeps a reference of its own for takeResults. Another resource directory
            // would replace the one kept here.
            resources->AddRef();
            if (m_resources) m_resources->Release();
            m_resources = resources;
            group->addObject(resources);
            break;
        }
        case dirExceptions: addRecord(PERecords::s_RuntimeFunctionEntry32.get()); break;
        case dirRelocations: {
            SmartObject<ObjectVectorPE> blocks = makeObject<ObjectVectorPE>(name);
            readBaseRelocations(blocks, address, size);
            group->addObject(blocks);
            break;
        }
        case dirDebug: {
            SmartObject<ObjectVectorPE> debug = makeObject<ObjectVectorPE>(name);
            readDebugDirectory(debug, address, size);
            group->addObject(debug);
            break;
        }
        case dirTLS: addRecord(PERecords::s_TLSDirectory32.get()); break;
        case dirLoadConfig: addRecord(PERecords::s_LoadConfigDirectory.get()); break;
        case dirBoundImport: addRecord(PERecords::s_BoundImportDescriptor.get()); break;
        case dirIAT: {
            SmartObject<ObjectVectorPE> iat = makeObject<ObjectVectorPE>(name);
            uint32_t value = 0;
            for (uint32_t at = address; dwordAtRel(mapAddress(at), &value) && value != 0; at += 4) {
                iat->addDwordProp(String("Thunk32"), value);
                // Stops before the address wraps round to 0 and the walk would start over.
                if (at + 4 < at) break;
            }
            group->addObject(iat);
            break;
        }
        case dirDelayImport: readDelayImports(group, name); break;
        default: addRecord(PERecords::s_Directory.get()); break;
    }
    m_pos = saved;
}

void ParserPE::readExports(ObjectVector* group, uint32_t address, uint32_t size) {
    if (SmartObject<ObjectProperties> directory = recordAtRel(PERecords::s_ExportDirectory.get(), mapAddress(address)))
        group->addObject(directory);
    uint32_t base = 0, functions = 0, names = 0, functionTable = 0, nameTable = 0, ordinalTable = 0;
    uint32_t at = mapAddress(address);
    if (!dwordAtRel(at + 16, &base) || !dwordAtRel(at + 20, &functions) || !dwordAtRel(at + 24, &names) ||
        !dwordAtRel(at + 28, &functionTable) || !dwordAtRel(at + 32, &nameTable) ||
        !dwordAtRel(at + 36, &ordinalTable))
        return;
    for (uint32_t i = 0; i < functions; ++i) {
        // A table that runs past the bytes ends the walk.
        if (!pointerAt(mapAddress(functionTable + 4 * i), 4) && i >= names) break;
        String name;
        uint32_t index = i;
        if (i < names) {
            uint32_t nameAddress = 0;
            uint16_t ordinal = 0;
            // The name at place i goes with the 16-bit ordinal entry at the same place, and that
            // entry, not i, picks the function: entry 5 with base 1 is exported as number 6.
            if (!dwordAtRel(mapAddress(nameTable + 4 * i), &nameAddress) ||
                !wordAtRel(mapAddress(ordinalTable + 2 * i), &ordinal))
                break;
            name = cStringAt(mapAddress(nameAddress));
            index = ordinal;
        }
        addExport(group, name, base, index, address, size, functionTable);
    }
}

void ParserPE::addExport(ObjectVector* group, const String& name, uint32_t base, uint32_t index,
                         uint32_t address, uint32_t size, uint32_t functionTable) {
    uint32_t function = 0;
    if (!dwordAtRel(mapAddress(functionTable + 4 * index), &function)) return;
    uint32_t ordinal = base + index;
    // An address inside the export directory itself is no code but a text that names a function of
    // another module, so it is shown as a string. The unsigned difference also rules out addresses
    // below the directory.
    if (function - address < size) {
        String text = String::valueOf(static_cast<int>(ordinal)) + String(" ") + cStringAt(mapAddress(function));
        group->addObject(makeObject<ObjectPropString>(name, text));
        return;
    }
    // An empty slot is an ordinal that is not in use, so nothing is entered for it.
    if (function == 0) return;
    SmartObject<Object> made = m_model->addExport(name, static_cast<int32_t>(ordinal), function);
    if (made) group->addObject(made);
}

SmartObject<ImportTable> ParserPE::makeImportTable(const String& module, uint32_t addressTable) {
    SmartObject<ImportTable> table = makeObject<ImportTable>();
    table->setDictionary(m_model->getDictionary());
    table->m_name = m_model->makeToken(module);
    table->m_nAddressTable = addressTable;
    // The table is known to the model from here on; readThunks fills it afterwards through the
    // same object.
    m_model->addImportTable(table);
    return table;
}

void ParserPE::readImports(ObjectVector* group, uint32_t address) {
    for (;; address += kImportDescriptorSize) {
        uint32_t at = mapAddress(address);
        uint32_t lookup = 0, nameAddress = 0, addresses = 0;
        // m_importCount is not reset between modules or between imports and delay imports, so the
        // limit holds for all of them together.
        if (!pointerAt(at, kImportDescriptorSize) || m_importCount >= kMaxImports) return;
        dwordAtRel(at, &lookup);
        dwordAtRel(at + 12, &nameAddress);
        dwordAtRel(at + 16, &addresses);
        // Without a lookup table the names are read through the address
        // table; a descriptor with neither ends the list.
        if (lookup == 0 && addresses == 0) return;
        if (lookup == 0) lookup = addresses;
        String module = cStringAt(mapAddress(nameAddress));
        SmartObject<ImportTable> table = makeImportTable(module, addresses);
        if (SmartObject<ObjectProperties> record = recordAtRel(PERecords::s_ImportDescriptor.get(), at))
            table->add(record);
        readThunks(table, module, lookup, addresses);
        group->addObject(table);
    }
}

void ParserPE::readDelayImports(ObjectVector* group, const String& name) {
    SmartObject<ObjectVectorPE> delay = makeObject<ObjectVectorPE>(name);
    for (uint32_t address = m_pos;; address += kDelayDescriptorSize) {
        uint32_t at = mapAddress(address);
        uint32_t nameAddress = 0, addresses = 0, lookup = 0;
        if (!pointerAt(at, kDelayDescriptorSize) || m_importCount >= kMaxImports) break;
        dwordAtRel(at + 4, &nameAddress);
        dwordAtRel(at + 12, &addresses);
        dwordAtRel(at + 16, &lookup);
        if (nameAddress == 0) break;
        // Old descriptors hold virtual addresses.
        if (nameAddress >= m_model->m_nImageSize) {
            // A name address at or beyond the image size is the sign for all three fields:
            // 0x40A000 with image base 0x400000 becomes 0xA000, and the other two are shifted by
            // the same base.
            nameAddress -= m_imageBase;
            addresses -= m_imageBase;
            lookup -= m_imageBase;
        }
        String module = cStringAt(mapAddress(nameAddress));
        SmartObject<ImportTable> table = makeImportTable(module, addresses);
        if (SmartObject<ObjectProperties> record = recordAtRel(PERecords::s_DelayImport.get(), at))
            table->add(record);
        readThunks(table, module, lookup, addresses);
        delay->addObject(table);
    }
    group->addObject(delay);
}

void ParserPE::readThunks(ImportTable* table, const String& module, uint32_t lookup, uint32_t addresses) {
    // "KERNEL32.dll" has its dot at 8, so places 0 to 7 give the prefix "KERNEL32"; a module
    // without a dot is used whole. The prefix serves for naming imports by ordinal.
    int dot = module.indexOf('.');
    // substring takes an inclusive end.
    String prefix = dot >= 0 ? module.substring(0, dot - 1) : module;
    uint32_t first = lookup;
    uint32_t count = 0;
    for (;; lookup += 4, addresses += 4, ++count) {
        uint32_t value = 0, bound = 0;
        if (m_importCount >= kMaxImports || !dwordAtRel(mapAddress(lookup), &value) || value == 0) break;
        ++m_importCount;
        bool hasBound = dwordAtRel(mapAddress(addresses), &bound);
        // Before binding, both tables hold the same value and kNone is passed. A different value
        // means that the slot has been filled already, and its address goes into the import.
        uint32_t slot = hasBound && bound != value ? addresses : MethodPEImport::kNone;
        SmartObject<MethodPEImport> import = makeObject<MethodPEImport>();
        import->m_pFile = m_model;
        import->setDictionary(m_model->getDictionary());
        if (value & kThunkOrdinal) {
            // The top bit marks an import by number: 0x80000011 from WS2_32.dll becomes
            // "WS2_32_17".
            String name = prefix + String("_") + String::valueOf(static_cast<int>(value & ~kThunkOrdinal));
            import->setImportByOrdinal(name, slot);
        } else {
            // A value at or beyond the image size is taken for an absolute address, as in old
            // delay-import tables, and brought back to one relative to the image.
            uint32_t entry = value < m_model->m_nImageSize ? value : value - m_imageBase;
            import->setImportByName(entry, slot);
        }
        import->add(makeObject<ObjectPropDword>(String("OriginalThunk32"), lookup));
        import->add(makeObject<ObjectPropDword>(String("Thunk32"), addresses));
        table->add(import);
    }
    // The range includes the zero that ends the table: 3 imports cover (3 + 1) * 4 = 16 bytes.
    m_model->addNamedObject(String("ImportHintNameTable"), first, (count + 1) * 4);
}

void ParserPE::readBaseRelocations(ObjectVector* group, uint32_t address, uint32_t size) {
    uint32_t done = 0;
    while (done < size) {
        uint32_t at = mapAddress(address + done);
        uint32_t page = 0, blockSize = 0;
        // A block size of 0 would leave done where it is and read the same block again without
        // end.
        if (!dwordAtRel(at, &page) || !dwordAtRel(at + 4, &blockSize) || blockSize == 0) return;
        const uint8_t* block = pointerAt(at, 8);
        size_t available = m_size - (block - m_pBase);
        SmartObject<ObjectPERelocationBlock> node = makeObject<ObjectPERelocationBlock>();
        // The node gets the smaller of the declared size and the bytes left. getEntry fails at
        // that end and stops the loop below, even if the declared count is higher.
        node->setData(block, available < blockSize ? available : blockSize);
        node->m_file = m_model;
        int count = node->getEntryCount();
        std::vector<uint16_t> entries;
        for (int i = 0; i < count; ++i) {
            uint16_t entry = 0;
            if (!node->getEntry(i, &entry)) break;
            entries.push_back(entry);
        }
        // Every entry that could be read goes to the model, padding of type 0 included; it is the
        // tree node's getChildren that leaves padding out.
        m_model->addRelocations(page, entries.data(), static_cast<int>(entries.size()));
        group->addObject(node);
        // Blocks start at multiples of 4, so a size of 10 moves on by 12. Rounding a size just
        // below the 32-bit limit wraps to 0, which the next comparison catches.
        uint32_t step = (blockSize + 3) & ~3u;
        if (step < blockSize) return;
        done += step;
    }
}

// ---------------------------------------------------------------------------
// Objects, libraries and debug files

SmartObject<ObjectExe> ParserPE::parseCoffObject(const String& name) {
    m_name = name;
    uint16_t machine = 0;
    // An object file has no signature, so the machine number at offset 0 has to serve as the test.
    // Just the i386 value passes here, while isCoffObject admits a list of machines for library
    // members.
    if (!wordAtRel(0, &machine) || machine != kMachineI386) return SmartObject<ObjectExe>();
    m_pos = 0;
    SmartObject<ObjectExe> root = makeObject<ObjectExe>(name, m_pBytes);
    readCoffObject(root, 0);
    takeResults(root);
    return root;
}

bool ParserPE::readCoffObject(ObjectVector* group, uint32_t offset) {
    m_coffHeaderOffset = offset;
    m_pos = offset;
    if (readCoffHeader(group) < 0) return true;
    uint16_t optionalSize = 0, sectionCount = 0;
    wordAtRel(offset + 2, &sectionCount);
    wordAtRel(offset + 16, &optionalSize);
    // m_pos stands behind the COFF header, so this skips the optional header, which an object file
    // mostly does not have; the size is then 0.
    m_sectionTableOffset = m_pos + optionalSize;
    if (optionalSize > 0) readOptionalHeader(group);
    readSections(group, static_cast<int16_t>(sectionCount));
    linkSymbolsToSections();
    return true;
}

SmartObject<ObjectExe> ParserPE::parseLibArchive(const String& name) {
    m_name = name;
    const uint8_t* signature = pointerAt(0, sizeof kArchiveSignature);
    if (!signature || std::memcmp(signature, kArchiveSignature, sizeof kArchiveSignature) != 0)
        return SmartObject<ObjectExe>();
    m_pos = sizeof kArchiveSignature;
    SmartObject<ObjectExe> root = makeObject<ObjectExe>(name, m_pBytes);
    // The first member is told apart because its symbol directory is stored differently, see
    // readLinkerMember. If even this one cannot be read, the loop is not entered.
    if (readArchiveMember(root, true)) {
        while (m_pos < m_size)
            if (!readArchiveMember(root, false)) break;
    }
    // What follows the last member that could be read is still shown, as one raw block.
    if (m_pos < m_size) addBinaryBlock(root, String("Unparsed"), static_cast<int>(m_size - m_pos));
    takeResults(root);
    return root;
}

bool ParserPE::readArchiveMember(ObjectVector* group, bool first) {
    uint32_t start = m_pos;
    const uint8_t* header = pointerAt(start, kMemberHeaderSize);
    if (!header) return false;
    String name = String(reinterpret_cast<const char*>(header), 16).trim();
    // A size of decimal digits, blanks around it; anything else is no size.
    String sizeText = String(reinterpret_cast<const char*>(header + 48), 10).trim();
    // The field has 10 characters, so the number fits easily into 64 bits. The test against the
    // buffer is made in 64 bits too, before the size is cut to 32.
    int64_t size = 0;
    // A negative size stops the walk; other text that is no number is 0.
    if (sizeText.length() > 1 && sizeText.charAt(0) == '-' && sizeText.charAt(1) >= '0' && sizeText.charAt(1) <= '9')
        return false;
    for (int i = 0; i < sizeText.length(); ++i) {
        char c = sizeText.charAt(i);
        if (c < '0' || c > '9') {
            size = 0;
            break;
        }
        size = size * 10 + (c - '0');
    }
    if (header[58] != 0x60 && header[59] != 0x0A) return false;
    uint32_t data = start + kMemberHeaderSize;
    if (uint64_t(data) + size > m_size) return false;
    // The node receives plain buffer offsets, made with bufferOffset, because a new parser with no
    // knowledge of this one's origins opens it later.
    uint32_t length = static_cast<uint32_t>(size);
    // Only the member's place is kept: its tree is built when it is opened.
    SmartObject<ObjectPELibraryMember> node = SmartObject<ObjectPELibraryMember>::adopt(
        new ObjectPELibraryMember(name, bufferOffset(start), m_pBytes, m_name, bufferOffset(data), length, first));
    group->addObject(node);
    m_pos = data;
    // Members start at even offsets: a length of 7 moves on by 8. The node keeps the true length.
    advance((uint64_t(length) + 1) & ~uint64_t(1));
    return true;
}

void ParserPE::readMemberTree(ObjectVector* node, uint32_t headerOffset, uint32_t data, uint32_t size, bool first) {
    if (SmartObject<ObjectProperties> record = recordAtRel(PERecords::s_ArhiveMemberHeader.get(), headerOffset))
        node->addObject(record);
    const uint8_t* header = pointerAt(headerOffset, kMemberHeaderSize);
    String name = header ? String(reinterpret_cast<const char*>(header), 16).trim() : String();
    // "/" is the symbol directory and "//" the table of long names. A name like "/15" belongs to
    // an ordinary member whose real name stands in that table, so it goes to readMemberBody.
    if (name.equals(String("/"))) {
        if (!refuseUnfittingTree(node, data, size)) readLinkerMember(node, data, size, first);
    } else if (name.equals(String("//"))) {
        if (!refuseUnfittingTree(node, data, size)) readLongNames(node, data, size);
    } else {
        readMemberBody(node, data, size);
    }
}

bool ParserPE::refuseUnfittingTree(ObjectVector* node, uint32_t data, uint32_t size) {
    GlobalMemory& heap = globalMemory();
    const uint64_t used = uint64_t(std::max(heap.getTotalAllocSize(), 0));
    // Compared before subtracting, so a heap that reports more in use than its size leaves 0 and
    // does not wrap. The line above likewise turns a negative total into 0.
    const uint64_t left = heap.getSize() > used ? heap.getSize() - used : 0;
    const uint64_t needed = uint64_t(size) * ObjectPELibraryMember::kTreeBytesPerByte;
    // False lets the caller build the tree. True means that a message and the raw bytes have been
    // added in its place, and the caller must add nothing more.
    if (needed + ObjectPELibraryMember::kHeapReserve <= left) return false;
    constexpr uint64_t kMegabyte = uint64_t{1} << 20;
    // The need is rounded up and the room down to whole megabytes: a need of 1.2 is given as 2,
    // and 1.9 left as 1.
    node->addString(String("Not read: its tree would take about ") +
                    String(std::to_string((needed + kMegabyte - 1) / kMegabyte).c_str()) +
                    String(" MB of storage, and ") + String(std::to_string(left / kMegabyte).c_str()) +
                    String(" MB are left"));
    addMemberBytes(node, "Data", data, size);
    return true;
}

void ParserPE::addMemberBytes(ObjectVector* node, const char* name, uint32_t data, uint32_t size) {
    SmartObject<ObjectBinaryVector> block =
        makeObject<ObjectBinaryVector>(m_pBase, bufferOffset(data), static_cast<int32_t>(size));
    block->m_name = String(name);
    node->addObject(block);
}

// ---------------------------------------------------------------------------
// ObjectPELibraryMember

ObjectPELibraryMember::ObjectPELibraryMember(const String& name, uint32_t headerOffset, IByteArray* bytes,
                                             const String& library, uint32_t data, uint32_t size, bool first)
    : ObjectVectorMem(name, headerOffset), m_pBytes(bytes), m_strLibrary(library), m_nData(data), m_nSize(size),
      m_bFirst(first) {
    // Holds the bytes, so the member can still be opened after the parser that listed it is gone.
    if (m_pBytes) m_pBytes->AddRef();
}

ObjectPELibraryMember::~ObjectPELibraryMember() {
    if (m_pBytes) m_pBytes->Release();
}

void* ObjectPELibraryMember::operator new(size_t size) { return globalAllocObject(size); }

void ObjectPELibraryMember::operator delete(void* p, size_t size) { globalFreeObject(p, size); }

SmartObject<ObjectVector> ObjectPELibraryMember::open() const {
    SmartObject<ObjectVector> node = makeObject<ObjectVector>(m_name);
    if (!m_pBytes) return node;
    ParserPE parser(m_pBytes, false);
    parser.m_name = m_strLibrary;
    // The range is checked here in 64 bits because the methods under readMemberTree add these
    // offsets to m_pBase directly and trust the size they are given.
    const uint64_t end = uint64_t(m_nData) + m_nSize;
    if (m_address < m_nData && end <= parser.m_size)
        parser.readMemberTree(node, m_address, m_nData, m_nSize, m_bFirst);
    return node;
}

// The member is parsed anew at every call and nothing is kept in the node. Listing a library thus
// costs little, but two calls give two separate trees.
SmartObject<VectorObject> ObjectPELibraryMember::getChildren() { return open()->getChildren(); }

void ParserPE::readLinkerMember(ObjectVector* node, uint32_t data, uint32_t size, bool first) {
    // The first symbol directory stores its numbers big-endian, the second little-endian.
    ByteReader member(m_pBase + bufferOffset(data), size, first ? ByteReader::bigEndian : ByteReader::littleEndian);
    uint32_t count = 0;
    if (!member.readU32(&count)) return;
    node->addIntegerProp(String("Count"), static_cast<int32_t>(count));
    if (first) {
        // Two readers run side by side: offsets stays at the table while member jumps over it to
        // the names, and the i-th offset belongs to the i-th name. With 3 symbols the names start
        // at 4 + 12 = 16.
        ByteReader offsets = member;
        if (!member.skip(uint64_t(count) * 4 > size ? size : size_t(count) * 4)) return;
        for (uint32_t i = 0; i < count && !member.atEnd(); ++i) {
            uint32_t offset = 0;
            if (!offsets.readU32(&offset)) break;
            size_t at = member.offset();
            const uint8_t* text = member.data() + at;
            // The search is limited to the rest of the member, so a last name without its zero
            // ends with the member.
            const void* zero = std::memchr(text, 0, size - at);
            size_t length = zero ? static_cast<const uint8_t*>(zero) - text : size - at;
            addStringMem(node, String(reinterpret_cast<const char*>(text), static_cast<int>(length)), offset);
            member.skip(zero ? length + 1 : length);
        }
        return;
    }
    // The second form lists the offsets of the members, then another count, a table of 16-bit
    // indices and the names.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        if (!member.readU32(&offset)) return;
        node->addDwordProp(String("[") + String::valueOf(static_cast<int>(i)) + String("]"), offset);
    }
    uint32_t names = 0;
    if (!member.readU32(&names)) return;
    node->addIntegerProp(String("Count"), static_cast<int32_t>(names));
    // Same pairing as above, but the number shown with a name is its index into the list of member
    // offsets, not an offset.
    ByteReader indices = member;
    if (!member.skip(uint64_t(names) * 2 > member.remaining() ? member.remaining() : size_t(names) * 2)) return;
    for (uint32_t i = 0; i < names && !member.atEnd(); ++i) {
        uint16_t index = 0;
        if (!indices.readU16(&index)) break;
        size_t at = member.offset();
        const uint8_t* text = member.data() + at;
        const void* zero = std::memchr(text, 0, size - at);
        size_t length = zero ? static_cast<const uint8_t*>(zero) - text : size - at;
        addStringMem(node, String(reinterpret_cast<const char*>(text), static_cast<int>(length)), index);
        member.skip(zero ? length + 1 : length);
    }
}

void ParserPE::readLongNames(ObjectVector* node, uint32_t data, uint32_t size) {
    const uint8_t* base = m_pBase + bufferOffset(data);
    for (uint32_t at = 0; at < size;) {
        const void* zero = std::memchr(base + at, 0, size - at);
        uint32_t length = zero ? static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - (base + at)) : size - at;
        // Each text is kept with its offset in the table, which is the number a member name such
        // as "/15" refers to.
        addStringMem(node, String(reinterpret_cast<const char*>(base + at), static_cast<int>(length)), at);
        at += length + 1;
    }
}

// An object file names a machine of the PE/COFF specification, and its
// header, optional header, section table and symbol table lie inside it.
bool ParserPE::isCoffObject(const uint8_t* body, uint32_t size) {
    if (size < kCoffHeaderSize) return false;
    if (std::find(std::begin(kObjectMachines), std::end(kObjectMachines), le16(body)) == std::end(kObjectMachines))
        return false;
    // Summed in 64 bits: an optional header of 224 bytes and 3 sections need 20 + 224 + 120 = 364
    // bytes. Without symbols the offset of their table is ignored below.
    const uint64_t sections = uint64_t(kCoffHeaderSize) + le16(body + 16) + uint64_t(le16(body + 2)) * kSectionHeaderSize;
    if (sections > size) return false;
    const uint32_t symbols = le32(body + 8), count = le32(body + 12);
    return count == 0 || uint64_t(symbols) + uint64_t(count) * kSymbolSize <= size;
}

void ParserPE::readMemberBody(ObjectVector* node, uint32_t data, uint32_t size) {
    const uint8_t* body = m_pBase + bufferOffset(data);
    // Tested before isCoffObject, since machine 0 is in that list as well. Zero followed by 0xFFFF
    // marks a short import entry: a header of 20 bytes and then the symbol's name.
    if (size >= 20 && le16(body) == 0 && le16(body + 2) == 0xFFFF) {
        appendRecordFields(node, PERecords::s_ImportHeader.get(), body, m_swap != 0);
        const void* zero = std::memchr(body + 20, 0, size - 20);
        size_t length = zero ? static_cast<const uint8_t*>(zero) - (body + 20) : size - 20;
        node->addStringProp(String("Name"), String(reinterpret_cast<const char*>(body + 20), static_cast<int>(length)));
        return;
    }
    if (size >= 4 && body[0] == 0x7F && body[1] == 'E' && body[2] == 'L' && body[3] == 'F') {
        addMemberBytes(node, "ELF", data, size);
        return;
    }
    if (!isCoffObject(body, size)) {
        // Any other member (a text, a compressed tar of a package) is shown
        // as its bytes.
        addMemberBytes(node, "Data", data, size);
        return;
    }
    if (refuseUnfittingTree(node, data, size)) return;
    // Offsets in an object count from its own first byte, which is why it gets a parser over just
    // these bytes. This also keeps its symbols and sections apart from those of the outer parser.
    ParserPE member(body, size);
    member.m_name = m_name;
    member.readCoffObject(node, 0);
}

// A separate debug file, read by the debug-data reader over all the bytes.
SmartObject<ObjectExe> ParserPE::parseDbg(const String& name) {
    m_name = name;
    ParseDBG reader;
    reader.m_name = name;
    reader.setBuffer(m_pBase, m_size);
    // As with the other formats, null means that the bytes are no such file.
    if (!reader.isDbgFile()) return SmartObject<ObjectExe>();
    m_pos = 0;
    SmartObject<ObjectExe> root = makeObject<ObjectExe>(name, m_pBytes);
    reader.readDbgFile(root, 0);
    takeResults(root);
    return root;
}

// The resource reader sees the bytes with the directory's address at the
// place the current mapping gives it, so relative virtual addresses of the
// resource section find their bytes.
void ParserPE::readResources(ObjectVector* group, uint32_t address) {
    ParseRES reader;
    reader.m_name = m_name;
    reader.setBuffer(m_pBase, m_size);
    // The difference shifts addresses onto bytes: a directory at 0x5000 whose bytes start at
    // 0x1800 gives 0xFFFFC800, and with that added 0x5010 lands on 0x1810.
    reader.m_recordOrigin = bufferOffset(mapAddress(address)) - address;
    reader.parseResourceDirectory(group, address);
}

// ---------------------------------------------------------------------------
// The parse action

PEParseAction* PEParseAction::s_action = nullptr;

String PEParseAction::getName() {
    static const String s_name("parse");
    return s_name;
}

bool PEParseAction::accepts(int typeCode) {
    // The codes must match the cases of parse: one accepted here but unknown there would offer the
    // action and then give an empty result.
    switch (typeCode) {
        case 26: case 27: case 28: case 29: case 30: case 31: case 33: case 34: case 35:
        case 37: case 38: case 39: case 64:
            return true;
        default: return false;
    }
}

int32_t PEParseAction::appliesTo(ObjectActionContext* ctx) {
    Object* object = ctx ? ctx->m_pObject : nullptr;
    if (!object || !DataFile::s_class.isKindOf(object)) return 0;
    return accepts(static_cast<DataFile*>(object)->getTypeCode()) ? 1 : 0;
}

void PEParseAction::perform(SmartObject<Object>& result, ObjectActionContext* ctx) {
    // Cleared first, so that the early returns leave an empty result and not what the caller had
    // in it.
    result = SmartObject<Object>();
    Object* object = ctx ? ctx->m_pObject : nullptr;
    if (!object || !DataFile::s_class.isKindOf(object)) return;
    DataFile* file = static_cast<DataFile*>(object);
    InputStreamPtr in = file->getInputStream();
    // Opening by path is the second choice, for a file that gives no stream itself. A Throwable
    // caught here is deleted and the action ends with an empty result, so the error does not reach
    // the caller.
    if (!in) {
        try {
            String path = file->getPath();
            if (!path.isEmpty()) in = globalFileSystem()->openInputStream(path);
        } catch (Throwable* e) {
            Throwable::Delete(e);
        }
    }
    if (!in) return;
    ByteArrayPtr bytes(static_cast<IUnknown*>(in.get()));
    if (!bytes || bytes->getLength() <= 0) return;
    // The tree is named by the file's path: the module of its debug symbols
    // takes that name and opens the image by it, wherever the current
    // directory is.
    result = parse(file->getTypeCode(), file->getPath(), bytes.get());
}

SmartObject<Object> PEParseAction::parse(int typeCode, const String& path, IByteArray* bytes) {
    if (!bytes || bytes->getLength() <= 0) return SmartObject<Object>();
    switch (typeCode) {
        case 26: case 27: case 28: case 33: case 34: case 35: {
            ParserPE parser(bytes, false);
            return parser.parseImage(path);
        }
        case 29: {
            ParserPE parser(bytes, false);
            return parser.parseCoffObject(path);
        }
        case 30: {
            ParserPE parser(bytes, false);
            return parser.parseLibArchive(path);
        }
        case 31: {
            ParserPE parser(bytes, false);
            return parser.parseDbg(path);
        }
        case 37: case 38: case 39: {
            ParseRES parser;
            parser.setByteArray(bytes);
            if (typeCode == 37) return SmartObject<Object>(parser.parseResFile(path).get());
            if (typeCode == 38) return SmartObject<Object>(parser.parseCursorFile(path).get());
            return SmartObject<Object>(parser.parseIconFile(path).get());
        }
        case 64: {
            // Type 64 does not settle the format, so image, object, resource file and library are
            // tried in turn until one gives a root. Each try gets a new parser, because a refused
            // one has already changed fields such as m_name.
            SmartObject<Object> result;
            {
                ParserPE parser(bytes, false);
                result = SmartObject<Object>(parser.parseImage(path).get());
            }
            if (!result) {
                ParserPE parser(bytes, false);
                result = SmartObject<Object>(parser.parseCoffObject(path).get());
            }
            if (!result) {
                ParseRES parser;
                parser.setByteArray(bytes);
                result = SmartObject<Object>(parser.parseResFile(path).get());
            }
            if (!result) {
                ParserPE parser(bytes, false);
                result = SmartObject<Object>(parser.parseLibArchive(path).get());
            }
            return result;
        }
        default: return SmartObject<Object>();
    }
}

// ---------------------------------------------------------------------------
// Registration

void registerPERecords() {
    static bool s_done = false;
    if (s_done) return;
    // Set before the call, so that a nested registerPERecords returns at once.
    s_done = true;
    PERecords::registerAll();
}

void registerPEParser(IActionRegistry* registry) {
    registerParseRES();
    registerParseDBG();
    registerPETreeClasses();
    ParserPE::registerClass();
    // The action is made once, with the registry of the first call; later calls add the same
    // object to the registry they bring.
    if (!PEParseAction::s_action) PEParseAction::s_action = new PEParseAction(registry);
    if (registry) registry->addAction(PEParseAction::s_action);
}
