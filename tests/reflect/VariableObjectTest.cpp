/*
 * Checks how a view over raw bytes works out the size of data whose length depends on its own
 * content. The helpers build record and array descriptions by hand, and a VariableObject then
 * walks them over a byte array, reading counts and selectors as it goes. The view takes a record
 * when whole sizes and field offsets are wanted, and a null record when a single type is sized at
 * a given place. The expected sizes cover complete data, data cut short and cases that cannot be
 * sized, which give -1.
 */
#include <gtest/gtest.h>

#include <vector>

#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "reflect/TypeVar.h"
#include "reflect/VariableObject.h"

namespace VariableObjectTestLocal {

namespace {

TypeBase* basicVariableObject(const char* name) { return TypeBase::getBasicType(String(name)).get(); }

SmartObject<ObjectFields> recordVariableObject() {
    SmartObject<ObjectFields> r = makeObject<ObjectFields>();
    r->m_flags |= ObjectFields::kVariableSize;
    return r;
}

// sizeIndex is the position, in the enclosing record, of the field that holds the count. op
// adjusts that count before it is used, and 0 takes it as it stands.
SmartObject<TypeVarArray> countedVariableObject(TypeBase* element, int16_t sizeIndex, int16_t op) {
    SmartObject<TypeVarArray> a = makeObject<TypeVarArray>();
    a->setBaseType(element);
    a->m_sizeIndex = sizeIndex;
    a->m_op = op;
    return a;
}

// Only the place to size moves with at; the start of the view stays put, because padding depends
// on the distance between the two.
int32_t sizeOf(TypeBase* type, const std::vector<uint8_t>& bytes, size_t at = 0) {
    VariableObject view(nullptr, bytes.data(), bytes.data(), static_cast<int64_t>(bytes.size()));
    return view.getSize(type, bytes.data() + at);
}

// Terminated strings stop at their terminator, or at the end of the bytes
// when none lies within them.
TEST(VariableObjectTest, TerminatedStringsAndPadding) {
    SmartObject<TypeCString> c = makeObject<TypeCString>();
    SmartObject<TypeWString> w = makeObject<TypeWString>();
    EXPECT_EQ(sizeOf(c, {0x41, 0x42, 0x00, 0x43}), 3);
    EXPECT_EQ(sizeOf(c, {0x00}), 1);
    EXPECT_EQ(sizeOf(c, {0x41, 0x42}), 2);
    EXPECT_EQ(sizeOf(w, {0x41, 0x00, 0x42, 0x00, 0x00, 0x00}), 6);
    // Three bytes hold one whole wide character and half of another; the odd byte is not counted.
    EXPECT_EQ(sizeOf(w, {0x41, 0x00, 0x42}), 2);

    SmartObject<TypePadding> pad = makeObject<TypePadding>();
    // Padding fills up to the next multiple of m_padding: offset 1 needs 3 bytes to reach 4, while
    // offsets 0 and 4 need none. An alignment of 0 has no answer and gives -1.
    pad->m_padding = 4;
    std::vector<uint8_t> bytes(8);
    EXPECT_EQ(sizeOf(pad, bytes, 0), 0);
    EXPECT_EQ(sizeOf(pad, bytes, 1), 3);
    EXPECT_EQ(sizeOf(pad, bytes, 4), 0);
    pad->m_padding = 0;
    EXPECT_EQ(sizeOf(pad, bytes, 1), -1);
}

TEST(VariableObjectTest, CountedArraysFollowTheirCountField) {
    SmartObject<ObjectFields> r = recordVariableObject();
    r->addByte(String("count"), -1);
    // The count byte 3 means 3 - 1 = 2 words, so the record takes 1 + 2 * 2 = 5 bytes.
    r->addField(String("items"), countedVariableObject(basicVariableObject("word"), 0, TypeVarArray::valueMinusOne), -1);
    const uint8_t bytes[] = {0x03, 0x41, 0x00, 0x42, 0x00};
    VariableObject view(r, bytes, bytes, sizeof(bytes));
    EXPECT_EQ(view.getSize(), 5);

    struct Case {
        int16_t op;
        int32_t size;
    };
    for (Case c : {Case{TypeVarArray::valueBitCount, 16}, Case{TypeVarArray::valuePlusTwo, 6}}) {
        SmartObject<ObjectFields> bytesRecord = recordVariableObject();
        bytesRecord->addByte(String("count"), -1);
        bytesRecord->addField(String("items"), countedVariableObject(basicVariableObject("byte"), 0, c.op), -1);
        // Only the count byte exists, yet the sizes are 17 and 7: arrays of fixed-size elements
        // are computed from the count and not cut at the end of the bytes.
        const uint8_t four[] = {4};
        VariableObject v(bytesRecord, four, four, sizeof(four));
        EXPECT_EQ(v.getSize(), 1 + c.size) << c.op;
    }

    // A dword count, a word array, then a byte: the offsets follow the count.
    SmartObject<ObjectFields> list = recordVariableObject();
    list->addDword(String("n"), -1);
    list->addField(String("words"), countedVariableObject(basicVariableObject("word"), 0, 0), -1);
    list->addByte(String("tail"), -1);
    std::vector<uint8_t> three = {3, 0, 0, 0, 1, 0, 2, 0, 3, 0, 9};
    VariableObject three3(list, three.data(), three.data(), static_cast<int64_t>(three.size()));
    EXPECT_EQ(three3.getOffset(1), 4);
    EXPECT_EQ(three3.getOffset(2), 10);
    EXPECT_EQ(three3.getSize(), 11);
    std::vector<uint8_t> none = {0, 0, 0, 0, 9};
    VariableObject none0(list, none.data(), none.data(), static_cast<int64_t>(none.size()));
    EXPECT_EQ(none0.getOffset(2), 4);
    EXPECT_EQ(none0.getSize(), 5);
}

// Elements of a variable size are summed one after the other, and a huge
// count stops at the end of the bytes.
TEST(VariableObjectTest, ArraysOfVariableRecordsStopAtTheEnd) {
    SmartObject<ObjectFields> name = recordVariableObject();
    name->addField(String("text"), makeObject<TypeCString>(), -1);
    SmartObject<TypeRecord> nameType = makeObject<TypeRecord>();
    nameType->setDefinition(name);
    nameType->m_size = TypeBase::kVariableSize;

    SmartObject<ObjectFields> names = recordVariableObject();
    names->addByte(String("n"), -1);
    names->addField(String("names"), countedVariableObject(nameType, 0, 0), -1);
    // One count byte, "ab" with its terminator (3) and "c" with its terminator (2) make 6; the
    // trailing 0x77 belongs to no element.
    const uint8_t two[] = {2, 'a', 'b', 0, 'c', 0, 0x77};
    VariableObject view(names, two, two, sizeof(two));
    EXPECT_EQ(view.getSize(), 6);

    const uint8_t many[] = {0xFF, 'a', 0, 'b'};
    VariableObject bounded(names, many, many, sizeof(many));
    EXPECT_EQ(bounded.getSize(), 4);

    // A count whose bytes lie past the end counts as 0.
    VariableObject empty(names, many, many, 0);
    EXPECT_EQ(empty.getSize(), 1);
}

TEST(VariableObjectTest, UnionsSizeTheSelectedMember) {
    SmartObject<ObjectFields> members = makeObject<ObjectFields>();
    members->m_flags |= ObjectFields::kUnionFields;
    members->addWord(String("small"), 0);
    members->addDword(String("large"), 0);
    SmartObject<TypeUnion> u = makeObject<TypeUnion>();
    u->setDefinition(members);
    u->m_size = TypeBase::kVariableSize;
    u->m_selectorType = basicVariableObject("byte");
    u->m_selectorType->AddRef();
    // Selector value 1 picks member 0, the word, and value 3 picks member 1, the dword.
    u->addSelectorValue(1, 0);
    u->addSelectorValue(3, 1);
    // Index 2 lies past both members; the unlisted selector 7 then gets 4, the size of the larger
    // one.
    u->m_defaultIndex = 2;

    EXPECT_EQ(sizeOf(u, {1, 0, 0, 0}), 2);
    EXPECT_EQ(sizeOf(u, {3, 0, 0, 0}), 4);
    EXPECT_EQ(sizeOf(u, {7, 0, 0, 0}), 4);
    EXPECT_EQ(sizeOf(u, {}), -1);
    u->m_defaultIndex = -1;
    EXPECT_EQ(sizeOf(u, {7, 0, 0, 0}), -1);

    // A selector held by an earlier field of the record.
    u->m_selectorIndex = 0;
    // With the default on the 2-byte member, an offset of 5 for "end" shows that the tag 3 really
    // picked the dword: 1 + 4 = 5.
    u->m_defaultIndex = 0;
    SmartObject<ObjectFields> tagged = recordVariableObject();
    tagged->addByte(String("tag"), -1);
    tagged->addField(String("body"), u, -1);
    tagged->addByte(String("end"), -1);
    const uint8_t bytes[] = {3, 0, 0, 0, 0, 5};
    VariableObject view(tagged, bytes, bytes, sizeof(bytes));
    EXPECT_EQ(view.getOffset(2), 5);
    EXPECT_EQ(view.getSize(), 6);
}

}  // namespace

}  // namespace VariableObjectTestLocal
