/*
 * Builds the field tables that describe ZIP records, and uses them to show an archive as a tree of
 * its records. The ViewerZip constructor makes sure the tables exist; parse then walks the bytes
 * from m_pos, asks readRecordAt what starts there, checks with fits that the record is complete,
 * and reads it through its table. Local headers and zip64 end records go to their own node
 * builders, because more than one table's fields belong under their node. All these steps share
 * m_pos, so each must leave it at the start of the next record.
 */
#include "containers/ZipRecords.h"

#include "containers/FormatSignatures.h"
#include "io/ByteReader.h"
#include "io/FileException.h"
#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "reflect/TypeVar.h"

LARK_IMPLEMENT_CLASS(ViewerZip, ParserByteArray)

SmartObject<ObjectFields> ZipRecords::FileHeader;
SmartObject<ObjectFields> ZipRecords::ExtraHeader;
SmartObject<ObjectFields> ZipRecords::DataDescriptor;
SmartObject<ObjectFields> ZipRecords::CentralDir;
SmartObject<ObjectFields> ZipRecords::DigitalSignature;
SmartObject<ObjectFields> ZipRecords::Zip64EndOfCentralDir;
SmartObject<ObjectFields> ZipRecords::Zip64EndOfCentralDirLocator;
SmartObject<ObjectFields> ZipRecords::EndOfCentralDir;

namespace ZipRecordsLocal {
namespace {

// Both are -1 but mean different things: kAfter stands in for a field offset and places the field
// behind the previous one, kVariable stands in for a record size that depends on the record's own
// count fields.
constexpr int32_t kAfter = -1;
constexpr int32_t kVariable = -1;
const char kNamespace[] = "Zip";

// Builds one record table in the namespace and registers it when done.
class RecordBuilder {
public:
    // The static handle keeps the table alive; m_pTable is only a plain pointer to it, used while
    // fields are added. Passing an already filled handle would replace its table.
    RecordBuilder(SmartObject<ObjectFields>& handle, const char* name, int32_t size) {
        handle = makeObject<ObjectFields>();
        m_pTable = handle.get();
        m_pTable->m_name = String(name);
        m_pTable->setNamespace(String(kNamespace));
        if (size == kVariable)
            m_pTable->m_flags |= ObjectFields::kVariableSize;
        else
            m_pTable->m_size = size;
    }
    // The builders are used as temporaries, so this runs at the semicolon that ends the chain of
    // calls, when every field is in place.
    ~RecordBuilder() { m_pTable->registerTypeRecord(); }

    RecordBuilder& word(const char* n, int32_t at) {
        m_pTable->addWord(String(n), at);
        return *this;
    }
    RecordBuilder& dword(const char* n, int32_t at) {
        m_pTable->addDword(String(n), at);
        return *this;
    }
    RecordBuilder& qword(const char* n, int32_t at) {
        m_pTable->addLong(String(n), at);
        return *this;
    }
    // Elements right after the previous field, counted by an earlier field.
    RecordBuilder& array(const char* n, const char* element, const char* countField) {
        SmartObject<TypeVarArray> type = makeObject<TypeVarArray>();
        type->setBaseType(elementType(element));
        // The count field is looked up now, so it has to be added to the table before the array
        // that it counts.
        type->m_sizeIndex = static_cast<int16_t>(m_pTable->findFieldIndex(String(countField)));
        type->m_op = TypeVarArray::value;
        m_pTable->addField(String(n), type.get(), kAfter);
        return *this;
    }

private:
    TypeBase* elementType(const char* name) {
        // A type of the record's own namespace takes precedence over a basic type with the same
        // name.
        if (TypeRecord* record = m_pTable->m_ns ? m_pTable->m_ns->findType(String(name)) : nullptr) return record;
        return TypeBase::getBasicType(String(name)).get();
    }

    ObjectFields* m_pTable;
};

// The table stops after the name, at 30 + file_name_length bytes. The extra field that follows is
// left out because readExtraField splits it into blocks under a node of its own. Offsets 26 and 28
// must agree with kLocalNameLength and kLocalExtraLength, which readEntryNode uses on the raw
// bytes.
void buildFileHeader() {
    RecordBuilder(ZipRecords::FileHeader, "FileHeader", kVariable)
        .dword("signature", 0)
        .word("version_needed_to_extract", 4)
        .word("general_purpose_bit_flag", 6)
        .word("compression_method", 8)
        .word("last_mod_file_time", 10)
        .word("last_mod_file_date", 12)
        .dword("crc_32", 14)
        .dword("compressed_size", 18)
        .dword("uncompressed_size", 22)
        .word("file_name_length", 26)
        .word("extra_field_length", 28)
        .array("file_name", "char", "file_name_length");
}

// The three arrays carry no offsets, so their order here is their order in the bytes. With a name
// of 5, no extra field and a comment of 3, the record takes 46 + 5 + 0 + 3 = 54 bytes.
void buildCentralDir() {
    RecordBuilder(ZipRecords::CentralDir, "CentralDir", kVariable)
        .dword("signature", 0)
        .word("version_made_by", 4)
        .word("version_needed_to_extract", 6)
        .word("general_purpose_bit_flag", 8)
        .word("compression_method", 10)
        .word("last_mod_file_time", 12)
        .word("last_mod_file_date", 14)
        .dword("crc_32", 16)
        .dword("compressed_size", 20)
        .dword("uncompressed_size", 24)
        .word("file_name_length", 28)
        .word("extra_field_length", 30)
        .word("file_comment_length", 32)
        .word("disk_number_start", 34)
        .word("internal_file_attributes", 36)
        .dword("external_file_attributes", 38)
        .dword("relative_offset_of_local_header", 42)
        .array("file_name", "char", "file_name_length")
        .array("extra_field", "byte", "extra_field_length")
        .array("file_comment", "char", "file_comment_length");
}

// The zip64 end record is declared with its fixed 56 bytes, the same distance readZip64Node
// advances. Only the last record varies in size: 22 bytes plus its comment.
void buildEndRecords() {
    RecordBuilder(ZipRecords::Zip64EndOfCentralDir, "Zip64EndOfCentralDir", 56)
        .dword("signature", 0)
        .qword("size_of_zip64_end_of_central_directory_record", 4)
        .word("version_made_by", 12)
        .word("version_needed_to_extract", 14)
        .dword("number_of_this_disk", 16)
        .dword("number_of_the_disk_with_the_start_of_the_central_directory", 20)
        .qword("total_number_of_entries_in_the_central_directory_on_this_disk", 24)
        .qword("total_number_of_entries_in_the_central_directory", 32)
        .qword("size_of_the_central_directory", 40)
        .qword("offset_of_start_of_central_directory_with_respect_to_the_starting_disk_number", 48);
    RecordBuilder(ZipRecords::Zip64EndOfCentralDirLocator, "Zip64EndOfCentralDirLocator", 20)
        .dword("signature", 0)
        .dword("number_of_the_disk_with_the_start_of_the_zip64_end_of_central_directory", 4)
        .qword("relative_offset_of_the_zip64_end_of_central_directory_record", 8)
        .dword("total_number_of_disks", 16);
    RecordBuilder(ZipRecords::EndOfCentralDir, "EndOfCentralDir", kVariable)
        .dword("signature", 0)
        .word("number_of_this_disk", 4)
        .word("number_of_the_disk_with_the_start_of_the_central_directory", 6)
        .word("total_number_of_entries_in_the_central_directory_on_this_disk", 8)
        .word("total_number_of_entries_in_the_central_directory", 10)
        .dword("size_of_the_central_directory", 12)
        .dword("offset_of_start_of_central_directory_with_respect_to_the_starting_disk_number", 16)
        .word("zip_file_comment_length", 20)
        .array("zip_file_comment", "char", "zip_file_comment_length");
}

// Gives 0 when the four bytes do not all lie inside the data, so a caller cannot tell that from a
// stored zero.
uint32_t dwordAtOffset(const uint8_t* base, uint32_t size, uint32_t offset) {
    ByteReader reader(base, size);
    uint32_t value = 0;
    if (!reader.seek(offset) || !reader.readU32LE(&value)) return 0;
    return value;
}

// Like dwordAtOffset, 0 stands for a failed read; skipFileData then sees no flags set and takes
// the branch for a stated size.
uint16_t wordAtOffset(const uint8_t* base, uint32_t size, uint32_t offset) {
    ByteReader reader(base, size);
    uint16_t value = 0;
    if (!reader.seek(offset) || !reader.readU16LE(&value)) return 0;
    return value;
}

}  // namespace
}  // namespace ZipRecordsLocal

// The table handles are null until this has run, so it must come before any use of them. Later
// calls return at once and keep the tables already built.
void ZipRecords::ensureRegistered() {
    static bool s_registered = false;
    if (s_registered) return;
    s_registered = true;
    ZipRecordsLocal::buildFileHeader();
    ZipRecordsLocal::RecordBuilder(ExtraHeader, "ExtraHeader", ZipRecordsLocal::kVariable)
        .word("Header_ID", 0)
        .word("Data_Size", 2)
        .array("extra_data", "byte", "Data_Size");
    ZipRecordsLocal::RecordBuilder(DataDescriptor, "DataDescriptor", 12)
        .dword("crc_32", 0)
        .dword("compressed_size", 4)
        .dword("uncompressed_size", 8);
    ZipRecordsLocal::buildCentralDir();
    ZipRecordsLocal::RecordBuilder(DigitalSignature, "DigitalSignature", ZipRecordsLocal::kVariable)
        .dword("signature", 0)
        .word("size_of_data", 4)
        .array("signature_data", "byte", "size_of_data");
    ZipRecordsLocal::buildEndRecords();
}

// Looks at the four-byte value only. The rest of the record may still be cut off, which is why the
// viewer calls fits before reading it.
ZipRecordKind readRecordAt(const uint8_t* base, uint32_t size, uint32_t offset) {
    ByteReader reader(base, size);
    uint32_t value = 0;
    if (!reader.seek(offset) || !reader.readU32LE(&value)) return ZipRecordKind::none;
    switch (value) {
        case FormatSignature::kZipLocalHeader: return ZipRecordKind::localHeader;
        case FormatSignature::kZipCentralDirectory: return ZipRecordKind::centralDir;
        case FormatSignature::kZipDigitalSignature: return ZipRecordKind::digitalSignature;
        case FormatSignature::kZipEndOfCentralDirectory: return ZipRecordKind::endOfCentralDir;
        case FormatSignature::kZip64EndOfCentralDirectory: return ZipRecordKind::zip64End;
        case FormatSignature::kZip64Locator: return ZipRecordKind::zip64Locator;
        case FormatSignature::kZipSpanningMarker: return ZipRecordKind::spanningMarker;
        default: return ZipRecordKind::none;
    }
}

uint32_t skipFileData(const uint8_t* base, uint32_t size, uint32_t headerOffset, uint32_t dataStart) {
    if (dataStart >= size) return 0;
    uint32_t remaining = size - dataStart;
    uint16_t flags = ZipRecordsLocal::wordAtOffset(base, size, headerOffset + ZipLayout::kLocalFlags);
    if (!(flags & ZipLayout::kFlagDataDescriptor)) {
        uint32_t stated = ZipRecordsLocal::dwordAtOffset(base, size, headerOffset + ZipLayout::kLocalCompressedSize);
        // A stated size is cut to what is there: 500 stated with 120 bytes remaining gives 120.
        return stated < remaining ? stated : remaining;
    }
    // Testing remaining >= 4 first keeps size - 4 from wrapping below zero. With data from 60 and
    // the next header at 90 the result is 30, which also counts any data descriptor lying between
    // the data and that header.
    for (uint32_t at = dataStart; remaining >= 4 && at <= size - 4; ++at) {
        // Comparing two bytes first avoids a full bounds-checked read at nearly every position.
        if (base[at] != 'P' || base[at + 1] != 'K') continue;
        uint32_t value = ZipRecordsLocal::dwordAtOffset(base, size, at);
        if (value == FormatSignature::kZipLocalHeader || value == FormatSignature::kZipCentralDirectory) return at - dataStart;
    }
    // End records do not stop the search, so with no further local or central header the data run
    // to the end of the bytes.
    return remaining;
}

// ---------------------------------------------------------------------------
// ViewerZip

ViewerZip::ViewerZip() : m_result(nullptr) { ZipRecords::ensureRegistered(); }

// Gives back the reference parse took; m_result is still null if parse never ran.
ViewerZip::~ViewerZip() {
    if (m_result) m_result->Release();
}

// Whether the whole record at the position lies inside the bytes.
bool ViewerZip::fits(ObjectFields* fields) {
    try {
        int32_t size = recordSize(fields);
        // The sum is made in 64 bits because 32 could wrap: 0xFFFFFFF0 + 0x20 would become 0x10
        // and pass. A size of zero or less is refused, as such a record could not move the walk
        // forward.
        return size > 0 && uint64_t(m_pos) + uint32_t(size) <= m_size;
    } catch (Throwable* e) {
        // A size that cannot be worked out counts as a record that does not fit. The exception is
        // caught by pointer and has to be deleted here.
        Throwable::Delete(e);
        return false;
    }
}

SmartObject<Object> ViewerZip::parse(const String& fileName) {
    SmartObject<ObjectByteArray> result = makeObject<ObjectByteArray>();
    // A second parse drops the earlier result. The extra reference keeps m_result valid even after
    // the caller lets go of the returned one.
    if (m_result) m_result->Release();
    m_result = result.get();
    m_result->AddRef();
    result->init(fileName, m_pBytes);
    while (m_pos < m_size) {
        ZipRecordKind kind = readRecordAt(m_pBase, m_size, m_pos);
        ObjectFields* record = nullptr;
        switch (kind) {
            case ZipRecordKind::localHeader:
                // This break leaves only the switch; record is still null, so the test below it
                // ends the loop and the cut header becomes part of the binary block.
                if (!fits(ZipRecords::FileHeader)) break;
                readEntryNode(result);
                continue;
            case ZipRecordKind::centralDir: record = ZipRecords::CentralDir; break;
            case ZipRecordKind::digitalSignature: record = ZipRecords::DigitalSignature; break;
            case ZipRecordKind::endOfCentralDir: record = ZipRecords::EndOfCentralDir; break;
            case ZipRecordKind::zip64Locator: record = ZipRecords::Zip64EndOfCentralDirLocator; break;
            case ZipRecordKind::zip64End:
                if (!fits(ZipRecords::Zip64EndOfCentralDir)) break;
                readZip64Node(result);
                continue;
            case ZipRecordKind::spanningMarker: advance(4); continue;
            case ZipRecordKind::none: break;
        }
        if (!record || !fits(record)) break;
        readRecord(result, record);
    }
    // Whatever the walk could not recognise or fit is kept as one block. If the very first value
    // is unknown, that block covers everything from the starting position.
    if (m_pos < m_size) addBinaryBlock(result, String(), static_cast<int>(m_size - m_pos));
    return result;
}

void ViewerZip::readEntryNode(ObjectVector* result) {
    using namespace ZipLayout;
    // Kept because reading the record moves m_pos, while the lengths, the name and the flags are
    // still looked up relative to the header.
    uint32_t header = m_pos;
    SmartObject<ObjectVector> entry = makeObject<ObjectVector>();
    result->addObject(entry);
    readRecord(entry, ZipRecords::FileHeader);
    uint16_t nameLength = wordAt(header + kLocalNameLength);
    uint16_t extraLength = wordAt(header + kLocalExtraLength);
    if (nameLength > 0) entry->m_name = String(reinterpret_cast<const char*>(m_pBase + header + kLocalHeaderSize), nameLength);
    if (extraLength > 0) readExtraField(entry, extraLength);
    // Right only once the extra field has been passed. For a header at 0 with a name of 5 and an
    // extra field of 9, the data start at 30 + 5 + 9 = 44.
    uint32_t dataStart = m_pos;
    uint32_t length = skipFileData(m_pBase, m_size, header, dataStart);
    if (length > 0) addBinaryBlock(entry, String("file_data"), static_cast<int>(length));
}

// The blocks of the extra field; the walk ends exactly at the field's end
// (or at the end of the bytes).
void ViewerZip::readExtraField(ObjectVector* entry, uint32_t length) {
    SmartObject<ObjectVector> extra = makeObject<ObjectVector>(String("Extra Field"));
    entry->addObject(extra);
    uint64_t end = uint64_t(m_pos) + length;
    if (end > m_size) end = m_size;
    // fits checks against the end of all bytes, not the end of the field, so a block may read past
    // the field. In a field from 100 to 108, a block with Data_Size 10 ends at 114.
    while (m_pos < end && fits(ZipRecords::ExtraHeader)) {
        uint32_t before = m_pos;
        readRecord(extra, ZipRecords::ExtraHeader);
        // Stops a block that does not move the position from repeating forever.
        if (m_pos <= before) break;
    }
    // Set whatever the blocks did, whether they stopped short or ran over, because readEntryNode
    // takes this position as the start of the data.
    m_pos = static_cast<uint32_t>(end);
}

void ViewerZip::readZip64Node(ObjectVector* result) {
    SmartObject<ObjectVector> node = makeObject<ObjectVector>(String("Zip64EndOfCentralDir"));
    appendRecordFields(node, ZipRecords::Zip64EndOfCentralDir, m_pBase + m_pos, false);
    // Must be read before the advance, while m_pos still marks the start of the record.
    int32_t stored = static_cast<int32_t>(dwordAt(m_pos + 4));
    advance(ZipLayout::kZip64EndRecordSize);
    int64_t sector = int64_t(stored) - int64_t(ZipLayout::kZip64EndRecordSize);
    if (sector > 0) addBinaryBlock(node, String("zip64_extensible_data_sector"), static_cast<int>(sector));
    result->addObject(node);
}
