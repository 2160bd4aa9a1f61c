/*
 * Checks how the primitive wrappers look in an archive and that they come back from it. Each case
 * stores one object, compares the bytes with a class record followed by the value, then reads the
 * same bytes and compares class and text with the original. The last test starts from fixed bytes,
 * because a stored true only ever gives 01.
 */
#include <gtest/gtest.h>

#include "ArchiveTestSupport.h"
#include "lang/Character.h"
#include "lang/Number.h"

namespace NumberArchiveTestLocal {

namespace {

// The class record of a wrapper written as the first object: new-class tag,
// schema 0, the name.
std::string classRecord(const char* name) {
    Bytes record = hexBytes("FF FF 00 00");
    // The length takes a single byte, so this helper fits names of up to 255 characters; Boolean
    // gives 07.
    record.push_back(static_cast<uint8_t>(std::strlen(name)));
    record.insert(record.end(), name, name + std::strlen(name));
    return toHex(record);
}

TEST(NumberArchiveTest, WrappersArchiveTheirValueInItsOwnForm) {
    struct Case {
        Object* object;
        const char* className;
        // Values are low byte first. Integer has two forms: 5 fits in one byte, while -1000
        // (0xFFFFFC18) is written as FF and then 18 FC FF FF.
        const char* value;
    } cases[] = {
        {new Boolean(true), "Boolean", "01"},
        {new Byte(200), "Byte", "C8"},
        {new Short(-2), "Short", "FE FF"},
        {new Integer(5), "Integer", "84"},
        {new Integer(-1000), "Integer", "FF 18 FC FF FF"},
        {new Long(int64_t(0x0102030405060708LL)), "Long", "08 07 06 05 04 03 02 01"},
        {new Float(1.5f), "Float", "00 00 C0 3F"},
        {new Double(-2.0), "Double", "00 00 00 00 00 00 00 C0"},
        {new Character(u'\u263A'), "Character", "3A 26"},
    };
    for (const Case& c : cases) {
        SmartObject<Object> original = SmartObject<Object>::adopt(c.object);
        Bytes bytes = storeBytes([&](Archive& ar) { ar << original.get(); });
        EXPECT_EQ(toHex(bytes), classRecord(c.className) + " " + c.value) << c.className;
        SmartObject<Object> back;
        EXPECT_EQ(loadBytes(bytes, [&](Archive& ar) { back.attach(ar.readObject(original->getClass())); }), 0u);
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back->getClass(), original->getClass());
        EXPECT_STREQ(back->toString().c_str(), original->toString().c_str()) << c.className;
    }
}

TEST(NumberArchiveTest, AnyNonZeroByteReadsAsTrue) {
    Bytes bytes = hexBytes("FF FF 00 00 07 42 6F 6F 6C 65 61 6E 7F");
    loadBytes(bytes, [](Archive& ar) {
        Boolean* b = Boolean::readObject(ar);
        EXPECT_TRUE(b->booleanValue());
        // No smart pointer holds the result here, unlike in the test above, so the reference is
        // given back by hand.
        b->Release();
    });
}

}  // namespace

}  // namespace NumberArchiveTestLocal
