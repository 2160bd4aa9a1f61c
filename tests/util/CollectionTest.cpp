/*
 * Checks that CollectionImpl handles raw blocks of elements purely through the ITypeMethods set it
 * currently holds. Codes are mapped to shared sets first, then a chosen set constructs, copies,
 * searches and destroys blocks that the test itself owns. Ownership is read from the reference
 * counts of Counted objects, buffer sharing from data pointers, and search effort from a spy set.
 * A block has to be constructed before owned elements are copied in, and destroyed under the same
 * set.
 */
#include <gtest/gtest.h>

#include "Counted.h"
#include "util/Collection.h"

namespace CollectionTestLocal {

namespace {

// A reference set that counts how often it is asked about identity.
class SpyMethods : public MethodsReference {
public:
    bool isSame(const void* a, const void* b) override {
        ++m_nCalls;
        return MethodsReference::isSame(a, b);
    }
    int m_nCalls = 0;
};

}  // namespace

TEST(CollectionTest, CodesMapToSharedSets) {
    // Codes 5, 6 and 7 select different string sets but all archive as 5, so an archived code does
    // not lead back to the exact set.
    struct Case { int code; ITypeMethods* set; uint8_t archivedCode; };
    const Case cases[] = {
        {0, getObjectMethods(), 0},      {1, getObjectWeakRefMethods(), 1}, {2, getReferenceMethods(), 2},
        {3, getDwordSlotMethods(), 3},   {4, getIntSlotMethods(), 4},       {5, getStringMethods(), 5},
        {6, getStringNoCaseMethods(), 5}, {7, getStringWeakMethods(), 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CollectionImpl::mapType(c.code), c.set) << c.code;
        EXPECT_EQ(CollectionImpl::mapType(c.code), CollectionImpl::mapType(c.code)) << c.code;
        EXPECT_EQ(typeCodeOf(c.set), c.archivedCode) << c.code;
    }
    EXPECT_EQ(CollectionImpl::mapType(8), nullptr);
    EXPECT_EQ(CollectionImpl::mapType(-1), nullptr);
    EXPECT_EQ(typeCodeOf(getIntMethods()), 4);
    EXPECT_EQ(typeCodeOf(getDwordMethods()), 3);
    EXPECT_EQ(typeCodeOf(getDoubleMethods()), 255);
    EXPECT_EQ(typeCodeOf(nullptr), 255);
}

TEST(CollectionTest, TypeChoiceKeepsAUsableSet) {
    CollectionImpl impl;
    EXPECT_EQ(impl.getType(), getReferenceMethods());
    impl.setType(5);
    impl.setType(8);        // unknown code: the set stays
    impl.setType(nullptr);  // null: the set stays
    EXPECT_EQ(impl.getType(), getStringMethods());
    EXPECT_EQ(impl.size(), static_cast<int>(sizeof(void*)));
}

TEST(CollectionTest, OwnedBlocksCopyAndDestroyReferences) {
    Counted* a = new Counted("a");
    Counted* b = new Counted("b");
    CollectionImpl impl;
    impl.setType(0);
    Object* source[3] = {a, nullptr, b};
    Object* copy[3];
    // The array starts with indeterminate pointers, so its slots are constructed before anything
    // is copied over them. The null in the middle of the source must pass through both copying and
    // destruction.
    impl.constructElements(copy, 3);
    impl.copyElements(copy, source, 3);
    EXPECT_EQ(a->getRefCount(), 2);
    EXPECT_EQ(b->getRefCount(), 2);
    impl.destructElements(copy, 3);
    EXPECT_EQ(a->getRefCount(), 1);
    EXPECT_EQ(b->getRefCount(), 1);
    EXPECT_EQ(a->releases(), 1);

    // The weak kind copies words and leaves the counts alone.
    impl.setType(1);
    impl.copyElements(copy, source, 3);
    impl.destructElements(copy, 3);
    // held() leaves out the creation reference: one AddRef and one Release give 0 while the count
    // is still 1.
    EXPECT_EQ(a->held(), 0);
    EXPECT_EQ(a->releases(), 1);
    a->Release();
    b->Release();
}

TEST(CollectionTest, StringBlocksShareBuffers) {
    CollectionImpl impl;
    impl.setType(5);
    String source[2] = {String("first"), String("second")};
    // Plain bytes run no String constructor or destructor, so constructElements and
    // destructElements must bracket every use.
    alignas(String) unsigned char raw[2 * sizeof(String)];
    impl.constructElements(raw, 2);
    impl.copyElements(raw, source, 2);
    const String* copy = reinterpret_cast<const String*>(raw);
    EXPECT_EQ(copy[1].data(), source[1].data());
    EXPECT_EQ(impl.indexOf(&source[1], raw, 0, 2), 1);
    impl.destructElements(raw, 2);
}

TEST(CollectionTest, IndexOfOverAnEmptyRangeAsksNothing) {
    SpyMethods* spy = new SpyMethods;
    CollectionImpl impl;
    impl.setType(spy);
    void* slots[2] = {nullptr, &impl};
    void* value = &impl;
    EXPECT_EQ(impl.indexOf(&value, slots, 1, 1), -1);
    EXPECT_EQ(spy->m_nCalls, 0);
    EXPECT_EQ(impl.indexOf(&value, slots, 0, 2), 1);
    // Slot 0 differs and slot 1 matches, which makes two questions.
    EXPECT_EQ(spy->m_nCalls, 2);
    // The pointer already addresses the candidate numbered 5, so the start index is not added to
    // it again.
    EXPECT_EQ(impl.indexOf(&value, slots + 1, 5, 6), 5);  // indexes count from the first candidate
    spy->Release();
}

}  // namespace CollectionTestLocal
