// The debug-data reader over small hand-made files and blocks: the layout
// of a separate debug file, debug-directory entries and their data, the
// CodeView directory and its subsections, symbol records, and data that is
// cut short or lies about its counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DbgTestSupport.h"
#include "filesets/ParserByteArray.h"
#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "winbin/WinBinConstants.h"
#include "winbin/debug/ParseDBG.h"

namespace ParseDBGTestLocal {

namespace {

using namespace dbgtest;
using Texts = std::vector<std::string>;

// Builds byte blocks by hand, runs ParseDBG over them and compares the resulting node tree as
// text. The read helpers each use a fresh parser and hang the nodes under a new root, while the
// builders below them lay out headers, directory entries, CodeView blocks and symbols with sizes
// and offsets that can be made to disagree with the bytes. Tests then walk the tree by child
// index, so the order in which the reader adds nodes is part of what is checked. The classes and
// record templates must be registered before any parser runs, which SetUp does.
class ParseDBGTest : public testing::Test {
protected:
    void SetUp() override {
        registerBinaryParserClasses();
        registerParseDBG();
    }

    // A .dbg file's tree, or null when the bytes are not one.
    static SmartObject<ObjectVector> readDbg(const Bytes& bytes) {
        ParseDBG parser;
        parser.setBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // Null here stands for a refused signature, so callers can tell it from a tree that has no
        // content.
        if (!parser.isDbgFile()) return SmartObject<ObjectVector>();
        SmartObject<ObjectVector> root = makeObject<ObjectVector>(String("root"));
        parser.readDbgFile(root, 0);
        return root;
    }
    static SmartObject<ObjectVector> readDirectory(const Bytes& bytes, uint32_t offset, uint32_t size) {
        ParseDBG parser;
        parser.setBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
        SmartObject<ObjectVector> root = makeObject<ObjectVector>(String("root"));
        parser.readDebugDirectory(root, offset, size);
        return root;
    }
    // Hex dump nodes in the tree point into the given bytes instead of holding a copy, so the
    // bytes must live as long as a dump's contents are looked at. Offset and size mark the block
    // within the buffer, and the size may claim more than there is.
    static SmartObject<ObjectVector> readCodeView(const Bytes& bytes, uint32_t offset, uint32_t size) {
        ParseDBG parser;
        parser.setBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
        SmartObject<ObjectVector> root = makeObject<ObjectVector>(String("root"));
        parser.readCodeView(root, offset, size);
        // The reader must leave the parser covering the whole buffer again, with origin 0 and the
        // full size, even when the block was only a part of it. Otherwise the next read by the
        // same parser would count its offsets from the wrong place.
        EXPECT_EQ(parser.m_origin, 0u);
        EXPECT_EQ(parser.m_size, bytes.size());
        return root;
    }

    // A 48-byte header: section count, exported-names size, directory size.
    static Bytes header(uint32_t sections, uint32_t namesSize, uint32_t directorySize) {
        Bytes b;
        // This line fills 24 bytes: four 16-bit values, with the machine 0x14C at offset 4, then
        // four 32-bit ones. The next line adds four more 32-bit values and 8 zero bytes, which
        // makes 48.
        b.text("DI").u16(0).u16(0x14C).u16(0x2102).u32(0x5F5E1000).u32(0x1234).u32(0x10000000).u32(0x6000);
        b.u32(sections).u32(namesSize).u32(directorySize).u32(0x1000).zeros(8);
        return b;
    }
    // An entry takes 28 bytes, with the type at 12, the data size at 16 and the data's file
    // position at 24. A pointer of 28 therefore means data placed directly behind a single entry
    // that starts the buffer.
    static Bytes entry(uint32_t type, uint32_t size, uint32_t pointer) {
        return Bytes().u32(0).u32(0x5F5E1000).u16(1).u16(2).u32(type).u32(size).u32(0x3000).u32(pointer);
    }
    // A CodeView block: "NB11", the directory at 8, then the subsections.
    struct Subsection {
        uint16_t kind;
        Bytes bytes;
    };
    // The count goes into the directory header as given and is not tied to the number of
    // subsections, so a test can promise more entries than it writes.
    static Bytes codeView(const std::vector<Subsection>& subsections, uint32_t count) {
        Bytes b;
        b.text("NB11").u32(8).u16(16).u16(12).u32(count).u32(0).u32(0);
        // Subsection data starts after the 8-byte head, the 16-byte directory header and 12 bytes
        // for each entry. With three subsections that is 8 + 16 + 36 = 60, or 0x3c. The offset
        // counts from the start of the block, not of the buffer.
        uint32_t lfo = 8 + 16 + 12 * static_cast<uint32_t>(subsections.size());
        for (const Subsection& s : subsections) {
            b.u16(s.kind).u16(1).u32(lfo).u32(static_cast<uint32_t>(s.bytes.size()));
            lfo += static_cast<uint32_t>(s.bytes.size());
        }
        // The bytes must follow in the same order as the entries, because each lfo above was
        // summed up in that order.
        for (const Subsection& s : subsections) b.append(s.bytes);
        return b;
    }
    static Bytes publicSymbol(uint16_t type, const std::string& name) {
        Bytes b;
        // The record length leaves out its own two bytes: type 2, two 32-bit fields 8, segment 2
        // and the name count 1 make 13, plus the name. For "main" it is 17 and the whole record
        // takes 19 bytes.
        b.u16(static_cast<uint16_t>(13 + name.size())).u16(type).u32(0x1000).u32(0x10).u16(1);
        b.u8(static_cast<uint8_t>(name.size())).text(name);
        return b;
    }
};

// ---------------------------------------------------------------------------
// Separate debug files

TEST_F(ParseDBGTest, DbgFileLayout) {
    // The block has the full 48 bytes of a header, so it is the signature alone that turns it
    // down. The next line has too few bytes for a signature.
    EXPECT_EQ(readDbg(Bytes().text("MZ").zeros(46)).get(), nullptr);
    EXPECT_EQ(readDbg(Bytes().text("D")).get(), nullptr);

    // All counts 0: header, empty sections, no names, empty directory.
    Bytes zeroCounts = header(0, 0, 0);
    SmartObject<ObjectVector> empty = readDbg(zeroCounts);
    ASSERT_NE(empty.get(), nullptr);
    // The groups for sections and debug entries appear even when empty, but the one for exported
    // names is left out when its size is 0. Child indexes after it shift by one, which is why
    // Debug is child 2 here and child 3 below.
    EXPECT_EQ(childTexts(empty), (Texts{"SeparateDebugHeader", "Sections", "Debug"}));
    EXPECT_TRUE(childTexts(childAt(empty, 1)).empty());
    EXPECT_TRUE(childTexts(childAt(empty, 2)).empty());

    // Two sections (one name of all 8 characters), three names, two entries.
    Bytes file = header(2, 6, 56);
    // A section header is 40 bytes: 8 for the name, 4 for the virtual size, 4 for the virtual
    // address and 24 more.
    file.text(".text").zeros(3).u32(0x100).u32(0x1000).zeros(24);
    file.text("longname").u32(0x200).u32(0x2000).zeros(24);
    // Six bytes, matching the size in the header. The second zero directly follows the first and
    // so ends an empty name, which must be kept as an entry of its own.
    file.text("a").u8(0).u8(0).text("bc").u8(0);
    file.append(entry(10, 0, 0)).append(entry(11, 0, 0));
    SmartObject<ObjectVector> root = readDbg(file);
    ASSERT_NE(root.get(), nullptr);
    EXPECT_EQ(childTexts(root), (Texts{"SeparateDebugHeader", "Sections", "Exported Names", "Debug"}));
    Object* headerRecord = childAt(root, 0);
    EXPECT_EQ(field(headerRecord, "Machine"), "0x14c");
    EXPECT_EQ(field(headerRecord, "NumberOfSections"), "0x2");
    EXPECT_EQ(field(headerRecord, "ExportedNamesSize"), "0x6");
    EXPECT_EQ(field(headerRecord, "DebugDirectorySize"), "0x38");
    EXPECT_EQ(field(headerRecord, "SectionAlignment"), "0x1000");
    EXPECT_EQ(childTexts(childAt(root, 1)), (Texts{".text", "longname"}));
    // From the inside out: the section group, its second section, and that section's record.
    EXPECT_EQ(field(childAt(childAt(childAt(root, 1), 1), 0), "VirtualAddress"), "0x2000");
    EXPECT_EQ(childTexts(childAt(root, 2)), (Texts{"a", "", "bc"}));
    Object* debug = childAt(root, 3);
    // Type 11 has no entry in the name table, so its group is shown with an empty name rather than
    // dropped.
    EXPECT_EQ(childTexts(debug), (Texts{"Reserved10", ""}));
    EXPECT_EQ(childTexts(childAt(debug, 1)), (Texts{"PEDebugDirectory"}));
}

// Counts that promise more than the file holds list what is there.
TEST_F(ParseDBGTest, DbgFileCountsBeyondTheBytes) {
    // Such a count times the 40 bytes of a section header does not fit in 32 bits, so the reader's
    // limit has to come from the bytes that remain and not from a wrapped product.
    Bytes file = header(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
    // The first header is complete at 5 + 35 = 40 bytes. The second has three bytes, enough for
    // part of its name but none of its virtual size.
    file.text(".text").zeros(35).text(".da");  // the second header cut short
    SmartObject<ObjectVector> root = readDbg(file);
    ASSERT_NE(root.get(), nullptr);
    EXPECT_EQ(childTexts(root), (Texts{"SeparateDebugHeader", "Sections", "Exported Names", "Debug"}));
    EXPECT_EQ(childTexts(childAt(root, 1)), (Texts{".text", ".da"}));
    EXPECT_EQ(field(childAt(childAt(childAt(root, 1), 1), 0), "VirtualSize"), "<none>");
    EXPECT_TRUE(childTexts(childAt(root, 2)).empty());
    EXPECT_TRUE(childTexts(childAt(root, 3)).empty());

    // A header cut short: the fields that are there, counts read as 0.
    Bytes shortHeader = Bytes().text("DI").u16(1).u16(0x14C);
    SmartObject<ObjectVector> cut = readDbg(shortHeader);
    ASSERT_NE(cut.get(), nullptr);
    EXPECT_EQ(childTexts(cut), (Texts{"SeparateDebugHeader", "Sections", "Debug"}));
    EXPECT_EQ(field(childAt(cut, 0), "Machine"), "0x14c");
    EXPECT_EQ(field(childAt(cut, 0), "CheckSum"), "<none>");
}

// ---------------------------------------------------------------------------
// Debug directories

TEST_F(ParseDBGTest, DirectoryEntriesAndTheirData) {
    struct Case {
        // Printed when a check fails, since the loop below runs all cases through the same lines.
        const char* what;
        uint32_t type;
        Bytes data;
        Texts children;
    };
    // A misc block has its name at byte 12, after two 32-bit values, the character-width flag and
    // three bytes of padding; a length of 20 leaves 8 for the name. FPO records take 16 bytes
    // each, so 48 bytes give three, while 20 give one whole record and a second with only 4 bytes,
    // which is still listed.
    std::vector<Case> cases = {
        {"misc, not a name", 4, Bytes().u32(2).u32(20).u8(0).zeros(3).text("x.exe").zeros(3),
         {"PEDebugDirectory", "PEDebugMisc"}},
        {"misc, 8-bit name", 4, Bytes().u32(1).u32(20).u8(0).zeros(3).text("x.exe").zeros(3),
         {"PEDebugDirectory", "PEDebugMisc", "x.exe"}},
        {"misc, 16-bit name", 4, Bytes().u32(1).u32(24).u8(1).zeros(3).u16('a').u16('.').u16('e').u16(0),
         {"PEDebugDirectory", "PEDebugMisc", "a.e"}},
        {"misc name running to the block's end", 4, Bytes().u32(1).u32(16).u8(0).zeros(3).text("abcd"),
         {"PEDebugDirectory", "PEDebugMisc", "abcd"}},
        {"three FPO records", 3, Bytes().zeros(48), {"PEDebugDirectory", "PEDebugFPO", "PEDebugFPO", "PEDebugFPO"}},
        {"FPO record cut by the block", 3, Bytes().zeros(20), {"PEDebugDirectory", "PEDebugFPO", "PEDebugFPO"}},
        {"no data of its own", 1, Bytes().zeros(16), {"PEDebugDirectory"}},
        {"empty data", 3, Bytes(), {"PEDebugDirectory"}},
    };
    for (const Case& c : cases) {
        // The data is appended right after the one entry, hence the position 28. Its size is taken
        // from the case itself, so the entry and the bytes agree.
        Bytes bytes = entry(c.type, static_cast<uint32_t>(c.data.size()), 28);
        bytes.append(c.data);
        SmartObject<ObjectVector> root = readDirectory(bytes, 0, 28);
        ASSERT_EQ(childTexts(root).size(), 1u) << c.what;
        EXPECT_EQ(childTexts(childAt(root, 0)), c.children) << c.what;
    }

    // Two entries in directory order; none for size 0.
    Bytes two = entry(2, 0, 0).append(entry(3, 0, 0));
    EXPECT_EQ(childTexts(readDirectory(two, 0, 56)), (Texts{"CodeView", "FPO"}));
    // The directory's size decides how much is read: with 0 nothing is listed, although two
    // entries are in the buffer.
    EXPECT_TRUE(childTexts(readDirectory(two, 0, 0)).empty());
    // Data outside the bytes (an image's directory on its own): the record alone.
    Bytes outside = entry(4, 0x20, 0x400);
    SmartObject<ObjectVector> alone = readDirectory(outside, 0, 28);
    EXPECT_EQ(childTexts(childAt(alone, 0)), (Texts{"PEDebugDirectory"}));
    EXPECT_EQ(field(childAt(childAt(alone, 0), 0), "PointerToRawData"), "0x400");
    // An entry cut short still shows its record, and reads no data.
    Bytes cut = entry(3, 16, 28);
    // Twenty bytes keep the data size, at 16 to 19, and lose the pointer at 24. The directory is
    // still said to be 28 bytes long, so the reader has to notice the end by itself.
    cut.vector().resize(20);
    SmartObject<ObjectVector> partial = readDirectory(cut, 0, 28);
    EXPECT_EQ(childTexts(childAt(partial, 0)), (Texts{"PEDebugDirectory"}));
    EXPECT_EQ(field(childAt(childAt(partial, 0), 0), "SizeOfData"), "0x10");
    EXPECT_EQ(field(childAt(childAt(partial, 0), 0), "PointerToRawData"), "<none>");
}

TEST_F(ParseDBGTest, TypeAndSubsectionNames) {
    EXPECT_EQ(std::string(ParseDBG::getDebugTypeName(2).c_str()), "CodeView");
    EXPECT_EQ(std::string(ParseDBG::getDebugTypeName(10).c_str()), "Reserved10");
    // Index 10 is the last with a name, so 11 and -1 test one step outside the table at either
    // end. The subsection checks do the same around 0x120 and 0x134, but there the answer is a
    // fixed text instead of an empty one.
    EXPECT_TRUE(ParseDBG::getDebugTypeName(11).isEmpty());
    EXPECT_TRUE(ParseDBG::getDebugTypeName(-1).isEmpty());
    EXPECT_EQ(std::string(ParseDBG::getSubsectionName(0x120).c_str()), "sstModule");
    EXPECT_EQ(std::string(ParseDBG::getSubsectionName(0x134).c_str()), "sstStaticSym");
    EXPECT_EQ(std::string(ParseDBG::getSubsectionName(0x135).c_str()), "Unknown CodeView Subsection");
    EXPECT_EQ(std::string(ParseDBG::getSubsectionName(0x11F).c_str()), "Unknown CodeView Subsection");
}

// The templates are declared once; a second parser finds them.
TEST_F(ParseDBGTest, RecordTemplatesDeclaredOnce) {
    ParseDBG first;
    ObjectFields* header = findRecordTemplate("SeparateDebugHeader")->get();
    ParseDBG second;
    // The same address means that constructing a second parser did not replace the template, so
    // pointers kept from the first remain good.
    EXPECT_EQ(findRecordTemplate("SeparateDebugHeader")->get(), header);
    struct Size {
        const char* name;
        int32_t size;
    };
    // A size of -1 marks the two records that end in a name whose length is stored in the record,
    // so they have no fixed size. The misc record's 13 is its 12-byte head plus the first byte of
    // the name.
    for (Size s : {Size{"SeparateDebugHeader", 48}, {"PEDebugDirectory", 28}, {"PEDebugCodeView", 8},
                   {"PEDebugMisc", 13}, {"PEDebugFPO", 16}, {"OMFLibrary", 1}, {"OMFGlobalTypes", 8},
                   {"OMFDirHeader", 16}, {"OMFDirEntry", 12}, {"OMFModule", 8}, {"OMFSegDesc", 12},
                   {"OMFSymHash", 16}, {"OMFSourceModule", 8}, {"CVSymbol32", 4}, {"CVPublicSymbol32", -1},
                   {"CVProcSymbol32", -1}}) {
        ObjectFields* record = findRecordTemplate(s.name)->get();
        ASSERT_NE(record, nullptr) << s.name;
        EXPECT_EQ(record->m_size, s.size) << s.name;
        EXPECT_EQ(std::string(record->m_ns->m_name.c_str()), "Dbg") << s.name;
    }
    Namespace* dbg = Namespace::getNamespace(String("Dbg"), false);
    ASSERT_NE(dbg, nullptr);
    for (const char* name : {"DebugDirectoryType", "SubSectionEnum", "RecordType", "ProcFlags"})
        EXPECT_NE(dbg->getEnum(String(name)), nullptr) << name;
}

// ---------------------------------------------------------------------------
// CodeView

TEST_F(ParseDBGTest, CodeViewDirectoryAndSubsections) {
    Bytes module;
    // The third value is the segment count, 2, and "CV" is the style. They end the 8-byte module
    // head, and two descriptors of 12 bytes and the counted name follow, 40 bytes in all.
    module.u16(0).u16(3).u16(2).text("CV");
    module.u16(1).u16(0).u32(0x10).u32(0x200).u16(2).u16(0).u32(0).u32(0x40);
    module.u8(7).text("mod.obj");
    // The leading zero byte is what the one-byte OMFLibrary record covers; the counted names start
    // after it.
    Bytes libraries = Bytes().u8(0).u8(2).text("ab").u8(2).text("cd");
    Bytes unknown = Bytes().u32(0xDEADBEEF);
    Bytes block = codeView({{0x120, module}, {0x128, libraries}, {0x135, unknown}}, 3);
    // Five bytes in front make block offsets and buffer offsets differ, so a reader that mixed
    // them up would land on the wrong data.
    Bytes bytes = Bytes().zeros(5).append(block);  // the block need not start the bytes
    SmartObject<ObjectVector> root = readCodeView(bytes, 5, static_cast<uint32_t>(block.size()));
    EXPECT_EQ(childTexts(root), (Texts{"Signature = NB11", "PEDebugCodeView", "Directory Header"}));
    EXPECT_EQ(field(childAt(root, 1), "filepos"), "0x8");
    Object* directory = childAt(root, 2);
    EXPECT_EQ(childTexts(directory),
              (Texts{"OMFDirHeader", "sstModule", "sstLibraries", "Unknown CodeView Subsection"}));
    EXPECT_EQ(field(childAt(directory, 0), "cDir"), "0x3");
    Object* moduleGroup = childAt(directory, 1);
    Texts moduleTexts = childTexts(moduleGroup);
    ASSERT_EQ(moduleTexts.size(), 7u);
    // The last child is the hex dump. It is left out of the text comparison here and is checked by
    // its type, size and address below.
    EXPECT_EQ(Texts(moduleTexts.begin(), moduleTexts.end() - 1),
              (Texts{"OMFDirEntry", "OMFModule", "Style = CV", "OMFSegDesc", "OMFSegDesc", "Name = mod.obj"}));
    EXPECT_EQ(field(childAt(moduleGroup, 0), "lfo"), "0x3c");
    EXPECT_EQ(field(childAt(moduleGroup, 4), "cbSeg"), "0x40");
    // The hex dump comes last and counts from 0.
    auto* dump = dynamic_cast<ObjectBinaryVector*>(childAt(moduleGroup, 6));
    ASSERT_NE(dump, nullptr);
    EXPECT_EQ(dump->m_offset, 0u);
    EXPECT_EQ(dump->size(), static_cast<int32_t>(module.size()));
    // The dump refers to the original buffer: 5 bytes before the block plus the subsection's
    // offset 0x3c within it.
    EXPECT_EQ(dump->toPointer(), bytes.data() + 5 + 0x3c);
    Texts libraryTexts = childTexts(childAt(directory, 2));
    EXPECT_EQ(Texts(libraryTexts.begin(), libraryTexts.end() - 1), (Texts{"OMFDirEntry", "OMFLibrary", "ab", "cd"}));
    Texts unknownTexts = childTexts(childAt(directory, 3));
    // An unknown kind gets its entry record and the hex dump, with nothing decoded between them.
    ASSERT_EQ(unknownTexts.size(), 2u);
    EXPECT_EQ(unknownTexts[0], "OMFDirEntry");
}

TEST_F(ParseDBGTest, SubsectionKinds) {
    struct Case {
        const char* what;
        uint16_t kind;
        Bytes bytes;
        Texts decoded;  // between the entry record and the hex dump
    };
    // The count says 2 and there is room for two descriptors, yet none are expected, because the
    // style is not "CV".
    Bytes oldStyle = Bytes().u16(0).u16(0).u16(2).text("C6").zeros(24);
    // OMFSourceModule is 8 bytes long and so already covers the first offset, 0x10. The list of
    // base offsets starts at that same value, which is why both appear as lines of their own.
    Bytes sourceModule = Bytes().u16(2).u16(1).u32(0x10).u32(0x80);
    Bytes staticSymbols = Bytes().zeros(16).u16(6).u16(0x1006).zeros(4);
    // Only the 0x1009 record is decoded. The 0x1005 one is walked over without a node, so the
    // cases expect a single symbol.
    Bytes publics = Bytes().zeros(16).append(publicSymbol(0x1009, "main")).append(publicSymbol(0x1005, "x"));
    std::vector<Case> cases = {
        {"module of another style", 0x120, oldStyle, {"OMFModule", "Style = C6"}},
        {"source module", 0x127, sourceModule,
         {"OMFSourceModule", "Base Source File = 0x10", "Base Source File = 0x80"}},
        {"libraries, a name too long", 0x128, Bytes().u8(0).u8(9).text("ab"), {"OMFLibrary"}},
        {"libraries of one byte", 0x128, Bytes().u8(0), {"OMFLibrary"}},
        {"global types", 0x12B, Bytes().u32(1).u32(200).zeros(16), {"OMFGlobalTypes"}},
        {"static symbols, no decoded record", 0x134, staticSymbols, {"OMFSymHash"}},
        {"global publics", 0x12A, publics, {"OMFSymHash", "CVPublicSymbol32"}},
        {"global symbols", 0x129, publics, {"OMFSymHash", "CVPublicSymbol32"}},
        {"segment map, not decoded", 0x12D, Bytes().zeros(8), {}},
    };
    for (const Case& c : cases) {
        Bytes block = codeView({{c.kind, c.bytes}}, 1);
        SmartObject<ObjectVector> root = readCodeView(block, 0, static_cast<uint32_t>(block.size()));
        Texts texts = childTexts(childAt(childAt(root, 2), 1));
        // Must stop the test when it fails: the range below drops the first and last child and
        // would be invalid with fewer than two.
        ASSERT_GE(texts.size(), 2u) << c.what;
        EXPECT_EQ(texts.front(), "OMFDirEntry") << c.what;
        EXPECT_EQ(Texts(texts.begin() + 1, texts.end() - 1), c.decoded) << c.what;
    }
}

TEST_F(ParseDBGTest, CodeViewBlocksThatShowLittle) {
    // Directory sizes other than 16 and 12: the signature and head only.
    Bytes badSizes = Bytes().text("NB09").u32(8).u16(16).u16(8).u32(1).zeros(8);
    EXPECT_EQ(childTexts(readCodeView(badSizes, 0, static_cast<uint32_t>(badSizes.size()))),
              (Texts{"Signature = NB09", "PEDebugCodeView"}));
    // A program-database reference: its "directory" lies past the block.
    Bytes pdb = Bytes().text("RSDS").u32(0xAB4F3EE6).zeros(12).text("x.pdb").u8(0);
    EXPECT_EQ(childTexts(readCodeView(pdb, 0, static_cast<uint32_t>(pdb.size()))),
              (Texts{"Signature = RSDS", "PEDebugCodeView"}));
    // Size 0, or an offset outside the bytes: nothing.
    EXPECT_TRUE(childTexts(readCodeView(badSizes, 0, 0)).empty());
    // An offset equal to the size is the first one outside the bytes.
    EXPECT_TRUE(childTexts(readCodeView(badSizes, static_cast<uint32_t>(badSizes.size()), 8)).empty());
    // A block of two bytes: what there is of the signature.
    EXPECT_EQ(childTexts(readCodeView(Bytes().text("NB"), 0, 8)), (Texts{"Signature = NB", "PEDebugCodeView"}));
}

// Counts and lengths that promise more than the block holds.
TEST_F(ParseDBGTest, CodeViewBoundedByItsBlock) {
    // A directory that claims 2^32 - 1 entries: those that start in the
    // block, the second one over the subsection's bytes.
    Bytes block = codeView({{0x128, Bytes().u8(0).u8(1).text("a").zeros(1)}}, 0xFFFFFFFFu);
    SmartObject<ObjectVector> root = readCodeView(block, 0, static_cast<uint32_t>(block.size()));
    EXPECT_EQ(childTexts(childAt(root, 2)), (Texts{"OMFDirHeader", "sstLibraries", "Unknown CodeView Subsection"}));

    // The block ends before the bytes do: nothing past it is read, so the
    // library name in the bytes after the block is not shown.
    Bytes cut = codeView({{0x128, Bytes().u8(0).u8(1).text("a")}}, 1);
    Bytes longer = cut;
    longer.text("zzzz");
    // The full block is 36 + 3 = 39 bytes, and 38 cuts off the library name's only letter. The
    // subsection keeps two bytes, the zero and the name length, which is the size the dump must
    // show even though the buffer goes on.
    uint32_t blockSize = static_cast<uint32_t>(cut.size()) - 1;
    SmartObject<ObjectVector> bounded = readCodeView(longer, 0, blockSize);
    Object* libraries = childAt(childAt(bounded, 2), 1);
    Texts texts = childTexts(libraries);
    EXPECT_EQ(Texts(texts.begin(), texts.end() - 1), (Texts{"OMFDirEntry", "OMFLibrary"}));
    EXPECT_EQ(dynamic_cast<ObjectBinaryVector*>(childAt(libraries, 2))->size(), 2);

    // A module whose segment count runs past the subsection: the
    // descriptors that start in it, no name.
    Bytes module = Bytes().u16(0).u16(0).u16(500).text("CV").zeros(12).zeros(4);
    Bytes many = codeView({{0x120, module}}, 1);
    Texts moduleTexts = childTexts(childAt(childAt(readCodeView(many, 0, static_cast<uint32_t>(many.size())), 2), 1));
    EXPECT_EQ(Texts(moduleTexts.begin() + 1, moduleTexts.end() - 1),
              (Texts{"OMFModule", "Style = CV", "OMFSegDesc", "OMFSegDesc"}));
}

// ---------------------------------------------------------------------------
// Symbol records

TEST_F(ParseDBGTest, SymbolRecords) {
    Bytes proc;
    // After the length and type come eight 32-bit fields, of which the fourth is the procedure's
    // length, 0x30, and the last its offset, 0x1000. The segment follows as a 16-bit value.
    proc.u16(40).u16(0x100B).u32(0).u32(0).u32(0).u32(0x30).u32(3).u32(0x2D).u32(0x1001).u32(0x1000).u16(1);
    proc.u8(5).u8(3).text("add");
    ParseDBG parser;
    parser.setBuffer(proc.data(), static_cast<uint32_t>(proc.size()));
    SmartObject<ObjectVector> node = makeObject<ObjectVector>(String("node"));
    parser.readSymbol(node);
    // The new position comes from the record's own length, 40 + 2, and not from how many bytes the
    // shown fields used.
    EXPECT_EQ(parser.m_pos, 42u);
    ASSERT_EQ(childTexts(node), (Texts{"CVProcSymbol32"}));
    Object* record = childAt(node, 0);
    EXPECT_EQ(field(record, "rectyp"), "S_GPROC_32");
    EXPECT_EQ(field(record, "len"), "0x30");
    EXPECT_EQ(field(record, "off"), "0x1000");
    EXPECT_EQ(field(record, "name_length"), "0x3");

    // Every other type adds nothing, but the walk moves on by reclen + 2.
    for (uint16_t type : {0x1006, 0x100C, 0x1110, 0x0000}) {
        // A length of 0 is the smallest a record can claim. The reader still moves on by the two
        // bytes of the length field, so a loop over records cannot stay in one place.
        Bytes other = Bytes().u16(0).u16(type).zeros(4);
        ParseDBG p;
        p.setBuffer(other.data(), static_cast<uint32_t>(other.size()));
        SmartObject<ObjectVector> none = makeObject<ObjectVector>(String("none"));
        p.readSymbol(none);
        EXPECT_EQ(p.m_pos, 2u) << type;
        EXPECT_TRUE(childTexts(none).empty()) << type;
    }

    // A head cut short ends the bytes; the walk still ends.
    Bytes one = Bytes().u8(7);
    ParseDBG short_;
    short_.setBuffer(one.data(), 1);
    SmartObject<ObjectVector> empty = makeObject<ObjectVector>(String("empty"));
    short_.readSymbol(empty);
    // The position has to reach the end of the single byte, as a loop that reads until the end
    // would otherwise never finish.
    EXPECT_GE(short_.m_pos, 1u);
    EXPECT_TRUE(childTexts(empty).empty());
}

// A record shows what lies inside its own length: a name count that runs
// past the record reads nothing of the next record.
TEST_F(ParseDBGTest, SymbolRecordsCutShort) {
    Bytes lying = publicSymbol(0x1008, "abc");
    // Offset 14 follows the length, type, two 32-bit fields and the segment: 2 + 2 + 4 + 4 + 2.
    // The record really has three letters of name and ends at byte 18, where the next one begins.
    lying.vector()[14] = 50;  // name_length
    lying.append(publicSymbol(0x1009, "next"));
    ParseDBG parser;
    parser.setBuffer(lying.data(), static_cast<uint32_t>(lying.size()));
    SmartObject<ObjectVector> node = makeObject<ObjectVector>(String("node"));
    parser.readSymbol(node);
    parser.readSymbol(node);
    // The false name count must not affect the walk: the records take 18 and 19 bytes, so two
    // reads end exactly at 37.
    EXPECT_EQ(parser.m_pos, lying.size());
    ASSERT_EQ(childTexts(node), (Texts{"CVPublicSymbol32", "CVPublicSymbol32"}));
    std::string name = field(childAt(node, 0), "name");
    EXPECT_EQ(name.find("next"), std::string::npos) << name;
    EXPECT_EQ(field(childAt(node, 0), "seg"), "0x1");
    EXPECT_NE(field(childAt(node, 1), "name").find("next"), std::string::npos) << field(childAt(node, 1), "name");

    // A record longer than its subsection: the fields inside it.
    Bytes symbols = Bytes().zeros(16).u16(200).u16(0x1009).u32(7).u16(0);
    Bytes block = codeView({{0x12A, symbols}}, 1);
    SmartObject<ObjectVector> root = readCodeView(block, 0, static_cast<uint32_t>(block.size()));
    Object* group = childAt(childAt(root, 2), 1);
    Object* record = childAt(group, 2);
    ASSERT_EQ(nameOf(record), "CVPublicSymbol32");
    EXPECT_EQ(field(record, "typind"), "0x7");
    // A field cut by the end is shown as a byte range instead of a value. Only the start of that
    // text is compared.
    EXPECT_EQ(field(record, "off").rfind("0x0 - 0x2 ", 0), 0u) << field(record, "off");  // 2 of its 4 bytes
    EXPECT_EQ(field(record, "seg"), "<none>");
}

}  // namespace

}  // namespace ParseDBGTestLocal
