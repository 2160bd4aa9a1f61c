// The archived forms of the collections and of the method sets.
#include <gtest/gtest.h>

#include <climits>

#include "ArchiveTestSupport.h"
#include "TraceCapture.h"
#include "reflect/TypeMethods.h"
#include "util/HashTable.h"
#include "util/LinkedList.h"
#include "util/ObjectGroup.h"
#include "util/Vector.h"

namespace CollectionArchiveTestLocal {

namespace {

class CollectionArchiveTest : public testing::Test {
protected:
    static void SetUpTestSuite() { registerArchiveTestClasses(); }
};

// The class record of a class written first: new-class tag, schema 0, name.
std::string firstClass(const char* name) {
    // The two fixed words, FFFF and 0000, look the same in either byte order. The name length goes
    // into a single byte, which is the archive's form only for names of up to 253 characters.
    Bytes record = hexBytes("FF FF 00 00");
    record.push_back(static_cast<uint8_t>(std::strlen(name)));
    record.insert(record.end(), name, name + std::strlen(name));
    return toHex(record);
}

// The result takes over the reference from readObject, so the caller has nothing to release.
// Unread bytes count as a failure.
template <class T>
SmartObject<T> readBack(const Bytes& bytes, uint32_t flags = Archive::kLoading) {
    SmartObject<T> result;
    EXPECT_EQ(loadBytes(bytes, [&](Archive& ar) { result.attach(T::readObject(ar)); }, flags), 0u);
    return result;
}

TEST_F(CollectionArchiveTest, VectorStringAsTheFirstObject) {
    SmartObject<VectorString> v = makeObject<VectorString>();
    v->add(String("x"));
    v->add(String("y"));
    Bytes bytes = storeBytes([&](Archive& ar) { ar << v.get(); });
    // Count 2, then each text behind its length: 01 78 is "x" and 01 79 is "y". No element type is
    // written; the class named in the record settles it.
    EXPECT_EQ(toHex(bytes), firstClass("VectorString") + " 02 01 78 01 79");
    SmartObject<VectorString> back = readBack<VectorString>(bytes);
    ASSERT_EQ(back->size(), 2);
    EXPECT_STREQ(back->get(0).c_str(), "x");
    EXPECT_STREQ(back->get(1).c_str(), "y");
}

TEST_F(CollectionArchiveTest, HashTableStringStringAsTheFirstObject) {
    SmartObject<HashTableStringString> t = makeObject<HashTableStringString>();
    t->put(String("a"), String("b"));
    Bytes bytes = storeBytes([&](Archive& ar) { ar << t.get(); });
    // Count 1, the type codes of keys and values, both 05 for String, and then the pair. Unlike a
    // vector, a hash table writes its types.
    EXPECT_EQ(toHex(bytes), firstClass("HashTableStringString") + " 01 05 05 01 61 01 62");
    SmartObject<HashTableStringString> back = readBack<HashTableStringString>(bytes);
    EXPECT_EQ(back->size(), 1);
    EXPECT_STREQ(back->get(String("a")).c_str(), "b");
}

TEST_F(CollectionArchiveTest, VectorObjectKeepsSharingAndCycles) {
    SmartObject<VectorObject> v = makeObject<VectorObject>();
    SmartObject<Point> p = makeObject<Point>(1, 2);
    v->add(p.get());
    v->add(nullptr);
    v->add(p.get());
    v->add(v.get());
    Bytes bytes = storeBytes([&](Archive& ar) { ar << v.get(); });
    // The vector owns a reference to itself and would never reach a count of zero. Emptying the
    // slot lets the smart pointer free it; the loaded copy needs the same below.
    v->set(3, nullptr);
    // VectorObject takes index 1 and the vector itself 2 before its elements are written; Point
    // takes 3 and p 4. So after the coordinates 80 81 come 00 00 for null, 04 00 for the second p
    // and 02 00 for the vector.
    EXPECT_EQ(toHex(bytes), firstClass("VectorObject") + " 04 FF FF 01 00 05 50 6F 69 6E 74 80 81 00 00 04 00 02 00");
    SmartObject<VectorObject> back = readBack<VectorObject>(bytes);
    ASSERT_EQ(back->size(), 4);
    EXPECT_EQ(back->get(0), back->get(2));
    EXPECT_EQ(back->get(1), nullptr);
    EXPECT_EQ(back->get(3), back.get());
    back->set(3, nullptr);
}

// An archive cut off inside a list whose elements refer back to it: the
// refused read frees the list and all it held, at every cut.
TEST_F(CollectionArchiveTest, AListCutOffAfterReferringToItselfIsFreedWhole) {
    // Sums the live objects of the classes in the graph, so one number shows whether a refused
    // load left anything behind.
    auto live = [] {
        return VectorObject::s_class.getObjectCount() + LinkedListObject::s_class.getObjectCount() +
               HashTable::s_class.getObjectCount() + Point::s_class.getObjectCount();
    };
    SmartObject<VectorObject> vector = makeObject<VectorObject>();
    SmartObject<LinkedListObject> list = makeObject<LinkedListObject>();
    SmartObject<HashTable> table = makeObject<HashTable>();
    table->setTypes(1, 1);
    SmartObject<Point> point = makeObject<Point>(3, 4);
    // The vector and the list each hold themselves, the list also holds the vector, and the table
    // has itself as a value. Cuts therefore fall inside nested collections that already have
    // references to them from their own elements.
    vector->add(vector.get());
    vector->add(point.get());
    list->addLast(point.get());
    list->addLast(static_cast<Object*>(list.get()));
    list->addLast(vector.get());
    SmartObject<Point> key = makeObject<Point>(5, 6);
    table->put(key.get(), list.get());
    table->put(point.get(), table.get());
    Bytes whole = storeBytes([&](Archive& ar) { ar << table.get(); });
    // The cycles among the sources are undone first. The count is then taken while the sources are
    // still alive, so a later difference can come only from objects made by a load.
    vector->set(0, nullptr);
    list->clear();
    table->clear();
    int before = live();
    // n runs from 0 to one less than the full size. Each prefix lacks at least one byte, so each
    // has to end in kEndOfFile, and the count is compared after each one to name the cut that went
    // wrong.
    for (size_t n = 0; n < whole.size(); ++n) {
        Bytes part(whole.begin(), whole.begin() + n);
        EXPECT_EQ(archiveCause([&] { loadBytes(part, [](Archive& ar) { SmartObject<Object>::adopt(ar.readObject()); }); }),
                  EArchive::kEndOfFile)
            << n << " bytes";
        EXPECT_EQ(live(), before) << n << " bytes";
    }
}

TEST_F(CollectionArchiveTest, RawElementsAreFourBytesNeverSwapped) {
    SmartObject<Vector> dwords = makeObject<Vector>();
    dwords->setType(3);
    dwords->add(reinterpret_cast<void*>(0x11223344));
    dwords->add(reinterpret_cast<void*>(0xFFFFFFFFu));
    SmartObject<Vector> ints = makeObject<Vector>();
    ints->setType(4);
    ints->add(reinterpret_cast<void*>(intptr_t(-1)));
    for (uint32_t swap : {0u, Archive::kSwapBytes}) {
        Bytes bytes = storeBytes([&](Archive& ar) { ar << dwords.get() << ints.get(); }, swap);
        // Only the class reference of the second vector changes with the flag: index 1 with the
        // high bit is 01 80 or 80 01. The element 0x11223344 is 44 33 22 11 both times.
        std::string classes = swap ? "FF FF 00 00 06 56 65 63 74 6F 72 02 44 33 22 11 FF FF FF FF 80 01"
                                   : "FF FF 00 00 06 56 65 63 74 6F 72 02 44 33 22 11 FF FF FF FF 01 80";
        EXPECT_EQ(toHex(bytes), classes + " 01 FF FF FF FF");
        loadBytes(bytes, [&](Archive& ar) {
            SmartObject<Vector> d = SmartObject<Vector>::adopt(Vector::readObject(ar));
            SmartObject<Vector> i = SmartObject<Vector>::adopt(Vector::readObject(ar));
            // Read into new vectors of element type 2: words, zero-extended.
            EXPECT_EQ(d->get(0), reinterpret_cast<void*>(0x11223344));
            EXPECT_EQ(d->get(1), reinterpret_cast<void*>(0xFFFFFFFFu));
            // The type set with setType is not in the bytes, so the -1 stored from a vector of
            // type 4 comes back as 0xFFFFFFFF. The reader's element type decides how the upper
            // half of a slot is filled.
            EXPECT_EQ(i->get(0), reinterpret_cast<void*>(0xFFFFFFFFu));
        }, Archive::kLoading | swap);
    }
    // A vector of type 4 reads the same bytes back sign-extended.
    Bytes minusOne = hexBytes("01 FF FF FF FF");
    // Calling serialize directly skips the class record, so the input is only the count and the
    // element, and the type can be set before loading.
    VectorImpl v;
    v.setType(4);
    loadBytes(minusOne, [&](Archive& ar) { v.serialize(ar); });
    EXPECT_EQ(*static_cast<intptr_t*>(v.get(0)), -1);
}

TEST_F(CollectionArchiveTest, LoadingReplacesAVectorsElements) {
    Bytes three = storeBytes([](Archive& ar) {
        VectorImpl v;
        v.setType(5);
        for (const char* s : {"a", "b", "c"}) {
            // add takes the address of a value. The String lives for one turn of the loop only, so
            // the vector has to hold its own copy.
            String text(s);
            v.add(&text);
        }
        v.serialize(ar);
    });
    EXPECT_EQ(toHex(three), "03 01 61 01 62 01 63");
    VectorString longer;
    // Five old elements have to shrink to three here, and a single one has to grow to three
    // further down. In both cases the count in the archive settles the new size.
    for (int i = 0; i < 5; ++i) longer.add(String("old"));
    loadBytes(three, [&](Archive& ar) { longer.serialize(ar); });
    ASSERT_EQ(longer.size(), 3);
    EXPECT_STREQ(longer.get(2).c_str(), "c");
    VectorString shorter;
    shorter.add(String("old"));
    loadBytes(three, [&](Archive& ar) { shorter.serialize(ar); });
    ASSERT_EQ(shorter.size(), 3);
    EXPECT_STREQ(shorter.get(0).c_str(), "a");

    // Past one loading step, the elements still arrive in order.
    VectorImpl big;
    big.setType(4);
    // 10000 elements of four bytes make 40000 bytes behind the count. The last one is checked
    // because a lost or repeated step would move it.
    for (intptr_t i = 0; i < 10000; ++i) big.add(&i);
    Bytes bytes = storeBytes([&](Archive& ar) { big.serialize(ar); });
    VectorImpl again;
    again.setType(4);
    loadBytes(bytes, [&](Archive& ar) { again.serialize(ar); });
    ASSERT_EQ(again.size(), 10000);
    EXPECT_EQ(*static_cast<intptr_t*>(again.get(9999)), 9999);
}

TEST_F(CollectionArchiveTest, HashTablesRecordTheirTypes) {
    SmartObject<HashTableString> owners = makeObject<HashTableString>();
    owners->setType(0);
    SmartObject<Point> p = makeObject<Point>(3, 4);
    owners->put(String("p"), p.get());
    Bytes bytes = storeBytes([&](Archive& ar) { ar << owners.get(); });
    // 05 is the key type String and 00 the value type set above, followed by the key "p" and the
    // point as a full object. 82 83 are its coordinates 3 and 4.
    EXPECT_EQ(toHex(bytes),
              firstClass("HashTableString") + " 01 05 00 01 70 FF FF 01 00 05 50 6F 69 6E 74 82 83");
    SmartObject<HashTableString> back = readBack<HashTableString>(bytes);
    // The value type was set on the source object only, so the table read back can have it only
    // from the archive.
    EXPECT_EQ(typeCodeOf(back->getValueType()), 0);
    Object* point = static_cast<Object*>(back->get(String("p")));
    ASSERT_TRUE(Point::s_class.isKindOf(point));
    EXPECT_EQ(static_cast<Point*>(point)->getRefCount(), 1);  // the table's own

    HashTableString noCase;
    // Keys that ignore case are written with code 05, the same as plain String keys. The bytes do
    // not tell the two apart, so a table read from them has the plain String methods.
    noCase.getImpl().setTypes(getStringNoCaseMethods(), nullptr);
    noCase.put(String("Key"), reinterpret_cast<void*>(7));
    Bytes lower = storeBytes([&](Archive& ar) { noCase.serialize(ar); });
    // The value 7 has type code 03 and takes four raw bytes, 07 00 00 00.
    EXPECT_EQ(toHex(lower), "01 05 03 03 4B 65 79 07 00 00 00");
    HashTableString plain;
    loadBytes(lower, [&](Archive& ar) { plain.serialize(ar); });
    EXPECT_EQ(plain.getKeyType(), getStringMethods());
    EXPECT_EQ(plain.get(String("Key")), reinterpret_cast<void*>(7));
}

TEST_F(CollectionArchiveTest, LinkedListsArchiveHeadToTailAndLoadByAppending) {
    LinkedListString list;
    list.addLast(String("one"));
    list.addLast(String("two"));
    Bytes bytes = storeBytes([&](Archive& ar) { list.serialize(ar); });
    EXPECT_EQ(toHex(bytes), "02 03 6F 6E 65 03 74 77 6F");
    LinkedListString back;
    // The element put in beforehand stays at the head, and the two loaded ones follow it: 1 + 2 =
    // 3. A vector would have dropped it, so a caller who wants only the archived elements has to
    // clear the list first.
    back.addLast(String("zero"));
    loadBytes(bytes, [&](Archive& ar) { back.serialize(ar); });
    ASSERT_EQ(back.size(), 3);
    EXPECT_STREQ(back.getFirst().c_str(), "zero");
    EXPECT_STREQ(back.getLast().c_str(), "two");
}

TEST_F(CollectionArchiveTest, ObjectGroupIsOneReference) {
    SmartObject<Point> p = makeObject<Point>(0, 0);
    SmartObject<Point> q = makeObject<Point>(1, 1);
    ObjectGroup empty, one, two;
    one.add(p.get());
    two.add(p.get());
    two.add(q.get());
    // The form depends on the size: an empty group is a null reference, a group of one is the
    // object itself, and a larger one is a VectorObject holding its members. 7F 7F are the
    // coordinates 0 and 0.
    EXPECT_EQ(toHex(storeBytes([&](Archive& ar) { empty.serialize(ar); })), "00 00");
    EXPECT_EQ(toHex(storeBytes([&](Archive& ar) { one.serialize(ar); })), "FF FF 01 00 05 50 6F 69 6E 74 7F 7F");
    Bytes both = storeBytes([&](Archive& ar) { two.serialize(ar); });
    // VectorObject is index 1, the vector 2, Point 3 and p 4. The second point therefore needs
    // only the class reference 03 80 before its coordinates 80 80, which are 1 and 1.
    EXPECT_EQ(toHex(both), firstClass("VectorObject") + " 02 FF FF 01 00 05 50 6F 69 6E 74 7F 7F 03 80 80 80");
    ObjectGroup loaded;
    // The group starts with q in it, so a size of 2 and not 3 shows that loading replaces the
    // members.
    loaded.add(q.get());
    loadBytes(both, [&](Archive& ar) { loaded.serialize(ar); });
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_TRUE(Point::s_class.isKindOf(loaded.get(1)));
}

TEST_F(CollectionArchiveTest, MethodSetsArchiveTheirValues) {
    // One row for each method set: the bits of a slot, then its bytes without and with kSwapBytes.
    // Int uses the compact integer form, so 5 is 84 in both orders, while short and word are two
    // plain bytes. The cast of -1000 to uint32_t keeps the upper half of the slot zero.
    struct Case {
        ITypeMethods* methods;
        uint64_t value;
        const char* plain;
        const char* swapped;
    } cases[] = {
        {getDwordMethods(), 0x01020304, "04 03 02 01", "01 02 03 04"},
        {getIntMethods(), 5, "84", "84"},
        {getIntMethods(), uint32_t(-1000), "FF 18 FC FF FF", "FF FF FF FC 18"},
        {getShortMethods(), 0xFFFE, "FE FF", "FF FE"},
        {getWordMethods(), 0x1234, "34 12", "12 34"},
        {getByteMethods(), 200, "C8", "C8"},
        {getTinyMethods(), 0x41, "41", "41"},
        {getBooleanMethods(), 1, "01", "01"},
        {getLongMethods(), 0x0102030405060708ULL, "08 07 06 05 04 03 02 01", "01 02 03 04 05 06 07 08"},
        {getFloatMethods(), 0x3FC00000, "00 00 C0 3F", "3F C0 00 00"},
        {getDoubleMethods(), 0x3FF8000000000000ULL, "00 00 00 00 00 00 F8 3F", "3F F8 00 00 00 00 00 00"},
        {getReferenceMethods(), 0x1234, "", ""},
        {getInterfaceWeakRefMethods(), 0x1234, "", ""},
    };
    for (const Case& c : cases) {
        for (uint32_t swap : {0u, Archive::kSwapBytes}) {
            // The methods work on the address of a slot. On a little-endian machine the value's
            // low bytes come first there, so a narrow type finds its value at the start of the 64
            // bits.
            uint64_t value = c.value;
            Bytes bytes = storeBytes([&](Archive& ar) { c.methods->serialize(&value, ar); }, swap);
            EXPECT_EQ(toHex(bytes), swap ? c.swapped : c.plain) << c.methods->getName().c_str();
            uint64_t back = 0;
            EXPECT_EQ(loadBytes(bytes, [&](Archive& ar) { c.methods->serialize(&back, ar); }, Archive::kLoading | swap), 0u);
            if (!bytes.empty()) {
                // Only size() bytes are compared, since that is the part of the slot that belongs
                // to the type.
                EXPECT_EQ(std::memcmp(&back, &value, c.methods->size()), 0) << c.methods->getName().c_str();
            } else {
                // Reference and weak interface slots write nothing, and loading them gives no
                // value: the slot stays 0 although 0x1234 was stored from.
                EXPECT_EQ(back, 0u);
            }
        }
    }
    String text("abc");
    EXPECT_EQ(toHex(storeBytes([&](Archive& ar) { getStringMethods()->serialize(&text, ar); })), "03 61 62 63");
}

TEST_F(CollectionArchiveTest, WeakObjectSlotsKeepNoReference) {
    SmartObject<Point> p = makeObject<Point>(9, 9);
    Object* slot = p.get();
    Bytes bytes = storeBytes([&](Archive& ar) { getObjectWeakRefMethods()->serialize(&slot, ar); });
    Object* weak = nullptr;
    Object* owned = nullptr;
    loadBytes(bytes, [&](Archive& ar) {
        // The weak slot takes no reference of its own, so the object lives only as long as the
        // archive's table. That is why the checks stand inside the body; after loadBytes the
        // pointer must not be followed.
        getObjectWeakRefMethods()->serialize(&weak, ar);
        ASSERT_NE(weak, nullptr);
        EXPECT_EQ(static_cast<Point*>(weak)->getRefCount(), 1);  // the archive's table only
    });
    loadBytes(bytes, [&](Archive& ar) { getObjectMethods()->serialize(&owned, ar); });
    ASSERT_NE(owned, nullptr);
    // Here the archive is gone and the slot's own reference is the one that remains.
    EXPECT_EQ(static_cast<Point*>(owned)->getRefCount(), 1);
    // Loading into an owning slot gives up the object it held.
    int before = Point::s_class.getObjectCount();
    // 00 00 loads a null. The slot has to release the point it held before it is overwritten,
    // which the drop of one in the live count shows.
    loadBytes(hexBytes("00 00"), [&](Archive& ar) { getObjectMethods()->serialize(&owned, ar); });
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(Point::s_class.getObjectCount(), before - 1);
}

// Vectors nested through their elements take the longest path per level;
// the depth cap holds well inside the stack.
TEST_F(CollectionArchiveTest, NestedVectorsStopAtTheDepthCap) {
    // Builds vectors of one element each, the innermost empty. Every level after the first is the
    // class reference 01 80 and a count: a depth of 3 gives the class record and 01, then 01 80
    // 01, then 01 80 00. The depth has to be at least 2, as the first count is fixed at 1.
    auto nested = [](int depth) {
        Bytes bytes = hexBytes(firstClass("VectorObject") + " 01");
        for (int i = 1; i < depth; ++i) bytes.insert(bytes.end(), {0x01, 0x80, static_cast<uint8_t>(i + 1 < depth)});
        return bytes;
    };
    auto readNested = [](Archive& ar) { SmartObject<VectorObject> v = SmartObject<VectorObject>::adopt(VectorObject::readObject(ar)); };
    // The cap itself is still allowed: the load succeeds, answers -1 for no exception and reads
    // all the bytes. One level more is refused with kBadFormat, so the two lines pin the limit
    // from both sides.
    EXPECT_EQ(archiveCause([&] { EXPECT_EQ(loadBytes(nested(Archive::kMaxLoadDepth), readNested), 0u); }), -1);
    EXPECT_EQ(archiveCause([&] { loadBytes(nested(Archive::kMaxLoadDepth + 1), readNested); }), EArchive::kBadFormat);
}

TEST_F(CollectionArchiveTest, MalformedCollectionsGiveTheirCause) {
    // The contents follow the class record. For a hash table they are a count, a key code, a value
    // code and the entries; for vectors and lists a count and the elements. Bad codes are refused
    // even with a count of 0. A huge count that still fits an int, such as FF FF FF FF 7F, must
    // fail by running out of input, not by an attempt to make room for it. The raw block promises
    // 3 elements, 12 bytes, and has 5.
    struct Case {
        const char* what;
        const char* className;
        const char* contents;
        int cause;
    } cases[] = {
        {"element type code 8", "HashTable", "00 08 02", EArchive::kBadFormat},
        {"element type code 255", "HashTable", "00 02 FF", EArchive::kBadFormat},
        {"object keys in a String-keyed table", "HashTableString", "00 00 03", EArchive::kBadFormat},
        {"word values in a String-valued table", "HashTableStringString", "00 05 03", EArchive::kBadFormat},
        {"String keys in a word-keyed table", "HashTableMapString", "00 05 05", EArchive::kBadFormat},
        {"a null object key", "HashTable", "01 00 02 00 00 00 00 00 00", EArchive::kBadFormat},
        {"more entries than bytes", "HashTable", "FF FF FF FF 7F 02 02 01 00 00 00", EArchive::kEndOfFile},
        {"a vector count beyond any int", "Vector", "FF FF FF FF FF", EArchive::kBadFormat},
        {"a vector count the input cannot back", "VectorObject", "FF FF FF FF 7F 00 00", EArchive::kEndOfFile},
        {"a raw block cut short", "Vector", "03 01 02 03 04 05", EArchive::kEndOfFile},
        {"a list count the input cannot back", "LinkedListString", "FF FF FF FF 7F 01 61", EArchive::kEndOfFile},
        {"a string back-reference to no text", "VectorString", "01 FE 05", EArchive::kBadFormat},
    };
    TraceCapture quiet;
    for (const Case& c : cases) {
        Bytes bytes = hexBytes(firstClass(c.className) + " " + c.contents);
        EXPECT_EQ(archiveCause([&] {
            loadBytes(bytes, [](Archive& ar) {
                // An object comes back only if the bad input was accepted. It is released, and the
                // row then fails because archiveCause answers -1.
                if (Object* o = ar.readObject()) o->Release();
            });
        }), c.cause) << c.what;
    }
    // A table holding entries keeps the types its slots were made with.
    HashTable table;
    table.put(reinterpret_cast<void*>(1), reinterpret_cast<void*>(2));
    // The count is 0, so no entry is at stake: the key code 00 alone differs from the table's own
    // type and is enough for the refusal.
    EXPECT_EQ(archiveCause([&] { loadBytes(hexBytes("00 00 02"), [&](Archive& ar) { table.serialize(ar); }); }),
              EArchive::kBadFormat);
    // Codes 02 02 match the table, so the entry 3 to 4 is added to the one put in above. The size
    // of 2 also shows that the refused load left that entry in place.
    loadBytes(hexBytes("01 02 02 03 00 00 00 04 00 00 00"), [&](Archive& ar) { table.serialize(ar); });
    EXPECT_EQ(table.size(), 2);
    EXPECT_EQ(table.get(reinterpret_cast<void*>(3)), reinterpret_cast<void*>(4));
}

}  // namespace

}  // namespace CollectionArchiveTestLocal
