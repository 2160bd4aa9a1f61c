/*
 * Covers three kinds of storage that are read and written as streams: files mapped into memory,
 * plain memory opened by its address, and a growing byte array. In each, one object offers several
 * interfaces over the same bytes, so data written or resized through one pointer is visible
 * through another. Writing goes to the end of the data, while reading keeps a position of its own
 * that starts at 0. A mapped file grows on disk in steps of 4096 bytes and is cut to its real
 * length when it is closed or destroyed.
 */
#include <gtest/gtest.h>

#include <vector>

#include <sys/stat.h>

#include "StreamTestSupport.h"
#include "TempDir.h"
#include "memory/Memory.h"
#include "io/FileException.h"
#include "io/MemMapFile.h"
#include "io/MemoryFile.h"
#include "core/Module.h"

namespace MemMapFileTestLocal {

namespace {

// A missing file gives -1, which keeps it apart from an empty one.
off_t sizeOnDisk(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// The caller owns the returned exception and must delete it. Null means that the file could be
// opened.
FileException* openFailure(const std::string& path, int mode) {
    MemMapInputStream file;
    try {
        file.open(String(path.c_str()), mode);
    } catch (FileException* e) {
        return e;
    }
    return nullptr;
}

TEST(MemMapFileTest, WrittenFileIsLongerOnDiskUntilClose) {
    TempDir dir;
    std::string path = dir / "mapped.bin";
    std::string data = patternBytes(5000);
    MemMapInputStream file;
    ASSERT_TRUE(file.open(String(path.c_str()), kOpenCreate));
    EXPECT_EQ(file.getData(), nullptr);  // nothing mapped before the first write
    file.write(ubytes(data), 0, 5000);
    EXPECT_EQ(file.getLength(), 5000);
    // 5000 bytes need two steps of 4096, so the disk shows 8192 while getLength() reports what was
    // written.
    EXPECT_EQ(sizeOnDisk(path), 8192);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(file.getData()), 5000), data);
    // Reading starts at position 0 whatever was written.
    unsigned char buffer[6000];
    EXPECT_EQ(file.read(buffer, 0, 6000), 5000);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5000), data);
    // The read above reached the end, where skip gives -1 and not 0.
    EXPECT_EQ(file.skip(10), -1);
    file.close();
    EXPECT_EQ(sizeOnDisk(path), 5000);
    EXPECT_EQ(TempDir::read(path), data);
    file.close();  // twice is harmless
}

TEST(MemMapFileTest, GrowthRemapsInSteps) {
    TempDir dir;
    std::string path = dir / "grow.bin";
    MemMapInputStream file;
    file.open(String(path.c_str()), kOpenCreate);
    std::string data = patternBytes(3 * 4096 + 17);
    for (char c : data) file.write(static_cast<unsigned char>(c));
    // 3 * 4096 + 17 is 12305 bytes, which reach 17 bytes into a fourth step.
    EXPECT_EQ(sizeOnDisk(path), 4 * 4096);
    file.ensureLength(20000);
    // ensureLength raises the length itself, not just the room behind it: 20000 bytes fit into
    // five steps, 20480.
    EXPECT_EQ(file.getLength(), 20000);
    EXPECT_EQ(sizeOnDisk(path), 5 * 4096);
    file.setLength(100);
    // Setting a length cuts the file at once to exactly that size, without rounding up to a step.
    EXPECT_EQ(sizeOnDisk(path), 100);
    // Goes behind the new end, as byte 101, which makes the file grow again until close() trims
    // it.
    file.write('!');
    file.close();
    EXPECT_EQ(TempDir::read(path), data.substr(0, 100) + "!");
}

TEST(MemMapFileTest, OpenModes) {
    TempDir dir;
    std::string path = dir / "existing.txt";
    TempDir::write(path, "0123456789");
    {
        MemMapInputStream reader;
        reader.open(String(path.c_str()), kOpenRead);
        EXPECT_FALSE(reader.isWritable());
        EXPECT_EQ(reader.available(), 10);
        // Remembers position 0, so that after skipping four bytes and reading '4' the reset leads
        // back to '0'.
        reader.mark(0);
        EXPECT_EQ(reader.skip(4), 4);
        EXPECT_EQ(reader.read(), '4');
        reader.reset();
        EXPECT_EQ(reader.read(), '0');
        // Read-only: writing is refused, not written past the view.
        FileException* e = nullptr;
        try {
            reader.write('x');
        } catch (FileException* caught) {
            e = caught;
        }
        // The pointer is kept outside the try block so that this check also catches the case where
        // nothing was thrown.
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->getCause(), FileException::accessDenied);
        Throwable::Delete(e);
        // Turns the open read-only file into a writable one. The 'X' then lands behind the ten
        // bytes, not at the reading position 1.
        reader.setWritable(true);
        EXPECT_TRUE(reader.isWritable());
        reader.write('X');
    }
    // There is no explicit close(): the end of the block destroys the stream, and that must trim
    // the file before it is read here.
    EXPECT_EQ(TempDir::read(path), "0123456789X");
    {
        MemMapInputStream appender;
        appender.open(String(path.c_str()), kOpenReadWrite);
        // Opening for reading and writing extends the 11 bytes to a full step at once, before
        // anything is written.
        EXPECT_EQ(sizeOnDisk(path), 4096);
        appender.write(ubytes("Y"), 1);
    }
    EXPECT_EQ(TempDir::read(path), "0123456789XY");
    {
        MemMapInputStream writer;
        writer.open(String(path.c_str()), kOpenCreate);
        EXPECT_EQ(writer.getLength(), 0);
        EXPECT_EQ(sizeOnDisk(path), 0);  // emptied before the first write
    }
    std::string empty = dir / "empty";
    TempDir::write(empty, "");
    MemMapInputStream reader;
    reader.open(String(empty.c_str()), kOpenRead);
    // An empty file opens without a view, so there is no data pointer and reading reports the end
    // straight away.
    EXPECT_EQ(reader.getData(), nullptr);
    EXPECT_EQ(reader.getLength(), 0);
    EXPECT_EQ(reader.read(), -1);
    EXPECT_EQ(thrownMessage<IllegalArgumentException>([&] { reader.open(String(empty.c_str()), kOpenCreateNew + 1); }), "mode");
}

TEST(MemMapFileTest, OpenFailuresNameThePath) {
    TempDir dir;
    // Opening for reading and writing does not create a missing file. A missing folder counts as a
    // bad path, and a folder opened as a file as denied access.
    struct Case {
        std::string path;
        int mode;
        int cause;
        const char* text;
    } cases[] = {
        {dir / "missing", kOpenRead, FileException::fileNotFound, "File not found  "},
        {dir / "missing", kOpenReadWrite, FileException::fileNotFound, "File not found  "},
        {dir / "nofolder/x", kOpenCreate, FileException::badPath, "File contains an invalid path  "},
        {dir.path(), kOpenRead, FileException::accessDenied, "Access to file was denied  "},
    };
    for (const Case& c : cases) {
        FileException* e = openFailure(c.path, c.mode);
        ASSERT_NE(e, nullptr) << c.path;
        EXPECT_EQ(e->getCause(), c.cause) << c.path;
        EXPECT_EQ(std::string(e->getMessage().c_str()), c.text + c.path);
        Throwable::Delete(e);
    }
}

TEST(MemMapFileTest, InterfacesOfTheMappedStream) {
    SmartObject<Object> made = globalRuntime()->createObject(String("MemMapInputStream"));
    ASSERT_TRUE(made);
    // The five smart pointers below are filled by asking this one object for its interfaces; a
    // pointer stays empty if the object lacks one.
    IUnknown* unknown = made.get();
    FileObjectPtr file(unknown);
    SmartInterface<IMemMapFile, &IID_IMemMapFile> mapped(unknown);
    ByteArrayPtr bytes(unknown);
    InputStreamPtr in(unknown);
    OutputStreamPtr out(unknown);
    EXPECT_TRUE(file && mapped && bytes && in && out);
    // Reached through either interface, the IFileObject part must be the same address.
    EXPECT_EQ(static_cast<IFileObject*>(mapped), static_cast<IFileObject*>(file));
    EXPECT_EQ(MemMapInputStream::s_class.getElementsPerBlock(), 4);
}

TEST(MemoryFileTest, OpensOnlyItsOwnAddressTexts) {
    unsigned char buffer[] = "memory bytes";
    char address[32];
    // The address is written as hexadecimal digits without "0x", the form that open() reads.
    formatC(address, sizeof address, "%llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(buffer)));
    SmartObject<Object> made = globalRuntime()->createObject(String("MemoryFile"));
    ASSERT_TRUE(made);
    FileObjectPtr file(static_cast<IUnknown*>(made.get()));
    InputStreamPtr in(static_cast<IUnknown*>(made.get()));
    ByteArrayPtr bytes(static_cast<IUnknown*>(made.get()));
    ASSERT_TRUE(file && in && bytes);
    // Refused are an empty text, a prefix, a sign, a trailing space, other characters, zero, and
    // 17 digits, one more than 64 bits can hold.
    for (const char* bad : {"", "xyz", "0x1A2B", "1A2B3C ", "12345678901234567", "0", "-12"})
        EXPECT_FALSE(file->open(String(bad), 0)) << bad;
    EXPECT_EQ(file->getData(), nullptr);
    EXPECT_TRUE(file->open(String(address), 0));
    EXPECT_EQ(file->getData(), buffer);
    // The text carries an address but no length, so nothing can be read until setLength says how
    // many bytes belong to the file.
    EXPECT_EQ(file->getLength(), 0);
    EXPECT_EQ(in->read(), -1);
    file->setLength(6);
    EXPECT_EQ(bytes->getLength(), 6);
    unsigned char out[10];
    EXPECT_EQ(in->read(out, 0, 10), 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), "memory");
    EXPECT_EQ(in->skip(1), -1);
    EXPECT_TRUE(file->open(String("1a2b3c"), 0));
    // Lower-case digits work too. The pointer is just compared; no byte at that address is read.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(file->getData()), 0x1A2B3Cu);
}

TEST(StreamByteArrayTest, WrittenBytesReadBack) {
    OutputStreamPtr out = newByteArrayStream();
    ASSERT_TRUE(out);
    out->write(ubytes("abc"), 3);
    ByteArrayPtr bytes(static_cast<IUnknown*>(out.get()));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->getLength(), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes->getData()), 3), "abc");
    SmartInterface<IGrowableByteArray, &IID_IGrowableByteArray> growable(static_cast<IUnknown*>(out.get()));
    EXPECT_EQ(static_cast<IByteArray*>(growable), static_cast<IByteArray*>(bytes));

    InputStreamPtr in(static_cast<IUnknown*>(out.get()));
    unsigned char buffer[8];
    // Asking for no bytes gives 0 even though three are waiting; -1 is kept for the end of the
    // data.
    EXPECT_EQ(in->read(buffer, 0, 0), 0);
    EXPECT_EQ(in->read(buffer, 0, 8), 3);
    EXPECT_EQ(in->read(buffer, 0, 8), -1);
    // At the end this stream skips 0 bytes, where the mapped file and MemoryFile give -1.
    EXPECT_EQ(in->skip(10), 0);
    EXPECT_EQ(in->skip(-5), 0);
    growable->setLength(5);
    // Three bytes were read, so a length of 5 leaves two.
    EXPECT_EQ(in->available(), 2);
    // Closing drops the bytes but not the object: the next write starts again at length 1.
    out->close();
    EXPECT_EQ(bytes->getLength(), 0);
    out->write('z');
    EXPECT_EQ(bytes->getLength(), 1);
}

}  // namespace

// Collecting megabytes in small writes while other blocks come and go must
// neither run out of heap nor lose a byte.
TEST(StreamByteArrayTest, GrowsThroughManySmallWritesAmongOtherAllocations) {
    OutputStreamPtr out = newByteArrayStream();
    std::vector<void*> others;
    const int kWrites = 20000;
    for (int i = 0; i < kWrites; ++i) {
        unsigned char piece[20];
        // Byte j of write i is (i + j) modulo 256, so a lost or shifted piece shows up as a wrong
        // value.
        for (int j = 0; j < 20; ++j) piece[j] = static_cast<unsigned char>(i + j);
        out->write(piece, 20);
        // These blocks are held until the end, so the growing array has to share the heap with
        // 20000 neighbours.
        others.push_back(globalAlloc(40));
    }
    ByteArrayPtr bytes(static_cast<IUnknown*>(out.get()));
    ASSERT_EQ(bytes->getLength(), kWrites * 20);
    // Fetched after the last write, since growing may move the bytes.
    const unsigned char* data = bytes->getData();
    bool intact = true;
    // Samples every 997th write: for i = 997, byte 19947 must be 1004 modulo 256, which is 236.
    for (int i = 0; i < kWrites && intact; i += 997)
        intact = data[i * 20 + 7] == static_cast<unsigned char>(i + 7);
    EXPECT_TRUE(intact);
    for (void* p : others) globalFree(p);
}

}  // namespace MemMapFileTestLocal
