// The resource reader over hand-made files: the walk of .res entries, the
// factory's objects per type, and what it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ResourceTestSupport.h"
#include "winbin/dialogs/ResourceNameTables.h"
#include "winbin/res/ResourceObjects.h"
#include "winbin/res/ResourceTables.h"

namespace ParseRESTestLocal {

namespace {

// Low byte first, as the resource format stores numbers on disk, whatever the byte order of the
// host: 0x409 becomes 09 04.
void put16(std::string& b, uint16_t v) { b.push_back(char(v)), b.push_back(char(v >> 8)); }
void put32(std::string& b, uint32_t v) { put16(b, uint16_t(v)), put16(b, uint16_t(v >> 16)); }

// One .res entry with ordinal type and name, its data padded to 4 bytes.
std::string entry(uint16_t type, uint16_t name, uint16_t language, const std::string& data) {
    std::string b;
    // The size field holds the unpadded length, so "12345" says 5 though 8 bytes follow. The 32 is
    // the length of the whole header: 8 bytes here, 8 for type and name, 16 for the rest.
    put32(b, static_cast<uint32_t>(data.size())), put32(b, 32);
    // 0xFFFF announces that a number follows instead of a text, which keeps the header at a fixed
    // length.
    put16(b, 0xFFFF), put16(b, type), put16(b, 0xFFFF), put16(b, name);
    put32(b, 0), put16(b, 0x30), put16(b, language), put32(b, 0), put32(b, 0);
    // The header is already a multiple of 4, so the padding below depends on the data alone.
    b += data;
    while (b.size() % 4) b.push_back(0);
    return b;
}

// The 32-byte entry without data that opens a 32-bit .res file. It gets a node of its own, so real
// entries start at index 1 in the tests.
std::string emptyEntry() { return entry(0, 0, 0, std::string()); }

class ParseRESTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerResourceTestClasses(); }

    // Any kind other than 'i' or 'c' is read as a .res file.
    SmartObject<ObjectByteArray> parse(const std::string& bytes, char kind = 'r') {
        m_bytes = byteArrayOf(bytes);
        ParseRES parser;
        parser.setByteArray(m_bytes.get());
        if (kind == 'i') return parser.parseIconFile(String("t.ico"));
        if (kind == 'c') return parser.parseCursorFile(String("t.cur"));
        return parser.parseResFile(String("t.res"));
    }

    // The class names of the objects the factory put under each entry.
    std::vector<std::vector<std::string>> objectsPerEntry(Object* root) {
        // An entry without resource objects still adds an empty list, so indexes here match the
        // order of the entries.
        std::vector<std::vector<std::string>> out;
        for (Object* node : childrenOf(root)) {
            std::vector<std::string> names;
            for (Object* child : childrenOf(node))
                if (ResourceObject::s_class.isKindOf(child)) names.push_back(child->getClass()->getClassName().c_str());
            out.push_back(names);
        }
        return out;
    }

    // Keeps a reference to the bytes after the parser, a local of parse(), is gone. The next
    // parse() replaces it.
    SmartInterface<IByteArray, &IID_IByteArray> m_bytes;
};

}  // namespace

TEST_F(ParseRESTest, EntriesFollowAtTheNextMultipleOfFour) {
    // The 5 data bytes end at offset 69, but the third entry starts at 72; a walk without rounding
    // would read its header from the padding.
    SmartObject<ObjectByteArray> root = parse(emptyEntry() + entry(10, 1, 0, "12345") + entry(10, 2, 0x409, "x"));
    ASSERT_TRUE(root);
    EXPECT_EQ(childTexts(root.get()), (std::vector<std::string>{"0 - 0 (10)", "10 - 1 (10)", "10 - 2 (10)"}));
    std::vector<Object*> nodes = childrenOf(root.get());
    auto* second = firstChildOf<ResourceObject>(nodes[2]);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->m_wLanguage, 0x409);
    EXPECT_EQ(*second->getData(), 'x');
    auto* leading = firstChildOf<ResourceObject>(nodes[0]);
    ASSERT_TRUE(leading);
    EXPECT_EQ(leading->getSize(), 0u);
}

TEST_F(ParseRESTest, FactoryMakesTheObjectsOfEachType) {
    // A 4-byte hot spot followed by 304 bytes of image.
    std::string cursor(308, '\0');
    // Low byte of the bitmap header's own size, which comes right after the hot spot.
    cursor[4] = 40;
    std::string group(6, '\0');
    std::string menuEx;
    // The leading version word of 1 marks the extended menu format; an ordinary menu has 0 there.
    put16(menuEx, 1), put16(menuEx, 4), put32(menuEx, 0), put32(menuEx, 0);
    // Names run from 1 to 10 in file order, so objects[n] below belongs to the entry named n.
    SmartObject<ObjectByteArray> root =
        parse(emptyEntry() + entry(1, 1, 0, cursor) + entry(3, 2, 0, std::string(40, '\0')) + entry(1, 3, 0, "ab") +
              entry(4, 4, 0, menuEx) + entry(23, 5, 0, "h") + entry(24, 6, 0, "m") + entry(376, 7, 0, "s") +
              entry(16, 8, 0, std::string(92, '\0')) + entry(12, 9, 0, group) + entry(11, 10, 0, std::string(4, '\0')));
    ASSERT_TRUE(root);
    std::vector<std::vector<std::string>> objects = objectsPerEntry(root.get());
    ASSERT_EQ(objects.size(), 11u);
    EXPECT_EQ(objects[1], (std::vector<std::string>{"ResourceObjectEx", "BitmapResource"}));
    EXPECT_EQ(objects[2], (std::vector<std::string>{"ResourceObject", "BitmapResource"}));
    EXPECT_EQ(objects[3], (std::vector<std::string>{"ResourceObject"}));  // a cursor shorter than its hot spot
    EXPECT_TRUE(objects[4].empty());                                       // an extended menu
    EXPECT_EQ(objects[5], (std::vector<std::string>{"ResourceObject"}));
    EXPECT_EQ(objects[6], (std::vector<std::string>{"ResourceObject"}));
    EXPECT_EQ(objects[8], (std::vector<std::string>{"ResourceObjectEx"}));
    EXPECT_EQ(objects[9], (std::vector<std::string>{"CursorResource"}));
    EXPECT_EQ(objects[10], (std::vector<std::string>{"MessageTableResource"}));

    std::vector<Object*> nodes = childrenOf(root.get());
    std::vector<Object*> cursorObjects = childrenOf(nodes[1]);
    auto* hotSpot = firstChildOf<ResourceObjectEx>(nodes[1]);
    auto* image = firstChildOf<BitmapResource>(nodes[1]);
    ASSERT_TRUE(hotSpot && image);
    EXPECT_EQ(hotSpot->getSize(), 308u);
    // The image is the same data without the hot spot: 308 - 4 = 304. The next check shows that it
    // points into the same buffer and is no copy.
    EXPECT_EQ(image->getSize(), 304u);
    EXPECT_EQ(image->getData(), hotSpot->getData() + 4);
    EXPECT_EQ(firstChildOf<ResourceObject>(nodes[7])->m_wImage, ResourceObject::kSpecialImage);
}

// Sizes of 0 still move on; data reaching past the end is cut; a header
// cut short or a file of another kind gives what is there, or no tree.
TEST_F(ParseRESTest, WalksEndOnEveryInput) {
    // Data size and header size are both 0, so adding them up would never leave the entry. Each
    // 32-byte block must still count as one node, giving three with the leading entry.
    std::string zero(32, '\0');
    SmartObject<ObjectByteArray> zeros = parse(emptyEntry() + zero + zero);
    ASSERT_TRUE(zeros);
    EXPECT_EQ(childrenOf(zeros.get()).size(), 3u);

    std::string longData = entry(10, 1, 0, "abcd");
    // The size field now claims 65535 bytes while only 4 are left in the file.
    longData[0] = char(0xFF), longData[1] = char(0xFF);
    SmartObject<ObjectByteArray> cut = parse(emptyEntry() + longData);
    ASSERT_TRUE(cut);
    auto* resource = firstChildOf<ResourceObject>(childrenOf(cut.get())[1]);
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->getSize(), 4u);

    // The explicit length is needed because the literal starts with a zero byte and would
    // otherwise give an empty string.
    EXPECT_FALSE(parse(std::string("\x00\x00\x00\x00\x10\x00\x00\x00", 8)));  // a 16-bit file's start
    EXPECT_FALSE(parse(std::string()));
}

TEST_F(ParseRESTest, IconAndCursorFilesNeedTheirKind) {
    std::string icon;
    // Reserved word, then kind 1 for icons, then the number of images.
    put16(icon, 0), put16(icon, 1), put16(icon, 2);
    for (int i = 0; i < 2; ++i) {
        icon += char(16), icon += char(16), icon += char(0), icon += char(0);
        // The images start after the 6-byte header and two 16-byte directory entries, 6 + 32 = 38,
        // so they lie at 38 and 78.
        put16(icon, 1), put16(icon, 32), put32(icon, 40), put32(icon, 38 + 40 * i);
    }
    std::string header(40, '\0');
    // The height is 32 for a 16-pixel icon because the bitmap header counts the colour rows and
    // the mask rows together.
    header[0] = 40, header[4] = 16, header[8] = 32, header[12] = 1, header[14] = 32;
    icon += header + header;
    SmartObject<ObjectByteArray> root = parse(icon, 'i');
    ASSERT_TRUE(root);
    EXPECT_EQ(childTexts(root.get()), (std::vector<std::string>{"CursorIconHeader", "ICOIcon", "Bitmap 16, 32, 1, 32",
                                                               "ICOIcon", "Bitmap 16, 32, 1, 32"}));
    // The same bytes are refused as a cursor file, since their kind word is 1 and not 2.
    EXPECT_FALSE(parse(icon, 'c'));
    // An image offset outside the file gives a bitmap without bytes.
    icon[18] = char(0xF0);
    // Byte 18 is the low byte of the first image's offset, 6 + 12. It moves from 38 to 240, past
    // the 118 bytes of the file.
    SmartObject<ObjectByteArray> outside = parse(icon, 'i');
    ASSERT_TRUE(outside);
    EXPECT_EQ(childTexts(outside.get())[2], getLanguageName(0).c_str());
}

}  // namespace ParseRESTestLocal
