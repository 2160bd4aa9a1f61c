#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PropertyDump.h"
#include "RunProgram.h"
#include "containers/Riff.h"
#include "io/MemoryFile.h"

namespace RiffTestLocal {

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

class RiffEnvironment : public testing::Environment {
public:
    void SetUp() override {
        registerBinaryParserClasses();
        registerRiffParser();
    }
};
const testing::Environment* const s_environment = testing::AddGlobalTestEnvironment(new RiffEnvironment);

SmartObject<Object> parse(const Bytes& bytes) {
    SmartObject<StreamByteArray> array = makeObject<StreamByteArray>();
    if (!bytes.empty()) array->write(bytes.data(), 0, static_cast<int>(bytes.size()));
    SmartObject<ParserRIFF> parser = makeObject<ParserRIFF>();
    parser->setByteArray(array.get());
    return parser->parse(String("test"));
}

// The node texts two levels deep (hex-dump lines left out).
Lines outline(Object* root) {
    Lines lines;
    for (const std::string& line : dumpProperties(root))
        if (line.find("  0x") == std::string::npos) lines.push_back(line);
    return lines;
}

struct Writer {
    Bytes bytes;
    void four(const char* id) { bytes.insert(bytes.end(), id, id + 4); }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void chunk(const char* id, uint32_t size) {
        four(id);
        u32(size);
        bytes.insert(bytes.end(), size + (size & 1), 0x5A);
    }
};

// A WAVE file that Python's wave module writes: "fmt " of 16 bytes and a
// data chunk of 1000 bytes.
TEST(RiffTest, AWaveFileFromPython) {
    ProgramResult wave = runProgram(
        {"python3", "-c",
         "import io,sys,wave\nb=io.BytesIO()\nw=wave.open(b,'wb')\nw.setnchannels(1)\nw.setsampwidth(2)\n"
         "w.setframerate(8000)\nw.writeframes(bytes(range(200))*5)\nw.close()\nsys.stdout.buffer.write(b.getvalue())"});
    ASSERT_TRUE(wave.ok());
    SmartObject<Object> root = parse(Bytes(wave.output.begin(), wave.output.end()));
    ASSERT_TRUE(root);
    EXPECT_EQ((Lines{"test (2)", "  fmt  16", "  data 1000"}), outline(root));
    std::vector<std::string> all = dumpProperties(root);
    EXPECT_EQ(1u + 2 + 64, all.size());  // the root, fmt and its one line, data and its 63 lines
    EXPECT_EQ("    0x040c  c0 c1 c2 c3 c4 c5 c6 c7", all.back().substr(0, 35));
}

TEST(RiffTest, ListsPaddingAndTheEndMarker) {
    Writer w;
    w.four("RIFF");
    w.u32(0);  // the form's size is patched below
    w.four("AVI ");
    w.four("LIST");
    w.u32(4 + 8 + 56 + 8 + 7 + 1);
    w.four("hdrl");
    w.chunk("avih", 56);
    w.chunk("odd ", 7);  // padded to 8
    w.chunk("JUNK", 2);
    w.four("LIST");
    w.u32(4 + 8 + 4 + 8);
    w.four("movi");
    w.chunk("00db", 4);
    w.bytes.insert(w.bytes.end(), 8, 0);  // four zero bytes end the list
    uint32_t size = static_cast<uint32_t>(w.bytes.size() - 8);
    for (int i = 0; i < 4; ++i) w.bytes[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    EXPECT_EQ((Lines{"test (3)", "  hdrl 80", "    avih 56", "    odd  7", "  JUNK 2", "  movi 20", "    00db 4"}),
              outline(parse(w.bytes)));
}

TEST(RiffTest, DamagedAndForeignFilesStayInsideTheBytes) {
    EXPECT_FALSE(parse(Bytes{}));
    EXPECT_FALSE(parse(Bytes{'R', 'I', 'F'}));
    EXPECT_FALSE(parse(Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}));

    // A data chunk claiming far more than the file holds shows what is there.
    Writer cut;
    cut.four("RIFF");
    cut.u32(0xFFFFFFF0u);
    cut.four("WAVE");
    cut.four("data");
    cut.u32(0x7FFFFFFF);
    cut.bytes.insert(cut.bytes.end(), 10, 1);
    EXPECT_EQ((Lines{"test (1)", "  data 10"}), outline(parse(cut.bytes)));

    // A list whose size is below 4, and a list with a huge size, end the walk safely.
    Writer small;
    small.four("RIFF");
    small.u32(100);
    small.four("WAVE");
    small.four("LIST");
    small.u32(0);
    small.four("LIST");
    small.u32(0x80000004u);
    small.four("abcd");
    EXPECT_TRUE(parse(small.bytes));

    // Lists nested far deeper than any real file never exhaust the stack.
    Writer deep;
    deep.four("RIFF");
    deep.u32(0xFFFFFFFFu);
    deep.four("AVI ");
    for (int i = 0; i < 200000; ++i) {
        deep.four("LIST");
        deep.u32(0xFFFFFFFFu);
        deep.four("deep");
    }
    EXPECT_TRUE(parse(deep.bytes));
}

}  // namespace

}  // namespace RiffTestLocal
