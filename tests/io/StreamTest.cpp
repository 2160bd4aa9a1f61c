/*
 * Checks the buffered input and output streams against in-memory ends, and once against a real
 * file. The input tests put a buffered reader over a source that gives out small chunks, then
 * compare what arrives with the source's own bytes, including after mark, reset and seek. The
 * output tests read the sink's call log, so both the bytes and the order of write, flush and close
 * count. Expected failures are matched by exception class and message. Reference counts on the
 * ends show whether a stream took hold of them and let go.
 */
#include <gtest/gtest.h>

#include "StreamTestSupport.h"
#include "TempDir.h"
#include "io/FileStream.h"
#include "io/Stream.h"

namespace StreamTestLocal {

namespace {

// Appends by count, so zero bytes in the data survive. The loop ends on the first result that is
// not positive, be it -1 at the end or 0.
std::string readAll(InputStream* in, int piece) {
    std::string out;
    std::vector<unsigned char> buffer(static_cast<size_t>(piece));
    for (int n; (n = in->read(buffer.data(), 0, piece)) > 0;) out.append(reinterpret_cast<char*>(buffer.data()), n);
    return out;
}

TEST(StreamTest, BufferedReadsFillShortSourceReads) {
    std::string data = patternBytes(2500);
    ChunkSource source(data, 100);
    {
        BufferedInputStream in(&source, 4096);
        // One reference is the test's own, the other the stream's; it must be gone once the stream
        // is destroyed.
        EXPECT_EQ(source.refs(), 2);
        unsigned char buffer[1000];
        // The source gives at most 100 bytes a read, so filling this request takes at least ten
        // source reads.
        EXPECT_EQ(in.read(buffer, 0, 1000), 1000);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 1000), data.substr(0, 1000));
        EXPECT_EQ(in.read(), static_cast<unsigned char>(data[1000]));
        // 1001 of the 2500 bytes are consumed, leaving 1499; skipping 499 leaves exactly 1000 for
        // the next read.
        EXPECT_EQ(in.available(), 1499);
        EXPECT_EQ(in.skip(499), 499);
        EXPECT_EQ(in.read(buffer, 0, 1000), 1000);  // exactly the rest
        EXPECT_EQ(in.read(buffer, 0, 10), -1);
        EXPECT_EQ(in.read(), -1);
        in.close();
        EXPECT_TRUE(source.closed());
    }
    EXPECT_EQ(source.refs(), 1);
}

TEST(StreamTest, ShortCountOnlyAtTheEnd) {
    // The source reports 0 available throughout and gives 4 bytes, then 2. The request for 8 must
    // still go on to the end and return 6.
    ChunkSource source("abcdef", 4, 0);
    BufferedInputStream in(&source, 4);
    unsigned char buffer[10];
    EXPECT_EQ(in.read(buffer, 2, 10 - 2), 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer) + 2, 6), "abcdef");
    EXPECT_EQ(in.read(buffer, 0, 1), -1);
}

TEST(StreamTest, MarkKeepsBytesUpToItsLimit) {
    std::string data = patternBytes(20000);
    ChunkSource source(data, 333, 50);
    BufferedInputStream in(&source, 64);
    EXPECT_EQ(thrownMessage<IllegalArgumentException>([&] { in.mark(-2); }), "readlimit");
    EXPECT_TRUE(in.markSupported());

    // No limit: every byte after the mark stays, however many are read.
    in.read();
    // The mark stands after one byte, so both passes yield 19999 bytes, far more than the initial
    // buffer size of 64.
    in.mark(-1);
    EXPECT_EQ(readAll(in, 700).size(), data.size() - 1);
    in.reset();
    EXPECT_EQ(readAll(in, 97), data.substr(1));

    // A limit of 10 lapses on the eleventh byte.
    ChunkSource small(data, 5);
    BufferedInputStream limited(&small, 8);
    limited.mark(10);
    unsigned char buffer[11];
    EXPECT_EQ(limited.read(buffer, 0, 10), 10);
    limited.reset();
    // The read that oversteps the limit still delivers all its bytes; only the later reset fails.
    EXPECT_EQ(limited.read(buffer, 0, 11), 11);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 11), data.substr(0, 11));
    EXPECT_EQ(thrownMessage<IOException>([&] { limited.reset(); }), "mark not set");
}

TEST(StreamTest, SeekWorksInsideTheBuffer) {
    std::string data = "0123456789abcdefghij";
    ChunkSource source(data, 100);
    BufferedInputStream in(&source, 64);
    unsigned char buffer[10];
    ASSERT_EQ(in.read(buffer, 0, 10), 10);
    SeekableInputStream* seekable = in;
    seekable->seek(5);
    EXPECT_EQ(seekable->tell(), 5);
    EXPECT_EQ(in.read(), '5');
    seekable->seek(0);
    EXPECT_EQ(in.read(), '0');
    EXPECT_FALSE(seekable->lengthSupported());
    EXPECT_EQ(thrownMessage<IOException>([&] { seekable->seek(-1); }), "seek past mark position");
    // The source holds 20 bytes, all handed over in one read, so 21 lies beyond what is buffered.
    EXPECT_EQ(thrownMessage<IOException>([&] { seekable->seek(21); }), "seek past buffered data");

    void* asked = nullptr;
    ASSERT_EQ(in.QueryInterface(IID_SeekableInputStream, &asked), S_OK);
    EXPECT_EQ(asked, static_cast<void*>(seekable));
    // A successful QueryInterface adds a reference, which has to be given back here.
    static_cast<IUnknown*>(asked)->Release();
    ASSERT_EQ(in.QueryInterface(IID_InputStream, &asked), S_OK);
    EXPECT_EQ(asked, static_cast<void*>(static_cast<InputStream*>(in)));
    EXPECT_EQ(FilterInputStream::cast(static_cast<IUnknown*>(asked)), static_cast<FilterInputStream*>(&in));
    static_cast<IUnknown*>(asked)->Release();
}

TEST(StreamTest, BadSizesAreRefused) {
    ChunkSource source("", 1);
    RecordingSink sink;
    EXPECT_EQ(thrownMessage<IllegalArgumentException>([&] { BufferedInputStream in(&source, 0); }), "size");
    EXPECT_EQ(thrownMessage<IllegalArgumentException>([&] { BufferedOutputStream out(&sink, 0); }), "size");
    // A constructor that throws must not keep a reference to its source.
    EXPECT_EQ(source.refs(), 1);
    EXPECT_EQ(sink.calls.size(), 0u);
}

TEST(StreamTest, BufferedWritesGoOutWhenTheBufferIsFull) {
    RecordingSink sink;
    {
        BufferedOutputStream out(&sink, 4);
        EXPECT_EQ(out.getClass(), &FilterOutputStream::s_class);
        out.write(ubytes("0123456789"), 10);
        // Ten bytes fill the buffer of 4 twice; "89" stays behind until the explicit flush.
        EXPECT_EQ(sink.calls, (std::vector<std::string>{"write 0123", "flush", "write 4567", "flush"}));
        out.flush();
        EXPECT_EQ(sink.bytes, "0123456789");
        out.write('x');
        out.write(ubytes("-yz-"), 1, 2);
        // Closing writes what is still buffered before closing the sink.
        sink.calls.clear();
        out.close();
        EXPECT_EQ(sink.calls, (std::vector<std::string>{"write xyz", "flush", "close"}));
        // A write after close is still accepted and waits in the buffer until the destructor runs.
        out.write('!');
    }
    // Dropping the stream still delivers the last byte.
    EXPECT_EQ(sink.bytes, "0123456789xyz!");
}

TEST(StreamTest, FilterStreamsWithoutInnerRefuse) {
    // An object made through its class has no inner stream, so reading must throw instead of
    // following a null pointer.
    SmartObject<Object> made = SmartObject<Object>::adopt(static_cast<Object*>(FilterInputStream::s_class.createObject()));
    ASSERT_TRUE(made);
    FilterInputStream* filter = static_cast<FilterInputStream*>(made.get());
    EXPECT_EQ(thrownMessage<NullPointerException>([&] { filter->read(); }), "in");
}

// A file written through the buffered stream and closed reads back the
// same bytes, through the system's own reading and through our streams.
TEST(StreamTest, BufferedFileRoundTrip) {
    TempDir dir;
    std::string path = dir / "round.bin";
    std::string data = patternBytes(100003);
    {
        FileOutputStream file(String(path.c_str()), false);
        BufferedOutputStream out(file, 4096);
        size_t at = 0;
        // Piece sizes run 1, 8, 57, 400, 2801, 1606, 2242, 6694 and so on, falling both below and
        // above the 4096-byte buffer. The minimum cuts the last piece to what remains.
        for (int piece = 1; at < data.size(); piece = piece * 7 % 9001 + 1) {
            int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(piece), data.size() - at));
            if (n == 1)
                out.write(static_cast<unsigned char>(data[at]));
            else
                out.write(ubytes(data), static_cast<int>(at), n);
            at += static_cast<size_t>(n);
        }
        out.close();
    }
    EXPECT_EQ(TempDir::read(path), data);
    FileInputStream file(String(path.c_str()));
    BufferedInputStream in(file, 4096);
    EXPECT_EQ(readAll(in, 1000), data);
}

}  // namespace

}  // namespace StreamTestLocal
