// The binary archive: one stream that either stores or loads an object
// graph. Every serializable class's serialize both writes and reads through
// it, asking IsStoring which way to go. The stream has no header, trailer or
// checksum; a reader asks for the items in the order they were written.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/Class.h"
#include "io/ByteReader.h"
#include "lang/Throwable.h"

// Byte reversal for archives and records held in big-endian order.
inline uint16_t swapBytes16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
inline uint32_t swapBytes32(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t swapBytes64(uint64_t v) { return __builtin_bswap64(v); }
inline float swapFloat(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    bits = swapBytes32(bits);
    std::memcpy(&v, &bits, 4);
    return v;
}
inline double swapDouble(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    bits = swapBytes64(bits);
    std::memcpy(&v, &bits, 8);
    return v;
}

// The byte medium under an archive. close releases what the medium holds
// and frees the medium itself.
class LARKOBJ_API IMedium {
public:
    virtual void close() = 0;
    // Delivers up to n bytes; answers how many it delivered (0 at the end).
    virtual uint32_t read(void* buffer, uint32_t n) = 0;
    virtual void write(const void* buffer, uint32_t n) = 0;
    virtual void flush() = 0;

protected:
    ~IMedium() = default;
};

class InputStream;
class OutputStream;

// The media over the stream interfaces. Each comes from the global
// allocator, holds one reference to its stream and gives it back on close;
// the stream itself stays open for its owner.
class LARKOBJ_API InputStreamMedium final : public IMedium {
public:
    static InputStreamMedium* create(InputStream* in);
    void close() override;
    uint32_t read(void* buffer, uint32_t n) override;
    void write(const void* buffer, uint32_t n) override;
    void flush() override;

private:
    explicit InputStreamMedium(InputStream* in);
    InputStream* m_pStream;
};

class LARKOBJ_API OutputStreamMedium final : public IMedium {
public:
    static OutputStreamMedium* create(OutputStream* out);
    void close() override;
    uint32_t read(void* buffer, uint32_t n) override;
    void write(const void* buffer, uint32_t n) override;
    void flush() override;

private:
    explicit OutputStreamMedium(OutputStream* out);
    OutputStream* m_pStream;
};

// Malformed or unexpected archive input.
class LARKOBJ_API EArchive : public Exception {
    LARK_DECLARE_CLASS(EArchive)
public:
    enum Cause : int32_t {
        kNoError = 0,
        kGeneric = 1,
        kReadOnly = 2,
        kEndOfFile = 3,
        kWriteOnly = 4,
        kBadFormat = 5,
        kBadClass = 6,
        kBadSchema = 7,
    };

    EArchive() : m_nCause(kNoError) {}
    EArchive(int32_t cause, const String& fileName) : m_nCause(cause), m_strFileName(fileName) {}
    ~EArchive() override;

    // The text of the cause, a blank and the archive's name.
    String getMessage() const override;
    int32_t getCause() const { return m_nCause; }
    String getFileName() const { return m_strFileName; }

    // String resources: the cause texts start here, one id per cause.
    static constexpr int kFirstCauseStringId = 61872;
    static constexpr int kUnnamedFileStringId = 61446;

private:
    int32_t m_nCause;
    String m_strFileName;
};

[[noreturn]] LARKOBJ_API void throwArchiveException(int32_t cause, const String& name);

class HashTable;
class HashTableString;
class VectorObject;
class VectorString;

class LARKOBJ_API Archive {
public:
    // Flag bits.
    static constexpr uint32_t kLoading = 1;
    static constexpr uint32_t kFinished = 2;
    static constexpr uint32_t kSwapBytes = 4;

    static constexpr uint32_t kNoSchema = 0xFFFFFFFF;
    // The map count at which no further object or class may be entered.
    static constexpr uint32_t kMaxMapCount = 0x3FFFFFFE;
    // Objects read inside the contents of objects being read, at most; a
    // deeper archive is refused rather than exhausting the stack.
    static constexpr int kMaxLoadDepth = 1000;

    // Takes over the medium; flags 1 to load, 0 to store, 4 added to swap.
    Archive(IMedium* medium, const String& name, uint32_t flags);
    // The flags are taken as given: pass 1 to load, 0 to store.
    Archive(InputStream* in, const String& name, uint32_t flags);
    Archive(OutputStream* out, const String& name, uint32_t flags);
    ~Archive();

    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // The defaults; drops any tables made so far.
    void init();
    void setStoreParams(uint32_t hashSize, uint32_t growSize);
    void setLoadParams(uint32_t growSize);

    unsigned char IsLoading() const { return (m_nFlags & kLoading) ? 1 : 0; }
    unsigned char IsStoring() const { return (m_nFlags & kLoading) ? 0 : 1; }
    bool isSwapping() const { return (m_nFlags & kSwapBytes) != 0; }
    String getName() const { return m_strName; }
    // The object the archive is read for (the data file being read), not
    // counted; none unless the reader sets one.
    Object* getOwner() const { return m_pOwner; }
    void setOwner(Object* owner) { m_pOwner = owner; }

    // The stored schema of the object being read; a second call answers
    // kNoSchema.
    uint32_t getObjectSchema();
    void setObjectSchema(uint32_t schema) { m_nObjectSchema = schema; }

    void abort();
    void checkCount();

    // Raw bytes, passed through unchanged.
    uint32_t read(void* buffer, uint32_t n);
    void write(const void* buffer, uint32_t n);

    // Raw values, least significant byte first unless swapping. Values that
    // lie whole in the archive's buffer are taken from it or put into it
    // here; anything else goes the long way through the medium.
    uint8_t readByte() { return m_pReadNext < m_pReadEnd ? *m_pReadNext++ : readByteSlow(); }
    uint16_t readWord() { return static_cast<uint16_t>(readNumber(2)); }
    uint32_t readDword() { return static_cast<uint32_t>(readNumber(4)); }
    int64_t readLong() { return static_cast<int64_t>(readNumber(8)); }
    float readFloat();
    double readDouble() { return std::bit_cast<double>(readNumber(8)); }
    void writeByte(uint8_t value) {
        if (m_pWriteNext < m_pWriteEnd)
            *m_pWriteNext++ = value;
        else
            writeSlow(&value, 1);
    }
    void writeWord(uint16_t value) { writeNumber(value, 2); }
    void writeDword(uint32_t value) { writeNumber(value, 4); }
    void writeLong(int64_t value) { writeNumber(static_cast<uint64_t>(value), 8); }
    void writeFloat(float value);
    void writeDouble(double value) { writeNumber(std::bit_cast<uint64_t>(value), 8); }

    // Compact forms. The one-byte forms are taken from or put into the
    // buffer here; the longer ones go the out-of-line way.
    void writeCount(uint32_t count) {
        if (count < kWordFollows && m_pWriteNext < m_pWriteEnd)
            *m_pWriteNext++ = static_cast<uint8_t>(count);
        else
            writeCountSlow(count);
    }
    uint32_t readCount() {
        if (m_pReadNext < m_pReadEnd && *m_pReadNext < kWordFollows) return *m_pReadNext++;
        return readCountSlow();
    }
    void writeInt(int32_t value) {
        if (value >= -127 && value <= 126 && m_pWriteNext < m_pWriteEnd)
            *m_pWriteNext++ = static_cast<uint8_t>(value + 127);
        else
            writeIntSlow(value);
    }
    int32_t readInt() {
        if (m_pReadNext < m_pReadEnd && *m_pReadNext < kWordFollows) return static_cast<int32_t>(*m_pReadNext++) - 127;
        return readIntSlow();
    }
    void writeString(const String& text);
    String readString();
    // The same, into the caller's String.
    void readString(String& text);

    // Objects and classes.
    void writeObject(Object* object);
    // One reference for the caller, or null for a null reference.
    Object* readObject(IClass* expected);
    Object* readObject() { return readObject(nullptr); }
    // The same for a reference the caller keeps counted: an object whose
    // contents are still being read (the one reading, or one holding it) is
    // refused, as holding it would keep the graph alive for ever.
    Object* readOwnedObject(IClass* expected);
    Object* readOwnedObject() { return readOwnedObject(nullptr); }
    // Whether the object's contents are being read at this moment.
    bool isBeingRead(const Object* object) const;
    void writeClass(IClass* cls);
    IClass* readClass(IClass* expected, uint32_t* schema, uint32_t* tag);
    void mapObject(Object* object);

    Archive& operator<<(char v) { writeByte(static_cast<uint8_t>(v)); return *this; }
    Archive& operator<<(unsigned char v) { writeByte(v); return *this; }
    Archive& operator<<(short v) { writeWord(static_cast<uint16_t>(v)); return *this; }
    Archive& operator<<(unsigned short v) { writeWord(v); return *this; }
    Archive& operator<<(int v) { writeInt(v); return *this; }
    Archive& operator<<(uint32_t v) { writeDword(v); return *this; }
    Archive& operator<<(int64_t v) { writeLong(v); return *this; }
    Archive& operator<<(float v) { writeFloat(v); return *this; }
    Archive& operator<<(double v) { writeDouble(v); return *this; }
    Archive& operator<<(const String& v) { writeString(v); return *this; }

    Archive& operator>>(char& v) { v = static_cast<char>(readByte()); return *this; }
    Archive& operator>>(unsigned char& v) { v = readByte(); return *this; }
    Archive& operator>>(short& v) { v = static_cast<short>(readWord()); return *this; }
    Archive& operator>>(unsigned short& v) { v = readWord(); return *this; }
    Archive& operator>>(int& v) { v = readInt(); return *this; }
    Archive& operator>>(uint32_t& v) { v = readDword(); return *this; }
    Archive& operator>>(int64_t& v) { v = readLong(); return *this; }
    Archive& operator>>(float& v) { v = readFloat(); return *this; }
    Archive& operator>>(double& v) { v = readDouble(); return *this; }
    Archive& operator>>(String& v) { readString(v); return *this; }

protected:
    void storeClass(IClass* cls);
    IClass* loadClass(uint32_t* schema);

private:
    // The compact forms' first byte: below it the byte is the value itself.
    static constexpr uint8_t kWordFollows = 0xFE;

    // How a loading archive may read ahead of what it was asked for.
    enum ReadAhead : uint8_t {
        kReadExactly,    // a stream that can take nothing back: ask for what is needed
        kReadFreely,     // the archive's own medium: nobody else reads it
        kGiveBackMark,   // a stream with marks: mark each fill, reset and skip at the end
    };

    void readExact(void* buffer, uint32_t n) {
        if (static_cast<uint32_t>(m_pReadEnd - m_pReadNext) >= n) {
            std::memcpy(buffer, m_pReadNext, n);
            m_pReadNext += n;
        } else {
            readExactSlow(buffer, n);
        }
    }
    void readExactSlow(void* buffer, uint32_t n);
    uint8_t readByteSlow();
    uint32_t readCountSlow();
    int32_t readIntSlow();
    void writeCountSlow(uint32_t count);
    void writeIntSlow(int32_t value);
    // Numbers of 2, 4 or 8 bytes in the archive's byte order. The host is
    // little-endian, so a number's bytes are its low bytes in memory; a
    // swapping archive reverses them.
    static_assert(std::endian::native == std::endian::little, "archive numbers are copied as host words");
    uint64_t orderNumber(uint64_t value, size_t size) const {
        return isSwapping() ? __builtin_bswap64(value) >> (64 - 8 * size) : value;
    }
    // The slow path hands its number back by value, so the fast path's
    // number never passes through memory.
    uint64_t readNumber(size_t size) {
        if (static_cast<size_t>(m_pReadEnd - m_pReadNext) < size) return readNumberSlow(size);
        uint64_t value = 0;
        std::memcpy(&value, m_pReadNext, size);
        m_pReadNext += size;
        return orderNumber(value, size);
    }
    uint64_t readNumberSlow(size_t size);
    void writeNumber(uint64_t value, size_t size) {
        value = orderNumber(value, size);
        if (static_cast<size_t>(m_pWriteEnd - m_pWriteNext) >= size) {
            std::memcpy(m_pWriteNext, &value, size);
            m_pWriteNext += size;
            return;
        }
        writeSlow(&value, static_cast<uint32_t>(size));
    }
    void writeSlow(const void* buffer, uint32_t n);
    uint32_t fillBuffer(uint32_t need);
    uint32_t readMedium(uint8_t* buffer, uint32_t n);
    void startBuffering();
    void pushWritten();
    void giveBackUnread();
    void chooseReadAhead(InputStream* in);
    void freeBuffer();
    IClass* knownClass(uint32_t index, uint32_t* schema);
    [[noreturn]] void refuseUnserializable(IClass* cls, bool reading) const;
    void openLoadTables();
    uint32_t readTag(uint16_t* word);
    IClass* classOfTag(uint16_t word, uint32_t tag, uint32_t* schema);
    IClass* enterNewClass(uint32_t* schema);
    Object* referencedObject(uint32_t tag, IClass* expected);
    Object* readNewObject(IClass* cls, uint32_t schema);
    void emptyCollectionsFrom(uint32_t first);
    void writeObjectContents(Object* object);
    String readStringBytes(uint32_t length);
    void readTextOfLength(uint32_t length, String& text);
    void prefetchNextText(const uint8_t* at);
    String readWideString();
    uint32_t readLengthCode(bool* backReference, bool* wide);
    void writeLength(uint32_t length);
    void requireStoring();
    void requireLoading();
    void dropTables();
    void dropObjectTables();
    uint32_t storedIndex(const void* key) const;
    void enterStored(const void* key);
    void writeReference(uint32_t index, bool isClass);
    uint32_t schemaOf(IClass* cls) const;
    [[noreturn]] void fail(int32_t cause) const;

    uint32_t m_nObjectSchema;
    String m_strName;
    Object* m_pOwner = nullptr;
    uint32_t m_nFlags;
    IMedium* m_pMedium;
    uint32_t m_nMapCount;
    // Storing: object or class -> index, in an open table of the
    // archive's own that holds no references. Loading: index -> object, one
    // reference each; class slots stay null.
    class StoredObjects;
    StoredObjects* m_pObjectMap = nullptr;
    class LoadedObjects;
    LoadedObjects* m_pLoadedObjects = nullptr;
    // Storing: text -> 1-based index, with a copy of each text. Loading: the
    // texts in the order read.
    class StoredTexts;
    StoredTexts* m_pStringMap = nullptr;
    class LoadedTexts;
    LoadedTexts* m_pLoadedStrings = nullptr;
    // Loading only: index -> class, and class -> older schema read.
    HashTable* m_pClassMap = nullptr;
    HashTable* m_pSchemaMap = nullptr;
    uint32_t m_nGrowSize;
    uint32_t m_nHashSize;
    int m_nLoadDepth;

    // The byte buffer between the values and the medium. Loading: the bytes
    // read ahead lie in [m_pReadNext, m_pReadEnd). Storing: while an object
    // is being written, its bytes gather in [m_pBuffer, m_pWriteNext) and
    // reach the medium when the buffer is full and when the outermost
    // object is done, so every call made outside an object writes through
    // as it always did. Each pair is empty whenever it is not in use.
    uint8_t* m_pBuffer = nullptr;
    uint8_t* m_pReadNext = nullptr;
    uint8_t* m_pReadEnd = nullptr;
    uint8_t* m_pWriteNext = nullptr;
    uint8_t* m_pWriteEnd = nullptr;
    int m_nStoreDepth = 0;
    ReadAhead m_readAhead = kReadFreely;
    // Bytes delivered since the stream's last mark, for kGiveBackMark.
    uint32_t m_nSinceMark = 0;
    InputStream* m_pInput = nullptr;
    // Loading: where in the buffer the last new text began, and how far
    // that was from the one before (see prefetchNextText).
    const uint8_t* m_pLastTextAt = nullptr;
    size_t m_nLastTextStride = 0;

    // Loading: the last classes read by index, so that a class referred to
    // again is found without the class table. Cleared with every new class
    // record, which may change the schema a reference carries.
    struct KnownClass {
        uint32_t index;
        uint32_t schema;
        IClass* cls;
    };
    static constexpr uint32_t kKnownClassSlots = 16;
    KnownClass m_knownClasses[kKnownClassSlots] = {};
    // Storing: the class written last and its index, so that a run of
    // objects of one class finds it without the object table.
    IClass* m_pLastStoredClass = nullptr;
    uint32_t m_nLastStoredClassIndex = 0;
};

LARKOBJ_API Archive& operator<<(Archive& ar, Object* object);
LARKOBJ_API Archive& operator>>(Archive& ar, Object*& object);

// Registers EArchive.
LARKOBJ_API void registerArchiveClasses();
