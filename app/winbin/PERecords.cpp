/*
 * Builds the type records that describe the structures of MS-DOS, NE, COFF and PE files, as named
 * fields at byte offsets. registerAll runs the register functions in a fixed order. Each hands a
 * static handle, a name, a byte size and a declaring function to registerRecord, which creates the
 * record, lets that function set the namespace, enumerations and fields, and then publishes the
 * result. The handles are the shared state: a filled one prevents a second creation, and
 * releaseAll empties them together with the template slots. Size and offsets are written
 * separately, so a layout change has to touch both the declaring function and the registration.
 */
#include "winbin/PERecords.h"

#include <initializer_list>

#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "reflect/TypeEx.h"
#include "reflect/TypeVar.h"
#include "winbin/WinBinConstants.h"

namespace {

// One member of an enumeration, as plain constant data, so that the tables below can be written as
// nested braces and turned into String objects only when addEnum runs.
struct EnumValue {
    const char* name;
    // Signed, so a constant with bit 31 set does not fit and needs an explicit cast inside braces,
    // where narrowing is an error; SCN_MEM_WRITE is such a case.
    int32_t value;
};

using Declare = void (*)(ObjectFields*);

// Creates the record once, declares it and enters it into its namespace; a
// name already present there is left as it was.
void registerRecord(SmartObject<ObjectFields>& handle, const char* name, int32_t size, Declare declare) {
    // A filled handle makes a repeated call harmless: no second record is created and the template
    // slot is not written again.
    if (handle) return;
    handle = makeObject<ObjectFields>();
    handle->m_name = String(name);
    handle->m_size = size;
    // The declaring function has to run before registerTypeRecord, because it is what gives the
    // record its namespace. Name and size are already set by then, so it may rely on them.
    declare(handle);
    handle->registerTypeRecord();
    // The subsystem's table of templates by name sees the same record.
    if (SmartObject<ObjectFields>* slot = findRecordTemplate(name)) *slot = handle;
}

// An enumeration of the record's namespace; the namespace holds it. A value
// added twice is named by the later member.
Enum* addEnum(ObjectFields* record, const char* name, std::initializer_list<EnumValue> values) {
    // The record's namespace must be set beforehand, since m_ns is dereferenced here. The plain
    // pointer returned outlives the local handle only because the namespace keeps a reference to
    // the enumeration.
    SmartObject<Enum> e = makeObject<Enum>();
    e->m_name = String(name);
    for (const EnumValue& v : values) e->addValue(String(v.name), v.value);
    record->m_ns->addEnum(e);
    return e;
}

// A flags type over a basic type, added as a field.
SmartObject<TypeFlags> addFlags(ObjectFields* record, const char* name, const char* basicType, int32_t offset) {
    // The field and the returned handle share one object, so a caller can still add bit fields to
    // the type after it has become part of the record. Callers that only want an enumeration on
    // the field ignore the result.
    SmartObject<TypeFlags> flags = makeObject<TypeFlags>();
    flags->setType(String(basicType));
    record->addField(String(name), flags, offset);
    return flags;
}

// Lays out two-byte fields back to back from the given offset. The comma expression advances the
// offset after each name, so three names from 12 land at 12, 14 and 16. Inserting a name shifts
// all names after it in the same call, but not the fields of later calls.
void addWords(ObjectFields* record, std::initializer_list<const char*> names, int32_t offset) {
    for (const char* name : names) record->addWord(String(name), offset), offset += 2;
}

// The four-byte counterpart of addWords: names from offset 8 land at 8, 12, 16 and so on.
void addDwords(ObjectFields* record, std::initializer_list<const char*> names, int32_t offset) {
    for (const char* name : names) record->addDword(String(name), offset), offset += 4;
}

// Comes first in each declaring function, because addEnum and the lookups through m_ns need the
// namespace, and so does the registration that follows.
void inNamespace(ObjectFields* record, const char* ns) { record->setNamespace(String(ns)); }

}  // namespace

// These handles hold a reference to each record until releaseAll. A new record needs its handle
// here, a step in registerAll and an entry in the list of releaseAll, or it is not created with
// the others or not released with them.
SmartObject<ObjectFields> PERecords::s_MSDOSHeader, PERecords::s_Segment, PERecords::s_OS2Header,
    PERecords::s_NEHeader;
SmartObject<ObjectFields> PERecords::s_COFFHeader, PERecords::s_Relocation, PERecords::s_SectionHeader,
    PERecords::s_Symbol, PERecords::s_LineNumber, PERecords::s_LineNumber2, PERecords::s_AuxSymbolEntry,
    PERecords::s_SymbolAuxFunctionDef, PERecords::s_SymbolAuxFunction, PERecords::s_SymbolAuxSection;
SmartObject<ObjectFields> PERecords::s_ArhiveMemberHeader, PERecords::s_ImportHeader;
SmartObject<ObjectFields> PERecords::s_StandardHeader, PERecords::s_Directory, PERecords::s_Header32,
    PERecords::s_ExportDirectory, PERecords::s_ImportDescriptor, PERecords::s_LoadConfigDirectory,
    PERecords::s_DelayImport, PERecords::s_TLSDirectory32, PERecords::s_BoundForwarderRef,
    PERecords::s_BoundImportDescriptor, PERecords::s_BaseRelocation, PERecords::s_RelocationEntry,
    PERecords::s_RuntimeFunctionEntry32;

// ---------------------------------------------------------- MS-DOS and NE

void PERecords::declareMSDOSHeader(ObjectFields* r) {
    inNamespace(r, "MSDOS");
    // Fourteen words fill bytes 0 to 27, and the reserved array of four words continues at 28. The
    // pieces below then follow without a gap: 36, 40 and 60, with the last dword ending at the
    // registered size of 64.
    addWords(r, {"magic", "cb_last_page", "page_count", "relocation_count", "header_size_prgh", "min_extra_prgh",
                 "max_extra_prgh", "initial_ss", "initial_sp", "checksum", "initial_ip", "initial_cs",
                 "offset_reloc_table", "overlay_number"},
             0);
    r->addArray(String("reserved"), String("word"), 4, 28);
    addWords(r, {"oem_id", "oem_info"}, 36);
    r->addArray(String("reserved2"), String("word"), 10, 40);
    // In the MS-DOS header this dword, at 0x3C, holds the file offset of the newer header, which
    // is how a reader gets from the DOS stub to the NE or PE part.
    r->addDword(String("offset_new_header"), 60);
}

void PERecords::declareSegment(ObjectFields* r) {
    inNamespace(r, "MSDOS");
    addWords(r, {"offset", "segment", "size", "type", "start", "misc"}, 0);
}

void PERecords::declareNEHeader(ObjectFields* r) {
    inNamespace(r, "NE");
    // The header is kept as one block of raw bytes, as long as the registered size, with no fields
    // of its own.
    r->addArray(String("data"), String("byte"), 256, 0);
}

// ------------------------------------------------------------------- COFF

void PERecords::declareCOFFHeader(ObjectFields* r) {
    inNamespace(r, "COFF");
    // The enumeration must exist before the field that uses it, so it is created first and
    // attached with setEnum right after the field is added.
    Enum* machine = addEnum(r, "Machine",
                            {{"MACHINE_UNKNOWN", 0x0},     {"MACHINE_I386", 0x14C},      {"MACHINE_R3000", 0x162},
                             {"MACHINE_R4000", 0x166},     {"MACHINE_R10000", 0x168},    {"MACHINE_WCEMIPSV2", 0x169},
                             {"MACHINE_ALPHA", 0x184},     {"MACHINE_POWERPC", 0x1F0},   {"MACHINE_SH3", 0x1A2},
                             {"MACHINE_SH3E", 0x1A4},      {"MACHINE_SH4", 0x1A6},       {"MACHINE_ARM", 0x1C0},
                             {"MACHINE_THUMB", 0x1C2},     {"MACHINE_IA64", 0x200},      {"MACHINE_MIPS16", 0x266},
                             {"MACHINE_MIPSFPU", 0x366},   {"MACHINE_MIPSFPU16", 0x466}, {"MACHINE_ALPHA64", 0x284}});
    // Single bits that combine, unlike the machine values above, and therefore used with a flags
    // type. For example 0x2102 is DLL, _32BIT_MACHINE and EXECUTABLE_IMAGE together. The name is
    // used again in the PE namespace for section flags; the separate namespaces keep the two
    // apart.
    Enum* characteristics =
        addEnum(r, "Characteristics",
                {{"RELOCS_STRIPPED", 0x1},       {"EXECUTABLE_IMAGE", 0x2},      {"LINE_NUMS_STRIPPED", 0x4},
                 {"LOCAL_SYMS_STRIPPED", 0x8},   {"AGGRESIVE_WS_TRIM", 0x10},    {"LARGE_ADDRESS_AWARE", 0x20},
                 {"BYTES_REVERSED_LO", 0x80},    {"_32BIT_MACHINE", 0x100},      {"DEBUG_STRIPPED", 0x200},
                 {"REMOVABLE_RUN_FROM_SWAP", 0x400}, {"NET_RUN_FROM_SWAP", 0x800}, {"SYSTEM", 0x1000},
                 {"DLL", 0x2000},                {"UP_SYSTEM_ONLY", 0x4000},     {"BYTES_REVERSED_HI", 0x8000}});
    r->addWord(String("Machine"), 0);
    r->setEnum(String(), machine);
    r->addShort(String("NumberOfSections"), 2);
    r->addDword(String("TimeDateStamp"), 4);
    r->addDword(String("PointerToSymbolTable"), 8);
    r->addInteger(String("NumberOfSymbols"), 12);
    r->addShort(String("SizeOfOptionalHeader"), 16);
    addFlags(r, "Characteristics", "word", 18);
    r->setEnum(String(), characteristics);
}

void PERecords::declareRelocation(ObjectFields* r) {
    inNamespace(r, "COFF");
    // Relocation numbers depend on the machine of the object file; these are the ones for I386, so
    // they do not name the types of other processors.
    Enum* types = addEnum(r, "RelocationType",
                          {{"I386_ABSOLUTE", 0x0}, {"I386_DIR16", 0x1}, {"I386_REL16", 0x2}, {"I386_DIR32", 0x6},
                           {"I386_DIR32NB", 0x7}, {"I386_SEG12", 0x9}, {"I386_SECTION", 0xA}, {"I386_SECREL", 0xB},
                           {"I386_REL32", 0x14}});
    // Two dwords and a word make 10 bytes. The entries are packed in the file, so the size must
    // stay 10 and not be rounded up to a multiple of four.
    addDwords(r, {"VirtualAddress", "SymbolTableIndex"}, 0);
    r->addWord(String("Type"), 8);
    r->setEnum(String(), types);
}

// The section name (bytes 0-7) is taken by the readers themselves.
void PERecords::declareSectionHeader(ObjectFields* r) {
    inNamespace(r, "PE");
    // Most members are single bits, but the SCN_ALIGN values are numbers held in bits 20 to 23 and
    // cannot be tested bit by bit: 0x300000 means 4 bytes, not the 1-byte and 2-byte values
    // together. The number n stands for 2 to the power n-1, so 0x500000 gives 16 bytes.
    Enum* characteristics = addEnum(
        r, "Characteristics",
        {{"SCN_TYPE_DSECT", 0x1},           {"SCN_TYPE_NOLOAD", 0x2},
         {"SCN_TYPE_GROUP", 0x4},           {"SCN_TYPE_NO_PAD", 0x8},
         {"SCN_TYPE_COPY", 0x10},           {"SCN_CNT_CODE", 0x20},
         {"SCN_CNT_INITIALIZED_DATA", 0x40}, {"SCN_CNT_UNINITIALIZED_DATA", 0x80},
         {"SCN_LNK_OTHER", 0x100},          {"SCN_LNK_INFO", 0x200},
         {"SCN_TYPE_OVER", 0x400},          {"SCN_LNK_REMOVE", 0x800},
         {"SCN_LNK_COMDAT", 0x1000},        {"SCN_NO_DEFER_SPEC_EXC", 0x4000},
         {"SCN_GPREL", 0x8000},             {"SCN_MEM_SYSHEAP", 0x10000},
         {"SCN_MEM_16BIT", 0x20000},        {"SCN_MEM_LOCKED", 0x40000},
         {"SCN_MEM_PRELOAD", 0x80000},      {"SCN_ALIGN_1BYTES", 0x100000},
         {"SCN_ALIGN_2BYTES", 0x200000},    {"SCN_ALIGN_4BYTES", 0x300000},
         {"SCN_ALIGN_8BYTES", 0x400000},    {"SCN_ALIGN_16BYTES", 0x500000},
         {"SCN_ALIGN_32BYTES", 0x600000},   {"SCN_ALIGN_64BYTES", 0x700000},
         {"SCN_ALIGN_128BYTES", 0x800000},  {"SCN_ALIGN_256BYTES", 0x900000},
         {"SCN_ALIGN_512BYTES", 0xA00000},  {"SCN_ALIGN_1024BYTES", 0xB00000},
         {"SCN_ALIGN_2048BYTES", 0xC00000}, {"SCN_ALIGN_4096BYTES", 0xD00000},
         {"SCN_ALIGN_8192BYTES", 0xE00000}, {"SCN_LNK_NRELOC_OVFL", 0x1000000},
         {"SCN_MEM_DISCARDABLE", 0x2000000}, {"SCN_MEM_NOT_CACHED", 0x4000000},
         {"SCN_MEM_NOT_PAGED", 0x8000000},  {"SCN_MEM_SHARED", 0x10000000},
         {"SCN_MEM_EXECUTE", 0x20000000},   {"SCN_MEM_READ", 0x40000000},
         {"SCN_MEM_WRITE", static_cast<int32_t>(0x80000000u)}});
    // Starts at 8, behind the name. Six dwords reach 32, two words reach 36 and the flags dword
    // ends at 40, the registered size and the distance between entries of the section table.
    addDwords(r, {"VirtualSize", "VirtualAddress", "SizeOfRawData", "PointerToRawData", "PointerToRelocations",
                  "PointerToLinenumbers"},
              8);
    addWords(r, {"NumberOfRelocations", "NumberOfLinenumbers"}, 32);
    addFlags(r, "Characteristics", "dword", 36);
    r->setEnum(String(), characteristics);
}

// The eight name bytes show as two words; the type word as two bytes.
void PERecords::declareSymbol(ObjectFields* r) {
    inNamespace(r, "PE");
    Enum* dataType = addEnum(r, "DataType",
                             {{"TYPE_NULL", 0},    {"TYPE_VOID", 1},   {"TYPE_CHAR", 2},   {"TYPE_SHORT", 3},
                              {"TYPE_INT", 4},     {"TYPE_LONG", 5},   {"TYPE_FLOAT", 6},  {"TYPE_DOUBLE", 7},
                              {"TYPE_STRUCT", 8},  {"TYPE_UNION", 9},  {"TYPE_ENUM", 10},  {"TYPE_MOE", 11},
                              {"TYPE_BYTE", 12},   {"TYPE_WORD", 13},  {"TYPE_UINT", 14},  {"TYPE_DWORD", 15},
                              {"TYPE_PCODE", 0x8000}});
    Enum* derived = addEnum(r, "DerivedTypeEnum",
                            {{"DTYPE_NULL", 0}, {"DTYPE_POINTER", 1}, {"DTYPE_FUNCTION", 2}, {"DTYPE_ARRAY", 3}});
    Enum* storage = addEnum(
        r, "StorageClass",
        {{"CLASS_END_OF_FUNCTION", 0xFF}, {"CLASS_NULL", 0},           {"CLASS_AUTOMATIC", 1},
         {"CLASS_EXTERNAL", 2},           {"CLASS_STATIC", 3},         {"CLASS_REGISTER", 4},
         {"CLASS_EXTERNAL_DEF", 5},       {"CLASS_LABEL", 6},          {"CLASS_UNDEFINED_LABEL", 7},
         {"CLASS_MEMBER_OF_STRUCT", 8},   {"CLASS_ARGUMENT", 9},       {"CLASS_STRUCT_TAG", 10},
         {"CLASS_MEMBER_OF_UNION", 11},   {"CLASS_UNION_TAG", 12},     {"CLASS_TYPE_DEFINITION", 13},
         {"CLASS_UNDEFINED_STATIC", 14},  {"CLASS_ENUM_TAG", 15},      {"CLASS_MEMBER_OF_ENUM", 16},
         {"CLASS_REGISTER_PARAM", 17},    {"CLASS_BIT_FIELD", 18},     {"CLASS_FAR_EXTERNAL", 0x44},
         {"CLASS_BLOCK", 0x64},           {"CLASS_FUNCTION", 0x65},    {"CLASS_END_OF_STRUCT", 0x66},
         {"CLASS_FILE", 0x67},            {"CLASS_SECTION", 0x68},     {"CLASS_WEAK_EXTERNAL", 0x69}});
    // Short and Long overlay the eight name bytes. In COFF, a zero in the first dword means that
    // the second is an offset into the string table; otherwise the eight bytes are the name
    // itself.
    addDwords(r, {"Short", "Long", "Value"}, 0);
    // COFF gives special meanings to 0 and to negative section numbers, such as -1 for an absolute
    // symbol, so this is a short while plain counts and indexes elsewhere may be words.
    r->addShort(String("SectionNumber"), 12);
    r->addByte(String("BaseType"), 14);
    r->setEnum(String(), dataType);
    r->addByte(String("DerivedType"), 15);
    r->setEnum(String(), derived);
    r->addByte(String("StorageClass"), 16);
    r->setEnum(String(), storage);
    // The number of 18-byte auxiliary entries directly behind this symbol. They take up places in
    // the symbol table, so a walk must step over them and symbol indexes count them.
    r->addByte(String("NumberOfAuxSymbols"), 17);
}

void PERecords::declareSymbolAuxFunctionDef(ObjectFields* r) {
    inNamespace(r, "PE");
    // Like the other auxiliary layouts this one fills the 18 bytes of a symbol entry: four dwords
    // and a closing word.
    addDwords(r, {"TagIndex", "TotalSize", "PointerToLinenumber", "PointerToNextFunction"}, 0);
    r->addWord(String("Unused"), 16);
}

void PERecords::declareSymbolAuxFunction(ObjectFields* r) {
    inNamespace(r, "PE");
    r->addDword(String("Unused"), 0);
    r->addWord(String("Linenumber"), 4);
    // Bytes 6 to 11 are left without a field, so the offset jumps from the word at 4 to 12.
    // Explicit offsets make such a gap possible; it must not be closed up.
    r->addDword(String("PointerToNextFunction"), 12);
    r->addWord(String("Unused3"), 16);
}

void PERecords::declareSymbolAuxSection(ObjectFields* r) {
    inNamespace(r, "PE");
    r->addDword(String("Length"), 0);
    addWords(r, {"NumberOfRelocations", "NumberOfLinenumbers"}, 4);
    r->addDword(String("CheckSum"), 8);
    r->addShort(String("Number"), 12);
    // The last declared field ends at 15; the remaining three bytes up to the entry size of 18
    // have no field.
    r->addByte(String("Selection"), 14);
}

// Shares its six bytes with LineNumber2. In COFF the line number decides which view applies: zero
// means that the dword is the symbol table index of a function, any other value that it is an
// address.
void PERecords::declareLineNumber(ObjectFields* r) {
    inNamespace(r, "PE");
    r->addDword(String("VirtualAddress"), 0);
    r->addWord(String("Linenumber"), 4);
}

void PERecords::declareLineNumber2(ObjectFields* r) {
    inNamespace(r, "PE");
    r->addDword(String("SymbolTableIndex"), 0);
    r->addWord(String("Linenumber"), 4);
}

// -------------------------------------------------------------- libraries

void PERecords::declareArhiveMemberHeader(ObjectFields* r) {
    inNamespace(r, "COFF");
    struct Text {
        const char* name;
        int32_t length;
    };
    // Offsets are summed from the lengths, giving 0, 16, 28, 34, 40, 48 and 58, and ending at the
    // registered size of 60. Changing one length moves all fields after it and requires a new
    // size.
    int32_t offset = 0;
    for (const Text& t : {Text{"Name", 16}, Text{"Date", 12}, Text{"UserID", 6}, Text{"GroupID", 6}, Text{"Mode", 8},
                          Text{"Size", 10}, Text{"EndHeader", 2}}) {
        // The fields of an archive member header are text, numbers included, so Size has to be
        // parsed as decimal digits and not read as an integer.
        r->addArray(String(t.name), String("char"), t.length, offset);
        offset += t.length;
    }
}

void PERecords::declareImportHeader(ObjectFields* r) {
    inNamespace(r, "COFF");
    // The returned pointers are dropped here; the bit fields below fetch both enumerations from
    // the namespace by name, so the spelling has to match and this step has to come first.
    addEnum(r, "COFFImportType", {{"IMPORT_CODE", 0}, {"IMPORT_DATA", 1}, {"IMPORT_CONST", 2}});
    addEnum(r, "COFFImportNameType",
            {{"IMPORT_ORDINAL", 0}, {"IMPORT_NAME", 1}, {"IMPORT_NAME_NOPREFIX", 2}, {"IMPORT_NAME_UNDECORATE", 3}});
    addWords(r, {"Sig1", "Sig2", "Version", "Machine"}, 0);
    addDwords(r, {"TimeDateStamp", "SizeOfData"}, 8);
    r->addWord(String("OrdinalHint"), 16);
    // The widths 2, 3 and 11 add up to the 16 bits of the word and must continue to do so. In the
    // file format Type is in the lowest bits, so the value 4 is IMPORT_CODE with name type 1,
    // IMPORT_NAME.
    SmartObject<TypeFlags> type = addFlags(r, "wType", "word", 18);
    type->addBitfieldEnum(String("Type"), 2, r->m_ns->getEnum(String("COFFImportType")));
    type->addBitfieldEnum(String("NameType"), 3, r->m_ns->getEnum(String("COFFImportNameType")));
    type->addBitfield(String("Reserved"), 11);
}

// ---------------------------------------------------------------------- PE

void PERecords::declareStandardHeader(ObjectFields* r) {
    inNamespace(r, "PE");
    // The magic tells which optional header follows. The layout declared here is the 32-bit one:
    // BaseOfData at offset 24 has no counterpart in the 64-bit header, where the image base starts
    // at that place.
    Enum* magic = addEnum(r, "HeaderMagic", {{"HDR32_MAGIC", 0x10B}, {"HDR64_MAGIC", 0x20B}, {"HDR_MAGIC", 0x107}});
    r->addWord(String("Magic"), 0);
    r->setEnum(String(), magic);
    r->addByte(String("MajorLinkerVersion"), 2);
    r->addByte(String("MinorLinkerVersion"), 3);
    addDwords(r, {"SizeOfCode", "SizeOfInitializedData", "SizeOfUninitializedData", "AddressOfEntryPoint",
                  "BaseOfCode", "BaseOfData"},
              4);
}

void PERecords::declareDirectory(ObjectFields* r) {
    inNamespace(r, "PE");
    addDwords(r, {"VirtualAddress", "Size"}, 0);
}

// Offsets count from the end of the standard header.
void PERecords::declareHeader32(ObjectFields* r) {
    inNamespace(r, "PE");
    Enum* subsystem = addEnum(r, "Subsystem",
                              {{"SUBSYSTEM_UNKNOWN", 0}, {"SUBSYSTEM_NATIVE", 1}, {"SUBSYSTEM_WINDOWS_GUI", 2},
                               {"SUBSYSTEM_WINDOWS_CUI", 3}, {"SUBSYSTEM_OS2_CUI", 5}, {"SUBSYSTEM_POSIX_CUI", 7},
                               {"SUBSYSTEM_NATIVE_WINDOWS", 8}, {"SUBSYSTEM_WINDOWS_CE_GUI", 9}});
    // The groups continue one another at 12, 24, 40, 42, 44 and 68. Being relative to the 28-byte
    // standard header, ImageBase at 0 is byte 28 of the whole optional header.
    addDwords(r, {"ImageBase", "SectionAlignment", "FileAlignment"}, 0);
    addWords(r, {"MajorOperatingSystemVersion", "MinorOperatingSystemVersion", "MajorImageVersion",
                 "MinorImageVersion", "MajorSubsystemVersion", "MinorSubsystemVersion"},
             12);
    addDwords(r, {"Win32VersionValue", "SizeOfImage", "SizeOfHeaders", "CheckSum"}, 24);
    r->addWord(String("Subsystem"), 40);
    r->setEnum(String(), subsystem);
    r->addWord(String("DllCharacteristics"), 42);
    addDwords(r, {"SizeOfStackReserve", "SizeOfStackCommit", "SizeOfHeapReserve", "SizeOfHeapCommit", "LoaderFlags",
                  "NumberOfRvaAndSizes"},
              44);
    // Sixteen entries of 8 bytes run from 68 to 196, the registered size. The element type is
    // given by name, and registerAll registers Directory before this record. With the standard
    // header this makes 28 + 196 = 224 bytes.
    r->addArray(String("DataDirectory"), String("Directory"), 16, 68);
}

void PERecords::declareExportDirectory(ObjectFields* r) {
    inNamespace(r, "PE");
    addDwords(r, {"Characteristics", "TimeDateStamp"}, 0);
    addWords(r, {"MajorVersion", "MinorVersion"}, 8);
    // Seven dwords from 12 end at the registered size of 40. In PE the three address fields are
    // relative to the image base, and the ordinals table runs parallel to the names table.
    addDwords(r, {"Name", "Base", "NumberOfFunctions", "NumberOfNames", "AddressOfFunctions", "AddressOfNames",
                  "AddressOfNameOrdinals"},
              12);
}

void PERecords::declareImportDescriptor(ObjectFields* r) {
    inNamespace(r, "PE");
    addDwords(r, {"OriginalFirstThunk", "TimeDateStamp", "ForwarderChain", "Name", "FirstThunk"}, 0);
}

void PERecords::declareBoundForwarderRef(ObjectFields* r) {
    inNamespace(r, "PE");
    r->addDword(String("TimeDateStamp"), 0);
    addWords(r, {"OffsetModuleName", "Reserved"}, 4);
}

// Eight bytes and then NumberOfModuleForwarderRefs forwarder references.
void PERecords::declareBoundImportDescriptor(ObjectFields* r) {
    inNamespace(r, "PE");
    // The flag goes with the size of -1 passed at registration: the length depends on the count
    // field. With a count of 2 the whole takes 8 + 2 * 8 = 24 bytes.
    r->m_flags |= ObjectFields::kVariableSize;
    r->addDword(String("TimeDateStamp"), 0);
    addWords(r, {"OffsetModuleName", "NumberOfModuleForwarderRefs"}, 4);
    SmartObject<TypeVarArray> refs = makeObject<TypeVarArray>();
    // registerAll registers BoundForwarderRef just before this record, so the lookup finds the
    // real record. When this record is registered on its own first, the element type is referred
    // to by name instead.
    if (TypeRecord* element = r->m_ns->findType(String("BoundForwarderRef")))
        refs->setBaseType(element);
    else
        refs->setBaseType(TypeBase::getBasicType(String("BoundForwarderRef"), true));
    // Links the array's length to the count field through that field's index, so the field must
    // already have been added, and under exactly this name.
    refs->m_sizeIndex = static_cast<int16_t>(r->findFieldIndex(String("NumberOfModuleForwarderRefs")));
    refs->m_op = 0;
    r->addField(String("BoundForwarder"), refs, -1);
}

void PERecords::declareBaseRelocation(ObjectFields* r) {
    inNamespace(r, "PE");
    // Only the fixed head of a block. In PE, SizeOfBlock includes these 8 bytes, and two-byte
    // entries fill the rest, so a block of 12 bytes has (12 - 8) / 2 = 2 entries.
    addDwords(r, {"VirtualAddress", "SizeOfBlock"}, 0);
}

void PERecords::declareRelocationEntry(ObjectFields* r) {
    inNamespace(r, "PE");
    // The value 9 appears twice because its meaning depends on the machine; IA64_IMM64 comes later
    // and is therefore the name shown for it.
    Enum* types = addEnum(r, "RelocationEntryType",
                          {{"_ABSOLUTE", 0}, {"HIGH", 1}, {"LOW", 2}, {"HIGHLOW", 3}, {"HIGHADJ", 4},
                           {"MIPS_JMPADDR", 5}, {"SECTION", 6}, {"REL32", 7}, {"MIPS_JMPADDR16", 9},
                           {"IA64_IMM64", 9}, {"DIR64", 10}, {"HIGH3ADJ", 11}});
    SmartObject<TypeFlags> entry = addFlags(r, "wType", "word", 0);
    // Offset takes the low 12 bits and Type the upper 4, together the whole word. For example
    // 0x3010 is HIGHLOW at offset 0x10 from the VirtualAddress of the block.
    entry->addBitfield(String("Offset"), 12);
    entry->addBitfieldEnum(String("Type"), 4, types);
}

void PERecords::declareTLSDirectory32(ObjectFields* r) {
    inNamespace(r, "PE");
    addDwords(r, {"StartAddressOfRawData", "EndAddressOfRawData", "AddressOfIndex", "AddressOfCallBacks",
                  "SizeOfZeroFill", "Characteristics"},
              0);
}

void PERecords::declareLoadConfigDirectory(ObjectFields* r) {
    inNamespace(r, "PE");
    addDwords(r, {"Characteristics", "TimeDateStamp"}, 0);
    addWords(r, {"MajorVersion", "MinorVersion"}, 8);
    addDwords(r, {"GlobalFlagsClear", "GlobalFlagsSet", "CriticalSectionDefaultTimeout", "DeCommitFreeBlockThreshold",
                  "DeCommitTotalFreeThreshold", "LockPrefixTable", "MaximumAllocationSize", "VirtualMemoryThreshold",
                  "ProcessHeapFlags", "ProcessAffinityMask"},
              12);
    addWords(r, {"CSDVersion", "Reserved1"}, 52);
    r->addDword(String("EditList"), 56);
}

void PERecords::declareDelayImport(ObjectFields* r) {
    inNamespace(r, "PE");
    addDwords(r, {"Attributes", "Name", "ModuleHandle", "DelayImportAddressTable", "DelayImportNameTable",
                  "BoundDelayImportTable", "UnloadDelayImportTable", "TimeStamp"},
              0);
}

void PERecords::declareRuntimeFunctionEntry32(ObjectFields* r) {
    inNamespace(r, "PE");
    addDwords(r, {"BeginAddress", "EndAddress", "ExceptionHandler", "HandlerData", "PrologEndAddress"}, 0);
}

// ----------------------------------------------------------- registration

void PERecords::registerMSDOSHeader() { registerRecord(s_MSDOSHeader, "MSDOSHeader", 64, declareMSDOSHeader); }
void PERecords::registerSegment() { registerRecord(s_Segment, "Segment", 12, declareSegment); }
// Without fields, the record still needs a namespace to be registered in, so the lambda sets just
// that. It captures nothing, which is what lets it convert to the plain function pointer Declare.
void PERecords::registerOS2Header() {
    registerRecord(s_OS2Header, "OS2Header", 64, [](ObjectFields* r) { inNamespace(r, "NE"); });
}
void PERecords::registerNEHeader() { registerRecord(s_NEHeader, "NEHeader", 256, declareNEHeader); }
void PERecords::registerCOFFHeader() { registerRecord(s_COFFHeader, "COFFHeader", 20, declareCOFFHeader); }
void PERecords::registerArhiveMemberHeader() {
    registerRecord(s_ArhiveMemberHeader, "ArhiveMemberHeader", 60, declareArhiveMemberHeader);
}
void PERecords::registerImportHeader() { registerRecord(s_ImportHeader, "ImportHeader", 20, declareImportHeader); }
void PERecords::registerRelocation() { registerRecord(s_Relocation, "Relocation", 10, declareRelocation); }
void PERecords::registerStandardHeader() {
    registerRecord(s_StandardHeader, "StandardHeader", 28, declareStandardHeader);
}
void PERecords::registerDirectory() { registerRecord(s_Directory, "Directory", 8, declareDirectory); }
void PERecords::registerHeader32() { registerRecord(s_Header32, "Header32", 196, declareHeader32); }
void PERecords::registerExportDirectory() {
    registerRecord(s_ExportDirectory, "ExportDirectory", 40, declareExportDirectory);
}
void PERecords::registerSectionHeader() { registerRecord(s_SectionHeader, "SectionHeader", 40, declareSectionHeader); }
void PERecords::registerImportDescriptor() {
    registerRecord(s_ImportDescriptor, "ImportDescriptor", 20, declareImportDescriptor);
}
void PERecords::registerLoadConfigDirectory() {
    registerRecord(s_LoadConfigDirectory, "LoadConfigDirectory", 64, declareLoadConfigDirectory);
}
void PERecords::registerDelayImport() { registerRecord(s_DelayImport, "DelayImport", 32, declareDelayImport); }
void PERecords::registerTLSDirectory32() {
    registerRecord(s_TLSDirectory32, "TLSDirectory32", 24, declareTLSDirectory32);
}
void PERecords::registerBoundForwarderRef() {
    registerRecord(s_BoundForwarderRef, "BoundForwarderRef", 8, declareBoundForwarderRef);
}
void PERecords::registerBoundImportDescriptor() {
    registerRecord(s_BoundImportDescriptor, "BoundImportDescriptor", -1, declareBoundImportDescriptor);
}
void PERecords::registerBaseRelocation() { registerRecord(s_BaseRelocation, "BaseRelocation", 8, declareBaseRelocation); }
void PERecords::registerRelocationEntry() {
    registerRecord(s_RelocationEntry, "RelocationEntry", 2, declareRelocationEntry);
}
void PERecords::registerRuntimeFunctionEntry32() {
    registerRecord(s_RuntimeFunctionEntry32, "RuntimeFunctionEntry32", 20, declareRuntimeFunctionEntry32);
}
void PERecords::registerSymbol() { registerRecord(s_Symbol, "Symbol", 18, declareSymbol); }
void PERecords::registerLineNumber() { registerRecord(s_LineNumber, "LineNumber", 6, declareLineNumber); }
void PERecords::registerLineNumber2() { registerRecord(s_LineNumber2, "LineNumber2", 6, declareLineNumber2); }
// A neutral 18-byte entry for auxiliary symbols, the same size as Symbol and as the three specific
// auxiliary layouts registered below.
void PERecords::registerAuxSymbolEntry() {
    registerRecord(s_AuxSymbolEntry, "AuxSymbolEntry", 18, [](ObjectFields* r) { inNamespace(r, "PE"); });
}
void PERecords::registerSymbolAuxFunctionDef() {
    registerRecord(s_SymbolAuxFunctionDef, "SymbolAuxFunctionDef", 18, declareSymbolAuxFunctionDef);
}
void PERecords::registerSymbolAuxFunction() {
    registerRecord(s_SymbolAuxFunction, "SymbolAuxFunction", 18, declareSymbolAuxFunction);
}
void PERecords::registerSymbolAuxSection() {
    registerRecord(s_SymbolAuxSection, "SymbolAuxSection", 18, declareSymbolAuxSection);
}

void PERecords::registerAll() {
    static bool s_registered = false;
    if (s_registered) return;
    s_registered = true;
    // The order matters in two places: Directory comes before Header32, whose array names it, and
    // BoundForwarderRef before BoundImportDescriptor, which looks it up while being declared.
    for (void (*step)() : {registerMSDOSHeader, registerSegment, registerOS2Header, registerNEHeader,
                           registerCOFFHeader, registerArhiveMemberHeader, registerImportHeader, registerRelocation,
                           registerStandardHeader, registerDirectory, registerHeader32, registerExportDirectory,
                           registerSectionHeader, registerImportDescriptor, registerLoadConfigDirectory,
                           registerDelayImport, registerTLSDirectory32, registerBoundForwarderRef,
                           registerBoundImportDescriptor, registerBaseRelocation, registerRelocationEntry,
                           registerRuntimeFunctionEntry32, registerSymbol, registerLineNumber, registerLineNumber2,
                           registerAuxSymbolEntry, registerSymbolAuxFunctionDef, registerSymbolAuxFunction,
                           registerSymbolAuxSection})
        step();
}

void PERecords::releaseAll() {
    for (SmartObject<ObjectFields>* handle :
         {&s_MSDOSHeader, &s_Segment, &s_OS2Header, &s_NEHeader, &s_COFFHeader, &s_Relocation, &s_SectionHeader,
          &s_Symbol, &s_LineNumber, &s_LineNumber2, &s_AuxSymbolEntry, &s_SymbolAuxFunctionDef, &s_SymbolAuxFunction,
          &s_SymbolAuxSection, &s_ArhiveMemberHeader, &s_ImportHeader, &s_StandardHeader, &s_Directory, &s_Header32,
          &s_ExportDirectory, &s_ImportDescriptor, &s_LoadConfigDirectory, &s_DelayImport, &s_TLSDirectory32,
          &s_BoundForwarderRef, &s_BoundImportDescriptor, &s_BaseRelocation, &s_RelocationEntry,
          &s_RuntimeFunctionEntry32}) {
        // The slot is found through the record's own name, so it has to be emptied before the
        // handle lets go of the record. Handles that were not filled are passed over, so a call
        // without prior registration does nothing.
        if (*handle)
            if (SmartObject<ObjectFields>* slot = findRecordTemplate((*handle)->m_name.c_str())) *slot = nullptr;
        *handle = nullptr;
    }
}

// ------------------------------------------------------ directory names

String getDataDirectoryName(int index) {
    // The range is tested first, so the table is not touched for a negative index or one at or
    // beyond the count; such an index gives an empty string.
    return index >= 0 && index < kDataDirectoryCount ? getDataDirectoryNames()[index] : String();
}
