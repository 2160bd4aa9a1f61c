// The archive's buffer and its own tables: bytes reach the medium when a
// caller could see them, a stream is left just past the archive, large
// tables keep finding what they hold, and remembered classes follow the
// schemas of later class records.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "ArchiveTestSupport.h"
#include "io/FileStream.h"
#include "io/MemoryFile.h"
#include "io/Stream.h"

namespace ArchiveBufferTestLocal {

namespace {

class ArchiveBufferTest : public testing::Test {
protected:
    static void SetUpTestSuite() { registerArchiveTestClasses(); }
};

// Writes a node whose contents fail half way.
class Failing : public ObjectRefCount {
    LARK_DECLARE_CLASS(Failing)
public:
    void serialize(Archive& ar) override {
        ar << 5;
        throw new IllegalStateException(String("stop"));
    }
};

// A class whose schema 2 accepts older archives; it records the schema of
// each object read.
class Reshaped : public ObjectRefCount {
    LARK_DECLARE_CLASS(Reshaped)
public:
    void serialize(Archive& ar) override {
        if (ar.IsStoring()) {
            ar << m_nValue;
            return;
        }
        m_nSchema = ar.getObjectSchema();
        ar >> m_nValue;
    }
    int m_nValue = 0;
    uint32_t m_nSchema = 0;
};

}  // namespace

LARK_IMPLEMENT_CLASS(Failing, ObjectRefCount)
LARK_IMPLEMENT_CLASS(Reshaped, ObjectRefCount)

namespace {

TEST_F(ArchiveBufferTest, CallsOutsideObjectsWriteThroughAndObjectsArriveWhole) {
    Bytes bytes;
    Archive ar(new VectorMedium(&bytes), String("x.src"), 0);
    ar << 1000;
    EXPECT_EQ(toHex(bytes), "FE E8 03");
    SmartObject<Node> node = makeObject<Node>("node", 42);
    SmartObject<Point> point = makeObject<Point>(3, 4);
    node->m_first = point.get();
    ar << node.get();
    Bytes alone = storeBytes([&](Archive& other) {
        other << 1000;
        other << node.get();
    });
    EXPECT_EQ(bytes, alone);
}

TEST_F(ArchiveBufferTest, BytesBeforeAFailureReachTheMediumInOrder) {
    Failing::registerClass();
    Bytes bytes;
    int flushes = 0;
    {
        Archive ar(new VectorMedium(&bytes, &flushes), String("x.src"), 0);
        SmartObject<Failing> failing = makeObject<Failing>();
        Throwable* thrown = nullptr;
        try {
            ar << failing.get();
        } catch (Throwable* e) {
            thrown = e;
        }
        ASSERT_NE(thrown, nullptr);
        Throwable::Delete(thrown);
        ar << 7;
    }
    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(toHex(bytes), "FF FF 00 00 07 46 61 69 6C 69 6E 67 84 86");
    Failing::deregisterClass();
}

// Each text written twice: the second time as a back-reference in the form
// its index takes, so the table must find every text it holds.
TEST_F(ArchiveBufferTest, ManyTextsAreFoundAgainAcrossTableGrowth) {
    const int kTexts = 70000;
    std::vector<std::string> texts;
    size_t expected = 0;
    for (int i = 0; i < kTexts; ++i) {
        texts.push_back("text " + std::to_string(i) + std::string(i % 23, 'x'));
        expected += 1 + texts.back().size();
        uint32_t index = static_cast<uint32_t>(i) + 1;
        expected += index < 0xFE ? 2 : index <= 0xFDFF ? 4 : 6;
    }
    Bytes bytes = storeBytes([&](Archive& ar) {
        for (int pass = 0; pass < 2; ++pass)
            for (const std::string& text : texts) ar.writeString(String(text.c_str()));
    });
    EXPECT_EQ(bytes.size(), expected);
    EXPECT_EQ(loadBytes(bytes, [&](Archive& ar) {
                  for (int pass = 0; pass < 2; ++pass)
                      for (const std::string& text : texts) ASSERT_EQ(ar.readString().c_str(), text);
              }),
              0u);
}

// Texts at one steady distance let the reader look ahead for the text after
// next. Whatever lies there (a later text, bytes that look like a length
// once the distance changes, the end of the archive or of its buffer),
// every text reads back as written and shares the buffer of an equal String.
TEST_F(ArchiveBufferTest, TextsAtOneDistanceReadBackWhateverLiesAhead) {
    struct Case {
        int records;
        uint8_t filler;
        int fillerCount;  // after each text; two more in the second half
    };
    const Case cases[] = {{4, 10, 6}, {5000, 10, 6}, {5000, 0x40, 3}, {3000, 0xFD, 9}, {700, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        std::vector<std::string> texts;
        for (int i = 0; i < c.records; ++i) texts.push_back("label" + std::to_string(100000 + i));
        auto fillers = [&](int i) { return c.fillerCount + (i >= c.records / 2 ? 2 : 0); };
        Bytes bytes = storeBytes([&](Archive& ar) {
            for (int i = 0; i < c.records; ++i) {
                ar.writeString(String(texts[i].c_str()));
                for (int k = 0; k < fillers(i); ++k) ar.writeByte(c.filler);
            }
        });
        EXPECT_EQ(loadBytes(bytes, [&](Archive& ar) {
                      for (int i = 0; i < c.records; ++i) {
                          String read = ar.readString();
                          ASSERT_EQ(read.c_str(), texts[i]);
                          ASSERT_EQ(read.getArray(), String(texts[i].c_str()).getArray());
                          for (int k = 0; k < fillers(i); ++k) ASSERT_EQ(ar.readByte(), c.filler);
                      }
                  }),
                  0u);
    }
}

TEST_F(ArchiveBufferTest, ManyObjectsKeepTheirIdentityAcrossTableGrowth) {
    const int kPoints = 50000;
    std::vector<SmartObject<Point>> points;
    for (int i = 0; i < kPoints; ++i) points.push_back(makeObject<Point>(i, -i));
    Bytes bytes = storeBytes([&](Archive& ar) {
        for (int i = 0; i < kPoints; ++i) ar << static_cast<Object*>(points[i].get());
        for (int i = kPoints; i-- > 0;) ar << static_cast<Object*>(points[i].get());
    });
    std::vector<Object*> read;
    EXPECT_EQ(loadBytes(bytes, [&](Archive& ar) {
                  for (int i = 0; i < 2 * kPoints; ++i) read.push_back(ar.readObject());
              }),
              0u);
    ASSERT_EQ(read.size(), 2u * kPoints);
    for (int i = 0; i < kPoints; ++i) {
        ASSERT_EQ(read[i], read[2 * kPoints - 1 - i]);
        ASSERT_EQ(static_cast<Point*>(read[i])->m_nX, i);
    }
    for (Object* o : read) o->Release();
}

// Objects packed tightly in one array fill whole runs of the object table;
// pool objects and back-references in scrambled order must still find their
// own slots among them.
TEST_F(ArchiveBufferTest, PackedAndScatteredObjectsKeepTheirIdentity) {
    const int kPacked = 20000;
    std::vector<Point> packed;
    packed.reserve(kPacked);
    for (int i = 0; i < kPacked; ++i) packed.emplace_back(i, 0);
    std::vector<SmartObject<Point>> pooled;
    for (int i = 0; i < kPacked / 4; ++i) pooled.push_back(makeObject<Point>(-i, 1));
    // First mentions interleave both kinds; the second pass refers back in
    // a scrambled order.
    std::vector<Object*> order;
    for (int i = 0; i < kPacked; ++i) {
        order.push_back(&packed[i]);
        if (i % 4 == 0) order.push_back(pooled[i / 4].get());
    }
    const size_t firstPass = order.size();
    for (size_t i = 0; i < firstPass; ++i) order.push_back(order[(i * 7919) % firstPass]);
    Bytes bytes = storeBytes([&](Archive& ar) {
        for (Object* object : order) ar << object;
    });
    std::vector<Object*> read;
    EXPECT_EQ(loadBytes(bytes, [&](Archive& ar) {
                  for (size_t i = 0; i < order.size(); ++i) read.push_back(ar.readObject());
              }),
              0u);
    ASSERT_EQ(read.size(), order.size());
    for (size_t i = 0; i < firstPass; ++i) {
        const Point* written = static_cast<const Point*>(order[i]);
        const Point* loaded = static_cast<const Point*>(read[i]);
        ASSERT_EQ(loaded->m_nX, written->m_nX);
        ASSERT_EQ(loaded->m_nY, written->m_nY);
        ASSERT_EQ(read[firstPass + i], read[(i * 7919) % firstPass]);
    }
    for (Object* o : read) o->Release();
}

// A stream with these bytes and then a tail the archive never asks for.
struct StreamCase {
    const char* name;
    std::function<InputStream*(const Bytes&)> open;
};

TEST_F(ArchiveBufferTest, StreamsAreLeftJustPastTheArchive) {
    Bytes archive = storeBytes([](Archive& ar) {
        SmartObject<Node> node = makeObject<Node>("node", 42);
        ar << node.get() << String("after");
    });
    Bytes tail(70000);
    for (size_t i = 0; i < tail.size(); ++i) tail[i] = static_cast<uint8_t>(i * 7);
    Bytes all = archive;
    all.insert(all.end(), tail.begin(), tail.end());

    char folder[] = "/tmp/archive-buffer-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string path = std::string(folder) + "/tail.bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(all.data(), 1, all.size(), file);
    std::fclose(file);

    const StreamCase cases[] = {
        {"StreamByteArray",
         [](const Bytes& bytes) -> InputStream* {
             StreamByteArray* stream = new StreamByteArray;
             stream->write(bytes.data(), static_cast<int>(bytes.size()));
             return stream;
         }},
        {"FileInputStream",
         [&](const Bytes&) -> InputStream* { return new FileInputStream(String(path.c_str())); }},
        {"BufferedInputStream over a file",
         [&](const Bytes&) -> InputStream* {
             FileInputStream* inner = new FileInputStream(String(path.c_str()));
             BufferedInputStream* buffered = new BufferedInputStream(*inner, 512);
             inner->Release();
             return *buffered;
         }},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        InputStream* stream = c.open(all);
        {
            Archive ar(stream, String("tail"), Archive::kLoading);
            SmartObject<Object> node = SmartObject<Object>::adopt(ar.readObject());
            ASSERT_FALSE(node.isNull());
            EXPECT_STREQ(ar.readString().c_str(), "after");
        }
        Bytes rest;
        unsigned char piece[4096];
        for (int n; (n = stream->read(piece, static_cast<int>(sizeof piece))) > 0;) rest.insert(rest.end(), piece, piece + n);
        EXPECT_EQ(rest, tail);
        stream->Release();
    }
    std::remove(path.c_str());
    rmdir(folder);
}

// A later class record that changes the schema remembered for a class also
// changes what a reference to its earlier index carries.
TEST_F(ArchiveBufferTest, RememberedClassesFollowLaterClassRecords) {
    Reshaped::registerClass();
    Reshaped::s_class.setSchema(kSchemaAcceptOlder | 2);
    const std::string name = "08 52 65 73 68 61 70 65 64";  // "Reshaped"
    Bytes bytes = hexBytes("FF FF 02 00 " + name + " 80 " +  // class 1 (schema 2), object 2
                           "01 80 81 " +                     // object 3 through class 1
                           "FF FF 01 00 " + name + " 82 " +  // class 4 (schema 1), object 5
                           "01 80 83");                      // object 6 through class 1
    std::vector<SmartObject<Reshaped>> read;
    EXPECT_EQ(loadBytes(bytes, [&](Archive& ar) {
                  for (int i = 0; i < 4; ++i)
                      read.push_back(SmartObject<Reshaped>::adopt(static_cast<Reshaped*>(ar.readObject())));
              }),
              0u);
    ASSERT_EQ(read.size(), 4u);
    const uint32_t schemas[] = {2, 2, 1, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(read[i]->m_nValue, i + 1);
        EXPECT_EQ(read[i]->m_nSchema, schemas[i]) << i;
    }
    read.clear();
    Reshaped::deregisterClass();
}

}  // namespace

}  // namespace ArchiveBufferTestLocal
