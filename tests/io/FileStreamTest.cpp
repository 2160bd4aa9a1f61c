/*
 * These tests drive the file streams on real files and pipes, checking byte counts, marks, the
 * texts of failures and what reaches the disk. Input streams are built from a path or a descriptor
 * and read to the end, where both forms of read answer -1. Output is read back through the path,
 * in part while the stream is still open. The last test checks that cast tells a file stream from
 * other implementations of InputStream.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "StreamTestSupport.h"
#include "TempDir.h"
#include "io/FileException.h"
#include "io/FileStream.h"
#include "io/MemoryFile.h"

namespace FileStreamTestLocal {

namespace {

TEST(FileStreamTest, ReadSkipAndAvailableOnAFile) {
    TempDir dir;
    std::string path = dir / "300.bin";
    std::string data = patternBytes(300);
    TempDir::write(path, data);
    FileInputStream in(String(path.c_str()));
    EXPECT_EQ(in.available(), 300);
    // read returns a byte as 0 to 255, which leaves -1 free to mean the end. Without the cast, a
    // char of 0x80 or more could compare as negative.
    EXPECT_EQ(in.read(), static_cast<unsigned char>(data[0]));
    EXPECT_EQ(in.skip(99), 99);
    // One byte read and 99 skipped leave 300 - 100 = 200.
    EXPECT_EQ(in.available(), 200);
    EXPECT_EQ(in.skip(0), 0);
    EXPECT_EQ(thrownMessage<IOException>([&] { in.skip(1000); }), "");
    EXPECT_EQ(in.read(), -1);
    unsigned char buffer[4];
    EXPECT_EQ(in.read(buffer, 0, 4), -1);
}

TEST(FileStreamTest, MarkAndReset) {
    TempDir dir;
    std::string path = dir / "abc";
    TempDir::write(path, "abcdefghijklmnopqrstuvwxyz");
    FileInputStream in(String(path.c_str()));
    EXPECT_TRUE(in.markSupported());
    EXPECT_EQ(thrownMessage<IllegalArgumentException>([&] { in.mark(-1); }), "readlimit");
    in.read();
    // The mark is set after 'a', so each reset returns to 'b', and the first reset doesn't use the
    // mark up. Four reads stay within the limit of 10. The later read of 20 still delivers all its
    // bytes but passes the limit, which drops the mark and makes the last reset fail.
    in.mark(10);
    for (int i = 0; i < 4; ++i) in.read();
    in.reset();
    EXPECT_EQ(in.read(), 'b');
    in.reset();
    unsigned char buffer[20];
    EXPECT_EQ(in.read(buffer, 0, 20), 20);
    EXPECT_EQ(thrownMessage<IOException>([&] { in.reset(); }), "mark not set");
}

TEST(FileStreamTest, OpenFailuresAndTheAppendRefusal) {
    TempDir dir;
    std::string missing = dir / "missing";
    EXPECT_EQ(thrownMessage<IOException>([&] { FileInputStream in(String(missing.c_str())); }),
              "FileInputStream::init():Failed to open file <" + missing + ">");
    // The braces matter: with parentheses, in(String()) would declare a function and construct
    // nothing. The same holds for FileDescriptor() below.
    EXPECT_EQ(thrownMessage<NullPointerException>([&] { FileInputStream in{String()}; }), "");
    std::string nowhere = dir / "no/such";
    EXPECT_EQ(thrownMessage<IOException>([&] { FileOutputStream out(String(nowhere.c_str()), false); }),
              "Failed to open file " + nowhere);
    // The folder exists and could take the file, so the refusal comes from the append flag alone.
    EXPECT_EQ(thrownMessage<IOException>([&] { FileOutputStream out(String((dir / "x").c_str()), true); }),
              "FileOutputStream::init() with append option is not implemented for USE_WIN32IO");
    EXPECT_EQ(thrownMessage<IOException>([&] { FileInputStream in{FileDescriptor()}; }),
              "Failed to duplicate file handle");
    EXPECT_EQ(thrownMessage<IOException>([&] { FileDescriptor::out(); }),
              "FileDescriptor::out() not implemented for USE_WIN32IO");
}

TEST(FileStreamTest, OutputTruncatesAndWrites) {
    TempDir dir;
    std::string path = dir / "out.txt";
    TempDir::write(path, "old content that is longer");
    {
        FileOutputStream out(String(path.c_str()), false);
        // Opening alone empties the file, before a byte is written.
        EXPECT_EQ(TempDir::read(path), "");
        out.write('n');
        // The arguments after the buffer are offset and length, so only "ew" of "-ew-" is written.
        out.write(ubytes("-ew-"), 1, 2);
        out.flush();
        EXPECT_TRUE(out.getFD().valid());
    }
    EXPECT_EQ(TempDir::read(path), "new");
}

// Pipes: what the writer sends arrives, an empty pipe has nothing
// available, and a closed writing end reads as the end of the data.
TEST(FileStreamTest, PipeEnds) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    FileInputStream reader{FileDescriptor(ends[0])};
    EXPECT_EQ(reader.available(), 0);
    {
        FileOutputStream writer{FileDescriptor(ends[1])};
        writer.write(ubytes("hello"), 5);
        EXPECT_EQ(reader.available(), 5);
    }
    unsigned char buffer[16];
    EXPECT_EQ(reader.read(buffer, 0, 16), 5);
    EXPECT_EQ(reader.read(), -1);
    // A pipe can't be positioned, so reset fails at the seek and not with "mark not set".
    EXPECT_EQ(thrownMessage<IOException>([&] { reader.reset(); }), "seek failed");
}

// A stream of someone else's making, answering for its identity with itself.
class ForeignStream final : public InputStream {
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        if (!isEqualIID(&iid, &IID_IUnknown) && !isEqualIID(&iid, &IID_InputStream)) return E_NOINTERFACE;
        *ppv = static_cast<InputStream*>(this);
        return S_OK;
    }
    // The counts are fixed because the object lives on the stack and must not delete itself when
    // released.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    int available() override { return -1; }
    void close() override {}
    void mark(int) override {}
    bool markSupported() override { return false; }
    int read(unsigned char*, int) override { return -1; }
    int read() override { return -1; }
    int read(unsigned char*, int, int) override { return -1; }
    void reset() override {}
    int32_t skip(int32_t) override { return 0; }
};

// cast answers the file stream behind an interface, and null for any other
// stream: one of the library's own kinds, or one that is no library object.
TEST(FileStreamTest, CastFindsOnlyFileStreams) {
    TempDir dir;
    std::string path = dir / "a";
    TempDir::write(path, "a");
    FileInputStream file(String(path.c_str()));
    InputStream* asInterface = file;
    // The interface pointer must lead back to the very object it came from, not to a copy or a
    // wrapper.
    EXPECT_EQ(FileInputStream::cast(asInterface), &file);
    OutputStreamPtr memory = newByteArrayStream();
    EXPECT_EQ(FileInputStream::cast(memory.get()), nullptr);
    // This stream refuses every interface but its own two, so cast has to cope with a failed query
    // and can't assume a library object behind the pointer.
    ForeignStream foreign;
    EXPECT_EQ(FileInputStream::cast(&foreign), nullptr);
    EXPECT_EQ(FileInputStream::cast(nullptr), nullptr);
}

}  // namespace

}  // namespace FileStreamTestLocal
