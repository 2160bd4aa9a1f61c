// Malformed and truncated archives give an EArchive (or the documented
// exception), never a crash, a hang or a huge allocation.
#include <gtest/gtest.h>

#include "ArchiveTestSupport.h"
#include "TraceCapture.h"

namespace ArchiveCorruptionTestLocal {

namespace {

class ArchiveCorruptionTest : public testing::Test {
protected:
    // Class records in the test bytes carry the class name as text, so the classes must be
    // registered before a load can find them.
    static void SetUpTestSuite() { registerArchiveTestClasses(); }
};

// Reads one object and releases it.
void readOne(Archive& ar) {
    // readObject hands over a reference, which must be released here. A null object comes back as
    // a null pointer and needs nothing.
    if (Object* object = ar.readObject()) object->Release();
}

// The text is dropped, since the cases only ask whether the read throws and with which cause.
void readText(Archive& ar) { ar.readString(); }

TEST_F(ArchiveCorruptionTest, MalformedInputGivesItsCause) {
    // Each row pairs hex bytes with the reader to run on them. kEndOfFile is for data that stops
    // before what it announced: in "name bytes missing" the length 05 is followed by only two
    // bytes. kBadFormat is for a value that no further bytes could make right, kBadClass and
    // kBadSchema for a class record that cannot be accepted.
    struct Case {
        const char* what;
        const char* bytes;
        void (*read)(Archive&);
        int cause;
    } cases[] = {
        {"nothing at all", "", readOne, EArchive::kEndOfFile},
        {"half a tag", "00", readOne, EArchive::kEndOfFile},
        {"half a long tag", "FF 7F 01 00", readOne, EArchive::kEndOfFile},
        {"schema missing", "FF FF 01", readOne, EArchive::kEndOfFile},
        {"name length missing", "FF FF 01 00", readOne, EArchive::kEndOfFile},
        {"name bytes missing", "FF FF 01 00 05 50 6F", readOne, EArchive::kEndOfFile},
        {"name of 64 bytes", "FF FF 01 00 40 41 41", readOne, EArchive::kBadClass},
        {"object contents missing", "FF FF 01 00 05 50 6F 69 6E 74 80", readOne, EArchive::kEndOfFile},
        {"object index beyond those read", "05 00", readOne, EArchive::kBadFormat},
        {"long object index beyond those read", "FF 7F 00 00 01 00", readOne, EArchive::kBadFormat},
        {"class index 0", "00 80", readOne, EArchive::kBadFormat},
        {"long class index 0", "FF 7F 00 00 00 80", readOne, EArchive::kBadFormat},
        {"class index never read", "01 80", readOne, EArchive::kBadFormat},
        {"class with a strict newer schema", "FF FF 07 00 05 50 6F 69 6E 74", readOne, EArchive::kBadSchema},
        {"class that is not an object class", "FF FF FF FF 0E 43 6F 6E 73 74 43 68 61 72 41 72 72 61 79", readOne,
         EArchive::kBadClass},
        {"class that is never archived", "FF FF FF FF 0C 55 6E 61 72 63 68 69 76 61 62 6C 65", readOne,
         EArchive::kBadClass},
        {"string back-reference with no text read", "FE 01", readText, EArchive::kBadFormat},
        {"string back-reference 0", "FE 00", readText, EArchive::kBadFormat},
        {"string shorter than its length", "05 61 62", readText, EArchive::kEndOfFile},
        {"string of 2 GB with no bytes", "FF FF FF FF FF FF 7F", readText, EArchive::kEndOfFile},
        {"string of 4 GB", "FF FF FF FF FF FF FF", readText, EArchive::kBadFormat},
        {"16-bit text with a marker for its length", "FF FE FF FE 01", readText, EArchive::kBadFormat},
        {"16-bit text cut short", "FF FE FF 03 41 00 42", readText, EArchive::kEndOfFile},
        {"16-bit text of 2^31 units", "FF FE FF FF FF FF 00 00 00 80", readText, EArchive::kBadFormat},
    };
    TraceCapture quiet;
    for (const Case& c : cases) {
        // archiveCause turns the thrown EArchive into its cause, and c.what names the failing row.
        // Where a load should succeed, the tests below expect -1.
        EXPECT_EQ(archiveCause([&] { loadBytes(hexBytes(c.bytes), c.read); }), c.cause) << c.what;
    }
}

TEST_F(ArchiveCorruptionTest, AbstractClassIsNeverCreated) {
    bool refused = false;
    try {
        loadBytes(hexBytes("FF FF 00 00 0D 41 62 73 74 72 61 63 74 53 68 61 70 65"), readOne);
    } catch (OutOfMemoryError* e) {
        // This refusal is an OutOfMemoryError and not an EArchive; any other exception would
        // escape and fail the test. Exceptions are thrown as pointers, so the handler has to
        // delete them.
        refused = true;
        Throwable::Delete(e);
    }
    EXPECT_TRUE(refused);
    // Asked for by name, the same class gives a null pointer and no exception.
    EXPECT_EQ(globalRuntime()->createInstance(String("AbstractShape")), nullptr);
}

// A graph with strings and a shared object, as a writer makes it. It has no
// cycle, so a partial read leaves nothing behind once the archive is gone.
Bytes sampleGraph() {
    // 70000 does not fit in 16 bits, so this value needs a longer form than the small coordinates
    // of the point.
    SmartObject<Node> root = makeObject<Node>("root", 70000);
    SmartObject<Node> leaf = makeObject<LeafNode>();
    SmartObject<Point> point = makeObject<Point>(-5, 400);
    // The same text as the root's name, so its second mention is stored as a back-reference and
    // the truncations and flips reach that form too.
    leaf->m_strName = "root";
    leaf->m_first = point.get();
    root->m_first = leaf.get();
    // The point is already linked from the leaf, so one of its two mentions is stored as an object
    // index.
    root->m_second = point.get();
    return storeBytes([&](Archive& ar) { ar << root.get() << String("tail"); });
}

int liveObjects() { return Node::s_class.getObjectCount() + Point::s_class.getObjectCount(); }

TEST_F(ArchiveCorruptionTest, EveryTruncationIsTheEndOfTheArchive) {
    Bytes whole = sampleGraph();
    auto readGraph = [](Archive& ar) {
        SmartObject<Object> root = SmartObject<Object>::adopt(ar.readObject(&Node::s_class));
        ar.readString();
    };
    // The whole graph has to load first. Otherwise the cuts below could fail because of a bad
    // sample and prove nothing about truncation.
    ASSERT_EQ(archiveCause([&] { EXPECT_EQ(loadBytes(whole, readGraph), 0u); }), -1);
    int before = liveObjects();
    // The cuts run from 0 bytes, an empty archive, to one byte short of the whole. The reader
    // needs everything up to the final "tail", so no cut leaves enough.
    for (size_t n = 0; n < whole.size(); ++n) {
        Bytes part(whole.begin(), whole.begin() + n);
        int cause = archiveCause([&] { loadBytes(part, readGraph); });
        // A class name cut short is the end of the data too.
        EXPECT_EQ(cause, EArchive::kEndOfFile) << n << " bytes";
    }
    // Objects built before a throw must be released as the load unwinds. A single one left behind
    // by some cut would raise the count.
    EXPECT_EQ(liveObjects(), before);
}

TEST_F(ArchiveCorruptionTest, EveryByteFlipIsSafe) {
    Bytes whole = sampleGraph();
    TraceCapture quiet;
    for (size_t i = 0; i < whole.size(); ++i) {
        // The three masks change the lowest bit, the highest bit and all bits: 04 becomes 05, 84
        // and FB. Lengths, indexes and tags thus become slightly wrong as well as far out of
        // range.
        for (uint8_t flip : {0x01, 0x80, 0xFF}) {
            Bytes bent = whole;
            bent[i] ^= flip;
            // No cause is expected, because some bent archives still load, for instance with one
            // letter of a text changed. What must not happen is a crash, a hang or an exception
            // that is not a Throwable.
            try {
                loadBytes(bent, [](Archive& ar) {
                    // Adopted before the text is read, so the object is released if readString
                    // throws.
                    SmartObject<Object> root = SmartObject<Object>::adopt(ar.readObject());
                    ar.readString();
                });
            } catch (Throwable* e) {
                Throwable::Delete(e);
            }
        }
    }
}

TEST_F(ArchiveCorruptionTest, NestingDepthIsCapped) {
    // Each node's first link is a new node, its second link null.
    auto chain = [](int depth) {
        Bytes bytes = hexBytes("FF FF 00 00 04 4E 6F 64 65 00 7F");  // class, empty name, value 0
        // Each further node refers to class 1 and repeats the empty name and the value 0. A depth
        // of 3 gives 11 + 2 * 4 + 2 + 3 * 2 = 27 bytes.
        for (int i = 1; i < depth; ++i) bytes.insert(bytes.end(), {0x01, 0x80, 0x00, 0x7F});
        bytes.insert(bytes.end(), {0x00, 0x00});                     // innermost first link
        // A node's first link is read with everything nested in it before its own second link, so
        // the second links all come at the end, the innermost node's first.
        for (int i = 0; i < depth; ++i) bytes.insert(bytes.end(), {0x00, 0x00});  // second links
        return bytes;
    };
    auto readChain = [](Archive& ar) {
        Node* node = Node::readObject(ar);
        // Unlink iteratively: a long chain of releases would recurse too.
        std::vector<SmartObject<Object>> chainNodes;
        chainNodes.push_back(SmartObject<Object>::adopt(node));
        while (Node::s_class.isKindOf(chainNodes.back().get())) {
            Node* n = static_cast<Node*>(chainNodes.back().get());
            if (n->m_first.isNull()) break;
            // next must hold the rest of the chain before the link is cleared, or clearing it
            // would release that rest recursively. Once unlinked, each node is kept only by the
            // vector and goes without touching another.
            SmartObject<Object> next = n->m_first;
            n->m_first = nullptr;
            chainNodes.push_back(next);
        }
    };
    // The two checks fix the limit exactly: kMaxLoadDepth nodes still load, and one more is
    // refused as bad format.
    EXPECT_EQ(archiveCause([&] { EXPECT_EQ(loadBytes(chain(Archive::kMaxLoadDepth), readChain), 0u); }), -1);
    EXPECT_EQ(archiveCause([&] { loadBytes(chain(Archive::kMaxLoadDepth + 1), readChain); }), EArchive::kBadFormat);
}

TEST_F(ArchiveCorruptionTest, TablesAreKeptToTheirDirection) {
    // The cause tells what the archive is, not what was tried: reading from a storing archive
    // gives kWriteOnly, writing to a loading one kReadOnly. Even a null object is refused.
    EXPECT_EQ(archiveCause([] { storeBytes([](Archive& ar) { ar.readObject(); }); }), EArchive::kWriteOnly);
    EXPECT_EQ(archiveCause([] { storeBytes([](Archive& ar) { ar.readString(); }); }), EArchive::kWriteOnly);
    EXPECT_EQ(archiveCause([] { loadBytes(Bytes(), [](Archive& ar) { ar.writeObject(nullptr); }); }), EArchive::kReadOnly);
    EXPECT_EQ(archiveCause([] { loadBytes(Bytes(), [](Archive& ar) { ar.writeString(String("a")); }); }),
              EArchive::kReadOnly);
}

}  // namespace

}  // namespace ArchiveCorruptionTestLocal
