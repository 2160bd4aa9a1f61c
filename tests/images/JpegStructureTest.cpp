// The JPEG segment tree and the scan decoders on files made byte by byte:
// node names and their order, table slots, tiles, and every error text of
// the format at the place where a real decoder meets it.
#include <gtest/gtest.h>

#include "ImagePeers.h"
#include "JpegCrafted.h"
#include "images/JpegParser.h"
#include "images/JpegPicture.h"
#include "lang/Throwable.h"

namespace JpegStructureTestLocal {

namespace {

// The message of what f throws, prefixed "NPE: " or "IAE: " for the two
// exception classes the format uses besides Throwable; "" if nothing.
template <class F>
std::string thrown(F f) {
    try {
        f();
    } catch (Throwable* e) {
        // Any other Throwable gets no prefix, so an expected text without one also demands that
        // neither of the two classes was thrown.
        std::string prefix = dynamic_cast<NullPointerException*>(e)       ? "NPE: "
                             : dynamic_cast<IllegalArgumentException*>(e) ? "IAE: "
                                                                          : "";
        // The text is copied into a std::string before Delete, since the exception cannot be asked
        // for its message afterwards.
        std::string message = prefix + e->getMessage().c_str();
        Throwable::Delete(e);
        return message;
    }
    return "";
}

// Vectors are known by m_name and other nodes by toString(), so both kinds can be compared in one
// list of strings.
std::string nameOf(Object* node) {
    if (ObjectVector* vector = dynamic_cast<ObjectVector*>(node)) return vector->m_name.c_str();
    return node->toString().c_str();
}

std::vector<std::string> childNames(ObjectVector* node) {
    std::vector<std::string> names;
    for (int i = 0; i < node->size(); ++i) names.push_back(nameOf(node->getObject(i)));
    return names;
}

Object* childAt(SmartObject<VectorObject>& list, int i) { return static_cast<Object*>(list->get(i)); }

class JpegStructureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerImageTestClasses();
        registerJpegParser();
    }

    // Yields null when the parser's result is no ObjectJpeg, so a test that needs the tree can
    // assert on it; exceptions of the parser pass through to the caller.
    SmartObject<ObjectJpeg> parse(const std::string& bytes) {
        // Held by the fixture, so the bytes stay alive after this call while a test works on the
        // tree; the next parse() replaces them.
        m_array = byteArrayOf(bytes);
        SmartObject<ParserJpeg> parser = makeObject<ParserJpeg>();
        SmartObject<Object> result = parseWith(parser.get(), m_array, "crafted.jpg");
        return SmartObject<ObjectJpeg>(dynamic_cast<ObjectJpeg*>(result.get()));
    }
    std::string parseError(const std::string& bytes) {
        return thrown([&] { parse(bytes); });
    }
    // parse() runs outside thrown(), so a parse error escapes and fails the test instead of
    // passing for an error of buildJpegPicture.
    std::string pictureError(const std::string& bytes) {
        SmartObject<ObjectJpeg> jpeg = parse(bytes);
        return thrown([&] { buildJpegPicture(jpeg); });
    }

    SmartInterface<IByteArray, &IID_IByteArray> m_array;
};

std::string twoFlatBlocks() {
    JpegBitWriter w;
    flatBlock(w);
    flatBlock(w);
    return w.finish();
}

// 16 x 8 pixels with one grey component give two 8 x 8 blocks, so each block is an MCU and gets
// its own tile.
TEST_F(JpegStructureTest, SegmentsShowInFileOrderWithTheirNames) {
    SmartObject<ObjectJpeg> jpeg = parse(greyFile(16, 8, twoFlatBlocks()));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ((std::vector<std::string>{"JFIF", "Quant Tables", "Frame 0", "Huffman Tables", "Scan", "Data", "EOI"}),
              childNames(jpeg));
    // One DHT segment with two tables: slots 0 (DC 0) and 4 (AC 0).
    ObjectVector* huffman = dynamic_cast<ObjectVector*>(jpeg->getObject(3));
    std::vector<std::string> tables;
    for (const std::string& name : childNames(huffman))
        if (name.rfind("Table", 0) == 0) tables.push_back(name);
    EXPECT_EQ((std::vector<std::string>{"Table 0", "Table 4"}), tables);
    // Two grey blocks: one row of two tiles.
    EXPECT_EQ(2u, jpeg->m_tileStarts.size());
    EXPECT_EQ(2, jpeg->m_mcusPerRow);
    JpegDataNode* data = dynamic_cast<JpegDataNode*>(jpeg->getObject(5));
    ASSERT_TRUE(data);
    SmartObject<VectorObject> rows = data->getChildren();
    ASSERT_EQ(1, rows->size());
    EXPECT_EQ("Row = 0 - Tile =0", std::string(childAt(rows, 0)->toString().c_str()));
    SmartObject<VectorObject> tiles = dynamic_cast<JpegTileRow*>(childAt(rows, 0))->getChildren();
    EXPECT_EQ(2, tiles->size());
}

TEST_F(JpegStructureTest, HuffmanTableSlotsAndSymbolBlocks) {
    // The first two arguments of table() are the class and the id, and the slot is 4 * class + id:
    // class 1 with id 1 is slot 5, class 1 with id 3 is slot 7.
    JpegBuilder b;
    b.soi().dht(JpegBuilder::table(0, 0, {1}, {0}) + JpegBuilder::table(0, 1, {1}, {0}) +
                JpegBuilder::table(1, 1, {0, 2, 1}, {1, 2, 3}) + JpegBuilder::table(1, 3, {1}, {0}));
    b.eoi();
    SmartObject<ObjectJpeg> jpeg = parse(b.bytes);
    ObjectVector* node = dynamic_cast<ObjectVector*>(jpeg->getObject(0));
    ASSERT_TRUE(node);
    std::vector<std::string> names = childNames(node);
    ASSERT_EQ(5u, names.size());
    EXPECT_EQ(0u, names[0].rfind("size", 0)) << "the Section record's field first";
    EXPECT_EQ((std::vector<std::string>{"Table 0", "Table 1", "Table 5", "Table 7"}),
              std::vector<std::string>(names.begin() + 1, names.end()));
    // "Table 5": the record's two fields, then 16 symbol blocks.
    ObjectVector* five = dynamic_cast<ObjectVector*>(node->getObject(3));
    ASSERT_TRUE(five);
    int blocks = 0;
    // Symbol blocks have an empty name, which sets them apart from the record's own fields. Block
    // i holds the symbols with codes of i + 1 bits, so the counts {0, 2, 1} give sizes 0, 2, 1 and
    // then thirteen zeros.
    for (int i = 0; i < five->size(); ++i)
        if (ObjectBinaryVector* block = dynamic_cast<ObjectBinaryVector*>(five->getObject(i));
            block && block->m_name.length() == 0) {
            EXPECT_EQ(blocks == 1 ? 2 : blocks == 2 ? 1 : 0, block->size()) << "block " << blocks;
            ++blocks;
        }
    EXPECT_EQ(16, blocks);
    EXPECT_EQ(3u, jpeg->m_huffmanTables[5].symbolsByLength[1].size() + jpeg->m_huffmanTables[5].symbolsByLength[2].size());
}

TEST_F(JpegStructureTest, QuantTablePrecisionSetsTheBlockSizeAndValues) {
    for (int precision : {0, 1}) {
        JpegBuilder b;
        b.soi().dqt(2, precision, 2).eoi();
        SmartObject<ObjectJpeg> jpeg = parse(b.bytes);
        ObjectVector* table = dynamic_cast<ObjectVector*>(dynamic_cast<ObjectVector*>(jpeg->getObject(0))->getObject(1));
        ASSERT_TRUE(table);
        EXPECT_EQ("Table 2", std::string(table->m_name.c_str()));
        ObjectBinaryVector* values = dynamic_cast<ObjectBinaryVector*>(table->getLast());
        ASSERT_TRUE(values);
        EXPECT_EQ(precision ? 128 : 64, values->size());
        SmartObject<JpegQuantTables> tables = buildJpegQuantTables(jpeg);
        ASSERT_TRUE(tables);
        EXPECT_EQ(2, tables->values[2][0]);
        EXPECT_EQ(2, tables->values[2][63]);
    }
    // Precision 2 has no meaning: no tables, no picture.
    JpegBuilder b;
    // The length 0x0043 is 67: 2 bytes for itself, 1 for precision and id, 64 for the values. The
    // high half of 0x20 is precision 2, the low half id 0. The explicit 5 keeps the zero byte, at
    // which a plain C string would end.
    b.soi().raw(std::string("\xFF\xDB\x00\x43\x20", 5) + std::string(64, '\x01')).eoi();
    EXPECT_FALSE(buildJpegQuantTables(parse(b.bytes)));
}

TEST_F(JpegStructureTest, BytesAfterTheLastSegmentFormOneTrailingBlock) {
    struct Case {
        const char* name;
        std::string bytes;
        int trailing;
    };
    JpegBuilder stray;
    // Once bytes that start no marker are met, the remainder is not split into segments: "xyz"
    // (3), the DQT marker (2) with its 67 bytes and the EOI (2) form one block of 74 bytes.
    stray.soi().jfif().raw("xyz").dqt(0, 0, 1).eoi();
    JpegBuilder cut;
    cut.soi().raw(std::string("\xFF\xFE\x00", 3));
    const std::vector<Case> cases = {
        {"after EOI", greyFile(8, 8, twoFlatBlocks()) + "tail", 4},
        {"stray byte between segments", stray.bytes, 3 + 2 + 67 + 2},
        {"cut length field", cut.bytes, 3},
        {"ends after EOI", greyFile(8, 8, twoFlatBlocks()), 0},
    };
    for (const Case& c : cases) {
        SmartObject<ObjectJpeg> jpeg = parse(c.bytes);
        ASSERT_TRUE(jpeg) << c.name;
        ObjectBinaryVector* last = dynamic_cast<ObjectBinaryVector*>(jpeg->getLast());
        if (c.trailing == 0) {
            EXPECT_FALSE(last) << c.name;
            continue;
        }
        ASSERT_TRUE(last) << c.name;
        EXPECT_EQ(c.trailing, last->size()) << c.name;
    }
}

TEST_F(JpegStructureTest, RestartMarkersComeBeforeEveryIntervalOfMcus) {
    // Each MCU has a writer of its own, since a restart marker stands on a byte boundary and
    // finish() closes the bits before it.
    JpegBitWriter a, b, c;
    flatBlock(a);
    flatBlock(b);
    flatBlock(c);
    std::string rst0("\xFF\xD0", 2), rst5("\xFF\xD5", 2);
    // Markers out of sequence are accepted.
    std::string data = a.finish() + rst5 + b.finish() + rst0 + c.finish();
    SmartObject<ObjectJpeg> jpeg = parse(greyFile(24, 8, data, 1));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(3u, jpeg->m_tileStarts.size());
    EXPECT_EQ("EOI", nameOf(jpeg->getLast()));
    SmartObject<Picture> picture = buildJpegPicture(jpeg);
    ASSERT_TRUE(picture);
    EXPECT_EQ(128, picture->pixelAt(23, 7)[0]);
    // Without the marker before the second MCU.
    JpegBitWriter d;
    // Both MCUs run on in one bit stream though the interval is 1, so the walk meets data where it
    // needs a marker.
    flatBlock(d);
    flatBlock(d);
    EXPECT_EQ("Restart marker expected", parseError(greyFile(16, 8, d.finish(), 1)));
}

TEST_F(JpegStructureTest, SequentialScanErrors) {
    auto data = [](std::initializer_list<std::pair<uint32_t, int>> codes) {
        JpegBitWriter w;
        for (auto& code : codes) w.put(code.first, code.second);
        return w.finish();
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    JpegBuilder noTables;
    noTables.soi().dqt(0, 0, 1).sof(0xC0, 8, 8, {{1, 1, 1, 0}}).sos({{1, 0, 0}}).raw(twoFlatBlocks()).eoi();
    JpegBuilder missingTable;
    missingTable.soi().dqt(0, 0, 1).sof(0xC0, 8, 8, {{1, 1, 1, 0}}).dht(testDcTable() + testAcTable());
    missingTable.sos({{1, 5, 0}}).raw(twoFlatBlocks()).eoi();
    JpegBuilder unknownComponent;
    unknownComponent.soi().sof(0xC0, 8, 8, {{1, 1, 1, 0}}).dht(testDcTable() + testAcTable());
    unknownComponent.sos({{9, 0, 0}}).raw(twoFlatBlocks()).eoi();
    // "ZRL from 49" counts like this: after the DC the position is 1, kAc01 fills 1 and leaves 2,
    // two ZRLs lead to 34, kAcE1 skips 14 and fills 48, and the last ZRL jumps from 49 to 65, past
    // the 64 entries. The case without a marker cuts the two EOI bytes off a file with an empty
    // scan.
    const std::vector<Case> cases = {
        {"no DHT", noTables.bytes, "Image data corrupt(0002)."},
        {"DC table id 5", missingTable.bytes, "Required huffman table not found."},
        {"scan of an unknown component", unknownComponent.bytes, "Image data corrupt(0000)."},
        {"run 5 size 0", greyFile(8, 8, data({{kDc0, 2}, {kAc50, 3}})), "Image data corrupt: invalid rrrr value for ssss=0."},
        {"ZRL from 49", greyFile(8, 8, data({{kDc0, 2}, {kAc01, 2}, {1, 1}, {kZrl, 2}, {kZrl, 2}, {kAcE1, 3}, {1, 1}, {kZrl, 2}})),
         "Image data corrupt(0000)."},
        {"data ends without a marker", greyFile(8, 8, "").substr(0, greyFile(8, 8, "").size() - 2), "Unexpected end of file"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.message, parseError(c.bytes)) << c.name;
    // A ZRL from 48 ends the block exactly at 64.
    std::string zrl48 = data({{kDc0, 2}, {kAcE1, 3}, {1, 1}, {kZrl, 2}, {kZrl, 2}, {kZrl, 2}});
    EXPECT_EQ("", parseError(greyFile(8, 8, zrl48)));
}

TEST_F(JpegStructureTest, ScanParameterErrors) {
    struct Case {
        const char* name;
        // ss and se are the first and last coefficient of the band in zigzag order, ah and al the
        // previous and the present bit position; ah 0 marks a first pass.
        int components, ss, se, ah, al;
        const char* message;
    };
    // "DC refine Al 14" has Ah 15, so Ah = Al + 1 holds and the refusal is for the range. Ah 3
    // with Al 1 is the opposite: both are in range, but 3 is not 1 + 1. The two refusals differ in
    // class as well as in cause, hence the "IAE: " on one of them.
    const std::vector<Case> cases = {
        {"Se 62 in a sequential scan", 1, 0, 62, 0, 0, "Invalid JPEG Scan: Full resolution required for a non-progressive scan"},
        {"AC scan of two components", 2, 1, 63, 0, 0, "Invalid JPEG Scan: AC progressive scans can contain only one component"},
        {"DC first Al 14", 1, 0, 0, 0, 14, "IAE: Invalid approximation point transform"},
        {"DC refine Al 14", 1, 0, 0, 15, 14, "IAE: Invalid bit position approximation values"},
        {"DC refine Ah not Al + 1", 1, 0, 0, 3, 1, "Invalid bit position approximation values"},
        {"AC first Se below Ss", 1, 5, 4, 0, 0, "IAE: Invalid value for spectral selection in a progressive JPEG scan"},
        {"AC refine Ah not Al + 1", 1, 1, 5, 3, 0, "Non continuos bit position approximation values"},
        {"AC refine Se 64", 1, 1, 64, 1, 0, "IAE: Invalid value for spectral selection in a progressive JPEG scan"},
    };
    for (const Case& c : cases) {
        JpegBuilder b;
        // All cases share a 0xC2 frame, so the parameters select the kind of scan: Ss 0 with Se 62
        // is answered as a non-progressive scan even here. Two components are declared so that a
        // scan can name one or both.
        b.soi().dqt(0, 0, 1).sof(0xC2, 8, 8, {{1, 1, 1, 0}, {2, 1, 1, 0}}).dht(testDcTable() + testAcTable());
        std::vector<JpegBuilder::ScanComponent> components = {{1, 0, 0}};
        if (c.components == 2) components.push_back({2, 0, 0});
        b.sos(components, c.ss, c.se, c.ah, c.al).raw(twoFlatBlocks()).eoi();
        EXPECT_EQ(c.message, parseError(b.bytes)) << c.name;
    }
}

TEST_F(JpegStructureTest, QuantTableIdAboveThreeIsRefusedWhenUsed) {
    JpegBuilder b;
    // The frame gives its component quantisation table 7. Parsing walks the scan without needing
    // that table, so the refusal comes when the picture is built.
    b.soi().dqt(0, 0, 1).sof(0xC0, 8, 8, {{1, 1, 1, 7}}).dht(testDcTable() + testAcTable());
    b.sos({{1, 0, 0}}).raw(twoFlatBlocks()).eoi();
    EXPECT_EQ("NPE: Invalid quant. table", pictureError(b.bytes));
}

// Without a frame the layout of the scan's MCUs is unknown, so the bytes behind the scan header,
// EOI included, stay one plain block and no picture results.
TEST_F(JpegStructureTest, ScanBeforeFrameStaysUnwalked) {
    JpegBuilder b;
    b.soi().dht(testDcTable() + testAcTable()).sos({{1, 0, 0}}).raw(twoFlatBlocks()).eoi();
    SmartObject<ObjectJpeg> jpeg = parse(b.bytes);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ("Scan", nameOf(jpeg->getObject(1)));
    EXPECT_TRUE(dynamic_cast<ObjectBinaryVector*>(jpeg->getLast()));
    EXPECT_FALSE(buildJpegPicture(jpeg));
}

// A scan whose data stops long before its MCUs are done is walked for one
// row past the marker, not for every MCU of a huge frame.
TEST_F(JpegStructureTest, WalkStopsOnceTheReaderSitsAtAMarker) {
    // 65535 * 65535 is 4294836225, just below 2^32, so this limit lets the frame in; the shift is
    // done in 64 bits because 32 would not hold the result.
    MemoryImage::setPixelLimit(uint64_t(1) << 32);
    SmartObject<ObjectJpeg> jpeg = parse(greyFile(65535, 65535, twoFlatBlocks()));
    // The limit outlasts the test, so it is set back before the ASSERT below can leave early. 0
    // does not mean unlimited: the last check relies on this frame being refused.
    MemoryImage::setPixelLimit(0);
    ASSERT_TRUE(jpeg);
    // A row has 65535 / 8 rounded up, 8192 MCUs. The bound allows two rows and a few more, against
    // 8192 * 8192 for the whole frame.
    EXPECT_LE(jpeg->m_tileStarts.size(), 2u * 8192 + 4);
    EXPECT_EQ("EOI", nameOf(jpeg->getLast()));
    // Beyond the picture limit the walk refuses the frame.
    EXPECT_EQ("IAE: Picture size out of range", parseError(greyFile(65535, 65535, twoFlatBlocks())));
}

TEST_F(JpegStructureTest, TilePictureShowsTheMcuSamples) {
    JpegBitWriter w;
    w.put(kDc1, 2);  // DC difference category 1, value +1
    w.put(1, 1);
    w.put(kEob, 2);
    flatBlock(w);
    SmartObject<ObjectJpeg> jpeg = parse(greyFile(16, 8, w.finish()));
    ASSERT_TRUE(jpeg);
    JpegDataNode* data = dynamic_cast<JpegDataNode*>(jpeg->getObject(5));
    SmartObject<VectorObject> rows = data->getChildren();
    SmartObject<VectorObject> tiles = dynamic_cast<JpegTileRow*>(childAt(rows, 0))->getChildren();
    // Tile 0 covers the first block alone, so its picture is 8 wide while the whole picture is 16.
    SmartObject<Picture> tile = buildJpegTilePicture(dynamic_cast<JpegTile*>(childAt(tiles, 0)));
    ASSERT_TRUE(tile);
    EXPECT_EQ(8, tile->getWidth());
    // DC 1 with quantisation 1: 128 + 1/8, which rounds to 128.
    EXPECT_EQ(128, tile->pixelAt(3, 3)[0]);
    SmartObject<Picture> whole = buildJpegPicture(jpeg);
    ASSERT_TRUE(whole);
    EXPECT_EQ(16, whole->getWidth());
}

}  // namespace

}  // namespace JpegStructureTestLocal
