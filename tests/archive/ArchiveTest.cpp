/*
 * Checks the byte format of Archive by storing values through storeBytes, comparing the bytes with
 * hex text, and reading them back through loadBytes. Numbers and string lengths come first, then
 * objects, classes, schemas and refusals. Classes and objects share one run of indices that starts
 * at 1 and grows in order of first appearance, while strings are numbered apart, so adding or
 * moving an item in a test changes the expected bytes after it. An object that readObject hands
 * out carries a reference, which the test has to release.
 */
#include <gtest/gtest.h>

#include <climits>

#include "ArchiveTestSupport.h"
#include "TraceCapture.h"

namespace ArchiveTestLocal {

namespace {

class ArchiveTest : public testing::Test {
protected:
    // Reading finds a class by the name in its record, so the test classes have to be registered
    // before the first load. The call does nothing if another suite in the program has already
    // made it.
    static void SetUpTestSuite() { registerArchiveTestClasses(); }
};

// One byte holds 0 to 253. FE announces 16 bits and FF 32 bits, least significant byte first, so
// 300 = 0x012C becomes FE 2C 01. The writer's 16-bit form stops at 65023 = 0xFDFF, and 65024
// already takes FF 00 FE 00 00. The rows stand on both sides of each limit.
TEST_F(ArchiveTest, CountsTakeTheirDocumentedForms) {
    struct Case {
        uint32_t value;
        const char* bytes;
    } cases[] = {
        {0, "00"},
        {253, "FD"},
        {254, "FE FE 00"},
        {300, "FE 2C 01"},
        {65023, "FE FF FD"},
        {65024, "FF 00 FE 00 00"},
        {0xFFFFFFFF, "FF FF FF FF FF"},
    };
    for (const Case& c : cases) {
        Bytes bytes = storeBytes([&](Archive& ar) { ar.writeCount(c.value); });
        EXPECT_EQ(toHex(bytes), c.bytes) << c.value;
        uint32_t back = 0;
        // loadBytes answers the unread bytes, so 0 shows that the reader took the whole form and
        // did not stop early.
        EXPECT_EQ(loadBytes(bytes, [&](Archive& ar) { back = ar.readCount(); }), 0u);
        EXPECT_EQ(back, c.value);
    }
    // A reader accepts a 16-bit count that a writer would have put in one byte.
    uint32_t small = 0;
    loadBytes(hexBytes("FE 05 00"), [&](Archive& ar) { small = ar.readCount(); });
    EXPECT_EQ(small, 5u);
}

// The one-byte form holds the value plus 127: 5 gives 132 = 84 hex, and -127 to 126 fill 00 to FD.
// Values from 127 to 65023 follow FE as 16 bits without a sign. All others follow FF as 32 bits,
// so -128 needs five bytes although 127 needs three.
TEST_F(ArchiveTest, IntegersTakeTheirDocumentedForms) {
    struct Case {
        int32_t value;
        const char* bytes;
    } cases[] = {
        {5, "84"},
        {-127, "00"},
        {126, "FD"},
        {127, "FE 7F 00"},
        {65023, "FE FF FD"},
        {-128, "FF 80 FF FF FF"},
        {-1000, "FF 18 FC FF FF"},
        {65024, "FF 00 FE 00 00"},
        {INT_MIN, "FF 00 00 00 80"},
        {INT_MAX, "FF FF FF FF 7F"},
    };
    for (const Case& c : cases) {
        Bytes bytes = storeBytes([&](Archive& ar) { ar << c.value; });
        EXPECT_EQ(toHex(bytes), c.bytes) << c.value;
        int back = 0;
        EXPECT_EQ(loadBytes(bytes, [&](Archive& ar) { ar >> back; }), 0u);
        EXPECT_EQ(back, c.value);
    }
    // The 16 bits after FE are read without a sign, so FF FF is 65535 and not -1. A writer would
    // have used the FF form here, since the value is above 65023.
    int wide = 0;
    loadBytes(hexBytes("FE FF FF"), [&](Archive& ar) { wide = ar.readInt(); });
    EXPECT_EQ(wide, 65535);
}

// Lengths up to 253 take one byte. FF announces a 16-bit length, up to 65533, because two words
// are taken: FFFE marks 16-bit text and FFFF announces a 32-bit length. So 65534 is written as FF,
// FF FF, then FE FF 00 00. FE in the first byte is a back-reference, which is why 254 cannot stand
// there.
TEST_F(ArchiveTest, StringLengthsTakeTheirDocumentedPrefixes) {
    struct Case {
        int length;
        const char* prefix;
    } cases[] = {
        {1, "01"},
        {253, "FD"},
        {254, "FF FE 00"},
        {1500, "FF DC 05"},
        {65533, "FF FD FF"},
        {65534, "FF FF FF FE FF 00 00"},
        {200000, "FF FF FF 40 0D 03 00"},
    };
    for (const Case& c : cases) {
        std::string text(c.length, 'a');
        // The letters run in a cycle, so text that is shifted or cut at some block boundary does
        // not compare equal.
        for (int i = 0; i < c.length; ++i) text[i] = static_cast<char>('a' + i % 26);
        String s(text.data(), c.length);
        // The same text is written twice: in full the first time, and the second time as FE 01, a
        // reference to string index 1. Those are the 2 extra bytes in the size below.
        Bytes bytes = storeBytes([&](Archive& ar) { ar << s << s; });
        Bytes prefix = hexBytes(c.prefix);
        ASSERT_EQ(bytes.size(), prefix.size() + c.length + 2) << c.length;
        EXPECT_EQ(toHex(Bytes(bytes.begin(), bytes.begin() + prefix.size())), c.prefix);
        EXPECT_EQ(toHex(Bytes(bytes.end() - 2, bytes.end())), "FE 01");
        String first, second;
        EXPECT_EQ(loadBytes(bytes, [&](Archive& ar) { ar >> first >> second; }), 0u);
        EXPECT_TRUE(first.equals(s)) << c.length;
        EXPECT_TRUE(second.equals(s));
    }
}

TEST_F(ArchiveTest, EmptyStringsTakeNoIndex) {
    // The empty texts are plain 00 and are passed over in the numbering, so "ab" is index 1 and
    // "cd" index 2. The last "ab" therefore reads FE 01. A reader that numbered the empty strings
    // would look up the wrong text.
    Bytes bytes = storeBytes([](Archive& ar) { ar << String() << String("ab") << String() << String("cd") << String("ab"); });
    EXPECT_EQ(toHex(bytes), "00 02 61 62 00 02 63 64 FE 01");
    String texts[5];
    loadBytes(bytes, [&](Archive& ar) {
        for (String& t : texts) ar >> t;
    });
    const char* expected[] = {"", "ab", "", "cd", "ab"};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(texts[i].c_str(), expected[i]);
}

TEST_F(ArchiveTest, SixteenBitTextIsReadAndEnteredInTheTable) {
    String first, again;
    // FF FE FF is the prefix byte and the marker word, 02 counts units and not bytes, and 41 00 42
    // 00 are the units. FE 01 then finds the converted text under index 1.
    size_t left = loadBytes(hexBytes("FF FE FF 02 41 00 42 00 FE 01"), [&](Archive& ar) {
        first = ar.readString();
        again = ar.readString();
    });
    EXPECT_EQ(left, 0u);
    EXPECT_STREQ(first.c_str(), "AB");
    EXPECT_STREQ(again.c_str(), "AB");
    // The marker word follows the swap flag; the units stay least significant
    // byte first.
    String swapped;
    loadBytes(hexBytes("FF FF FE 01 43 00"), [&](Archive& ar) { swapped = ar.readString(); },
              Archive::kLoading | Archive::kSwapBytes);
    EXPECT_STREQ(swapped.c_str(), "C");
}

// The sequence of items that the worked example writes and reads.
void writeExample(Archive& ar, Object* p, Object* q) {
    // The order here is the format: the bytes name no types for plain values, so the loading side
    // has to ask for the same types in the same sequence.
    ar << 5 << -1000 << String("ab") << String("ab") << String();
    ar.writeCount(300);
    ar.writeObject(nullptr);
    ar << p << q << p;
}

TEST_F(ArchiveTest, WorkedExampleBytes) {
    SmartObject<Point> p = makeObject<Point>(1, 2);
    SmartObject<Point> q = makeObject<Point>(3, 300);
    // In the bytes below, 84 is 5, FF 18 FC FF FF is -1000, FE 01 is the second "ab", 00 the empty
    // string, FE 2C 01 the count 300, and 00 00 the null object. FF FF opens a new class with
    // schema 1 and its name. Point becomes index 1 and p index 2, so q starts with the class
    // reference 01 80 and becomes 3, and the last item is 02 00.
    Bytes bytes = storeBytes([&](Archive& ar) { writeExample(ar, p, q); });
    EXPECT_EQ(toHex(bytes),
              "84 FF 18 FC FF FF 02 61 62 FE 01 00 FE 2C 01 00 00 "
              "FF FF 01 00 05 50 6F 69 6E 74 80 81 "
              "01 80 82 FE 2C 01 "
              "02 00");

    // Swapping turns round only the words and double words behind the prefixes, including the
    // schema and the references. One-byte forms and the characters of names stay in place.
    Bytes swapped = storeBytes([&](Archive& ar) { writeExample(ar, p, q); }, Archive::kSwapBytes);
    EXPECT_EQ(toHex(swapped),
              "84 FF FF FF FC 18 02 61 62 FE 01 00 FE 01 2C 00 00 "
              "FF FF 00 01 05 50 6F 69 6E 74 80 81 "
              "80 01 82 FE 01 2C "
              "00 02");

    // Nothing in the bytes tells which order they have, so the loader has to be given the flag
    // that the writer had.
    for (uint32_t swap : {0u, Archive::kSwapBytes}) {
        int five = 0, thousand = 0;
        String ab, again, empty("x");
        uint32_t count = 0;
        Object *none = nullptr, *p1 = nullptr, *q1 = nullptr, *p2 = nullptr;
        size_t left = loadBytes(swap ? swapped : bytes, [&](Archive& ar) {
            ar >> five >> thousand >> ab >> again >> empty;
            count = ar.readCount();
            ar >> none >> p1 >> q1 >> p2;
        }, Archive::kLoading | swap);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(five, 5);
        EXPECT_EQ(thousand, -1000);
        EXPECT_STREQ(ab.c_str(), "ab");
        EXPECT_STREQ(again.c_str(), "ab");
        EXPECT_TRUE(empty.isEmpty());
        EXPECT_EQ(count, 300u);
        EXPECT_EQ(none, nullptr);
        // The class is asserted before the static_casts below, so a wrong object ends the test
        // instead of being read as a Point.
        ASSERT_TRUE(Point::s_class.isKindOf(p1));
        ASSERT_TRUE(Point::s_class.isKindOf(q1));
        EXPECT_NE(p1, q1);
        // The third reference resolves to the object already read, not to a copy. Each read still
        // hands out its own reference, which is why p1 ends with a count of 2 and is released
        // through both names.
        EXPECT_EQ(p1, p2);
        EXPECT_EQ(static_cast<Point*>(p1)->m_nY, 2);
        EXPECT_EQ(static_cast<Point*>(q1)->m_nY, 300);
        // The archive is gone: the caller holds the only references.
        EXPECT_EQ(static_cast<Point*>(p1)->getRefCount(), 2);
        EXPECT_EQ(static_cast<Point*>(q1)->getRefCount(), 1);
        p1->Release();
        p2->Release();
        q1->Release();
    }
}

TEST_F(ArchiveTest, SwapFlagReversesEveryMultiByteValue) {
    // 0x1234 is stored as 34 12 without the flag and as 12 34 with it. The float 1.5 has the bits
    // 3FC00000 and is turned round as one four-byte unit.
    Bytes bytes = storeBytes([](Archive& ar) { ar << static_cast<unsigned short>(0x1234) << 1.5f; }, Archive::kSwapBytes);
    EXPECT_EQ(toHex(bytes), "12 34 3F C0 00 00");
    Bytes plain = storeBytes([](Archive& ar) { ar << static_cast<unsigned short>(0x1234) << 1.5f; });
    EXPECT_EQ(toHex(plain), "34 12 00 00 C0 3F");

    for (uint32_t swap : {0u, Archive::kSwapBytes}) {
        // Values are chosen to show lost signs and cut widths: 200 and 65000 exceed the signed
        // ranges, and -70000 and the count 70000 need the 32-bit form behind FF.
        Bytes all = storeBytes([](Archive& ar) {
            ar << 'c' << static_cast<unsigned char>(200) << static_cast<short>(-2) << static_cast<unsigned short>(65000)
               << 0xDEADBEEFu << static_cast<int64_t>(-1234567890123LL) << -2.25f << 1e300 << -70000;
            ar.writeCount(70000);
        }, swap);
        char c = 0;
        unsigned char uc = 0;
        short s = 0;
        unsigned short us = 0;
        uint32_t dw = 0;
        int64_t l = 0;
        float f = 0;
        double d = 0;
        int i = 0;
        uint32_t n = 0;
        EXPECT_EQ(loadBytes(all, [&](Archive& ar) {
            ar >> c >> uc >> s >> us >> dw >> l >> f >> d >> i;
            n = ar.readCount();
        }, Archive::kLoading | swap), 0u);
        EXPECT_EQ(c, 'c');
        EXPECT_EQ(uc, 200);
        EXPECT_EQ(s, -2);
        EXPECT_EQ(us, 65000);
        EXPECT_EQ(dw, 0xDEADBEEFu);
        EXPECT_EQ(l, -1234567890123LL);
        EXPECT_EQ(f, -2.25f);
        EXPECT_EQ(d, 1e300);
        EXPECT_EQ(i, -70000);
        EXPECT_EQ(n, 70000u);
    }
}

TEST_F(ArchiveTest, SharedObjectsAndCyclesKeepTheirIdentity) {
    // a -> (b, c); b -> (c, a); c -> (c, null): c is shared, a and c close cycles.
    SmartObject<Node> a = makeObject<Node>("a", 1);
    SmartObject<Node> b = makeObject<LeafNode>();
    SmartObject<Node> c = makeObject<Node>("c", 3);
    b->m_strName = "b";
    a->m_first = b.get();
    a->m_second = c.get();
    b->m_first = c.get();
    b->m_second = a.get();
    c->m_first = c.get();
    Bytes bytes = storeBytes([&](Archive& ar) { ar << a.get(); });
    // The links are owning and form cycles, so the nodes would keep one another alive after the
    // smart pointers go. They are cleared once the bytes exist.
    a->m_first = nullptr;
    a->m_second = nullptr;
    b->m_first = nullptr;
    b->m_second = nullptr;
    c->m_first = nullptr;

    Node* a1 = nullptr;
    // Loading works for a cycle only because a node is in the table before its contents are read:
    // b's second link refers to a while a is still being loaded.
    EXPECT_EQ(loadBytes(bytes, [&](Archive& ar) { a1 = Node::readObject(ar); }), 0u);
    ASSERT_NE(a1, nullptr);
    Node* b1 = static_cast<Node*>(a1->m_first.get());
    Node* c1 = static_cast<Node*>(a1->m_second.get());
    ASSERT_TRUE(LeafNode::s_class.isKindOf(b1));
    ASSERT_TRUE(Node::s_class.isKindOf(c1));
    EXPECT_STREQ(b1->m_strName.c_str(), "b");
    EXPECT_EQ(c1->m_nValue, 3);
    EXPECT_EQ(b1->m_first.get(), c1);
    EXPECT_EQ(b1->m_second.get(), a1);
    EXPECT_EQ(c1->m_first.get(), c1);
    EXPECT_EQ(c1->m_second.get(), nullptr);
    // Every reference the archive held was handed on or given back.
    EXPECT_EQ(a1->getRefCount(), 2);
    EXPECT_EQ(c1->getRefCount(), 3);
    // Cutting these two links breaks the cycles. a1 then has only the test's reference, so
    // releasing it frees a1 and, through its links, b1 and c1.
    c1->m_first = nullptr;
    b1->m_second = nullptr;
    a1->Release();
}

// A reference word keeps its high bit for classes, and 7FFF announces the long form, so the
// largest index that fits is 32766. From 32767 on, the word FF 7F is followed by 32 bits.
TEST_F(ArchiveTest, IndicesFrom32767TakeTheLongForm) {
    std::vector<SmartObject<Point>> points;
    for (int i = 0; i < 32766; ++i) points.push_back(makeObject<Point>(i, 0));
    SmartObject<Node> late1 = makeObject<Node>("late");
    SmartObject<Node> late2 = makeObject<Node>("later");
    Bytes bytes = storeBytes([&](Archive& ar) {
        for (auto& p : points) ar << p.get();  // class 1, points 2 to 32767
        ar << points.back().get();             // index 32767
        ar << late1.get() << late2.get();      // class 32768, objects 32769 and 32770
    });
    // After the points: the back-reference, the new class record, late1's
    // contents, then the long class reference of late2.
    std::string hex = toHex(bytes);
    // FF 7F, then FF 7F 00 00, is index 32767 = 0x7FFF. The new class record for Node follows at
    // once, with schema 0 and a four-letter name.
    EXPECT_NE(hex.find("FF 7F FF 7F 00 00 FF FF 00 00 04 4E 6F 64 65"), std::string::npos);
    // The long class reference is 32768 = 0x8000 with the top bit of the 32-bit value set:
    // 0x80008000, stored as 00 80 00 80. The text after it is "later".
    EXPECT_NE(hex.find("FF 7F 00 80 00 80 05 6C 61 74 65 72"), std::string::npos);

    std::vector<Object*> read;
    loadBytes(bytes, [&](Archive& ar) {
        // 32766 points, one back-reference and two nodes make 32769 reads. Entries 32765 and 32766
        // are thus the same point, and entry 32768 is late2.
        for (int i = 0; i < 32769; ++i) read.push_back(ar.readObject());
    });
    EXPECT_EQ(read[32765], read[32766]);
    EXPECT_EQ(static_cast<Point*>(read[32766])->m_nX, 32765);
    EXPECT_STREQ(static_cast<Node*>(read[32768])->m_strName.c_str(), "later");
    // The repeated point stands in the list twice and is released twice, matching the two
    // references handed out.
    for (Object* o : read) o->Release();
}

// A class whose schema 2 accepts archives of older schemas.
class Evolving : public ObjectRefCount {
    LARK_DECLARE_CLASS(Evolving)
public:
    void serialize(Archive& ar) override {
        if (ar.IsStoring()) {
            ar << m_nValue;
            return;
        }
        // getObjectSchema hands the schema out once: the first call answers it and resets it, so
        // the second answers kNoSchema. A class that branches on the schema has to keep the first
        // answer.
        m_nSchemaSeen = ar.getObjectSchema();
        m_nSecondCall = ar.getObjectSchema();
        ar >> m_nValue;
    }
    int m_nValue = 0;
    uint32_t m_nSchemaSeen = 0;
    uint32_t m_nSecondCall = 0;
};

}  // namespace

LARK_IMPLEMENT_CLASS(Evolving, ObjectRefCount)

namespace {

TEST_F(ArchiveTest, OlderSchemasAreReadOnlyWhenTheClassAcceptsThem) {
    Evolving::registerClass();
    // s_class is shared by the whole program, so this schema holds until the next setSchema. The
    // bytes have to be stored before it is raised to 2.
    Evolving::s_class.setSchema(1);
    SmartObject<Evolving> one = makeObject<Evolving>();
    one->m_nValue = 9;
    Bytes bytes = storeBytes([&](Archive& ar) {
        ar << one.get();
        ar.writeClass(&Evolving::s_class);
    });
    // The record carries schema 1, 88 is 9 + 127 = 136, and 01 80 is the class reference from
    // writeClass.
    EXPECT_EQ(toHex(bytes), "FF FF 01 00 08 45 76 6F 6C 76 69 6E 67 88 01 80");

    // With a bare 2, an archive of schema 1 is refused. The kSchemaAcceptOlder bit set further
    // down lets the same bytes through, and it is then up to serialize to look at the schema.
    Evolving::s_class.setSchema(2);
    EXPECT_EQ(archiveCause([&] { loadBytes(bytes, [](Archive& ar) { ar.readObject(); }); }), EArchive::kBadSchema);

    Evolving::s_class.setSchema(kSchemaAcceptOlder | 2);
    Object* read = nullptr;
    loadBytes(bytes, [&](Archive& ar) {
        read = ar.readObject(&Evolving::s_class);
        // A later reference to the class carries the remembered schema.
        uint32_t schema = 0;
        EXPECT_EQ(ar.readClass(nullptr, &schema, nullptr), &Evolving::s_class);
        EXPECT_EQ(schema, 1u);
    });
    ASSERT_NE(read, nullptr);
    Evolving* e = static_cast<Evolving*>(read);
    EXPECT_EQ(e->m_nSchemaSeen, 1u);
    EXPECT_EQ(e->m_nSecondCall, Archive::kNoSchema);
    EXPECT_EQ(e->m_nValue, 9);
    read->Release();
    // Takes the class out of the runtime again, since its registration belongs to this test and
    // not to the shared set.
    Evolving::deregisterClass();
}

TEST_F(ArchiveTest, ClassReferencesReadWithoutATagAreClassesOnly) {
    SmartObject<Point> p = makeObject<Point>(1, 1);
    Bytes bytes = storeBytes([&](Archive& ar) {
        ar.writeClass(&Point::s_class);
        ar.writeClass(&Point::s_class);
        ar << p.get() << p.get();
    });
    EXPECT_EQ(toHex(bytes), "FF FF 01 00 05 50 6F 69 6E 74 01 80 01 80 80 80 02 00");
    loadBytes(bytes, [&](Archive& ar) {
        uint32_t schema = 0, tag = 0;
        // The calls have to follow the stored order: the new class record, then 01 80, then the
        // point, then 02 00.
        EXPECT_EQ(ar.readClass(&Point::s_class, &schema, &tag), &Point::s_class);
        EXPECT_EQ(schema, 1u);
        EXPECT_EQ(tag, 0x80007FFFu);
        EXPECT_EQ(ar.readClass(nullptr, nullptr, nullptr), &Point::s_class);
        // The call before passed no place for the schema, and the archive kept it for
        // getObjectSchema instead.
        EXPECT_EQ(ar.getObjectSchema(), 1u);
        Object* object = ar.readObject();
        // The next word is 02 00, a reference to an object. Without a tag to report it through,
        // readClass can answer only a class and throws kBadFormat.
        EXPECT_EQ(archiveCause([&] { ar.readClass(nullptr, nullptr, nullptr); }), EArchive::kBadFormat);
        object->Release();
    });
}

TEST_F(ArchiveTest, UnknownClassesAreReportedAndRefused) {
    TraceCapture trace;
    Bytes unknown = hexBytes("FF FF 00 00 03 46 6F 6F");
    EXPECT_EQ(archiveCause([&] { loadBytes(unknown, [](Archive& ar) { ar.readObject(); }); }), EArchive::kBadClass);
    EXPECT_EQ(trace.lines(), "Warning: Cannot load Foo from archive.  Class not defined.\n");

    trace.clear();
    Bytes longName = hexBytes("FF FF 00 00 40");
    // 40 hex is 64, the length of the name added here. A name this long is refused with the same
    // cause as Foo, but without the warning.
    longName.insert(longName.end(), 64, 'A');
    EXPECT_EQ(archiveCause([&] { loadBytes(longName, [](Archive& ar) { ar.readObject(); }); }), EArchive::kBadClass);
    EXPECT_EQ(trace.text(), "");
}

TEST_F(ArchiveTest, ExpectedClassMismatchIsCause6) {
    SmartObject<Point> p = makeObject<Point>(1, 1);
    SmartObject<Node> n = makeObject<Node>("n");
    Bytes bytes = storeBytes([&](Archive& ar) { ar << p.get() << n.get() << p.get(); });
    loadBytes(bytes, [&](Archive& ar) {
        Object* point = ar.readObject(&Point::s_class);
        // The item here is a new class record for Node, so the mismatch is found from the class.
        // The second load below meets a back-reference to the point instead, where the class of an
        // object already loaded has to be checked.
        EXPECT_EQ(archiveCause([&] { ar.readObject(&Point::s_class); }), EArchive::kBadClass);
        point->Release();
    });
    loadBytes(bytes, [&](Archive& ar) {
        Object* point = ar.readObject();
        Object* node = ar.readObject(&Node::s_class);
        EXPECT_EQ(archiveCause([&] { ar.readObject(&Node::s_class); }), EArchive::kBadClass);
        point->Release();
        node->Release();
    });
    // A derived class satisfies its base.
    SmartObject<Node> leaf = makeObject<LeafNode>();
    Bytes derived = storeBytes([&](Archive& ar) { ar << leaf.get(); });
    loadBytes(derived, [](Archive& ar) {
        Node* node = Node::readObject(ar);
        EXPECT_TRUE(LeafNode::s_class.isKindOf(node));
        node->Release();
    });
}

TEST_F(ArchiveTest, UnarchivableClassesRefuseBeforeAnyByte) {
    TraceCapture trace;
    SmartObject<Unarchivable> u = makeObject<Unarchivable>();
    bool refused = false;
    Bytes bytes = storeBytes([&](Archive& ar) {
        // The exception is caught inside the body, so storeBytes still returns its vector and the
        // test can see that it stayed empty. Exceptions are thrown as pointers and have to be
        // freed with Throwable::Delete.
        try {
            ar << u.get();
        } catch (NotSupportedException* e) {
            refused = true;
            Throwable::Delete(e);
        }
    });
    EXPECT_TRUE(refused);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(trace.lines(), "Warning: Cannot call WriteClass/writeObject for Unarchivable.\n");

    trace.clear();
    refused = false;
    // 00 00 would be a null object, yet the expected class is refused before it is looked at: both
    // bytes are still unread.
    size_t left = loadBytes(hexBytes("00 00"), [&](Archive& ar) {
        try {
            ar.readObject(&Unarchivable::s_class);
        } catch (NotSupportedException* e) {
            refused = true;
            Throwable::Delete(e);
        }
    });
    EXPECT_TRUE(refused);
    EXPECT_EQ(left, 2u);
    EXPECT_EQ(trace.lines(), "Warning: Cannot call ReadClass/readObject for Unarchivable.\n");
}

TEST_F(ArchiveTest, MapObjectTakesAnIndex) {
    SmartObject<Point> known = makeObject<Point>(4, 4);
    Bytes bytes = storeBytes([&](Archive& ar) {
        // Mapping gives the point index 1 without writing a byte, so the store that follows is
        // just the reference 01 00, with no class record or contents.
        ar.mapObject(known.get());
        ar << known.get();
    });
    EXPECT_EQ(toHex(bytes), "01 00");
    // The reader has to map its own object at the same place in the sequence. It holds 5, 5 and
    // not 4, 4, since the archive carries only the index.
    Point* mapped = new Point(5, 5);
    mapped->AddRef();  // the archive takes over one reference
    loadBytes(bytes, [&](Archive& ar) {
        ar.mapObject(mapped);
        Object* read = ar.readObject();
        EXPECT_EQ(read, mapped);
        read->Release();
    });
    EXPECT_EQ(mapped->getRefCount(), 1);
    mapped->Release();
}

TEST_F(ArchiveTest, DestructionFlushesUnlessAborted) {
    Bytes bytes;
    int flushes = 0;
    { Archive ar(new VectorMedium(&bytes, &flushes), String("f"), 0); }
    EXPECT_EQ(flushes, 1);
    {
        Archive ar(new VectorMedium(&bytes, &flushes), String("f"), 0);
        // After abort the destructor leaves the medium unflushed, so the count stays at 1. A
        // loading archive does not flush either.
        ar.abort();
    }
    EXPECT_EQ(flushes, 1);
    { Archive ar(new VectorMedium(&bytes, &flushes), String("f"), Archive::kLoading); }
    EXPECT_EQ(flushes, 1);
}

TEST_F(ArchiveTest, GetObjectSchemaResets) {
    // The vector is declared before the archive and so outlives it, as the medium keeps a pointer
    // to it.
    Bytes bytes;
    Archive ar(new VectorMedium(&bytes), String(), 0);
    EXPECT_EQ(ar.getObjectSchema(), Archive::kNoSchema);
    ar.setObjectSchema(3);
    EXPECT_EQ(ar.getObjectSchema(), 3u);
    EXPECT_EQ(ar.getObjectSchema(), Archive::kNoSchema);
}

TEST_F(ArchiveTest, MessagesNameTheCauseAndTheFile) {
    // The spacing belongs to the expected text: two spaces follow these cause texts, but one
    // follows "No error occurred." An empty file name is shown as "an unnamed file".
    EArchive named(EArchive::kBadFormat, String("x.src"));
    EXPECT_STREQ(named.getMessage().c_str(), "Archive has a bad format  x.src");
    EArchive unnamed(EArchive::kEndOfFile, String());
    EXPECT_STREQ(unnamed.getMessage().c_str(), "An attempt was made to access archive past its end  an unnamed file");
    EArchive none;
    EXPECT_STREQ(none.getMessage().c_str(), "No error occurred. an unnamed file");
    EXPECT_TRUE(globalRuntime()->findClass(String("EArchive")) == &EArchive::s_class);
}

}  // namespace

}  // namespace ArchiveTestLocal
