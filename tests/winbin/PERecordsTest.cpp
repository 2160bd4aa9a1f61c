/*
 * Checks the executable-file record definitions by laying them over byte buffers and comparing the
 * text lines they produce. The buffers come from le for hand-made headers, or from a DLL built
 * during the run and read a second time by objdump. fieldsOf makes the lines, field picks one by
 * name, and flagNames or fieldValue turns that line into a set or a number. The records are shared
 * statics filled by registerAll, which the test environment calls before the first test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "PropertyDump.h"
#include "io/ByteReader.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "props/ObjectProperties.h"
#include "reflect/Namespace.h"
#include "reflect/Type.h"
#include "reflect/ObjectFields.h"
#include "reflect/VariableObject.h"
#include "winbin/PERecords.h"

namespace PERecordsTestLocal {

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

class PERecordsEnvironment : public testing::Environment {
public:
    void SetUp() override { PERecords::registerAll(); }
};
const testing::Environment* const s_environment = testing::AddGlobalTestEnvironment(new PERecordsEnvironment);

// The record's field lines over the bytes, as a viewer shows them.
Lines fieldsOf(ObjectFields* record, const Bytes& bytes, size_t offset = 0) {
    // The node starts at the offset while its bounds span the whole buffer, so a header deep
    // inside a file can be read in place.
    SmartObject<ObjectProperties> node = makeObject<ObjectProperties>(record, bytes.data() + offset);
    node->setBounds(bytes.data(), static_cast<int64_t>(bytes.size()));
    Lines lines = dumpProperties(node);
    // The first line belongs to the record itself. The others lose one level of indentation, two
    // characters, so lines nested below a field still start with two blanks.
    lines.erase(lines.begin());
    for (std::string& line : lines) line.erase(0, 2);
    return lines;
}

// The line of one field.
std::string field(ObjectFields* record, const Bytes& bytes, const std::string& name, size_t offset = 0) {
    // Matching the name together with " = " keeps "Size" from finding "SizeOfImage". Nested lines
    // start with blanks, so only top-level fields can match.
    for (const std::string& line : fieldsOf(record, bytes, offset))
        if (line.compare(0, name.size() + 3, name + " = ") == 0) return line;
    return "<" + name + " missing>";
}

// The names of a flags line, as a set: the enumeration lists them in its own order.
std::set<std::string> flagNames(const std::string& line) {
    std::set<std::string> result;
    std::string rest = line.substr(line.find(" = ") + 3);
    // Splits at each " | ": "A | B" gives A and B, and a line without a bar, such as
    // "Characteristics = 0", gives the single entry "0".
    for (size_t start = 0; start <= rest.size();) {
        size_t bar = rest.find(" | ", start);
        result.insert(rest.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 3;
    }
    return result;
}
std::set<std::string> names(std::initializer_list<const char*> list) { return std::set<std::string>(list.begin(), list.end()); }

// Builds a zeroed buffer of the given size and writes each value as four little-endian bytes at
// its offset. Bytes past the end are dropped: {18, 0x010F} in 20 bytes stores 0F 01 and loses two
// zeros. Pairs closer than four bytes must be in ascending order, since a later pair overwrites
// the upper bytes of an earlier one, as {2, 3} does after {0, 0x8664}.
Bytes le(std::initializer_list<std::pair<int, uint32_t>> values, size_t size) {
    Bytes bytes(size, 0);
    for (auto [offset, value] : values)
        for (int i = 0; i < 4 && offset + i < static_cast<int>(size); ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

TEST(PERecordsTest, RecordsLiveInTheirNamespacesOnce) {
    struct Case {
        const char* ns;
        const char* name;
        int32_t size;
        int fields;
    };
    // Each row gives namespace, name, size in bytes and number of fields. A size of -1 stands for
    // a record whose length depends on its data; the descriptor test further down measures it.
    const Case cases[] = {{"MSDOS", "MSDOSHeader", 64, 19}, {"MSDOS", "Segment", 12, 6},   {"NE", "OS2Header", 64, 0},
                          {"NE", "NEHeader", 256, 1},       {"COFF", "COFFHeader", 20, 7}, {"COFF", "Relocation", 10, 3},
                          {"COFF", "ArhiveMemberHeader", 60, 7}, {"COFF", "ImportHeader", 20, 8},
                          {"PE", "SectionHeader", 40, 9},   {"PE", "Symbol", 18, 8},       {"PE", "AuxSymbolEntry", 18, 0},
                          {"PE", "SymbolAuxFunction", 18, 4}, {"PE", "StandardHeader", 28, 9},
                          {"PE", "Header32", 196, 22},      {"PE", "LoadConfigDirectory", 64, 17},
                          {"PE", "BoundImportDescriptor", -1, 4}, {"PE", "RelocationEntry", 2, 1},
                          {"PE", "RuntimeFunctionEntry32", 20, 5}};
    // The environment has registered everything already, so these calls are repeats. The field
    // counts below would show fields added twice, and the last check wants the static and the
    // namespace to hold the same record.
    PERecords::registerAll();
    PERecords::registerCOFFHeader();
    for (const Case& c : cases) {
        Namespace* ns = Namespace::getNamespace(String(c.ns), false);
        ASSERT_NE(nullptr, ns) << c.ns;
        TypeRecord* type = ns->findType(String(c.name));
        ASSERT_NE(nullptr, type) << c.name;
        ObjectFields* record = type->m_def;
        ASSERT_NE(nullptr, record) << c.name;
        EXPECT_EQ(c.size, record->m_size) << c.name;
        EXPECT_EQ(c.fields, record->getFieldCount()) << c.name;
    }
    EXPECT_EQ(PERecords::s_COFFHeader.get(), Namespace::getNamespace(String("COFF"), false)
                                                 ->findType(String("COFFHeader"))
                                                 ->m_def);
}

TEST(PERecordsTest, EnumerationsAndFlagsNameTheirValues) {
    Bytes coff = le({{0, 0x8664}, {2, 3}, {12, 0x80000000u}, {16, 0xE0}, {18, 0x010F}}, 20);
    // A value without a name falls back to decimal: 0x8664 is 34404. The symbol count is shown as
    // signed, so 0x80000000 comes out negative.
    EXPECT_EQ("Machine = 34404", field(PERecords::s_COFFHeader, coff, "Machine"));
    EXPECT_EQ("NumberOfSymbols = -2147483648", field(PERecords::s_COFFHeader, coff, "NumberOfSymbols"));
    EXPECT_EQ("NumberOfSections = 3", field(PERecords::s_COFFHeader, coff, "NumberOfSections"));
    // 0x010F is 1 + 2 + 4 + 8 + 0x100, one name for each set bit.
    EXPECT_EQ(names({"RELOCS_STRIPPED", "EXECUTABLE_IMAGE", "LINE_NUMS_STRIPPED", "LOCAL_SYMS_STRIPPED", "_32BIT_MACHINE"}),
              flagNames(field(PERecords::s_COFFHeader, coff, "Characteristics")));
    coff = le({{0, 0x14C}}, 20);
    EXPECT_EQ("Machine = MACHINE_I386", field(PERecords::s_COFFHeader, coff, "Machine"));
    EXPECT_EQ("Characteristics = 0", field(PERecords::s_COFFHeader, coff, "Characteristics"));

    Bytes section = le({{36, 0x60000020}}, 40);
    EXPECT_EQ(names({"SCN_CNT_CODE", "SCN_MEM_EXECUTE", "SCN_MEM_READ"}),
              flagNames(field(PERecords::s_SectionHeader, section, "Characteristics")));
    // Alignment values are 4-bit numbers shown by the any-shared-bit rule.
    section = le({{36, 0x00300000}}, 40);
    // The alignment number here is 3, binary 0011. A name is listed when its own number has bit 0
    // or bit 1 set, which leaves out 4, 8 and 12, the names for 8, 128 and 2048 bytes.
    EXPECT_EQ(names({"SCN_ALIGN_1BYTES", "SCN_ALIGN_2BYTES", "SCN_ALIGN_4BYTES", "SCN_ALIGN_16BYTES", "SCN_ALIGN_32BYTES",
                     "SCN_ALIGN_64BYTES", "SCN_ALIGN_256BYTES", "SCN_ALIGN_512BYTES", "SCN_ALIGN_1024BYTES",
                     "SCN_ALIGN_4096BYTES", "SCN_ALIGN_8192BYTES"}),
              flagNames(field(PERecords::s_SectionHeader, section, "Characteristics")));

    Bytes symbol = le({{14, 0x20}, {16, 0xFF}}, 18);
    EXPECT_EQ("BaseType = 32", field(PERecords::s_Symbol, symbol, "BaseType"));
    EXPECT_EQ("DerivedType = DTYPE_NULL", field(PERecords::s_Symbol, symbol, "DerivedType"));
    EXPECT_EQ("StorageClass = CLASS_END_OF_FUNCTION", field(PERecords::s_Symbol, symbol, "StorageClass"));

    Bytes standard = le({{0, 0x20B}}, 28);
    EXPECT_EQ("Magic = HDR64_MAGIC", field(PERecords::s_StandardHeader, standard, "Magic"));
    Bytes header32 = le({{40, 4}}, 196);
    EXPECT_EQ("Subsystem = 4", field(PERecords::s_Header32, header32, "Subsystem"));
    header32 = le({{40, 2}}, 196);
    EXPECT_EQ("Subsystem = SUBSYSTEM_WINDOWS_GUI", field(PERecords::s_Header32, header32, "Subsystem"));
}

// Bit fields show their numbers; their enumerations name those numbers.
TEST(PERecordsTest, BitFieldsOfEntriesAndImports) {
    Lines entry = fieldsOf(PERecords::s_RelocationEntry, le({{0, 0x3A10}}, 2));
    // The low twelve bits, 0xA10, are 2576 and the top four are 3. The number in brackets matches
    // the count of bit fields listed below the word.
    EXPECT_EQ((Lines{"wType = 0x3a10 (2)", "  Offset = 2576", "  Type = 3"}), entry);
    Enum* types = Namespace::getNamespace(String("PE"), false)->getEnum(String("RelocationEntryType"));
    ASSERT_NE(nullptr, types);
    EXPECT_STREQ("HIGHLOW", types->getName(3).c_str());
    EXPECT_STREQ("IA64_IMM64", types->getName(9).c_str());
    EXPECT_TRUE(types->getName(8).isEmpty());

    Lines import = fieldsOf(PERecords::s_ImportHeader, le({{0, 0xFFFF0000u}, {18, 0x9}}, 20));
    // Eight fields plus three nested bit-field lines make eleven, and wType is the last field, so
    // its group starts at index 7. 0x9 is binary 01001: the low two bits give type 1 and the next
    // three give name type 2.
    ASSERT_EQ(11u, import.size());
    EXPECT_EQ((Lines{"wType = 0x9 (3)", "  Type = 1", "  NameType = 2", "  Reserved = 0"}),
              Lines(import.begin() + 7, import.end()));
    Namespace* coff = Namespace::getNamespace(String("COFF"), false);
    EXPECT_STREQ("IMPORT_DATA", coff->getEnum(String("COFFImportType"))->getName(1).c_str());
    EXPECT_STREQ("IMPORT_NAME_NOPREFIX", coff->getEnum(String("COFFImportNameType"))->getName(2).c_str());
    EXPECT_TRUE(coff->getEnum(String("COFFImportType"))->getName(3).isEmpty());
}

TEST(PERecordsTest, BoundImportDescriptorsAreSizedByTheirForwarders) {
    ObjectFields* record = PERecords::s_BoundImportDescriptor;
    // The word at offset 6 counts the forwarders, and the size is 8 bytes for the descriptor plus
    // 8 for each: 8 + 2 * 8 = 24, or just 8 with none.
    Bytes two = le({{6, 2}, {8, 0x11111111}, {16, 0x22222222}}, 24);
    EXPECT_EQ(24, VariableObject(record, two.data(), two.data(), 24).getSize());
    Bytes none = le({}, 8);
    EXPECT_EQ(8, VariableObject(record, none.data(), none.data(), 8).getSize());
    Lines lines = fieldsOf(record, two);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ("BoundForwarder (2)", lines[3]);
}

TEST(PERecordsTest, DataDirectoryNames) {
    EXPECT_STREQ("Exports", getDataDirectoryName(0).c_str());
    EXPECT_STREQ("Debug", getDataDirectoryName(6).c_str());
    EXPECT_STREQ("Reserved", getDataDirectoryName(15).c_str());
    EXPECT_TRUE(getDataDirectoryName(16).isEmpty());
}

// objdump's "Name Value" lines of the private header dump, as numbers.
std::map<std::string, uint64_t> objdumpHeaderValues(const std::string& text) {
    std::map<std::string, uint64_t> values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, value;
        if (!(words >> name >> value)) continue;
        char* end = nullptr;
        uint64_t number = std::strtoull(value.c_str(), &end, 16);
        // Only a second word that is hexadecimal to its end counts, with or without 0x. emplace
        // keeps the first value when a name occurs again, as "Entry" does for the directories.
        if (end && *end == 0) values.emplace(name, number);
    }
    return values;
}

uint32_t fieldValue(ObjectFields* record, const Bytes& bytes, const char* name, size_t offset) {
    std::string line = field(record, bytes, name, offset);
    // Base 0 accepts both decimal and 0x text. A negative decimal wraps back to its unsigned
    // 32-bit value, so -2147483648 becomes 0x80000000; a value shown by name reads as 0.
    return static_cast<uint32_t>(std::strtoul(line.substr(line.find(" = ") + 3).c_str(), nullptr, 0));
}

// A DLL that MinGW builds here, read through the records and checked
// against objdump's reading of the same file.
TEST(PERecordsTest, ARealDllAgreesWithObjdump) {
    TempDir dir;
    std::string source = dir.path() + "/lib.c", dll = dir.path() + "/lib.dll";
    FILE* out = std::fopen(source.c_str(), "w");
    std::fputs("__declspec(dllexport) int twice(int x) { return 2 * x; }\nint data[100] = {1};\n", out);
    std::fclose(out);
    // A failed compile is a test failure, not a skip, and FAIL returns from the test at once.
    if (!runProgram({"i686-w64-mingw32-gcc", "-shared", "-O1", "-o", dll, source}).ok())
        FAIL() << "i686-w64-mingw32-gcc is not installed (scripts/setup.sh installs it)";
    ProgramResult dump = runProgram({"i686-w64-mingw32-objdump", "-p", dll});
    ASSERT_TRUE(dump.ok());
    std::map<std::string, uint64_t> expected = objdumpHeaderValues(dump.output);

    FILE* in = std::fopen(dll.c_str(), "rb");
    Bytes bytes;
    for (int c; (c = std::fgetc(in)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(in);
    EXPECT_EQ("magic = 0x5a4d", field(PERecords::s_MSDOSHeader, bytes, "magic"));
    uint32_t peOffset = fieldValue(PERecords::s_MSDOSHeader, bytes, "offset_new_header", 0);
    // The new-header offset leads to a 4-byte signature, then the 20-byte COFF header, then the 28
    // bytes of standard fields; the 32-bit Windows fields follow.
    size_t coff = peOffset + 4, optional = coff + 20, windows = optional + 28;
    EXPECT_EQ("Machine = MACHINE_I386", field(PERecords::s_COFFHeader, bytes, "Machine", coff));
    EXPECT_EQ("Magic = HDR32_MAGIC", field(PERecords::s_StandardHeader, bytes, "Magic", optional));
    // The file flags show as names; their word is where the record puts it.
    uint16_t flags = 0;
    ASSERT_TRUE(ByteReader(bytes.data(), bytes.size()).peekU16(coff + 18, &flags));
    EXPECT_EQ(expected.at("Characteristics"), flags);
    EXPECT_EQ(names({"EXECUTABLE_IMAGE", "LINE_NUMS_STRIPPED", "_32BIT_MACHINE", "DLL"}),
              flagNames(field(PERecords::s_COFFHeader, bytes, "Characteristics", coff)));
    EXPECT_EQ(expected.at("AddressOfEntryPoint"), fieldValue(PERecords::s_StandardHeader, bytes, "AddressOfEntryPoint", optional));
    EXPECT_EQ(expected.at("BaseOfCode"), fieldValue(PERecords::s_StandardHeader, bytes, "BaseOfCode", optional));
    for (const char* name : {"ImageBase", "SectionAlignment", "FileAlignment", "SizeOfImage", "SizeOfHeaders",
                             "CheckSum", "SizeOfStackReserve", "SizeOfHeapCommit", "NumberOfRvaAndSizes",
                             "DllCharacteristics"})
        EXPECT_EQ(expected.at(name), fieldValue(PERecords::s_Header32, bytes, name, windows)) << name;
    // The data directories: objdump's "Entry i rva size" lines.
    std::istringstream lines(dump.output);
    std::string line;
    int checked = 0;
    while (std::getline(lines, line)) {
        unsigned index, rva, size;
        if (std::sscanf(line.c_str(), "Entry %x %x %x", &index, &rva, &size) != 3) continue;
        // The directories take the last 16 * 8 = 128 of Header32's 196 bytes, so they start at 68
        // and entry 1 is at 76. objdump prints the index in hexadecimal, hence %x.
        size_t entry = windows + 68 + 8 * index;
        EXPECT_EQ(rva, fieldValue(PERecords::s_Directory, bytes, "VirtualAddress", entry)) << index;
        EXPECT_EQ(size, fieldValue(PERecords::s_Directory, bytes, "Size", entry)) << index;
        ++checked;
    }
    // Guards against a change in objdump's layout that would match no line and leave the loop
    // without any check.
    EXPECT_EQ(16, checked);
}

}  // namespace

}  // namespace PERecordsTestLocal
