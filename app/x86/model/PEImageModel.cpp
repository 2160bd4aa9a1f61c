/*
 * Walks the headers and directories of a PE image in memory and fills an ObjectFilePE from them.
 * Loader checks the signatures, records the sections, sets the entry point and then reads the
 * export, import, delay import and relocation directories, in that order of stages because later
 * ones turn addresses into offsets through the section list. The same walk serves a file on disk
 * and an image laid out as loaded; m_mapped decides how addresses become offsets. Bad input ends
 * the walk of the table concerned and keeps what was read before. PEImageModel::build() answers
 * the bare model, buildExe() a root that also holds the bytes.
 */
#include "x86/model/PEImageModel.h"

#include <vector>

#include "codemodel/BlockC.h"
#include "lang/StringBuffer.h"
#include "props/ObjectProperties.h"
#include "props/ObjectValue.h"
#include "reflect/ObjectFields.h"
#include "winbin/PERecords.h"
#include "x86/model/MethodPE.h"
#include "x86/model/StaticObjectPE.h"

namespace {

// The letters MZ read as a little-endian word; the next constant is PE followed by two zero bytes,
// read as a dword.
constexpr uint16_t kDosSignature = 0x5A4D;
constexpr uint32_t kPeSignature = 0x00004550;
constexpr uint16_t kNewHeaderRelocations = 0x40;
constexpr uint16_t kMagicPE32 = 0x10B;
constexpr uint32_t kCodeFlag = 0x20;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kCoffHeaderSize = 20;
constexpr int kReadDirectories = 15;  // the sixteenth, "Reserved", is never read
// The top bit of a 32-bit thunk marks an import by ordinal; without it the value is the address of
// a hint and name.
constexpr uint32_t kThunkOrdinal = 0x80000000u;
constexpr size_t kImportDescriptorSize = 20;
constexpr size_t kDelayDescriptorSize = 32;
// Descriptors may share one lookup table; the walk stops after this many
// imports so that a lying table cannot make it quadratic. Real images have
// a few thousand.
constexpr uint32_t kMaxImports = 1u << 16;

// Positions in the directory array of the optional header. Directories at other positions are not
// parsed, just marked in the model by name.
enum Directory { dirExports = 0, dirImports = 1, dirRelocations = 5, dirDelayImports = 13 };

// Virtual fields describe the section as loaded, raw fields as stored in the file. m_mapped
// selects the pair that is used.
struct SectionHeader {
    String name;
    uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawOffset = 0, characteristics = 0;
};

// The address is relative to the image base.
struct DirectoryEntry {
    uint32_t address = 0, size = 0;
};

// The state of one image's walk.
class Loader {
public:
    Loader(const uint8_t* bytes, size_t length, bool mapped)
        : m_bytes(bytes, length), m_mapped(mapped), m_imageBase(0) {}

    SmartObject<ObjectFilePE> run();

private:
    bool readHeaders(size_t* sectionTable, uint16_t* sectionCount);
    void readOptionalHeader(size_t at, uint16_t optionalSize);
    void readSectionHeaders(size_t table, uint16_t count);
    void addSectionToModel(const SectionHeader& header);
    void placeDirectories();
    void readDirectory(int index, const DirectoryEntry& entry);
    void readExports(const DirectoryEntry& entry);
    void readImports(uint32_t address);
    void readDelayImports(uint32_t address);
    void readImportModule(uint32_t nameAddress, uint32_t lookup, uint32_t table, const uint8_t* record,
                          ObjectFields* fields);
    void readThunks(ImportTable* table, const String& module, uint32_t lookup, uint32_t addresses);
    void readBaseRelocations(const DirectoryEntry& entry);

    // The offset in the bytes of an address: the section that holds it
    // decides, and the image headers lie at their own offsets.
    bool offsetOf(uint32_t address, size_t* offset) const;
    bool readU32At(uint32_t address, uint32_t* out) const;
    bool readU16At(uint32_t address, uint16_t* out) const;
    void addExport(const String& name, uint32_t base, uint32_t index, const DirectoryEntry& entry,
                   uint32_t functionTable);
    String readStringAt(uint32_t address) const;
    const SectionHeader* sectionOf(uint32_t address) const;

    ByteReader m_bytes;
    // True when the bytes are laid out as in memory, where an address is also the offset.
    bool m_mapped;
    uint32_t m_imageBase;
    uint32_t m_entryPoint = 0;
    // In an unmapped image, addresses below this size that no section holds are their own file
    // offsets.
    uint32_t m_headersSize = 0;
    // Counts across normal and delay imports together, so kMaxImports bounds the whole image and
    // not one module.
    uint32_t m_importCount = 0;
    // Stays false for other optional header formats, whose directories are then not read.
    bool m_pe32 = false;
    // The index is the directory number, so entries must be stored without gaps.
    std::vector<DirectoryEntry> m_directories;
    std::vector<SectionHeader> m_sections;
    SmartObject<ObjectFilePE> m_model;
};

// The order matters. readHeaders() makes the model and sets the image range, the sections then
// make code addresses known, and after that the entry point and the exports can be told apart as
// code or data.
SmartObject<ObjectFilePE> Loader::run() {
    size_t table = 0;
    uint16_t count = 0;
    if (!readHeaders(&table, &count)) return SmartObject<ObjectFilePE>();
    readSectionHeaders(table, count);
    for (const SectionHeader& header : m_sections) addSectionToModel(header);
    // Comes before the directories, so when an export shares the address of the entry point, the
    // entry point is the first to wait there.
    m_model->setEntryPoint(m_entryPoint);
    placeDirectories();
    return m_model;
}

// Answers false before a model exists if a signature or a needed header field is missing, and
// run() then answers none.
bool Loader::readHeaders(size_t* sectionTable, uint16_t* sectionCount) {
    uint16_t signature = 0, relocations = 0, optionalSize = 0;
    uint32_t newHeader = 0, peSignature = 0;
    if (!m_bytes.peekU16(0, &signature) || signature != kDosSignature) return false;
    // Offset 24 of the DOS header must hold exactly 0x40; an image with another value is declined
    // even if a PE header follows.
    if (!m_bytes.peekU16(24, &relocations) || relocations != kNewHeaderRelocations) return false;
    if (!m_bytes.peekU32(60, &newHeader) || !m_bytes.peekU32(newHeader, &peSignature) || peSignature != kPeSignature)
        return false;
    // The COFF header follows the 4-byte signature, then come the optional header and the section
    // table. With the new header at 0x80 it starts at 0x84, the optional header at 0x98, and an
    // optional size of 0xE0 puts the section table at 0x178.
    size_t coff = size_t(newHeader) + 4;
    if (!m_bytes.peekU16(coff + 2, sectionCount) || !m_bytes.peekU16(coff + 16, &optionalSize)) return false;
    m_model = makeObject<ObjectFilePE>();
    m_model->m_bMappedImage = m_mapped;
    readOptionalHeader(coff + kCoffHeaderSize, optionalSize);
    *sectionTable = coff + kCoffHeaderSize + optionalSize;
    return true;
}

void Loader::readOptionalHeader(size_t at, uint16_t optionalSize) {
    uint16_t magic = 0;
    // The length of the bytes, capped to 32 bits, stands in for the image size when the optional
    // header is not PE32.
    uint32_t extent = static_cast<uint32_t>(m_bytes.length() < 0xFFFFFFFFu ? m_bytes.length() : 0xFFFFFFFFu);
    uint32_t directoryCount = 0;
    m_pe32 = optionalSize != 0 && m_bytes.peekU16(at, &magic) && magic == kMagicPE32;
    if (m_pe32) {
        m_bytes.peekU32(at + 16, &m_entryPoint);
        m_bytes.peekU32(at + 28, &m_imageBase);
        m_bytes.peekU32(at + 56, &extent);
        m_bytes.peekU32(at + 60, &m_headersSize);
        m_bytes.peekU32(at + 92, &directoryCount);
        // Three limits apply: the declared count, the fifteen directories used, and the space in
        // the optional header. With an optional size of 200 the last entry that fits is i = 12,
        // since 96 + 96 + 8 = 200.
        for (uint32_t i = 0; i < directoryCount && i < kReadDirectories && 96 + 8 * i + 8 <= optionalSize; ++i) {
            DirectoryEntry entry;
            // Stops instead of skipping, because a skipped entry would shift the numbers of those
            // after it.
            if (!m_bytes.peekU32(at + 96 + 8 * i, &entry.address) || !m_bytes.peekU32(at + 100 + 8 * i, &entry.size))
                break;
            m_directories.push_back(entry);
        }
    } else {
        // Outside PE32 the entry point is the one field taken; the image base stays 0 and the
        // directory list empty.
        m_bytes.peekU32(at + 16, &m_entryPoint);
    }
    m_model->setImageRange(m_imageBase, extent);
}

void Loader::readSectionHeaders(size_t table, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        ByteReader entry;
        // A copy is moved to the entry, so the position of m_bytes stays as it was.
        ByteReader all = m_bytes;
        // The first header that does not fit ends the list; sections read before it are kept.
        if (!all.seek(table + i * kSectionHeaderSize) || !all.readSub(kSectionHeaderSize, &entry)) return;
        SectionHeader header;
        const uint8_t* name = nullptr;
        entry.readView(8, &name);
        // An eight-letter name fills the field and has no terminating zero, so the length is
        // bounded by the field as well.
        size_t nameLength = 0;
        while (nameLength < 8 && name[nameLength]) ++nameLength;
        header.name = String(reinterpret_cast<const char*>(name), static_cast<int>(nameLength));
        entry.readU32(&header.virtualSize);
        entry.readU32(&header.virtualAddress);
        entry.readU32(&header.rawSize);
        entry.readU32(&header.rawOffset);
        // The fields between the raw offset and the flags are not used, hence the jump to offset
        // 36 of the header.
        entry.peekU32(36, &header.characteristics);
        m_sections.push_back(header);
    }
}

// Hands a section to the model by its name, and by its code flag when the name is none of the four
// known ones. A section named .text therefore counts as text whatever its flags say.
void Loader::addSectionToModel(const SectionHeader& header) {
    uint32_t size = m_mapped ? header.virtualSize : header.rawSize;
    // A section without stored bytes, such as one for uninitialised data in a file on disk, does
    // not enter the model.
    if (size == 0) return;
    uint32_t fileOffset = m_mapped ? header.virtualAddress : header.rawOffset;
    // One size serves as both virtual and raw size. In a file on disk a section with virtual size
    // 0x3000 and raw size 0x400 is thus modelled as 0x400 bytes.
    SectionPE section =
        SectionPE::make(m_bytes.data(), m_bytes.length(), fileOffset, header.virtualAddress, size, size);
    // Exact, case-sensitive names.
    if (header.name.equals(String(".text")))
        m_model->setTextSection(section);
    else if (header.name.equals(String(".rdata")))
        m_model->setReadOnlyDataSection(section);
    else if (header.name.equals(String(".data")))
        m_model->setDataSection(section);
    else if (header.name.equals(String(".reloc")))
        m_model->setRelocSection(section);
    else if (header.characteristics & kCodeFlag)
        m_model->addCodeRange(section);
    else
        m_model->addDataRange(section);
}

const SectionHeader* Loader::sectionOf(uint32_t address) const {
    for (const SectionHeader& header : m_sections) {
        uint32_t size = m_mapped ? header.virtualSize : header.rawSize;
        // One unsigned comparison checks both ends. For a section at 0x2000 with size 0x600 the
        // address 0x1FFF gives 0xFFFFFFFF and is rejected, while 0x25FF gives 0x5FF and is
        // accepted.
        if (address - header.virtualAddress < size) return &header;
    }
    return nullptr;
}

// Translates an address for the read helpers below. In a file on disk, a section at 0x2000 with
// raw offset 0x800 maps the address 0x2010 to offset 0x810. An offset at or past the end of the
// bytes answers false.
bool Loader::offsetOf(uint32_t address, size_t* offset) const {
    if (m_mapped) {
        *offset = address;
    } else if (const SectionHeader* header = sectionOf(address)) {
        *offset = size_t(header->rawOffset) + (address - header->virtualAddress);
    } else if (address < m_headersSize) {
        *offset = address;
    } else {
        return false;
    }
    return *offset < m_bytes.length();
}

bool Loader::readU32At(uint32_t address, uint32_t* out) const {
    size_t offset = 0;
    return offsetOf(address, &offset) && m_bytes.peekU32(offset, out);
}

bool Loader::readU16At(uint32_t address, uint16_t* out) const {
    size_t offset = 0;
    return offsetOf(address, &offset) && m_bytes.peekU16(offset, out);
}

String Loader::readStringAt(uint32_t address) const {
    size_t offset = 0;
    if (!offsetOf(address, &offset)) return String();
    // The text ends at the first zero or at the end of the bytes, so an unterminated string at the
    // end of the image is cut there.
    size_t length = 0;
    uint8_t c = 0;
    while (m_bytes.peekU8(offset + length, &c) && c != 0) ++length;
    return String(reinterpret_cast<const char*>(m_bytes.data() + offset), static_cast<int>(length));
}

// Directories in the order of the sections that hold them, each marked
// in the model by its name once read.
void Loader::placeDirectories() {
    if (!m_pe32) return;
    for (const SectionHeader& header : m_sections) {
        uint32_t size = m_mapped ? header.virtualSize : header.rawSize;
        for (int index = 0; index < static_cast<int>(m_directories.size()); ++index) {
            const DirectoryEntry& entry = m_directories[index];
            // The unsigned difference also rules out directories before the section. A directory
            // whose address lies in no section is not read at all.
            if (entry.size == 0 || entry.address - header.virtualAddress >= size) continue;
            readDirectory(index, entry);
            m_model->addNamedObject(getDataDirectoryName(index), entry.address, entry.size);
        }
    }
}

// Exports and relocations need the directory size, to recognise forwarders and to know where the
// blocks end. The import tables end with an empty entry, so their address is enough.
void Loader::readDirectory(int index, const DirectoryEntry& entry) {
    switch (index) {
        case dirExports: readExports(entry); break;
        case dirImports: readImports(entry.address); break;
        case dirRelocations: readBaseRelocations(entry); break;
        case dirDelayImports: readDelayImports(entry.address); break;
        default: break;
    }
}

void Loader::readExports(const DirectoryEntry& entry) {
    uint32_t base = 0, functions = 0, names = 0, functionTable = 0, nameTable = 0, ordinalTable = 0;
    // All six fields are needed to follow the tables; if one cannot be read, no export is added.
    if (!readU32At(entry.address + 16, &base) || !readU32At(entry.address + 20, &functions) ||
        !readU32At(entry.address + 24, &names) || !readU32At(entry.address + 28, &functionTable) ||
        !readU32At(entry.address + 32, &nameTable) || !readU32At(entry.address + 36, &ordinalTable))
        return;
    // Named exports in the order of the name table, then every function
    // that has no name, by position.
    std::vector<bool> named(functions < 0x10000 ? functions : 0x10000, false);
    // Name i belongs to entry i of the ordinal table, which holds a position in the function table
    // and not the ordinal itself. The first unreadable pair ends the named exports.
    for (uint32_t i = 0; i < names; ++i) {
        uint32_t nameAddress = 0;
        uint16_t index = 0;
        if (!readU32At(nameTable + 4 * i, &nameAddress) || !readU16At(ordinalTable + 2 * i, &index)) break;
        if (index < named.size()) named[index] = true;
        addExport(readStringAt(nameAddress), base, index, entry, functionTable);
    }
    // The remaining positions are passed with an empty name, from which the model makes a name
    // with the ordinal.
    for (uint32_t i = 0; i < named.size(); ++i)
        if (!named[i]) addExport(String(), base, i, entry, functionTable);
}

void Loader::addExport(const String& name, uint32_t base, uint32_t index, const DirectoryEntry& entry,
                       uint32_t functionTable) {
    uint32_t address = 0;
    if (!readU32At(functionTable + 4 * index, &address)) return;
    // A forwarder names another module's export; the model has no object for it.
    if (address - entry.address < entry.size || address == 0) return;
    // The position becomes an ordinal by adding the base: base 1 and position 4 give ordinal 5,
    // named export_5 if it has no name.
    m_model->addExport(name, static_cast<int32_t>(base + index), address);
}

void Loader::readImports(uint32_t address) {
    for (;; address += kImportDescriptorSize) {
        uint32_t lookup = 0, name = 0, table = 0;
        // A zero first field ends the descriptor array; the limit on imports and an unreadable
        // descriptor end it too.
        if (m_importCount >= kMaxImports || !readU32At(address, &lookup) || lookup == 0) return;
        if (!readU32At(address + 12, &name) || !readU32At(address + 16, &table)) return;
        size_t offset = 0;
        offsetOf(address, &offset);
        // The descriptor object is made over the raw bytes, so the whole record must lie inside
        // them, not just the fields read above.
        if (!ByteReader::contains(m_bytes.length(), offset, kImportDescriptorSize)) return;
        readImportModule(name, lookup, table, m_bytes.data() + offset, PERecords::s_ImportDescriptor.get());
    }
}

void Loader::readDelayImports(uint32_t address) {
    for (;; address += kDelayDescriptorSize) {
        uint32_t name = 0, table = 0, lookup = 0;
        // Delay descriptors end at a zero name, which is at offset 4 here and not at 12 as in the
        // normal import descriptor.
        if (m_importCount >= kMaxImports || !readU32At(address + 4, &name) || name == 0) return;
        if (!readU32At(address + 12, &table) || !readU32At(address + 16, &lookup)) return;
        // Old descriptors hold virtual addresses.
        if (name >= m_model->m_nImageSize) {
            // The name decides for all three fields. With image base 0x400000 the value 0x405010
            // becomes 0x5010.
            name -= m_imageBase;
            table -= m_imageBase;
            lookup -= m_imageBase;
        }
        size_t offset = 0;
        offsetOf(address, &offset);
        if (!ByteReader::contains(m_bytes.length(), offset, kDelayDescriptorSize)) return;
        readImportModule(name, lookup, table, m_bytes.data() + offset, PERecords::s_DelayImport.get());
    }
}

// Makes the table of one module, with the descriptor as its first child and the imports after it.
// Normal and delay imports share this path and differ in the field list that describes the record.
void Loader::readImportModule(uint32_t nameAddress, uint32_t lookup, uint32_t table, const uint8_t* record,
                              ObjectFields* fields) {
    String module = readStringAt(nameAddress);
    SmartObject<ImportTable> imports = makeObject<ImportTable>();
    imports->setDictionary(m_model->getDictionary());
    imports->m_name = m_model->makeToken(module);
    imports->m_nAddressTable = table;
    m_model->addImportTable(imports);
    SmartObject<ObjectProperties> descriptor = makeObject<ObjectProperties>(fields, record);
    // Gives the record's view the limits of the image, since it holds a plain pointer into the
    // bytes.
    descriptor->setBounds(m_bytes.data(), static_cast<int64_t>(m_bytes.length()));
    imports->add(descriptor);
    readThunks(imports, module, lookup, table);
}

void Loader::readThunks(ImportTable* table, const String& module, uint32_t lookup, uint32_t addresses) {
    int dot = module.indexOf('.');
    String prefix = dot >= 0 ? module.substring(0, dot - 1) : module;
    // Kept because lookup advances in the loop, while the named object at the end needs the start
    // of the table.
    uint32_t first = lookup;
    uint32_t count = 0;
    // The lookup table and the address table run in step, one 4-byte slot per import.
    for (;; lookup += 4, addresses += 4, ++count) {
        uint32_t value = 0, bound = 0;
        if (m_importCount >= kMaxImports || !readU32At(lookup, &value) || value == 0) break;
        ++m_importCount;
        bool hasBound = readU32At(addresses, &bound);
        // A slot is given just when the address table can be read and differs from the lookup
        // table. Equal values mean that nothing was bound there, and the import then has no slot.
        uint32_t slot = hasBound && bound != value ? addresses : MethodPEImport::kNone;
        SmartObject<MethodPEImport> import = makeObject<MethodPEImport>();
        import->m_pFile = m_model;
        import->setDictionary(m_model->getDictionary());
        if (value & kThunkOrdinal) {
            // The mask removes the flag bit: 0x80000010 in a module with prefix ABC gives the name
            // ABC_16.
            String name = prefix + String("_") + String::valueOf(static_cast<int>(value & ~kThunkOrdinal));
            import->setImportByOrdinal(name, slot);
        } else {
            // A value beyond the image size is taken as an absolute address and made relative to
            // the image base.
            uint32_t entry = value < m_model->m_nImageSize ? value : value - m_imageBase;
            import->setImportByName(entry, slot);
        }
        import->add(makeObject<ObjectPropDword>(String("OriginalThunk32"), lookup));
        import->add(makeObject<ObjectPropDword>(String("Thunk32"), addresses));
        table->add(import);
    }
    // The extra entry is the zero that ends the table, so three imports mark 16 bytes.
    m_model->addNamedObject(String("ImportHintNameTable"), first, (count + 1) * 4);
}

void Loader::readBaseRelocations(const DirectoryEntry& entry) {
    uint32_t done = 0;
    while (done < entry.size) {
        uint32_t page = 0, blockSize = 0;
        // A block size of 0 would leave done unchanged and the loop would not end.
        if (!readU32At(entry.address + done, &page) || !readU32At(entry.address + done + 4, &blockSize) ||
            blockSize == 0)
            return;
        // The size includes the 8-byte block header, so a block of 12 bytes has two entries. Sizes
        // below 8 give none instead of wrapping.
        uint32_t count = blockSize >= 8 ? (blockSize - 8) / 2 : 0;
        size_t offset = 0;
        if (!offsetOf(entry.address + done + 8, &offset) && count > 0) return;
        std::vector<uint16_t> entries;
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t word = 0;
            // A block cut off by the end of the bytes still delivers the entries read so far.
            if (!m_bytes.peekU16(offset + 2 * i, &word)) break;
            entries.push_back(word);
        }
        m_model->addRelocations(page, entries.data(), static_cast<int>(entries.size()));
        // Blocks start at multiples of 4 within the directory: a size of 10 moves on by 12.
        uint32_t step = (blockSize + 3) & ~3u;
        // Rounding up a size close to 32 bits wraps: 0xFFFFFFFE becomes 0, which is smaller than
        // the size and ends the walk.
        if (step < blockSize) return;
        done += step;
    }
}

}  // namespace

// The model points into the bytes without owning them, so the caller must keep them alive for as
// long as the model. Answers none for null bytes or headers that do not pass.
SmartObject<ObjectFilePE> PEImageModel::build(const uint8_t* bytes, size_t length, bool mapped) {
    if (!bytes) return SmartObject<ObjectFilePE>();
    // Both registrations must precede the walk, which makes objects of these classes and uses the
    // descriptor field lists.
    registerPEModelClasses();
    PERecords::registerAll();
    Loader loader(bytes, length, mapped);
    return loader.run();
}

// Use this form when the bytes should live with the model: the root takes its own reference to
// both. Empty bytes and an image without a model give no root.
SmartObject<ObjectExe> PEImageModel::buildExe(const String& name, IByteArray* bytes, bool mapped) {
    if (!bytes || bytes->getLength() <= 0) return SmartObject<ObjectExe>();
    SmartObject<ObjectFilePE> model =
        build(bytes->getData(), static_cast<size_t>(bytes->getLength()), mapped);
    if (!model) return SmartObject<ObjectExe>();
    SmartObject<ObjectExe> root = makeObject<ObjectExe>(name, bytes);
    root->setModel(model);
    return root;
}
