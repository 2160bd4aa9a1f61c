/*
 * Checks the text that property and value leaves give through toString, and how a date property
 * shares ownership of its date. Two of the tests run tables of inputs against exact expected text,
 * with that text as the failure message. The binary tests go on from the static dump formatter to
 * the objects that hold or point at bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "props/ObjectValue.h"
#include "util/Date.h"

namespace ObjectValueTestLocal {

namespace {

// Built from pointer and length, so a zero byte inside the text would stay in the comparison
// instead of ending it early.
std::string textObjectValue(const String& s) { return std::string(s.data(), s.length()); }

// Returns every leaf as its Object base, so one table can mix classes and the test reaches each
// toString through the base.
template <class T>
SmartObject<Object> make(T* object) {
    return SmartObject<Object>::adopt(object);
}

TEST(ObjectValueTest, LeafTexts) {
    struct Case {
        SmartObject<Object> leaf;
        const char* text;
    };
    // The literal form adds outer quotes and escapes line breaks and tabs, but leaves inner quotes
    // and backslashes alone. References pad to eight upper-case digits and grow for wider
    // addresses; dwords are lower-case and unpadded, so 0 gives 0x0.
    const Case cases[] = {
        {make(new ObjectValue()), "ObjectValue"},
        {make(new ObjectProp(String("x"))), "ObjectProp"},
        {make(new ObjectString(String("plain \"text\""))), "plain \"text\""},
        {make(new ObjectStringLiteral(String("a\nb"))), "\"a\\nb\""},
        {make(new ObjectStringLiteral(String("\r\t\"q\"\\"))), "\"\\r\\t\"q\"\\\""},
        {make(new ObjectReference(reinterpret_cast<void*>(0xABC))), "0x00000ABC"},
        {make(new ObjectReference(nullptr)), "0x00000000"},
        {make(new ObjectReference(reinterpret_cast<void*>(0x7FFF12345678))), "0x7FFF12345678"},
        {make(new ObjectPropString(String("Name"), String("value"))), "Name = value"},
        {make(new ObjectPropDword(String("Flags"), 255)), "Flags = 0xff"},
        {make(new ObjectPropDword(String("Zero"), 0)), "Zero = 0x0"},
        {make(new ObjectPropDword(String("Mask"), 0xFFFFFFFF)), "Mask = 0xffffffff"},
        {make(new ObjectPropInt(String("n"), -5)), "n = -5"},
        {make(new ObjectPropLong(String("n"), -9000000000LL)), "n = -9000000000"},
        {make(new ObjectPropFloat(String("f"), 1.5f)), "f = 1.5"},
        {make(new ObjectPropDouble(String("d"), 0.125)), "d = 0.125"},
        {make(new ObjectPropDate(String("d"), nullptr)), "d = "},
    };
    for (const Case& c : cases) EXPECT_EQ(textObjectValue(c.leaf->toString()), c.text) << c.text;
}

TEST(ObjectValueTest, HexDumpLines) {
    const uint8_t java[] = {0x4A, 0x61, 0x76, 0x61};
    const uint8_t mixed[] = {0x00, 0x41, 0xFF};
    const uint8_t layout[] = {0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D};
    const uint8_t edges[] = {0x1F, 0x20, 0x7E, 0x7F, 0x80};
    struct Case {
        const uint8_t* bytes;
        int32_t offset;
        int32_t size;
        const char* text;
    };
    // A negative offset drops the offset column. Bytes 0x20 to 0x7E and the controls 0x08 to 0x0D
    // appear as themselves, others as dots. With size zero or less, only the separating space
    // follows the offset column, if there is one.
    const Case cases[] = {
        {java, 16, 4, "0x0010  4a 61 76 61  Java"},
        {java, -1, 4, "4a 61 76 61  Java"},
        {mixed, 0x12345, 3, "0x12345  00 41 ff  .A."},
        {layout, -1, 6, "08 09 0a 0b 0c 0d  \b\t\n\v\f\r"},
        {edges, 0, 5, "0x0000  1f 20 7e 7f 80  . ~.."},
        {java, 5, 0, "0x0005   "},
        {java, -1, -3, " "},
    };
    for (const Case& c : cases) EXPECT_EQ(textObjectValue(ObjectBinary::toString(c.bytes, c.offset, c.size)), c.text) << c.text;
}

TEST(ObjectValueTest, BinaryLeavesShowAtMostThirtyTwoBytes) {
    uint8_t bytes[40];
    for (int i = 0; i < 40; i++) bytes[i] = static_cast<uint8_t>('a' + i % 26);
    SmartObject<ObjectBinary> leaf = makeObject<ObjectBinary>(bytes, 40);
    std::string shown = textObjectValue(leaf->toString());
    // Three characters per byte, one separating space, then 32 text characters: 129 in all, though
    // 40 bytes were given.
    EXPECT_EQ(shown.size(), 32u * 3 + 1 + 32);
    EXPECT_EQ(shown.substr(0, 6), "61 62 ");
    EXPECT_EQ(shown.substr(shown.size() - 32), "abcdefghijklmnopqrstuvwxyzabcdef");

    // The letters repeat after 26, so offset 26 (0x1a) lands on "ab" again.
    SmartObject<ObjectBinaryWithOffset> line =
        makeObject<ObjectBinaryWithOffset>(bytes, 26, 2);
    EXPECT_EQ(line->toPointer(), bytes + 26);
    EXPECT_EQ(textObjectValue(line->toString()), "0x001a  61 62  ab");

    // A null pointer gives an empty dump even with a size of 8.
    SmartObject<ObjectBinary> empty = makeObject<ObjectBinary>(nullptr, 8);
    EXPECT_EQ(textObjectValue(empty->toString()), " ");
}

TEST(ObjectValueTest, DatePropertyHoldsOneReference) {
    int before = Date::s_class.getObjectCount();
    Date* date = new Date(static_cast<int64_t>(0));
    SmartObject<ObjectPropDate> prop = makeObject<ObjectPropDate>(String("When"), date);
    // One reference is the test's own, the other the property's.
    EXPECT_EQ(date->getRefCount(), 2);
    EXPECT_EQ(textObjectValue(prop->toString()), "When = " + textObjectValue(date->toString()));
    // The property's reference alone now keeps the date alive; clearing prop must destroy it.
    date->Release();
    EXPECT_EQ(Date::s_class.getObjectCount(), before + 1);
    prop = nullptr;
    EXPECT_EQ(Date::s_class.getObjectCount(), before);
}

}  // namespace

}  // namespace ObjectValueTestLocal
