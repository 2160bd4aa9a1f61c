/*
 * Shows a separate debug-symbol file or an image's debug directory as nodes under the caller's
 * parent. A reader turns an offset into a Block with blockAt, then takes numbers, records and
 * texts from it through helpers that test absolute positions against the block's ends. readDbgFile
 * ends in readDebugDirectory, whose entries lead on to the misc, FPO and CodeView readers.
 * Positions travel as arguments, not in the parser's cursor, but buffer and origin must be set
 * first.
 */
#include "winbin/debug/ParseDBG.h"

#include <string>

#include "io/ByteReader.h"
#include "reflect/ObjectFields.h"
#include "winbin/PERecords.h"
#include "winbin/WinBinConstants.h"

LARK_IMPLEMENT_CLASS(ParseDBG, ParserByteArray)

namespace {

constexpr uint16_t kDbgSignature = 0x4944;  // "DI"
constexpr uint32_t kHeaderSize = 48;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kDirectoryEntrySize = 28;
constexpr uint32_t kFpoSize = 16;
// A 4-byte type, a 4-byte length, a 1-byte Unicode flag and 3 reserved bytes come before the name:
// 4 + 4 + 1 + 3 = 12.
constexpr uint32_t kMiscNameOffset = 12;
constexpr uint32_t kMiscExeName = 1;

// Null when no template has the name; recordIn then makes no node, so the record is left out and
// the walk goes on.
ObjectFields* dbgTemplate(const char* name) {
    SmartObject<ObjectFields>* slot = findRecordTemplate(name);
    return slot ? slot->get() : nullptr;
}

}  // namespace

// The section headers of a debug file use the executables' record.
ParseDBG::ParseDBG() {
    PERecords::registerAll();
    // dbgTemplate looks these up by name, so they must be declared before the first read.
    registerRecords();
}

ParseDBG::~ParseDBG() = default;

// ---------------------------------------------------------------------------
// Checked access

ParseDBG::Block ParseDBG::blockAt(uint64_t offset, uint64_t size) const {
    Block block;
    uint64_t start = absolute(offset);
    if (!m_pBase || start >= m_size) return block;
    block.start = start;
    // Comparing with the room left avoids a wrapping start + size when a caller passes UINT64_MAX
    // to mean "to the end". With m_size 100, start 90 and size 20, 20 < 10 fails and the end is
    // 100.
    block.end = size < m_size - start ? start + size : m_size;
    return block;
}

bool ParseDBG::wordIn(const Block& block, uint64_t at, uint16_t* out) const {
    // The first test keeps at - block.start from wrapping. On failure *out is left alone, so
    // callers preset the value a missing number should have.
    if (at < block.start || !ByteReader::contains(block.end - block.start, at - block.start, 2)) return false;
    *out = static_cast<uint16_t>(ByteReader::decode(m_pBase + at, 2, ByteReader::littleEndian));
    return true;
}

bool ParseDBG::dwordIn(const Block& block, uint64_t at, uint32_t* out) const {
    if (at < block.start || !ByteReader::contains(block.end - block.start, at - block.start, 4)) return false;
    *out = static_cast<uint32_t>(ByteReader::decode(m_pBase + at, 4, ByteReader::littleEndian));
    return true;
}

SmartObject<ObjectProperties> ParseDBG::recordIn(ObjectFields* fields, const Block& block, uint64_t at) const {
    if (!fields || at < block.start || at >= block.end) return SmartObject<ObjectProperties>();
    SmartObject<ObjectProperties> record = makeObject<ObjectRecordMem>(fields, m_pBase + at, m_pBytes);
    // The bounds start at the record, so nothing before it is read either.
    record->setBounds(m_pBase + at, static_cast<int64_t>(block.end - at));
    return record;
}

void ParseDBG::addRecordIn(ObjectVector* parent, ObjectFields* fields, const Block& block, uint64_t at) const {
    if (SmartObject<ObjectProperties> record = recordIn(fields, block, at)) parent->addObject(record);
}

String ParseDBG::textIn(const Block& block, uint64_t at, uint64_t count) const {
    if (at < block.start || at >= block.end) return String();
    uint64_t length = count < block.end - at ? count : block.end - at;
    return String(reinterpret_cast<const char*>(m_pBase + at), static_cast<int>(length));
}

String ParseDBG::cTextIn(const Block& block, uint64_t at, uint64_t* next) const {
    if (at < block.start || at >= block.end) {
        *next = block.end;
        return String();
    }
    // With "ab", a zero and "cd" at 10 to 14 and the block's end at 15, the first call gives "ab"
    // and *next 13, the second "cd" and *next 15. *next ends up beyond at, so a loop driven by it
    // finishes.
    uint64_t end = at;
    while (end < block.end && m_pBase[end] != 0) ++end;
    *next = end < block.end ? end + 1 : block.end;
    return String(reinterpret_cast<const char*>(m_pBase + at), static_cast<int>(end - at));
}

// Each 16-bit unit becomes one 8-bit character, as the library's 16-bit
// text conversion does.
String ParseDBG::wideTextIn(const Block& block, uint64_t at) const {
    std::u16string text;
    uint16_t unit = 0;
    for (uint64_t p = at; wordIn(block, p, &unit) && unit != 0; p += 2) text += static_cast<char16_t>(unit);
    return String(text.data(), static_cast<int>(text.size()));
}

// ---------------------------------------------------------------------------
// Separate debug-symbol files

bool ParseDBG::isDbgFile() {
    uint16_t signature = 0;
    return wordIn(blockAt(0, 2), absolute(0), &signature) && signature == kDbgSignature;
}

// Header, section table, exported names, debug directory; a count that
// cannot be read (a header cut short) counts as 0.
void ParseDBG::readDbgFile(ObjectVector* parent, uint32_t base) {
    Block file = blockAt(0, UINT64_MAX);
    // This one is absolute, for dwordIn and recordIn; table, names and directory below stay
    // relative because blockAt adds the origin itself. Mixing them would add it twice.
    uint64_t header = absolute(base);
    addRecordIn(parent, dbgTemplate("SeparateDebugHeader"), file, header);
    uint32_t sections = 0, namesSize = 0, directorySize = 0;
    dwordIn(file, header + 24, &sections);
    dwordIn(file, header + 28, &namesSize);
    dwordIn(file, header + 32, &directorySize);
    uint64_t table = uint64_t(base) + kHeaderSize;
    readSections(parent, file, absolute(table), sections);
    // Widened to 64 bits so a huge count cannot wrap back into the file. With base 0, 3 sections
    // and 20 bytes of names, table is 48, names 48 + 3 * 40 = 168 and directory 188.
    uint64_t names = table + uint64_t(sections) * kSectionHeaderSize;
    if (namesSize > 0) {
        SmartObject<ObjectVector> group = makeObject<ObjectVector>(getWinBinText(WinBinText::exportedNames));
        readExportedNames(group, blockAt(names, namesSize));
        parent->addObject(group);
    }
    SmartObject<ObjectVector> debug = makeObject<ObjectVector>(getWinBinText(WinBinText::debug));
    uint64_t directory = names + namesSize;
    // The cast would turn a larger offset into a wrong low one; the debug group is then added
    // empty.
    if (directory <= UINT32_MAX) readDebugDirectory(debug, static_cast<uint32_t>(directory), directorySize);
    parent->addObject(debug);
}

// One child per 40-byte header, named by the section; a header cut short
// by the end of the file is the last one shown.
void ParseDBG::readSections(ObjectVector* parent, const Block& file, uint64_t at, uint32_t count) {
    SmartObject<ObjectVector> group = makeObject<ObjectVector>(getWinBinText(WinBinText::sections));
    ObjectFields* header = PERecords::s_SectionHeader.get();
    for (uint32_t i = 0; i < count && at < file.end; ++i, at += kSectionHeaderSize) {
        uint64_t unused = 0;
        // A name that fills all 8 bytes has no terminator, so the text gets a block of its own
        // that ends with the field.
        String name = cTextIn(Block{at, at + 8 < file.end ? at + 8 : file.end}, at, &unused);
        SmartObject<ObjectVector> section = makeObject<ObjectVector>(name);
        addRecordIn(section, header, file, at);
        group->addObject(section);
    }
    parent->addObject(group);
}

void ParseDBG::readExportedNames(ObjectVector* parent, const Block& names) {
    for (uint64_t at = names.start; at < names.end;) parent->addString(cTextIn(names, at, &at));
}

// ---------------------------------------------------------------------------
// Debug directories

void ParseDBG::readDebugDirectory(ObjectVector* parent, uint32_t offset, uint32_t size) {
    Block directory = blockAt(offset, size);
    // A size of 60 gives entries at 0, 28 and 56; the last has 4 bytes, too few to reach its type,
    // and becomes an unnamed group with a partial record.
    for (uint64_t at = directory.start; at < directory.end; at += kDirectoryEntrySize)
        readDirectoryEntry(parent, directory, at);
}

// A group named by the entry's type, its record, then the data the entry
// points to. An entry cut short reads no data.
void ParseDBG::readDirectoryEntry(ObjectVector* parent, const Block& directory, uint64_t at) {
    uint32_t type = 0xFFFFFFFFu, dataSize = 0, dataOffset = 0;
    bool typed = dwordIn(directory, at + 12, &type);
    // The data is located by the file pointer at +24, not by the loaded address at +20.
    bool located = dwordIn(directory, at + 16, &dataSize) && dwordIn(directory, at + 24, &dataOffset);
    SmartObject<ObjectVector> group = makeObject<ObjectVector>(
        typed && type <= 10 ? getDebugTypeName(static_cast<int32_t>(type)) : String());
    addRecordIn(group, dbgTemplate("PEDebugDirectory"), directory, at);
    if (typed && located) {
        if (type == kTypeMisc) readMisc(group, dataOffset, dataSize);
        else if (type == kTypeFpo) readFpo(group, dataOffset, dataSize);
        else if (type == kTypeCodeView) readCodeView(group, dataOffset, dataSize);
    }
    parent->addObject(group);
}

// The record, then the executable's name when the record says it holds one.
void ParseDBG::readMisc(ObjectVector* parent, uint32_t offset, uint32_t size) {
    Block data = blockAt(offset, size);
    if (data.size() == 0) return;
    addRecordIn(parent, dbgTemplate("PEDebugMisc"), data, data.start);
    uint32_t dataType = 0;
    if (!dwordIn(data, data.start, &dataType) || dataType != kMiscExeName) return;
    // Picks 16-bit or 8-bit text for the name; data that ends before the flag counts as 8-bit.
    uint8_t unicode = data.start + 8 < data.end ? m_pBase[data.start + 8] : 0;
    uint64_t name = data.start + kMiscNameOffset, unused = 0;
    parent->addString(unicode ? wideTextIn(data, name) : cTextIn(data, name, &unused));
}

void ParseDBG::readFpo(ObjectVector* parent, uint32_t offset, uint32_t size) {
    Block data = blockAt(offset, size);
    ObjectFields* fpo = dbgTemplate("PEDebugFPO");
    // A size of 40 gives records at 0, 16 and 32, the last with 8 bytes. An empty block has equal
    // ends and adds nothing.
    for (uint64_t at = data.start; at < data.end; at += kFpoSize) addRecordIn(parent, fpo, data, at);
}

String ParseDBG::getDebugTypeName(int32_t type) {
    // Guards the table index, since callers may pass any number, negative ones included.
    if (type < 0 || type >= kDebugTypeCount) return String();
    return getDebugTypeNames()[type];
}

// ---------------------------------------------------------------------------
// Registration

void registerParseDBG() {
    ParseDBG::initClass();
    ParseDBG::s_class.setElementsPerBlock(4);
    ParseDBG::registerClass();
}
