// Archives over the stream classes: the stream media hold a reference to
// their stream for the archive's life and leave the stream open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "ArchiveTestSupport.h"
#include "io/FileStream.h"
#include "io/MemoryFile.h"
#include "io/Stream.h"

namespace ArchiveStreamTestLocal {

namespace {

// Gives each test a fresh temporary folder and takes it away again. rmdir removes only an empty
// folder, so TearDown has to delete graph.arc first, and a test that writes another file has to
// delete it itself.
class ArchiveStreamTest : public testing::Test {
protected:
    static void SetUpTestSuite() { registerArchiveTestClasses(); }

    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so the template has to be a
        // writable array and not a pointer to a literal.
        char folder[] = "/tmp/archive-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
    }
    void TearDown() override {
        std::remove((m_folder + "/graph.arc").c_str());
        rmdir(m_folder.c_str());
    }

    std::string m_folder;
};

// A node holding a shared point twice, and a text.
void writeSample(Archive& ar) {
    SmartObject<Node> node = makeObject<Node>("node", 42);
    SmartObject<Point> point = makeObject<Point>(7, -7);
    node->m_first = point.get();
    node->m_second = point.get();
    // The text equals the node's name, which is already in the string table, so it ends the
    // archive as a two-byte back-reference: FE and an index.
    ar << node.get() << String("node");
}

void checkSample(Archive& ar) {
    SmartObject<Node> node = SmartObject<Node>::adopt(Node::readObject(ar));
    ASSERT_FALSE(node.isNull());
    EXPECT_EQ(node->m_nValue, 42);
    EXPECT_EQ(node->m_first.get(), node->m_second.get());
    EXPECT_STREQ(ar.readString().c_str(), "node");
}

TEST_F(ArchiveStreamTest, StreamByteArrayCarriesTheSameBytes) {
    Bytes expected = storeBytes(writeSample);
    StreamByteArray* stream = new StreamByteArray;
    {
        Archive ar(static_cast<OutputStream*>(stream), String("memory"), 0);
        writeSample(ar);
        // The stream starts with a count of 1 and the archive's medium adds 1.
        EXPECT_EQ(stream->getRefCount(), 2);
    }
    EXPECT_EQ(stream->getRefCount(), 1);
    ASSERT_EQ(stream->getLength(), static_cast<int>(expected.size()));
    EXPECT_EQ(Bytes(stream->getData(), stream->getData() + stream->getLength()), expected);
    {
        // Loading starts at the first byte without a rewind. After the sample, one more readByte
        // must report the end, which shows that checkSample took all the bytes.
        Archive ar(static_cast<InputStream*>(stream), String("memory"), Archive::kLoading);
        checkSample(ar);
        EXPECT_EQ(archiveCause([&] { ar.readByte(); }), EArchive::kEndOfFile);
    }
    EXPECT_EQ(stream->getRefCount(), 1);
    stream->Release();
}

TEST_F(ArchiveStreamTest, FilesRoundTripAndBufferedOutputIsFlushed) {
    String path((m_folder + "/graph.arc").c_str());
    Bytes expected = storeBytes(writeSample);
    {
        FileOutputStream* file = new FileOutputStream(path, false);
        BufferedOutputStream* buffered = new BufferedOutputStream(*file, 4096);
        {
            // The sample is 31 bytes, far below the 4096 of the buffer, so the early read would
            // find them missing if the end of the archive did not flush.
            Archive ar(static_cast<OutputStream*>(*buffered), path, 0);
            writeSample(ar);
        }
        // The archive flushed the buffer on the way out; closing is the owner's.
        std::ifstream early(path.c_str(), std::ios::binary);
        EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(early), {}), expected);
        static_cast<OutputStream*>(*buffered)->close();
        buffered->Release();
        file->Release();
    }
    FileInputStream* file = new FileInputStream(path);
    {
        Archive ar(static_cast<InputStream*>(*file), path, Archive::kLoading);
        checkSample(ar);
    }
    file->close();
    file->Release();
}

TEST_F(ArchiveStreamTest, TruncatedFileIsTheEndOfTheArchive) {
    String path((m_folder + "/graph.arc").c_str());
    Bytes whole = storeBytes(writeSample);
    {
        std::ofstream out(path.c_str(), std::ios::binary);
        // Dropping 3 of the 31 bytes takes the closing text and one byte of the node's second
        // link, so the end is met inside Node::readObject.
        out.write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(whole.size() - 3));
    }
    FileInputStream* file = new FileInputStream(path);
    EXPECT_EQ(archiveCause([&] {
        // The archive lives inside the body, so the exception ends it before archiveCause returns,
        // and the file can then be closed.
        Archive ar(static_cast<InputStream*>(*file), path, Archive::kLoading);
        checkSample(ar);
    }), EArchive::kEndOfFile);
    file->close();
    file->Release();
}

}  // namespace

}  // namespace ArchiveStreamTestLocal
