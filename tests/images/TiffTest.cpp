// TIFF structure: the first directory of files ImageMagick writes, in both
// byte orders (tiffcp -B makes the big-endian copy), must list the entries
// tiffdump lists, with the same tag, type, count and inline value.
#include <gtest/gtest.h>

#include <sstream>

#include "ImagePeers.h"
#include "PropertyDump.h"

namespace TiffTestLocal {

namespace {

struct DumpEntry {
    int tag = 0, type = 0;
    uint32_t count = 0;
    std::string values;
};

// "ImageWidth (256) SHORT (3) 1<4>" lines of tiffdump's first directory.
std::vector<DumpEntry> tiffdumpEntries(const std::string& file) {
    ProgramResult result = runProgram({"tiffdump", file}, ProgramErrors::merged);
    EXPECT_TRUE(result.ok()) << result.output;
    std::vector<DumpEntry> entries;
    std::istringstream lines(result.output);
    std::string line;
    int directories = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("Directory ", 0) == 0 && ++directories > 1) break;
        size_t open = line.find(" ("), close = line.find(") "), angle = line.find('<');
        if (directories != 1 || open == std::string::npos || angle == std::string::npos) continue;
        DumpEntry e;
        e.tag = std::stoi(line.substr(open + 2));
        size_t typeOpen = line.find(" (", close);
        e.type = std::stoi(line.substr(typeOpen + 2));
        size_t countStart = line.find(") ", typeOpen) + 2;
        e.count = uint32_t(std::stoul(line.substr(countStart, angle - countStart)));
        e.values = line.substr(angle + 1, line.rfind('>') - angle - 1);
        entries.push_back(e);
    }
    return entries;
}

// The number a field node of a record group shows (its text ends with the
// value, in decimal or "0x" hexadecimal).
uint64_t fieldNumber(ObjectVector* group, int index) {
    std::string text = group->getObject(index)->toString().c_str();
    size_t at = text.rfind(' ');
    return std::strtoull(text.c_str() + (at == std::string::npos ? 0 : at + 1), nullptr, 0);
}

class TiffTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerImageTestClasses(); }
    TempDir m_dir;
};

TEST_F(TiffTest, FirstDirectoryEqualsTiffdumpInBothByteOrders) {
    std::string little = m_dir / "little.tif", big = m_dir / "big.tif";
    ASSERT_TRUE(magick({"-size", "6x4", "-seed", "3", "plasma:", "-set", "comment", "made here"}, "TIFF:" + little));
    ASSERT_TRUE(runProgram({"tiffcp", "-B", little, big}, ProgramErrors::merged).ok());
    for (const std::string& file : {little, big}) {
        std::string bytes = TempDir::read(file);
        EXPECT_EQ(file == big ? "MM" : "II", bytes.substr(0, 2));
        auto array = byteArrayOf(bytes);
        SmartObject<ParserTiff> parser = makeObject<ParserTiff>();
        SmartObject<Object> result = parseWith(parser.get(), array, "file.tif");
        ObjectTiff* tiff = dynamic_cast<ObjectTiff*>(result.get());
        ASSERT_TRUE(tiff);
        ASSERT_GE(tiff->size(), 2);
        ObjectVector* header = dynamic_cast<ObjectVector*>(tiff->getObject(0));
        ObjectVector* directory = dynamic_cast<ObjectVector*>(tiff->getObject(1));
        ASSERT_TRUE(header && directory);
        EXPECT_EQ(std::string("FileHeader"), header->m_name.c_str());
        EXPECT_EQ(42u, fieldNumber(header, 1)) << file;
        std::vector<DumpEntry> expected = tiffdumpEntries(file);
        ASSERT_FALSE(expected.empty());
        // The directory's own field, then one node per entry.
        ASSERT_EQ(int(expected.size()) + 1, directory->size()) << file;
        for (size_t i = 0; i < expected.size(); ++i) {
            const DumpEntry& e = expected[i];
            ObjectVector* entry = dynamic_cast<ObjectVector*>(directory->getObject(int(i) + 1));
            ASSERT_TRUE(entry);
            std::string name = getTiffTagName(uint16_t(e.tag)).c_str();
            EXPECT_EQ(name.empty() ? "ImageEntry" : name, entry->m_name.c_str()) << e.tag;
            EXPECT_EQ(uint64_t(e.tag), fieldNumber(entry, 0)) << file;
            // The field type shows its name from the "TiffFieldType" enum.
            const char* const typeNames[] = {"", "typeByte", "typeAscii", "typeWord", "typeDword", "typeRational",
                                             "typeChar", "typeUndefined", "typeShort", "typeInt",
                                             "typeSignedRational", "typeFloat", "typeDouble"};
            std::string typeText = entry->getObject(1)->toString().c_str();
            ASSERT_TRUE(e.type >= 1 && e.type <= 12);
            EXPECT_NE(std::string::npos, typeText.find(typeNames[e.type])) << typeText;
            EXPECT_EQ(uint64_t(e.count), fieldNumber(entry, 2)) << e.tag;
            // A single SHORT or LONG stands in the value field itself; a
            // SHORT in the high half of it in a big-endian file.
            if (e.count == 1 && (e.type == 3 || e.type == 4)) {
                uint64_t stored = fieldNumber(entry, 3);
                if (e.type == 3 && file == big) stored >>= 16;
                EXPECT_EQ(e.values, std::to_string(stored)) << e.tag << " " << file;
            }
        }
        // The trailing node holds everything after the header.
        ObjectBinaryVector* rest = dynamic_cast<ObjectBinaryVector*>(tiff->getObject(tiff->size() - 1));
        ASSERT_TRUE(rest);
        EXPECT_EQ(int32_t(bytes.size() - 8), rest->m_size);
    }
}

TEST_F(TiffTest, TagNamesFollowTheTiffSixTables) {
    const std::vector<std::pair<int, const char*>> names = {
        {254, "NewSubfileType"}, {256, "ImageWidth"}, {263, "Threshholding"}, {260, ""},
        {342, "TransferRange"},  {343, ""},           {512, "JPEGProc"},      {516, ""},
        {532, "ReferenceBlackWhite"}, {33432, "Copyright"}, {700, ""},       {0, ""}};
    for (const auto& [tag, name] : names) EXPECT_EQ(std::string(name), getTiffTagName(uint16_t(tag)).c_str()) << tag;
}

// Odd files: wrong signatures keep everything in the trailing node; a
// directory outside the bytes or entries running past them stop cleanly.
TEST_F(TiffTest, OddFilesStopAtTheirBytes) {
    auto header = [](std::string order, uint32_t first) {
        std::string h = order + (order == "II" ? std::string("*\0", 2) : std::string("\0*", 2));
        for (int i = 0; i < 4; ++i) h += char(order == "II" ? first >> (8 * i) : first >> (24 - 8 * i));
        return h;
    };
    struct OddCase {
        const char* name;
        std::string bytes;
        int children;    // of the object
        int entries;     // of the directory, -1: no directory
    };
    const std::vector<OddCase> cases = {
        {"not TIFF", "GIF89a", 1, -1},
        {"wrong number", std::string("II\x2b\0\x08\0\0\0", 8), 1, -1},
        {"directory outside", header("II", 4000) + "xy", 2, -1},
        {"no entries", header("MM", 8) + std::string("\0\0", 2), 3, 0},
        {"entries past the end", header("II", 8) + std::string("\x05\0", 2) + std::string(12, '\1') + "abc", 3, 1},
        {"tag 700", header("II", 8) + std::string("\x01\0\xbc\x02\3\0\1\0\0\0\5\0\0\0", 14), 3, 1},
    };
    for (const OddCase& c : cases) {
        auto array = byteArrayOf(c.bytes);
        SmartObject<ParserTiff> parser = makeObject<ParserTiff>();
        SmartObject<Object> result = parseWith(parser.get(), array, "odd.tif");
        ObjectTiff* tiff = dynamic_cast<ObjectTiff*>(result.get());
        ASSERT_TRUE(tiff) << c.name;
        EXPECT_EQ(c.children, tiff->size()) << c.name;
        if (c.entries < 0) continue;
        ObjectVector* directory = dynamic_cast<ObjectVector*>(tiff->getObject(1));
        ASSERT_TRUE(directory) << c.name;
        EXPECT_EQ(c.entries + 1, directory->size()) << c.name;
        if (std::string(c.name) == "tag 700") {
            EXPECT_EQ(std::string("ImageEntry"), static_cast<ObjectVector*>(directory->getObject(1))->m_name.c_str());
        }
    }
}

}  // namespace

}  // namespace TiffTestLocal
