/*
 * Pins the behaviour of the ITypeMethods sets, which print, compare, hash, box, copy and clear a
 * value they reach only through its address. A table checks the identity, name, size and kind of
 * the sets; the other tests hand typed locals to three small helpers or work on slots of their
 * own. Since the sets see untyped memory, each test has to supply a value of the width and layout
 * its set expects. Ownership is judged by reference counts: an owning set moves them, a weak set
 * leaves them as they were.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>

#include <cstring>
#include <typeinfo>

#include "../util/Counted.h"
#include "lang/Character.h"
#include "lang/Number.h"
#include "props/HexInteger.h"
#include "props/ObjectValue.h"
#include "reflect/TypeMethods.h"

namespace TypeMethodsTestLocal {

namespace {

struct SetShape {
    // Appears only in failure messages. The name below can't do that job, as three sets answer
    // "String" and two "Object".
    const char* label;
    ITypeMethods* (*accessor)();
    const char* name;
    int size;
    // Expected getType() result. It does not follow from the name: Interface reports 6, while
    // InterfaceWeakRef reports 0 under the same name.
    uint32_t kind;
};

// The slot sets share a name with their plain partners but not a size: "dword" is 4 bytes in Dword
// and 8 in DwordSlot. Code that picks a set by name alone can therefore get the wrong width.
const SetShape kSets[] = {
    {"Object", getObjectMethods, "Object", 8, 14},
    {"ObjectWeakRef", getObjectWeakRefMethods, "Object", 8, 8},
    {"String", getStringMethods, "String", 8, 13},
    {"StringNoCase", getStringNoCaseMethods, "String", 8, 13},
    {"StringWeak", getStringWeakMethods, "String", 8, 13},
    {"Reference", getReferenceMethods, "Ref", 8, 0},
    {"Dword", getDwordMethods, "dword", 4, 0},
    {"Integer", getIntMethods, "int", 4, 0},
    {"DwordSlot", getDwordSlotMethods, "dword", 8, 0},
    {"IntegerSlot", getIntSlotMethods, "int", 8, 0},
    {"Short", getShortMethods, "short", 2, 0},
    {"Word", getWordMethods, "word", 2, 0},
    {"Byte", getByteMethods, "byte", 1, 0},
    {"Tiny", getTinyMethods, "char", 1, 0},
    {"Boolean", getBooleanMethods, "boolean", 1, 0},
    {"Long", getLongMethods, "long", 8, 0},
    {"Float", getFloatMethods, "float", 4, 0},
    {"Double", getDoubleMethods, "double", 8, 0},
    {"Interface", getInterfaceMethods, "Interface", 8, 6},
    {"InterfaceWeakRef", getInterfaceWeakRefMethods, "Interface", 8, 0},
};

// The set receives the address of the by-value copy. Callers spell T out, because a bare 200 would
// deduce int and hand four bytes to a set whose size is one.
template <class T>
String textOf(ITypeMethods* set, T value) {
    return set->toString(&value);
}

template <class T>
int compareOf(ITypeMethods* set, T a, T b) {
    // The casts select the overload that compares two values; the other one used in these tests
    // takes a String as its second argument.
    return set->compare(static_cast<const void*>(&a), static_cast<const void*>(&b));
}

template <class T>
int hashOf(ITypeMethods* set, T value) {
    return set->hashKey(&value);
}

}  // namespace

TEST(TypeMethodsTest, EachSetIsOneSharedInstanceWithItsShape) {
    for (const SetShape& shape : kSets) {
        ITypeMethods* set = shape.accessor();
        // The address must be the same on each call, since descriptors elsewhere are checked by
        // comparing their method pointer with the accessor's result.
        EXPECT_EQ(set, shape.accessor()) << shape.label;
        EXPECT_STREQ(set->getName().c_str(), shape.name) << shape.label;
        EXPECT_EQ(set->size(), shape.size) << shape.label;
        EXPECT_EQ(set->getType(), shape.kind) << shape.label;
        // Its own address serves as a marker that is neither null nor a plausible result, so a
        // write of either kind to out would show.
        void* out = &out;
        // Even IUnknown is refused, and with E_FAIL. A caller can't rely on the out pointer being
        // nulled on failure; it keeps its old value.
        EXPECT_EQ(set->QueryInterface(IID_IUnknown, &out), E_FAIL) << shape.label;
        EXPECT_EQ(out, &out) << shape.label;  // untouched
    }
}

TEST(TypeMethodsTest, ValueTexts) {
    EXPECT_STREQ(textOf<uint8_t>(getByteMethods(), 200).c_str(), "200");
    // Any nonzero byte counts as true, not just 1.
    EXPECT_STREQ(textOf<uint8_t>(getBooleanMethods(), 200).c_str(), "true");
    EXPECT_STREQ(textOf<uint8_t>(getBooleanMethods(), 0).c_str(), "false");
    // The signed 8-bit set prints a character, the unsigned one a number: 65 gives "A" here, while
    // 200 gave "200" above.
    EXPECT_STREQ(textOf<int8_t>(getTinyMethods(), 65).c_str(), "A");
    EXPECT_STREQ(textOf<int16_t>(getShortMethods(), -2).c_str(), "-2");
    EXPECT_STREQ(textOf<uint16_t>(getWordMethods(), 65535).c_str(), "65535");
    // Dwords print as lower-case hex without a prefix or padding; ints print as signed decimal.
    EXPECT_STREQ(textOf<uint32_t>(getDwordMethods(), 0xBEEF).c_str(), "beef");
    EXPECT_STREQ(textOf<int32_t>(getIntMethods(), -7).c_str(), "-7");
    // This is minus 2^32, whose low 32 bits are zero, so a text made from the low half alone would
    // read "0".
    EXPECT_STREQ(textOf<int64_t>(getLongMethods(), -4294967296LL).c_str(), "-4294967296");
    EXPECT_STREQ(textOf<double>(getDoubleMethods(), 1.5).c_str(), "1.5");
    EXPECT_STREQ(textOf<float>(getFloatMethods(), 0.25f).c_str(), "0.25");
    EXPECT_STREQ(textOf<uintptr_t>(getReferenceMethods(), 0x7F0012345670).c_str(), "7f0012345670");
    // The slot keeps the hex form of its narrow partner: 0x10 prints "10", not "16".
    EXPECT_STREQ(textOf<uintptr_t>(getDwordSlotMethods(), 0x10).c_str(), "10");
    EXPECT_STREQ(textOf<intptr_t>(getIntSlotMethods(), -3).c_str(), "-3");
}

TEST(TypeMethodsTest, ValueOrder) {
    // Read as a signed int, 0xFFFFFFFF would be -1 and sort below 1.
    EXPECT_GT(compareOf<uint32_t>(getDwordMethods(), 0xFFFFFFFFu, 1), 0);
    // Subtracting would not do here: INT32_MIN - 1 overflows, and a wrapped result would be
    // positive.
    EXPECT_LT(compareOf<int32_t>(getIntMethods(), INT32_MIN, 1), 0);
    // The difference is about 0.3, which cut to an int would be 0 and make the two values look
    // equal.
    EXPECT_GT(compareOf<float>(getFloatMethods(), 1.5f, 1.2f), 0);
    // 2^32 cut to an int is 0, so the result has to come from a 64-bit comparison.
    EXPECT_GT(compareOf<int64_t>(getLongMethods(), 4294967296LL, 0), 0);
    EXPECT_LT(compareOf<int16_t>(getShortMethods(), -1, 1), 0);
    EXPECT_GT(compareOf<uint16_t>(getWordMethods(), 0xFFFF, 1), 0);
    EXPECT_LT(compareOf<int8_t>(getTinyMethods(), -1, 1), 0);
    EXPECT_GT(compareOf<uint8_t>(getByteMethods(), 200, 1), 0);
    EXPECT_EQ(compareOf<double>(getDoubleMethods(), 2.0, 2.0), 0);
    // Pointers order unsigned, over the whole word.
    EXPECT_GT(compareOf<uintptr_t>(getReferenceMethods(), uintptr_t(1) << 40, 1), 0);
    EXPECT_LT(compareOf<intptr_t>(getIntSlotMethods(), -1, 1), 0);
    // Against a text, numbers compare by their printed form.
    int ten = 10;
    // "10" sorts before "9" because '1' comes before '9', the reverse of the numeric order.
    EXPECT_LT(getIntMethods()->compare(&ten, String("9")), 0);
}

TEST(TypeMethodsTest, Hashes) {
    EXPECT_EQ(hashOf<uint16_t>(getWordMethods(), 7), 7);
    EXPECT_EQ(hashOf<uint8_t>(getByteMethods(), 200), 200);
    // The sign survives: the byte holding 200 hashes to 200 when unsigned and to -56 when signed.
    EXPECT_EQ(hashOf<int8_t>(getTinyMethods(), -56), -56);
    EXPECT_EQ(hashOf<int16_t>(getShortMethods(), -2), -2);
    // 0x120 becomes 0x12, a shift right by four bits. The dword slot below is not shifted.
    EXPECT_EQ(hashOf<uintptr_t>(getReferenceMethods(), 0x120), 0x12);
    EXPECT_EQ(hashOf<uintptr_t>(getDwordSlotMethods(), 0xDEADBEEF), static_cast<int>(0xDEADBEEF));
    // Only the low 32 bits count. Folding the high half in with an exclusive or would give 1 ^ 5 =
    // 4.
    EXPECT_EQ(hashOf<int64_t>(getLongMethods(), 0x100000005LL), 5);
    float f = 1.0f;
    // The hash is the IEEE bit pattern of 1.0f, not the number converted to an int.
    EXPECT_EQ(getFloatMethods()->hashKey(&f), 0x3F800000);
    String s("abc");
    EXPECT_EQ(getStringMethods()->hashKey(&s), s.hashCode());
}

TEST(TypeMethodsTest, FloatEqualityIsNumeric) {
    float nan = NAN, zero = 0.0f, minusZero = -0.0f;
    // The same address goes in twice, so equals may not take equal pointers as a shortcut: NaN
    // differs even from itself.
    EXPECT_FALSE(getFloatMethods()->equals(&nan, &nan));
    // The two zeros differ in their sign bit, so comparing bytes would fail here.
    EXPECT_TRUE(getFloatMethods()->equals(&zero, &minusZero));
}

TEST(TypeMethodsTest, ObjectSetsTakeReferencesOnlyWhenOwning) {
    Counted* a = new Counted("a");
    Counted* b = new Counted("b");
    Object* slot = nullptr;
    ITypeMethods* owning = getObjectMethods();
    // Both arguments are addresses of pointers. The slot must hold null or a counted pointer
    // beforehand, because assign gives back whatever it held.
    owning->assign(&slot, &a);
    EXPECT_EQ(a->getRefCount(), 2);
    owning->assign(&slot, &slot);  // a slot assigned to itself stays as it is
    EXPECT_EQ(a->getRefCount(), 2);
    // Replacing the value moves both counts: a drops from 2 to 1 and b rises from 1 to 2.
    owning->assign(&slot, &b);
    EXPECT_EQ(a->getRefCount(), 1);
    EXPECT_EQ(b->getRefCount(), 2);
    owning->remove(&slot);
    EXPECT_EQ(b->getRefCount(), 1);

    Object* weak = nullptr;
    getObjectWeakRefMethods()->assign(&weak, &a);
    getObjectWeakRefMethods()->remove(&weak);
    // The weak remove does not even clear the word, so a weak slot can go on naming an object
    // after its removal.
    EXPECT_EQ(weak, a);
    EXPECT_EQ(a->held(), 0);

    // An object needs no wrapper: the box is the object itself with one more reference, raising a
    // from 1 to 2.
    SmartObject<Object> boxed = owning->toObject(&weak);
    EXPECT_EQ(boxed.get(), a);
    EXPECT_EQ(a->getRefCount(), 2);
    boxed = nullptr;
    a->Release();
    b->Release();
}

TEST(TypeMethodsTest, ObjectEqualityTextAndOrder) {
    SmartObject<Counted> a = makeObject<Counted>("apple");
    SmartObject<Counted> twin = makeObject<Counted>("apple");
    SmartObject<Counted> b = makeObject<Counted>("banana");
    // The set expects the address of an Object* variable, so the smart pointers are first unpacked
    // into plain ones.
    Object* pa = a.get();
    Object* pt = twin.get();
    Object* pb = b.get();
    Object* none = nullptr;
    ITypeMethods* set = getObjectMethods();
    EXPECT_TRUE(set->equals(&none, &none));
    // Null is tried on either side, as neither argument may be dereferenced unchecked.
    EXPECT_FALSE(set->equals(&none, &pa));
    EXPECT_FALSE(set->equals(&pa, &none));
    EXPECT_TRUE(set->equals(&pa, &pt));
    // equals goes by content, isSame by identity: the twins hold the same text but are two
    // objects.
    EXPECT_FALSE(set->isSame(&pa, &pt));
    EXPECT_LT(set->compare(static_cast<const void*>(&pa), static_cast<const void*>(&pb)), 0);
    EXPECT_EQ(set->compare(&pb, String("banana")), 0);
    EXPECT_STREQ(set->toString(&none).c_str(), "");
    EXPECT_EQ(set->hashKey(&pa), String("apple").hashCode());
    void* id = &pa;  // an identifier is the value's address
    // id holds &pa, where the slot lives, not pa, the object it points to.
    EXPECT_TRUE(set->isId(&pa, &id));
    EXPECT_FALSE(set->isId(&pb, &id));
}

TEST(TypeMethodsTest, StringSets) {
    // Raw storage, so no String constructor or destructor runs by itself. construct has to come
    // before any other use of slot, and destruct has to end each round.
    alignas(String) unsigned char raw[sizeof(String)];
    ITypeMethods* set = getStringMethods();
    set->construct(raw);
    String& slot = *reinterpret_cast<String*>(raw);
    EXPECT_TRUE(slot.isEmpty());
    String mixed("MixedCase");
    set->assign(raw, &mixed);
    EXPECT_EQ(slot.data(), mixed.data());  // shared buffer
    // Lower case is made while printing. The stored text keeps its capitals, as the plain set
    // shows on the next line.
    EXPECT_STREQ(getStringNoCaseMethods()->toString(raw).c_str(), "mixedcase");
    EXPECT_STREQ(set->toString(raw).c_str(), "MixedCase");
    String other("Mixed");
    // "Mixed" is a prefix of "MixedCase", and the longer text sorts higher.
    EXPECT_GT(set->compare(static_cast<const void*>(raw), static_cast<const void*>(&other)), 0);
    String same("MixedCase");
    // For strings the identifier is the text: same is a separate variable with equal content,
    // whereas the object set wants the slot's address.
    EXPECT_TRUE(set->isId(raw, &same));
    // Must precede the second round, which constructs over the same bytes and would otherwise lose
    // this reference to the buffer.
    set->destruct(raw);

    // The weak set copies the word and never touches the count.
    String* word = reinterpret_cast<String*>(raw);
    getStringWeakMethods()->construct(raw);
    getStringWeakMethods()->assign(raw, &mixed);
    EXPECT_EQ(word->data(), mixed.data());
    // mixed still owns its buffer here. A release by the weak destruct would be one too many once
    // mixed goes out of scope.
    getStringWeakMethods()->destruct(raw);
}

TEST(TypeMethodsTest, ValuesBoxAsNumberObjects) {
    struct Case {
        const char* label;
        ITypeMethods* (*accessor)();
        uint64_t bits;  // the value's bytes, low first
        const std::type_info* boxType;
        const char* text;
    };
    // The box class can depend on the value. A reference boxes as HexInteger while it fits 32
    // bits, but 0x123456789A needs 37 and becomes its hex text; an int slot turns from Integer to
    // Long in the same way. Boolean 2 boxes with the text "1", though the set itself prints such a
    // byte as "true".
    const Case cases[] = {
        {"Reference", getReferenceMethods, 0x401000, &typeid(HexInteger), "401000"},
        {"Reference past 4 GB", getReferenceMethods, 0x123456789A, &typeid(ObjectString), "123456789a"},
        {"Dword", getDwordMethods, 0xFFFFFFFF, &typeid(HexInteger), "ffffffff"},
        {"DwordSlot", getDwordSlotMethods, 0xFF, &typeid(HexInteger), "ff"},
        {"Word", getWordMethods, 0xBEEF, &typeid(HexInteger), "beef"},
        {"Integer", getIntMethods, 0xFFFFFFF9, &typeid(Integer), "-7"},
        {"IntegerSlot", getIntSlotMethods, 12, &typeid(Integer), "12"},
        {"IntegerSlot wide", getIntSlotMethods, 5000000000, &typeid(Long), "5000000000"},
        {"Short", getShortMethods, 0xFFFE, &typeid(Short), "-2"},
        {"Byte", getByteMethods, 200, &typeid(Byte), "200"},
        {"Tiny", getTinyMethods, 65, &typeid(AsciiChar), "A"},
        {"Boolean", getBooleanMethods, 2, &typeid(Boolean), "1"},
        {"Long", getLongMethods, static_cast<uint64_t>(-9000000000LL), &typeid(Long), "-9000000000"},
        {"Interface", getInterfaceMethods, 0, nullptr, nullptr},
        {"InterfaceWeakRef", getInterfaceWeakRefMethods, 0x1000, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // The address of the 64-bit field stands for a value of any width. A 4-byte set reads the
        // first four bytes, so 0xFFFFFFF9 arrives as -7; this relies on little-endian order.
        SmartObject<Object> boxed = c.accessor()->toObject(&c.bits);
        if (!c.boxType) {
            // The weak case holds 0x1000, which is no object, so the set has to answer null
            // without calling through the pointer.
            EXPECT_TRUE(boxed.isNull()) << c.label;
            continue;
        }
        ASSERT_TRUE(boxed) << c.label;
        // typeid needs a reference to the object to report the class it really has.
        Object& object = *boxed.get();
        EXPECT_EQ(typeid(object), *c.boxType) << c.label;
        EXPECT_STREQ(boxed->toString().c_str(), c.text) << c.label;
        // A count of one shows that boxed is the sole owner; a higher one would leak the box.
        EXPECT_EQ(dynamic_cast<ObjectRefCount*>(boxed.get())->getRefCount(), 1) << c.label;
    }

    float f = 1.5f;
    double d = 0.25;
    String s("text");
    SmartObject<Object> boxedFloat = getFloatMethods()->toObject(&f);
    SmartObject<Object> boxedDouble = getDoubleMethods()->toObject(&d);
    Object& floatObject = *boxedFloat.get();
    Object& doubleObject = *boxedDouble.get();
    // These must pass before the static_casts below, which would misread a box of another class.
    // Both values are exact in binary, so they compare without a tolerance.
    ASSERT_EQ(typeid(floatObject), typeid(Float));
    ASSERT_EQ(typeid(doubleObject), typeid(Double));
    EXPECT_EQ(static_cast<float>(*static_cast<Float*>(boxedFloat.get())), 1.5f);
    EXPECT_EQ(static_cast<double>(*static_cast<Double*>(boxedDouble.get())), 0.25);
    for (ITypeMethods* set : {getStringMethods(), getStringNoCaseMethods(), getStringWeakMethods()}) {
        SmartObject<Object> boxed = set->toObject(&s);
        Object& object = *boxed.get();
        ASSERT_EQ(typeid(object), typeid(ObjectString));
        EXPECT_STREQ(boxed->toString().c_str(), "text");
    }
}

TEST(TypeMethodsTest, InterfaceSetsHoldReferencesWhenOwning) {
    Counted* object = new Counted;
    IUnknown* slot = nullptr;
    // Converting to IUnknown* may shift the address, so the pointer is converted before its own
    // address is passed on.
    IUnknown* unknown = object;
    getInterfaceMethods()->assign(&slot, &unknown);
    EXPECT_EQ(object->getRefCount(), 2);
    getInterfaceMethods()->remove(&slot);
    EXPECT_EQ(object->getRefCount(), 1);
    getInterfaceWeakRefMethods()->assign(&slot, &unknown);
    EXPECT_EQ(object->getRefCount(), 1);
    // The slot holds a live object here, yet the answer is still null: interface pointers are not
    // boxed, even when there is something to box.
    EXPECT_TRUE(getInterfaceMethods()->toObject(&slot).isNull());
    object->Release();
}

}  // namespace TypeMethodsTestLocal
