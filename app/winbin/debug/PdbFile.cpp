/*
 * Loads a program database from a memory image and answers look-ups by relative virtual address.
 * MsfFile unpacks the block-based container into contiguous streams, and PdbFile parses those
 * streams in a fixed order: identity and names, module list and section addresses, each module's
 * symbols and lines, then the global records. Most symbols carry a section and offset that toRva
 * turns into an address, so the section table has to be complete before anything that uses it is
 * read. Procedures and contributions end up sorted by address, which the binary searches of the
 * look-ups depend on. Local variables are not stored; getLocals walks a procedure's records again
 * on each call. Damaged optional parts are mostly dropped quietly, while a broken container,
 * identity or module list fails the load.
 */
#include "winbin/debug/PdbFile.h"

#include <algorithm>
#include <cstring>

namespace pdb {

// The literal is split because a hex escape takes in as many hex digits as follow: joined up, the
// D of DS would become part of \x1a.
const char MsfFile::kMagic[kMagicSize] = "Microsoft C/C++ MSF 7.00\r\n\x1a" "DS\0\0";

namespace {

constexpr uint32_t kInfoStream = 1;
constexpr uint32_t kTpiStream = 2;
constexpr uint32_t kDbiStream = 3;
constexpr uint32_t kNamesSignature = 0xEFFEEFFE;
constexpr uint32_t kDebugLines = 0xF2;
constexpr uint32_t kDebugFileChecksums = 0xF4;
constexpr size_t kDbiHeaderSize = 64;
constexpr size_t kModuleInfoFixedSize = 64;
constexpr size_t kSectionHeaderSize = 40;
constexpr uint32_t kContributionsV60 = 0xEFFE0000 + 19970605;
constexpr uint32_t kContributionsV2 = 0xEFFE0000 + 20140516;
// A hash table of the named stream map bigger than this is taken as damage.
constexpr uint32_t kMaxNamedStreams = 1 << 16;
// Bytes that the streams read may hold beyond twice the file's size.
constexpr size_t kBudgetSlack = 1 << 20;

// A substream; a size that is negative as a signed number is damage.
bool subReader(ByteReader& reader, uint32_t size, ByteReader* out) {
    return size < 0x80000000u && reader.readSub(size, out);
}

// Padding is counted from the start of the reader's own data: at offset 6 it skips 2 bytes, at
// offset 8 none. Missing padding at the very end is accepted, so a last entry without it still
// counts.
bool alignTo4(ByteReader& reader) {
    size_t pad = (4 - reader.offset() % 4) % 4;
    return reader.skip(std::min(pad, reader.remaining()));
}

// The records of a symbol stream: length (u16, not counting itself), kind,
// body. A record whose length runs past the stream ends the walk.
template <class Visit>
void forEachSymbol(ByteReader reader, Visit visit) {
    while (reader.remaining() >= 4) {
        size_t at = reader.offset();
        uint16_t length = 0, kind = 0;
        ByteReader body;
        // The kind is part of the counted length, so a length under 2 cannot be a record. A record
        // of length 10 has 8 bytes of body and takes 12 bytes in all.
        if (!reader.readU16(&length) || length < 2 || !reader.readU16(&kind) || !reader.readSub(length - 2u, &body))
            return;
        // The visitor gets the offset of the length field, not of the kind, so a later walk can
        // seek there and start with the same record. Returning false ends the walk early.
        if (!visit(kind, static_cast<uint32_t>(at), body)) return;
    }
}

bool isProcedure(uint16_t kind) {
    return kind == S_GPROC32 || kind == S_LPROC32 || kind == S_GPROC32_ID || kind == S_LPROC32_ID;
}

}  // namespace

// Reads up to and including the terminating zero but stores the text without it. If no zero is
// left in the reader, it fails with both the position and the output unchanged.
bool readCString(ByteReader& reader, std::string* out) {
    const uint8_t* start = reader.data() + reader.offset();
    const void* zero = reader.remaining() ? std::memchr(start, 0, reader.remaining()) : nullptr;
    if (!zero) return false;
    size_t length = static_cast<const uint8_t*>(zero) - start;
    const uint8_t* view = nullptr;
    if (!reader.readView(length + 1, &view)) return false;
    out->assign(reinterpret_cast<const char*>(view), length);
    return true;
}

// A first word below 0x8000 is the value itself, so 0x0010 gives 16; otherwise it names the type
// of the number that follows. Signed types are sign-extended to 64 bits: 0x8000 followed by the
// byte 0xFF gives 0xFFFFFFFFFFFFFFFF. An unlisted type fails, because the length of its value is
// not known here.
bool readNumeric(ByteReader& reader, uint64_t* out) {
    uint16_t leaf = 0;
    if (!reader.readU16(&leaf)) return false;
    if (leaf < 0x8000) return *out = leaf, true;
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    switch (leaf) {
        case 0x8000: if (!reader.readU8(&u8)) return false; *out = static_cast<uint64_t>(static_cast<int8_t>(u8)); return true;
        case 0x8001: if (!reader.readU16(&u16)) return false; *out = static_cast<uint64_t>(static_cast<int16_t>(u16)); return true;
        case 0x8002: if (!reader.readU16(&u16)) return false; *out = u16; return true;
        case 0x8003: if (!reader.readU32(&u32)) return false; *out = static_cast<uint64_t>(static_cast<int32_t>(u32)); return true;
        case 0x8004: if (!reader.readU32(&u32)) return false; *out = u32; return true;
        case 0x8009:
        case 0x800A: if (!reader.readU64(&u64)) return false; *out = u64; return true;
        default: return false;
    }
}

// ---------------------------------------------------------------------------
// Container

bool MsfFile::hasMagic(const uint8_t* data, size_t size) {
    // Compared as raw bytes, since the magic contains zeros at which a string comparison would
    // stop.
    return data && size >= kMagicSize && std::memcmp(data, kMagic, kMagicSize) == 0;
}

// Keeps the pointer without copying, so the data must outlive this object. The directory is found
// in two steps: the header names one block, that block lists the directory's blocks, and those are
// joined into the directory.
bool MsfFile::open(const uint8_t* data, size_t size, std::string* error) {
    if (!hasMagic(data, size)) return *error = "not a program database", false;
    m_data = data;
    m_size = size;
    // Has to be set before the directory is copied below, because copyBlocks charges the directory
    // to the budget too.
    m_budget = 2 * size + kBudgetSlack;
    ByteReader reader(data, size);
    reader.seek(kMagicSize);
    uint32_t freeMap = 0, blockCount = 0, directoryBytes = 0, unknown = 0, mapBlock = 0;
    if (!reader.readU32(&m_blockSize) || !reader.readU32(&freeMap) || !reader.readU32(&blockCount) ||
        !reader.readU32(&directoryBytes) || !reader.readU32(&unknown) || !reader.readU32(&mapBlock))
        return *error = "the container header is cut short", false;
    if (m_blockSize != 512 && m_blockSize != 1024 && m_blockSize != 2048 && m_blockSize != 4096)
        return *error = "the container's block size is not valid", false;
    // The directory's block list fills at most one block.
    uint32_t directoryBlocks = directoryBytes / m_blockSize + (directoryBytes % m_blockSize ? 1 : 0);
    // A block holds blockSize / 4 block numbers. With 4096-byte blocks that is 1024 numbers, so a
    // directory of at most 4 MB.
    if (directoryBytes == 0 || directoryBlocks > m_blockSize / 4)
        return *error = "the stream directory's size is not valid", false;
    std::vector<uint32_t> mapList(directoryBlocks);
    ByteReader map(data, size);
    // Checking the whole list here is what lets the loop below ignore the result of each read.
    if (!map.seek(static_cast<size_t>(mapBlock) * m_blockSize) || !map.has(directoryBlocks * 4u))
        return *error = "the stream directory lies outside the file", false;
    for (uint32_t& block : mapList) map.readU32(&block);
    std::vector<uint8_t> directory;
    if (!copyBlocks(mapList, directoryBytes, &directory))
        return *error = "the stream directory lies outside the file", false;
    return readDirectory(directory, error);
}

// The directory holds the stream count, then all the sizes, then the block lists one after another
// with no separators. A list can only be found by stepping over the exact length of the ones
// before it.
bool MsfFile::readDirectory(const std::vector<uint8_t>& directory, std::string* error) {
    ByteReader reader(directory.data(), directory.size());
    uint32_t count = 0;
    // The count is checked against the bytes present before the vectors are resized, so a damaged
    // count cannot cause a huge allocation.
    if (!reader.readU32(&count) || !reader.has(static_cast<size_t>(count) * 4))
        return *error = "the stream directory is cut short", false;
    m_sizes.resize(count);
    for (uint32_t& size : m_sizes) reader.readU32(&size);
    m_blocks.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        // A size of 0xFFFFFFFF marks a stream that does not exist. It has no block list and is
        // treated as empty.
        uint32_t size = m_sizes[i] == 0xFFFFFFFF ? 0 : m_sizes[i];
        // A stream bigger than the file would repeat its blocks: damage.
        bool tooBig = size > m_size;
        m_sizes[i] = tooBig ? 0 : size;
        // Rounds up without adding to the size first, which could overflow: 4097 bytes in
        // 4096-byte blocks need 2 blocks.
        size_t blocks = size / m_blockSize + (size % m_blockSize ? 1 : 0);
        if (!reader.has(blocks * 4)) return *error = "the stream directory is cut short", false;
        if (tooBig) {
            // The list is still stepped over, or the next stream would take these block numbers as
            // its own.
            reader.skip(blocks * 4);
            continue;
        }
        m_blocks[i].resize(blocks);
        for (uint32_t& block : m_blocks[i]) reader.readU32(&block);
    }
    return true;
}

// Joins the listed blocks into one buffer; a stream of 5000 bytes in 4096-byte blocks takes 4096
// bytes from the first and 904 from the second. On failure the output may hold the part copied so
// far.
bool MsfFile::copyBlocks(const std::vector<uint32_t>& blocks, uint32_t size, std::vector<uint8_t>* out) const {
    out->clear();
    // Streams of a sound file share no block, so all of them together hold
    // no more than the file; a damaged directory that repeats blocks runs
    // out of this budget instead of memory.
    if (size > m_budget) return false;
    // Charged on every call and not given back, so reading the same stream twice costs twice its
    // size.
    m_budget -= size;
    out->reserve(size);
    uint32_t left = size;
    for (uint32_t block : blocks) {
        size_t at = static_cast<size_t>(block) * m_blockSize;
        uint32_t piece = std::min(left, m_blockSize);
        // Only the bytes needed are checked, so the last block of a stream may be cut off by the
        // end of the file.
        if (!ByteReader::contains(m_size, at, piece)) return false;
        out->insert(out->end(), m_data + at, m_data + at + piece);
        left -= piece;
    }
    // Fails when the list has too few blocks for the size.
    return left == 0;
}

// A stream that is absent or was dropped as too big succeeds with an empty result, so callers have
// to check the size of what they get.
bool MsfFile::readStream(uint32_t index, std::vector<uint8_t>* out) const {
    out->clear();
    if (index >= m_sizes.size()) return false;
    return copyBlocks(m_blocks[index], m_sizes[index], out);
}

// ---------------------------------------------------------------------------
// Type records

bool TypeTable::load(const std::vector<uint8_t>& stream) {
    m_bytes = stream;
    m_offsets.clear();
    ByteReader reader(m_bytes.data(), m_bytes.size());
    uint32_t version = 0, headerSize = 0, begin = 0, end = 0, recordBytes = 0;
    if (!reader.readU32(&version) || !reader.readU32(&headerSize) || !reader.readU32(&begin) || !reader.readU32(&end) ||
        !reader.readU32(&recordBytes))
        return false;
    // The first index in use; lower indices have no record here, and getRecord refuses them.
    m_begin = begin;
    ByteReader records;
    if (!reader.seek(headerSize) || !reader.readSub(std::min<size_t>(recordBytes, reader.remaining()), &records))
        return false;
    size_t base = headerSize;
    while (records.remaining() >= 4) {
        uint16_t length = 0;
        size_t at = records.offset();
        if (!records.readU16(&length) || length < 2 || !records.skip(length)) break;
        // Offsets count from the start of the stream, header included. With a 56-byte header and a
        // first record of length 14, the first two entries are 56 and 72.
        m_offsets.push_back(static_cast<uint32_t>(base + at));
    }
    // An index range that would wrap is cut to what fits.
    if (m_offsets.size() > 0xFFFFFFFFu - m_begin) m_offsets.resize(0xFFFFFFFFu - m_begin);
    return true;
}

// The body is a view into this table's own bytes, so it is valid only until the table is loaded
// again or destroyed.
bool TypeTable::getRecord(uint32_t index, uint16_t* kind, ByteReader* body) const {
    if (index < m_begin || index - m_begin >= m_offsets.size()) return false;
    ByteReader reader(m_bytes.data(), m_bytes.size());
    uint16_t length = 0;
    if (!reader.seek(m_offsets[index - m_begin]) || !reader.readU16(&length) || length < 2 || !reader.readU16(kind))
        return false;
    return reader.readSub(length - 2u, body);
}

// ---------------------------------------------------------------------------
// Database

bool PdbFile::load(const uint8_t* data, size_t size, std::string* error) {
    MsfFile msf;
    if (!msf.open(data, size, error)) return false;
    if (!readInfoStream(msf, error)) return false;
    std::vector<uint8_t> tpi;
    // The result is ignored on purpose: without usable type records, symbols and lines still load.
    if (msf.readStream(kTpiStream, &tpi)) m_types.load(tpi);
    if (!readDbiStream(msf, error)) return false;
    // Needed again here because readDbiStream can return true before it reaches its own fallback.
    // The module symbols read next need section addresses.
    if (m_sectionRvas.empty()) m_sectionRvas = m_fallbackSectionRvas;
    for (uint32_t i = 0; i < m_modules.size(); ++i) readModule(msf, i);
    // Runs after the modules, so that addData keeps a module's own symbol and drops the global
    // repeat of it.
    readGlobals(msf, m_symbolStream);
    // findProcedure needs this order. Being stable, the sort leaves procedures that share an
    // address in the order they were loaded.
    std::stable_sort(m_procedures.begin(), m_procedures.end(),
                     [](const Procedure& a, const Procedure& b) { return a.rva < b.rva; });
    return true;
}

// Version, signature, age, GUID, then the named stream map: a string buffer
// and a hash table of (name offset, stream) pairs marked by a bit vector.
bool PdbFile::readInfoStream(const MsfFile& msf, std::string* error) {
    std::vector<uint8_t> info;
    if (!msf.readStream(kInfoStream, &info)) return *error = "the database has no information stream", false;
    ByteReader reader(info.data(), info.size());
    uint32_t version = 0, bufferSize = 0, count = 0, capacity = 0, words = 0;
    if (!reader.readU32(&version) || !reader.readU32(&m_signature) || !reader.readU32(&m_age) ||
        !reader.readBytes(m_guid, sizeof m_guid))
        return *error = "the information stream is cut short", false;
    ByteReader strings;
    if (!reader.readU32(&bufferSize) || !reader.readSub(bufferSize, &strings) || !reader.readU32(&count) ||
        !reader.readU32(&capacity) || capacity > kMaxNamedStreams || count > capacity || !reader.readU32(&words) ||
        words > capacity / 32 + 1)
        return true;  // no named streams: no /names
    std::vector<uint32_t> present(words);
    for (uint32_t& word : present) if (!reader.readU32(&word)) return true;
    uint32_t deletedWords = 0;
    if (!reader.readU32(&deletedWords) || !reader.skip(static_cast<size_t>(deletedWords) * 4)) return true;
    // Only occupied slots are stored, in slot order, so a pair is read for each set bit and for no
    // other. Bit 35, for example, is bit 3 of the second word.
    for (uint32_t bit = 0; bit < words * 32; ++bit) {
        if (!(present[bit / 32] >> (bit % 32) & 1)) continue;
        uint32_t nameOffset = 0, stream = 0;
        if (!reader.readU32(&nameOffset) || !reader.readU32(&stream)) break;
        ByteReader name(strings.data(), strings.length());
        std::string text;
        if (!name.seek(nameOffset) || !readCString(name, &text) || text != "/names") continue;
        std::vector<uint8_t> names;
        msf.readStream(stream, &names);
        ByteReader header(names.data(), names.size());
        uint32_t signature = 0, hashVersion = 0, byteSize = 0;
        // The string bytes follow a 12-byte header of signature, hash version and size. They are
        // kept as one block, since other records refer to names by their offset in it.
        if (header.readU32(&signature) && signature == kNamesSignature && header.readU32(&hashVersion) &&
            header.readU32(&byteSize) && header.has(byteSize))
            m_names.assign(names.begin() + 12, names.begin() + 12 + byteSize);
    }
    return true;
}

// An offset outside the buffer gives an empty string, which callers take to mean that there is no
// such file.
std::string PdbFile::getName(uint32_t offset) const {
    ByteReader reader(m_names.data(), m_names.size());
    std::string text;
    if (!reader.seek(offset) || !readCString(reader, &text)) return std::string();
    return text;
}

bool PdbFile::readDbiStream(const MsfFile& msf, std::string* error) {
    std::vector<uint8_t> dbi;
    if (!msf.readStream(kDbiStream, &dbi) || dbi.size() < kDbiHeaderSize)
        return *error = "the database has no module information", false;
    // Signature, version, age; the stream numbers of the globals, build,
    // publics, DLL version, symbol records and rebuild; then the substream
    // sizes (modules, contributions, section map, files, type servers, the
    // MFC type server's index, optional header, EC), flags and machine.
    ByteReader reader(dbi.data(), dbi.size());
    uint32_t words[3] = {}, sizes[8] = {};
    uint16_t streams[6] = {};
    for (uint32_t& word : words) reader.readU32(&word);
    for (uint16_t& stream : streams) reader.readU16(&stream);
    for (uint32_t& size : sizes) reader.readU32(&size);
    m_symbolStream = streams[4];
    reader.peekU16(62, &m_machine);
    reader.seek(kDbiHeaderSize);
    ByteReader modules, contributions, sectionMap, files, typeServers, ec, optional;
    // Substreams lie back to back, so each must be read in turn even when its content is not used;
    // the section map and type servers are read only to step over them.
    if (!subReader(reader, sizes[0], &modules)) return *error = "the module information is cut short", false;
    readModuleInfo(modules);
    if (!subReader(reader, sizes[1], &contributions) || !subReader(reader, sizes[2], &sectionMap) ||
        !subReader(reader, sizes[3], &files))
        return true;
    readFileInfo(files);
    // The EC substream lies before the optional header although its size is listed after it. The
    // value at index 5 is not a size and is left out.
    if (subReader(reader, sizes[4], &typeServers) && subReader(reader, sizes[7], &ec) &&
        subReader(reader, sizes[6], &optional))
        readSectionHeaders(msf, optional);
    // The contributions below call toRva, so the section addresses must be settled first.
    if (m_sectionRvas.empty()) m_sectionRvas = m_fallbackSectionRvas;
    readContributions(contributions);
    return true;
}

// Fixed part (64 bytes) then the module and object names, padded to 4.
void PdbFile::readModuleInfo(ByteReader reader) {
    while (reader.remaining() >= kModuleInfoFixedSize) {
        Module module;
        ByteReader fixed;
        reader.readSub(kModuleInfoFixedSize, &fixed);
        uint16_t moduleFlags = 0, fileCount = 0;
        fixed.seek(32);
        fixed.readU16(&moduleFlags), fixed.readU16(&module.stream);
        fixed.readU32(&module.symbolBytes), fixed.readU32(&module.c11Bytes), fixed.readU32(&module.c13Bytes);
        fixed.readU16(&fileCount);
        if (!readCString(reader, &module.name) || !readCString(reader, &module.objectName)) return;
        alignTo4(reader);
        // The position in m_modules is the module number that contributions and the file list
        // refer to. Modules without a stream are therefore added as well, or later numbers would
        // shift.
        m_modules.push_back(std::move(module));
    }
}

void PdbFile::readContributions(ByteReader reader) {
    uint32_t version = 0;
    if (!reader.readU32(&version)) return;
    // The two versions share the fields read below and differ in the length of the entry. An
    // unknown version leaves the list empty.
    size_t entrySize = version == kContributionsV2 ? 32 : version == kContributionsV60 ? 28 : 0;
    if (!entrySize) return;
    ByteReader entry;
    while (reader.readSub(entrySize, &entry)) {
        uint16_t section = 0, pad = 0, module = 0;
        uint32_t offset = 0, size = 0, characteristics = 0, rva = 0;
        entry.readU16(&section), entry.readU16(&pad), entry.readU32(&offset), entry.readU32(&size);
        entry.readU32(&characteristics), entry.readU16(&module);
        // Entries that name an unknown module or section are dropped, so every module number
        // findModule returns is a valid index.
        if (module < m_modules.size() && toRva(section, offset, &rva)) m_contributions.push_back({rva, size, module});
    }
    std::sort(m_contributions.begin(), m_contributions.end(),
              [](const SectionContribution& a, const SectionContribution& b) { return a.rva < b.rva; });
}

// NumModules, NumSourceFiles (u16, too small for big databases: the file
// count is the sum of the modules' counts), module start indices, module
// file counts, then an offset per file into the names that follow.
void PdbFile::readFileInfo(ByteReader reader) {
    uint16_t moduleCount = 0, unused = 0;
    if (!reader.readU16(&moduleCount) || !reader.readU16(&unused)) return;
    if (!reader.skip(moduleCount * 2u)) return;
    std::vector<uint16_t> counts(moduleCount);
    size_t total = 0;
    for (uint16_t& count : counts) {
        if (!reader.readU16(&count)) return;
        total += count;
    }
    if (!reader.has(total * 4)) return;
    std::vector<uint32_t> offsets(total);
    for (uint32_t& offset : offsets) reader.readU32(&offset);
    ByteReader names(reader.data() + reader.offset(), reader.remaining());
    size_t next = 0;
    for (size_t module = 0; module < counts.size(); ++module) {
        // next advances even for a file that is skipped, which keeps the later modules in step
        // with their offsets.
        for (uint16_t i = 0; i < counts[module]; ++i, ++next) {
            std::string path;
            if (!names.seek(offsets[next]) || !readCString(names, &path) || module >= m_modules.size()) continue;
            uint32_t file = internFile(path);
            std::vector<uint32_t>& list = m_modules[module].files;
            if (std::find(list.begin(), list.end(), file) == list.end()) list.push_back(file);
        }
    }
}

// The optional debug header is a list of u16 stream numbers; the sixth is
// the stream of the image's section headers.
void PdbFile::readSectionHeaders(const MsfFile& msf, ByteReader optionalHeader) {
    uint16_t stream = 0xFFFF;
    if (!optionalHeader.seek(10) || !optionalHeader.readU16(&stream) || stream == 0xFFFF) return;
    std::vector<uint8_t> headers;
    if (!msf.readStream(stream, &headers)) return;
    // An incomplete header at the end is ignored.
    for (size_t at = 0; at + kSectionHeaderSize <= headers.size(); at += kSectionHeaderSize) {
        ByteReader header(headers.data() + at, kSectionHeaderSize);
        uint32_t rva = 0;
        header.peekU32(12, &rva);
        m_sectionRvas.push_back(rva);
    }
}

// Sections are numbered from 1, and 0 means none. With section addresses 0x1000 and 0x5000,
// section 2 at offset 0x10 gives 0x5010.
bool PdbFile::toRva(uint16_t section, uint32_t offset, uint32_t* rva) const {
    if (section == 0 || section > m_sectionRvas.size()) return false;
    *rva = m_sectionRvas[section - 1] + offset;
    return true;
}

// Gives each distinct path one number, shared by the file lists and the line blocks. Indices stay
// valid because files are only ever appended.
uint32_t PdbFile::internFile(const std::string& path) {
    auto found = m_fileIndex.find(path);
    if (found != m_fileIndex.end()) return found->second;
    uint32_t index = static_cast<uint32_t>(m_files.size());
    m_files.push_back(path);
    m_fileIndex.emplace(path, index);
    return index;
}

// ---------------------------------------------------------------------------
// Module streams

void PdbFile::readModule(const MsfFile& msf, uint32_t index) {
    Module& module = m_modules[index];
    if (module.stream == 0xFFFF || !msf.readStream(module.stream, &module.symbols)) return;
    ByteReader reader(module.symbols.data(), module.symbols.size());
    ByteReader c13;
    if (reader.skip(module.symbolBytes) && reader.skip(module.c11Bytes) &&
        reader.readSub(std::min<size_t>(module.c13Bytes, reader.remaining()), &c13))
        readC13(index, c13);
    readModuleSymbols(index);
}

void PdbFile::readModuleSymbols(uint32_t index) {
    Module& module = m_modules[index];
    // Limited to the symbol part, so that line data behind it is not taken for records. Offsets
    // still count from the start of the stream, which makes the first record's offset 4, after the
    // signature.
    ByteReader reader(module.symbols.data(), std::min<size_t>(module.symbolBytes, module.symbols.size()));
    uint32_t signature = 0;
    if (!reader.readU32(&signature)) return;
    forEachSymbol(reader, [&](uint16_t kind, uint32_t offset, ByteReader body) {
        if (isProcedure(kind)) addProcedure(index, kind, offset, body);
        else if (kind == S_LDATA32 || kind == S_GDATA32 || kind == S_LTHREAD32 || kind == S_GTHREAD32) addData(kind, body);
        return true;
    });
}

// Parent, End, Next, CodeSize, DbgStart, DbgEnd, FunctionType, CodeOffset
// (u32), Segment (u16), Flags (u8), Name.
void PdbFile::addProcedure(uint32_t module, uint16_t kind, uint32_t offset, ByteReader body) {
    Procedure procedure;
    uint32_t skipped[3], debug[2], codeOffset = 0;
    uint16_t segment = 0;
    uint8_t flags = 0;
    // The fields are read in record order and the first failure drops the procedure, including one
    // whose section is unknown.
    if (!body.readBytes(skipped, sizeof skipped) || !body.readU32(&procedure.size) || !body.readBytes(debug, sizeof debug) ||
        !body.readU32(&procedure.typeIndex) || !body.readU32(&codeOffset) || !body.readU16(&segment) ||
        !body.readU8(&flags) || !readCString(body, &procedure.name) || !toRva(segment, codeOffset, &procedure.rva))
        return;
    procedure.global = kind == S_GPROC32 || kind == S_GPROC32_ID;
    procedure.module = module;
    // The way back to the procedure's record: getLocals seeks to this offset in the module's
    // symbols.
    procedure.recordOffset = offset;
    m_procedures.push_back(std::move(procedure));
}

// Type (u32), Offset (u32), Segment (u16), Name. The globals repeat what the
// modules hold: one symbol per name and address.
void PdbFile::addData(uint16_t kind, ByteReader body) {
    DataSymbol data;
    uint32_t offset = 0;
    uint16_t segment = 0;
    if (!body.readU32(&data.typeIndex) || !body.readU32(&offset) || !body.readU16(&segment) ||
        !readCString(body, &data.name) || !toRva(segment, offset, &data.rva))
        return;
    data.global = kind == S_GDATA32 || kind == S_GTHREAD32;
    data.threadLocal = kind == S_LTHREAD32 || kind == S_GTHREAD32;
    // The key joins name and address, so statics of the same name at different addresses are all
    // kept.
    if (!m_dataKeys.insert(data.name + '@' + std::to_string(data.rva)).second) return;
    m_data.push_back(std::move(data));
}

// Subsections: kind (u32), length (u32), data, padded to 4. The lines refer
// to files by their offset in the checksum subsection.
void PdbFile::readC13(uint32_t index, ByteReader reader) {
    ByteReader checksums;
    std::vector<ByteReader> lines;
    while (reader.remaining() >= 8) {
        uint32_t kind = 0, length = 0;
        ByteReader data;
        if (!reader.readU32(&kind) || !reader.readU32(&length) || !reader.readSub(length, &data)) break;
        if (kind == kDebugFileChecksums) checksums = data;
        else if (kind == kDebugLines) lines.push_back(data);
        alignTo4(reader);
    }
    Module& module = m_modules[index];
    // Every file of the checksums belongs to the module.
    ByteReader entries = checksums;
    while (entries.remaining() >= 6) {
        uint32_t nameOffset = 0;
        uint8_t checksumSize = 0, checksumKind = 0;
        if (!entries.readU32(&nameOffset) || !entries.readU8(&checksumSize) || !entries.readU8(&checksumKind) ||
            !entries.skip(checksumSize))
            break;
        // An entry is 6 bytes plus its checksum, padded: with a 16-byte checksum it takes 24
        // bytes, and the next file's offset is 24.
        alignTo4(entries);
        std::string path = getName(nameOffset);
        if (path.empty()) continue;
        uint32_t file = internFile(path);
        if (std::find(module.files.begin(), module.files.end(), file) == module.files.end()) module.files.push_back(file);
    }
    for (const ByteReader& data : lines) readLines(index, data, checksums);
}

// Header: offset (u32), segment (u16), flags (u16, 1: columns), code size
// (u32); then blocks: file (checksum offset), line count, block size, the
// (offset, line bits) pairs and, with columns, a column pair per line.
void PdbFile::readLines(uint32_t index, ByteReader lines, ByteReader checksums) {
    uint32_t offset = 0, codeSize = 0, start = 0;
    uint16_t segment = 0, flags = 0;
    if (!lines.readU32(&offset) || !lines.readU16(&segment) || !lines.readU16(&flags) || !lines.readU32(&codeSize) ||
        !toRva(segment, offset, &start))
        return;
    while (lines.remaining() >= 12) {
        uint32_t fileOffset = 0, count = 0, blockSize = 0, nameOffset = 0;
        ByteReader block;
        // The block size includes its own 12-byte header, so 3 lines need at least 36. A bad size
        // ends the subsection, as the start of the next block is then unknown.
        if (!lines.readU32(&fileOffset) || !lines.readU32(&count) || !lines.readU32(&blockSize) || blockSize < 12 ||
            !lines.readSub(blockSize - 12, &block) || !block.has(static_cast<size_t>(count) * 8))
            return;
        LineBlock result;
        ByteReader entry(checksums.data(), checksums.length());
        // Only this block is skipped; its bytes are already consumed, so the loop goes on with the
        // next one.
        if (!entry.seek(fileOffset) || !entry.readU32(&nameOffset)) continue;
        std::string path = getName(nameOffset);
        if (path.empty()) continue;
        result.file = internFile(path);
        result.start = start;
        // Every block gets the range of the whole subsection, not just that of its own lines.
        result.end = start + codeSize;
        result.lines.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t at = 0, bits = 0;
            block.readU32(&at), block.readU32(&bits);
            result.lines.push_back({start + at, bits & 0xFFFFFF});
        }
        m_modules[index].lineBlocks.push_back(std::move(result));
    }
}

// ---------------------------------------------------------------------------
// Global symbol records

void PdbFile::readGlobals(const MsfFile& msf, uint16_t stream) {
    std::vector<uint8_t> records;
    if (stream == 0xFFFF || !msf.readStream(stream, &records)) return;
    forEachSymbol(ByteReader(records.data(), records.size()), [&](uint16_t kind, uint32_t, ByteReader body) {
        if (kind == S_PUB32) {
            PublicSymbol symbol;
            uint32_t offset = 0;
            uint16_t segment = 0;
            if (body.readU32(&symbol.flags) && body.readU32(&offset) && body.readU16(&segment) &&
                readCString(body, &symbol.name) && toRva(segment, offset, &symbol.rva))
                m_publics.push_back(std::move(symbol));
        } else if (kind == S_GDATA32 || kind == S_LDATA32 || kind == S_GTHREAD32 || kind == S_LTHREAD32) {
            addData(kind, body);
        } else if (kind == S_UDT) {
            UdtName udt;
            if (body.readU32(&udt.typeIndex) && readCString(body, &udt.name)) m_udts.push_back(std::move(udt));
        }
        return true;
    });
}

// ---------------------------------------------------------------------------
// Look-ups

int PdbFile::findModule(uint32_t rva) const {
    auto after = std::upper_bound(m_contributions.begin(), m_contributions.end(), rva,
                                  [](uint32_t value, const SectionContribution& c) { return value < c.rva; });
    if (after == m_contributions.begin()) return -1;
    const SectionContribution& c = *(after - 1);
    return rva - c.rva < c.size ? static_cast<int>(c.module) : -1;
}

// The pointer refers into m_procedures and is valid only as long as that vector is unchanged.
const Procedure* PdbFile::findProcedure(uint32_t rva) const {
    auto after = std::upper_bound(m_procedures.begin(), m_procedures.end(), rva,
                                  [](uint32_t value, const Procedure& p) { return value < p.rva; });
    while (after != m_procedures.begin()) {
        const Procedure& p = *--after;
        // A procedure of size 0 counts as one byte long, so it is still found at its exact start.
        if (rva - p.rva < std::max<uint32_t>(p.size, 1)) return &p;
        if (p.rva + std::max<uint32_t>(p.size, 1) <= rva) break;
    }
    return nullptr;
}

namespace {

// A local's storage from the record that follows it.
void applyRange(uint16_t kind, ByteReader body, LocalSymbol* local) {
    int32_t offset = 0;
    uint16_t reg = 0;
    if (kind == S_DEFRANGE_FRAMEPOINTER_REL || kind == S_DEFRANGE_FRAMEPOINTER_REL_FULL_SCOPE) {
        // The offset is signed although it is read as unsigned: 0xFFFFFFF8 means 8 bytes below the
        // frame.
        if (body.readU32(reinterpret_cast<uint32_t*>(&offset))) local->storage = LocalSymbol::frameRelative, local->offset = offset;
    } else if (kind == S_DEFRANGE_REGISTER_REL) {
        // Read only to reach the offset behind it.
        uint16_t flags = 0;
        if (body.readU16(&reg) && body.readU16(&flags) && body.readU32(reinterpret_cast<uint32_t*>(&offset)))
            local->storage = LocalSymbol::registerRelative, local->offset = offset, local->reg = reg;
    } else if (kind == S_DEFRANGE_REGISTER || kind == S_DEFRANGE_SUBFIELD_REGISTER) {
        if (body.readU16(&reg)) local->storage = LocalSymbol::inRegister, local->reg = reg;
    }
}

// Reads the record kinds that declare a local and returns false for every other kind. S_LOCAL
// carries no storage, which has to come from a range record through applyRange; the other three
// state it themselves.
bool readLocal(uint16_t kind, ByteReader body, LocalSymbol* local) {
    uint32_t offset = 0;
    uint16_t flags = 0;
    switch (kind) {
        case S_LOCAL:
            if (!body.readU32(&local->typeIndex) || !body.readU16(&flags)) return false;
            local->parameter = flags & 1;
            break;
        case S_BPREL32:
            if (!body.readU32(&offset) || !body.readU32(&local->typeIndex)) return false;
            local->storage = LocalSymbol::frameRelative, local->offset = static_cast<int32_t>(offset);
            break;
        case S_REGREL32:
            if (!body.readU32(&offset) || !body.readU32(&local->typeIndex) || !body.readU16(&local->reg)) return false;
            local->storage = LocalSymbol::registerRelative, local->offset = static_cast<int32_t>(offset);
            break;
        case S_REGISTER:
            if (!body.readU32(&local->typeIndex) || !body.readU16(&local->reg)) return false;
            local->storage = LocalSymbol::inRegister;
            break;
        default:
            return false;
    }
    return readCString(body, &local->name);
}

}  // namespace

namespace {

constexpr uint16_t S_THUNK32 = 0x1102;
constexpr uint16_t S_SEPCODE = 0x1137;
constexpr uint16_t S_INLINESITE = 0x114D;
constexpr uint16_t S_INLINESITE_END = 0x114E;

// The state of a walk over one procedure's records: the open scopes, each
// with whether it holds the address, and the locals kept so far.
struct ScopeWalk {
    const PdbFile& file;
    uint32_t rva;
    std::vector<bool> scopes;
    std::vector<LocalSymbol> locals;
    // True while the last local read was kept, so that range records are not applied to an earlier
    // local when their own was skipped.
    bool lastKept = false;

    // One scope that does not hold the address hides everything nested inside it.
    bool visible() const { return std::find(scopes.begin(), scopes.end(), false) == scopes.end(); }

    // S_BLOCK32: Parent, End, CodeSize, CodeOffset (u32), Segment (u16), Name.
    void openBlock(ByteReader body) {
        uint32_t parent = 0, end = 0, size = 0, offset = 0, start = 0;
        uint16_t segment = 0;
        // The unsigned difference checks both ends. For a block at 0x1010 of size 0x20, address
        // 0x1008 wraps to 0xFFFFFFF8 and fails, 0x102F passes and 0x1030 fails.
        bool holds = body.readU32(&parent) && body.readU32(&end) && body.readU32(&size) && body.readU32(&offset) &&
                     body.readU16(&segment) && file.toRva(segment, offset, &start) && rva - start < size;
        // Pushed even when the record is unreadable, so that the block's end record has a scope to
        // pop.
        scopes.push_back(holds);
    }

    // False once the procedure's own scope has closed.
    bool visit(uint16_t kind, ByteReader body) {
        // The walk must start on a procedure record. This check also ensures that an end record
        // below finds a scope to pop.
        if (scopes.empty() && !isProcedure(kind)) return false;
        if (isProcedure(kind)) {
            scopes.push_back(scopes.empty());  // a nested procedure holds nothing of ours
        } else if (kind == S_BLOCK32) {
            openBlock(body);
        } else if (kind == S_END || kind == S_PROC_ID_END || kind == S_INLINESITE_END) {
            scopes.pop_back();
            lastKept = false;
            // Closing the outermost scope ends the walk before the next procedure's records are
            // reached.
            return !scopes.empty();
        } else if (kind >= S_DEFRANGE_REGISTER && kind <= S_DEFRANGE_REGISTER_REL) {
            // The first range record that can be read sets the storage; later ones for the same
            // local are ignored.
            if (lastKept && locals.back().storage == LocalSymbol::none) applyRange(kind, body, &locals.back());
            return true;
        } else {
            LocalSymbol local;
            // Any record that is not a kept local clears the flag as well, because readLocal
            // rejects its kind.
            lastKept = visible() && readLocal(kind, body, &local);
            if (lastKept) local.inBlock = scopes.size() > 1, locals.push_back(std::move(local));
            // Other records that open a scope close it with S_END.
            if (kind == S_INLINESITE || kind == S_THUNK32 || kind == S_SEPCODE) scopes.push_back(false);
            return true;
        }
        lastKept = false;
        return true;
    }
};

}  // namespace

// Walks the procedure's records to its end. Blocks nest; a block's locals
// count only while the address lies inside it.
std::vector<LocalSymbol> PdbFile::getLocals(const Procedure& procedure, uint32_t rva) const {
    ScopeWalk walk{*this, rva, {}, {}};
    if (procedure.module >= m_modules.size()) return walk.locals;
    const Module& module = m_modules[procedure.module];
    // Uses the same start and limit as readModuleSymbols, so the stored record offset means the
    // same place here.
    ByteReader reader(module.symbols.data(), std::min<size_t>(module.symbolBytes, module.symbols.size()));
    if (!reader.seek(procedure.recordOffset)) return walk.locals;
    forEachSymbol(reader, [&](uint16_t kind, uint32_t, ByteReader body) { return walk.visit(kind, body); });
    return walk.locals;
}

}  // namespace pdb
