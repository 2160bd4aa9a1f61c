// The binary archive. What a reader asks for is read in the order it was
// written; numbers are little-endian, or big-endian with the swap flag.
//
//   count   := byte < 0xFE | 0xFE word | 0xFF dword
//   int     := byte (value + 127, for -127..126) | 0xFE word | 0xFF dword
//   string  := 0x00 (empty) | 0xFE count (back-reference to the count-th
//              text, from 1) | length bytes, where
//   length  := byte < 0xFE | 0xFF word < 0xFFFE | 0xFF 0xFFFF dword
//   wide    := 0xFF 0xFFFE length units (16-bit text, each unit little-endian)
//   object  := tag
//   tag     := word with 0x8000 clear: index of an object read before
//            | 0xFFFF schema(word) count name-bytes body: a new class
//              (name shorter than 64 bytes), then its object
//            | word with 0x8000 set: class index | 0x8000, then its object
//            | 0x7FFF dword: the same with a 32-bit index (bit 31 for class)
//   body    := what the class's serialize writes
// Index 0 is the null object; objects and classes share one numbering.
#include "archive/Archive.h"

#include <climits>
#include <new>
#include <utility>
#include <vector>

#include "core/Module.h"
#include "io/ByteReader.h"
#include "io/Stream.h"
#include "memory/Memory.h"
#include "util/HashTable.h"
#include "util/LinkedList.h"
#include "util/Vector.h"

LARK_IMPLEMENT_CLASS(EArchive, Exception)

EArchive::~EArchive() {}

String EArchive::getMessage() const {
    CodeModule& module = libraryModule();
    String name = m_strFileName.isEmpty() ? module.loadString(kUnnamedFileStringId) : m_strFileName;
    return module.loadString(kFirstCauseStringId + m_nCause) + " " + name;
}

void throwArchiveException(int32_t cause, const String& name) { throw new EArchive(cause, name); }

// ---------------------------------------------------------------------------
// Stream media

InputStreamMedium::InputStreamMedium(InputStream* in) : m_pStream(in) {
    if (m_pStream) m_pStream->AddRef();
}

InputStreamMedium* InputStreamMedium::create(InputStream* in) {
    void* storage = globalAlloc(sizeof(InputStreamMedium));
    if (!storage) throw new OutOfMemoryError();
    return new (storage) InputStreamMedium(in);
}

void InputStreamMedium::close() {
    if (m_pStream) m_pStream->Release();
    this->~InputStreamMedium();
    globalFree(this);
}

// The end of the stream (-1) delivers nothing.
uint32_t InputStreamMedium::read(void* buffer, uint32_t n) {
    if (!m_pStream) return 0;
    int len = n > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(n);
    int got = m_pStream->read(static_cast<unsigned char*>(buffer), len);
    return got > 0 ? static_cast<uint32_t>(got) : 0;
}

void InputStreamMedium::write(const void*, uint32_t) {}
void InputStreamMedium::flush() {}

OutputStreamMedium::OutputStreamMedium(OutputStream* out) : m_pStream(out) {
    if (m_pStream) m_pStream->AddRef();
}

OutputStreamMedium* OutputStreamMedium::create(OutputStream* out) {
    void* storage = globalAlloc(sizeof(OutputStreamMedium));
    if (!storage) throw new OutOfMemoryError();
    return new (storage) OutputStreamMedium(out);
}

void OutputStreamMedium::close() {
    if (m_pStream) m_pStream->Release();
    this->~OutputStreamMedium();
    globalFree(this);
}

uint32_t OutputStreamMedium::read(void*, uint32_t) { return 0; }

void OutputStreamMedium::write(const void* buffer, uint32_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(buffer);
    while (n > 0 && m_pStream) {
        int len = n > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(n);
        m_pStream->write(p, len);
        p += len;
        n -= static_cast<uint32_t>(len);
    }
}

void OutputStreamMedium::flush() {
    if (m_pStream) m_pStream->flush();
}

// ---------------------------------------------------------------------------
// Encodings and table sizes

namespace {

// Forms of the compact encodings.
constexpr uint8_t kDwordFollows = 0xFF;
constexpr uint8_t kStringBackReference = 0xFE;
constexpr uint16_t kWideStringMarker = 0xFFFE;
constexpr uint16_t kLongStringMarker = 0xFFFF;
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kLongTag = 0x7FFF;
constexpr uint16_t kClassTagBit = 0x8000;
constexpr uint32_t kClassTagBit32 = 0x80000000u;
constexpr uint32_t kMaxClassNameLength = 64;
constexpr uint32_t kDefaultStoreGrowSize = 16;
constexpr uint32_t kDefaultLoadGrowSize = 64;
constexpr uint32_t kDefaultHashSize = 137;
constexpr uint32_t kStringHashSize = 1021;
// Long texts are read in pieces, so a length that the input cannot back
// never allocates more than one piece ahead of the bytes read.
constexpr uint32_t kReadPiece = 64 * 1024;
constexpr uint32_t kStackPiece = 512;
// The buffer between values and the medium: one medium call per buffer.
constexpr uint32_t kBufferSize = 32 * 1024;
// Reads at least this long skip the buffer and go to the medium at once.
constexpr uint32_t kDirectRead = kBufferSize / 2;

// Indices and schemas are kept as the words of the tables' slots.
void* asKey(uintptr_t value) { return reinterpret_cast<void*>(value); }

// The storing tables start with room for the entries planned for (twice
// the bucket count asked for, at most kMaxPlannedSlots) and double when half
// full, so lookups stay short however large the graph grows.
constexpr uint32_t kMaxPlannedSlots = 1u << 16;

uint32_t slotsFor(uint32_t planned) {
    uint32_t slots = 16;
    while (slots < kMaxPlannedSlots && slots < 2 * static_cast<uint64_t>(planned)) slots *= 2;
    return slots;
}

// Objects made one after another mostly lie one after another in their
// pool. The object table keeps the objects of one 1 KB stretch of memory in
// one window of 64 slots, in address order (16 bytes a slot), and spreads
// the windows by a hash of the stretch's address: a run of objects is
// entered and looked up again over a few cache lines instead of one line
// per object, while objects far apart still scatter.
constexpr int kWindowBits = 6;
constexpr int kStretchBits = 10;
constexpr int kSlotGrainBits = kStretchBits - kWindowBits;

uint64_t stretchHash(const void* p) {
    return (reinterpret_cast<uintptr_t>(p) >> kStretchBits) * 0x9E3779B97F4A7C15ull;
}

// The bytes of a text, eight at a time.
uint64_t textHash(const char* p, uint32_t n) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, p, n);
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
}

}  // namespace

// ---------------------------------------------------------------------------
// Storing tables

// Objects and classes to their indices: open addressing with linear
// probing; null is never entered (it is index 0 by definition).
class Archive::StoredObjects {
public:
    explicit StoredObjects(uint32_t planned) : m_slots(slotsFor(planned)) { m_nShift = shiftFor(m_slots.size()); }

    uint32_t find(const void* key) const {
        if (!key) return 0;
        for (size_t at = start(key);; at = (at + 1) & mask()) {
            const Slot& slot = m_slots[at];
            if (slot.key == key) return slot.index;
            if (!slot.key) return 0;
        }
    }

    // Where a look-up that missed ended: the free slot a new key takes
    // while the table stays as it was.
    struct Probe {
        size_t at = 0;
        size_t count = SIZE_MAX;
    };

    uint32_t find(const void* key, Probe* probe) const {
        for (size_t at = start(key);; at = (at + 1) & mask()) {
            const Slot& slot = m_slots[at];
            if (slot.key == key) return slot.index;
            if (!slot.key) {
                *probe = Probe{at, m_nCount};
                return 0;
            }
        }
    }

    // Enters the key, or gives it the new index when already entered.
    void put(const void* key, uint32_t index) {
        if (2 * (m_nCount + 1) > m_slots.size()) grow();
        Slot& slot = slotOf(key);
        if (!slot.key) ++m_nCount;
        slot = Slot{key, index};
    }

    // Enters a key that the probe's look-up missed. Nothing entered since
    // leaves the probe's slot free and first on the key's run.
    void putNew(const void* key, uint32_t index, const Probe& probe) {
        if (probe.count != m_nCount || 2 * (m_nCount + 1) > m_slots.size()) {
            put(key, index);
            return;
        }
        m_slots[probe.at] = Slot{key, index};
        ++m_nCount;
    }

private:
    struct Slot {
        const void* key;
        uint32_t index;
    };

    static int shiftFor(size_t slots) { return 64 - __builtin_ctzll(slots); }
    size_t mask() const { return m_slots.size() - 1; }
    size_t start(const void* key) const {
        size_t window = static_cast<size_t>(stretchHash(key) >> m_nShift) & ~((size_t{1} << kWindowBits) - 1);
        size_t within = (reinterpret_cast<uintptr_t>(key) >> kSlotGrainBits) & ((size_t{1} << kWindowBits) - 1);
        return (window + within) & mask();
    }

    Slot& slotOf(const void* key) {
        size_t at = start(key);
        while (m_slots[at].key && m_slots[at].key != key) at = (at + 1) & mask();
        return m_slots[at];
    }

    void grow() {
        std::vector<Slot> old(2 * m_slots.size());
        old.swap(m_slots);
        m_nShift = shiftFor(m_slots.size());
        for (const Slot& slot : old)
            if (slot.key) slotOf(slot.key) = slot;
    }

    std::vector<Slot> m_slots;
    size_t m_nCount = 0;
    int m_nShift;
};

// Texts to their 1-based indices, in the order first written. The table
// keeps its own copy of each text's bytes, one after another, so that equal
// bytes are found whatever buffer carries them and no text is held alive.
// A slot is the text's index in the high word and its hash in the low one.
class Archive::StoredTexts {
public:
    explicit StoredTexts(uint32_t planned) : m_slots(slotsFor(planned)) {}

    // The index of the text, or 0 after entering it with the next index.
    uint32_t findOrEnter(const char* bytes, uint32_t length) {
        uint32_t hash = static_cast<uint32_t>(textHash(bytes, length));
        size_t at = hash & mask();
        for (; m_slots[at]; at = (at + 1) & mask()) {
            uint64_t slot = m_slots[at];
            uint32_t index = static_cast<uint32_t>(slot >> 32);
            if (static_cast<uint32_t>(slot) == hash && sameText(m_entries[index - 1], bytes, length)) return index;
        }
        uint32_t index = static_cast<uint32_t>(m_entries.size()) + 1;
        m_entries.push_back(Entry{m_bytes.size(), length});
        m_bytes.insert(m_bytes.end(), bytes, bytes + length);
        m_slots[at] = static_cast<uint64_t>(index) << 32 | hash;
        if (2 * m_entries.size() > m_slots.size()) grow();
        return 0;
    }

private:
    struct Entry {
        size_t offset;
        uint32_t length;
    };

    size_t mask() const { return m_slots.size() - 1; }

    bool sameText(const Entry& entry, const char* bytes, uint32_t length) const {
        return entry.length == length && std::memcmp(m_bytes.data() + entry.offset, bytes, length) == 0;
    }

    void grow() {
        std::vector<uint64_t> old(2 * m_slots.size());
        old.swap(m_slots);
        for (uint64_t slot : old) {
            if (!slot) continue;
            size_t at = static_cast<uint32_t>(slot) & mask();
            while (m_slots[at]) at = (at + 1) & mask();
            m_slots[at] = slot;
        }
    }

    std::vector<uint64_t> m_slots;
    std::vector<Entry> m_entries;
    std::vector<char> m_bytes;
};

// ---------------------------------------------------------------------------
// Loading tables

namespace {

// Appends as the library's collections do: a failed allocation is the
// library's OutOfMemoryError.
template <class T, class V>
void append(std::vector<T>& items, V&& value) {
    try {
        items.push_back(std::forward<V>(value));
    } catch (const std::bad_alloc&) {
        throw new OutOfMemoryError();
    }
}

}  // namespace

// The tables below release what they hold in order; the entries this far
// ahead are loaded meanwhile, as objects and texts read long ago have left
// the cache.
constexpr size_t kReleaseAhead = 8;

// The objects read, by index, each with one reference of the archive's;
// they are released first to last when the table goes.
class Archive::LoadedObjects {
public:
    explicit LoadedObjects(uint32_t planned) { m_objects.reserve(planned < kMaxPlannedSlots ? planned : kMaxPlannedSlots); }
    ~LoadedObjects() {
        size_t count = m_objects.size();
        for (size_t i = 0; i < count; ++i) {
            if (i + kReleaseAhead < count) __builtin_prefetch(m_objects[i + kReleaseAhead]);
            if (m_objects[i]) m_objects[i]->Release();
        }
    }
    uint32_t size() const { return static_cast<uint32_t>(m_objects.size()); }
    Object* get(uint32_t index) const { return m_objects[index]; }
    // The objects whose contents are being read, outermost first.
    void open(Object* object) { m_open.push_back(object); }
    void close(Object* object) {
        if (!m_open.empty() && m_open.back() == object) m_open.pop_back();
    }
    bool isOpen(const Object* object) const {
        for (auto it = m_open.rbegin(); it != m_open.rend(); ++it)
            if (*it == object) return true;
        return false;
    }
    // Takes over one reference of the caller's.
    void adopt(Object* object) {
        if (m_objects.size() < m_objects.capacity())
            m_objects.push_back(object);
        else
            append(m_objects, object);
    }

private:
    std::vector<Object*> m_objects;
    std::vector<Object*> m_open;
};

// The texts read, in the order read.
class Archive::LoadedTexts {
public:
    explicit LoadedTexts(uint32_t planned) { m_texts.reserve(planned < kMaxPlannedSlots ? planned : kMaxPlannedSlots); }
    ~LoadedTexts() {
        for (size_t i = 0; i + kReleaseAhead < m_texts.size(); ++i) {
            __builtin_prefetch(m_texts[i + kReleaseAhead].getArray());
            String gone(std::move(m_texts[i]));
        }
    }
    uint32_t size() const { return static_cast<uint32_t>(m_texts.size()); }
    const String& get(uint32_t index) const { return m_texts[index]; }
    void add(const String& text) {
        if (m_texts.size() < m_texts.capacity())
            m_texts.push_back(text);
        else
            append(m_texts, text);
    }

private:
    std::vector<String> m_texts;
};

// ---------------------------------------------------------------------------
// Construction and state

Archive::Archive(IMedium* medium, const String& name, uint32_t flags)
    : m_strName(name), m_nFlags(flags), m_pMedium(medium) {
    init();
}

Archive::Archive(InputStream* in, const String& name, uint32_t flags)
    : m_strName(name), m_nFlags(flags), m_pMedium(InputStreamMedium::create(in)) {
    init();
    chooseReadAhead(in);
}

Archive::Archive(OutputStream* out, const String& name, uint32_t flags)
    : m_strName(name), m_nFlags(flags), m_pMedium(OutputStreamMedium::create(out)) {
    init();
}

Archive::~Archive() {
    if (IsStoring() && m_pMedium) {
        // A destructor cannot pass a failure on; the bytes that reached the
        // medium stay there and the failure is reported on the trace. Bytes
        // still buffered (an object whose writing failed) go out first, as
        // they would have been written before the failure.
        try {
            pushWritten();
            if (!(m_nFlags & kFinished)) m_pMedium->flush();
        } catch (Throwable* e) {
            libraryModule().trace("Archive: flush failed: " + e->getMessage() + "\n");
            Throwable::Delete(e);
        }
    }
    if (IsLoading() && m_pMedium) giveBackUnread();
    if (m_pMedium) m_pMedium->close();
    m_pMedium = nullptr;
    dropTables();
    freeBuffer();
}

void Archive::init() {
    m_nObjectSchema = kNoSchema;
    m_nMapCount = 0;
    m_nHashSize = kDefaultHashSize;
    m_nGrowSize = IsLoading() ? kDefaultLoadGrowSize : kDefaultStoreGrowSize;
    m_nLoadDepth = 0;
    dropTables();
}

void Archive::setStoreParams(uint32_t hashSize, uint32_t growSize) {
    m_nHashSize = hashSize;
    m_nGrowSize = growSize;
}

void Archive::setLoadParams(uint32_t growSize) { m_nGrowSize = growSize; }

uint32_t Archive::getObjectSchema() {
    uint32_t schema = m_nObjectSchema;
    m_nObjectSchema = kNoSchema;
    return schema;
}

template <class T>
static void releaseTable(T*& table) {
    if (table) table->Release();
    table = nullptr;
}

// The object, string and schema tables; the loaded objects lose the
// archive's references with them.
void Archive::dropObjectTables() {
    // The schema table goes, so the schemas remembered with classes go too.
    std::memset(m_knownClasses, 0, sizeof m_knownClasses);
    m_pLastStoredClass = nullptr;
    m_nLastStoredClassIndex = 0;
    delete m_pObjectMap;
    m_pObjectMap = nullptr;
    delete m_pLoadedObjects;
    m_pLoadedObjects = nullptr;
    delete m_pStringMap;
    m_pStringMap = nullptr;
    delete m_pLoadedStrings;
    m_pLoadedStrings = nullptr;
    releaseTable(m_pSchemaMap);
}

void Archive::dropTables() {
    dropObjectTables();
    releaseTable(m_pClassMap);
}

void Archive::abort() {
    dropObjectTables();
    m_nFlags |= kFinished;
}

void Archive::checkCount() {
    if (m_nMapCount >= kMaxMapCount) fail(EArchive::kBadFormat);
}

void Archive::fail(int32_t cause) const { throwArchiveException(cause, m_strName); }

// The tables of one direction used on an archive of the other would mix
// indices of both; refuse instead.
void Archive::requireStoring() {
    if (IsLoading()) fail(EArchive::kReadOnly);
}

void Archive::requireLoading() {
    if (IsStoring()) fail(EArchive::kWriteOnly);
}

// ---------------------------------------------------------------------------
// Raw values

// ---------------------------------------------------------------------------
// The buffer

// An archive over a caller's stream leaves the stream just past the bytes it
// used, so the owner can go on reading there: it reads ahead only where it
// can give back what it did not use, by resetting to the stream's mark (set
// at each fill) and skipping what it used. That mark replaces any the owner
// set before. A stream without marks is asked for what is needed only.
void Archive::chooseReadAhead(InputStream* in) {
    m_pInput = in;
    m_readAhead = in && in->markSupported() ? kGiveBackMark : kReadExactly;
}

void Archive::startBuffering() {
    if (!m_pBuffer) m_pBuffer = new uint8_t[kBufferSize];
}

void Archive::freeBuffer() {
    delete[] m_pBuffer;
    m_pBuffer = m_pReadNext = m_pReadEnd = m_pWriteNext = m_pWriteEnd = nullptr;
    m_pLastTextAt = nullptr;
}

// Up to n bytes straight from the medium; a short delivery is the end.
uint32_t Archive::readMedium(uint8_t* p, uint32_t n) {
    uint32_t done = 0;
    while (done < n) {
        uint32_t got = m_pMedium->read(p + done, n - done);
        if (got == 0 || got > n - done) break;
        done += got;
    }
    return done;
}

// Makes at least `need` bytes (at most the buffer's size) lie in the
// buffer unless the medium ends first; answers how many lie there.
uint32_t Archive::fillBuffer(uint32_t need) {
    startBuffering();
    uint32_t kept = static_cast<uint32_t>(m_pReadEnd - m_pReadNext);
    if (kept) std::memmove(m_pBuffer, m_pReadNext, kept);
    m_pLastTextAt = nullptr;
    m_pReadNext = m_pBuffer;
    m_pReadEnd = m_pBuffer + kept;
    bool exact = m_readAhead == kReadExactly || (m_readAhead == kGiveBackMark && kept > 0);
    if (m_readAhead == kGiveBackMark && kept == 0) {
        m_pInput->mark(static_cast<int>(2 * kBufferSize));
        m_nSinceMark = 0;
    }
    uint32_t limit = exact ? need : kBufferSize;
    while (static_cast<uint32_t>(m_pReadEnd - m_pReadNext) < need) {
        uint32_t room = limit - static_cast<uint32_t>(m_pReadEnd - m_pBuffer);
        uint32_t got = m_pMedium->read(m_pReadEnd, room);
        if (got == 0 || got > room) break;
        m_pReadEnd += got;
        m_nSinceMark += got;
    }
    return static_cast<uint32_t>(m_pReadEnd - m_pReadNext);
}

void Archive::giveBackUnread() {
    uint32_t unused = static_cast<uint32_t>(m_pReadEnd - m_pReadNext);
    m_pReadNext = m_pReadEnd;
    if (unused == 0 || m_readAhead != kGiveBackMark) return;
    try {
        m_pInput->reset();
        m_pInput->skip(static_cast<int32_t>(m_nSinceMark - unused));
    } catch (Throwable* e) {
        libraryModule().trace("Archive: the stream could not take back unread bytes: " + e->getMessage() + "\n");
        Throwable::Delete(e);
    }
}

// Sends what gathered in the buffer to the medium; outside an object the
// buffer then stays closed, so later calls write through.
void Archive::pushWritten() {
    if (!m_pBuffer || !m_pWriteNext) return;
    uint32_t n = static_cast<uint32_t>(m_pWriteNext - m_pBuffer);
    m_pWriteNext = m_pBuffer;
    m_pWriteEnd = m_nStoreDepth > 0 ? m_pBuffer + kBufferSize : m_pBuffer;
    if (n) m_pMedium->write(m_pBuffer, n);
}

void Archive::writeSlow(const void* buffer, uint32_t n) {
    if (IsStoring()) pushWritten();
    if (n == 0) return;
    if (m_nStoreDepth > 0 && n < kBufferSize && m_pWriteNext) {
        std::memcpy(m_pWriteNext, buffer, n);
        m_pWriteNext += n;
        return;
    }
    m_pMedium->write(buffer, n);
}

// ---------------------------------------------------------------------------
// Raw values

uint32_t Archive::read(void* buffer, uint32_t n) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t kept = static_cast<uint32_t>(m_pReadEnd - m_pReadNext);
    uint32_t done = kept < n ? kept : n;
    if (done) {
        std::memcpy(out, m_pReadNext, done);
        m_pReadNext += done;
    }
    if (done == n) return n;
    uint32_t left = n - done;
    if (left >= kDirectRead || IsStoring()) return done + readMedium(out + done, left);
    uint32_t got = fillBuffer(left);
    uint32_t take = got < left ? got : left;
    std::memcpy(out + done, m_pReadNext, take);
    m_pReadNext += take;
    return done + take;
}

void Archive::write(const void* buffer, uint32_t n) {
    if (n == 0) return;
    if (static_cast<uint32_t>(m_pWriteEnd - m_pWriteNext) >= n) {
        std::memcpy(m_pWriteNext, buffer, n);
        m_pWriteNext += n;
        return;
    }
    writeSlow(buffer, n);
}

// Every value, count and tag must arrive whole: a short read is the end of
// the archive, never a value made of leftover bytes.
void Archive::readExactSlow(void* buffer, uint32_t n) {
    if (read(buffer, n) != n) fail(EArchive::kEndOfFile);
}

uint64_t Archive::readNumberSlow(size_t size) {
    uint64_t value = 0;
    readExactSlow(&value, static_cast<uint32_t>(size));
    return orderNumber(value, size);
}

uint8_t Archive::readByteSlow() {
    uint8_t v;
    readExactSlow(&v, 1);
    return v;
}


float Archive::readFloat() {
    uint32_t bits = readDword();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}



void Archive::writeFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    writeDword(bits);
}


// ---------------------------------------------------------------------------
// Counts and integers

void Archive::writeCountSlow(uint32_t count) {
    if (count < kWordFollows) {
        writeByte(static_cast<uint8_t>(count));
    } else if (count <= 0xFDFF) {
        writeByte(kWordFollows);
        writeWord(static_cast<uint16_t>(count));
    } else {
        writeByte(kDwordFollows);
        writeDword(count);
    }
}

uint32_t Archive::readCountSlow() {
    uint8_t b = readByte();
    if (b < kWordFollows) return b;
    if (b == kWordFollows) return readWord();
    return readDword();
}

void Archive::writeIntSlow(int32_t value) {
    if (value >= -127 && value <= 126) {
        writeByte(static_cast<uint8_t>(value + 127));
    } else if (value >= 127 && value <= 0xFDFF) {
        writeByte(kWordFollows);
        writeWord(static_cast<uint16_t>(value));
    } else {
        writeByte(kDwordFollows);
        writeDword(static_cast<uint32_t>(value));
    }
}

int32_t Archive::readIntSlow() {
    uint8_t b = readByte();
    if (b < kWordFollows) return static_cast<int32_t>(b) - 127;
    if (b == kWordFollows) return readWord();
    return static_cast<int32_t>(readDword());
}

// ---------------------------------------------------------------------------
// Strings

void Archive::writeLength(uint32_t length) {
    if (length < kStringBackReference) {
        writeByte(static_cast<uint8_t>(length));
    } else if (length < kWideStringMarker) {
        writeByte(kDwordFollows);
        writeWord(static_cast<uint16_t>(length));
    } else {
        writeByte(kDwordFollows);
        writeWord(kLongStringMarker);
        writeDword(length);
    }
}

void Archive::writeString(const String& text) {
    requireStoring();
    uint32_t length = static_cast<uint32_t>(text.length());
    if (length == 0) {
        writeByte(0);
        return;
    }
    if (!m_pStringMap) m_pStringMap = new StoredTexts(kStringHashSize);
    const char* bytes = text.data();
    if (uint32_t index = m_pStringMap->findOrEnter(bytes, length)) {
        writeByte(kStringBackReference);
        writeCount(index);
        return;
    }
    writeLength(length);
    write(bytes, length);
}

// A length code: a length, or one of the back-reference and 16-bit markers.
uint32_t Archive::readLengthCode(bool* backReference, bool* wide) {
    *backReference = false;
    *wide = false;
    uint8_t b = readByte();
    if (b < kStringBackReference) return b;
    if (b == kStringBackReference) {
        *backReference = true;
        return 0;
    }
    uint16_t w = readWord();
    if (w == kWideStringMarker) {
        *wide = true;
        return 0;
    }
    if (w == kLongStringMarker) return readDword();
    return w;
}

// Reads `length` bytes; long texts arrive piece by piece so that a length
// the input cannot back fails before much is allocated.
String Archive::readStringBytes(uint32_t length) {
    if (length > 0x7FFFFFFFu) fail(EArchive::kBadFormat);
    if (length <= kStackPiece) {
        // Most texts are short: read onto the stack, interned from there.
        char bytes[kStackPiece];
        readExact(bytes, length);
        return String(bytes, static_cast<int>(length));
    }
    if (length <= kReadPiece) {
        std::vector<char> bytes(length);
        if (read(bytes.data(), length) != length) fail(EArchive::kEndOfFile);
        return String(bytes.data(), static_cast<int>(length));
    }
    std::vector<char> bytes;
    for (uint32_t done = 0; done < length;) {
        uint32_t piece = length - done < kReadPiece ? length - done : kReadPiece;
        bytes.resize(done + piece);
        if (read(bytes.data() + done, piece) != piece) fail(EArchive::kEndOfFile);
        done += piece;
    }
    return String(bytes.data(), static_cast<int>(length));
}

// 16-bit text, each unit least significant byte first whatever the swap
// flag, converted as the String constructor from 16-bit text converts.
String Archive::readWideString() {
    bool backReference, wide;
    uint32_t units = readLengthCode(&backReference, &wide);
    // A marker in place of the unit count names no text.
    if (backReference || wide || units > 0x3FFFFFFFu) fail(EArchive::kBadFormat);
    std::vector<char16_t> text;
    uint8_t piece[2 * 1024];
    for (uint32_t done = 0; done < units;) {
        uint32_t n = units - done < 1024 ? units - done : 1024;
        if (read(piece, 2 * n) != 2 * n) fail(EArchive::kEndOfFile);
        ByteReader units(piece, 2 * n);
        for (uint32_t i = 0; i < n; ++i) text.push_back(static_cast<char16_t>(units.u16()));
        done += n;
    }
    return String(text.data(), static_cast<int>(units));
}

String Archive::readString() {
    String text;
    readString(text);
    return text;
}

// The caller's String changes only once the whole text has been read.
void Archive::readString(String& text) {
    requireLoading();
    uint8_t b = readByte();
    if (b < kStringBackReference) {
        if (b == 0) {
            text = String();
            return;
        }
        prefetchNextText(m_pReadNext - 1);
        readTextOfLength(b, text);
        return;
    }
    if (b == kStringBackReference) {
        uint32_t index = readCount();
        if (index == 0 || !m_pLoadedStrings || index > m_pLoadedStrings->size()) fail(EArchive::kBadFormat);
        text = m_pLoadedStrings->get(index - 1);
        return;
    }
    uint16_t w = readWord();
    if (w == kWideStringMarker) {
        String wide = readWideString();
        if (!m_pLoadedStrings) m_pLoadedStrings = new LoadedTexts(m_nGrowSize);
        m_pLoadedStrings->add(wide);
        text = std::move(wide);
        return;
    }
    uint32_t length = w == kLongStringMarker ? readDword() : w;
    if (length == 0)
        text = String();
    else
        readTextOfLength(length, text);
}

// Records of one kind carry their texts at one distance from each other (a
// name in every element of a list). When the last three new texts, each
// with a one-byte length, lay at one distance, the bytes twice that
// distance past the latest are taken for the text after next and its
// intern-table look-up is started now, so its lines arrive while two
// records are read (one record ahead left too little time). Only a hint:
// nothing is read past the buffer's end, and bytes that turn out to be no
// text cost a hash.
void Archive::prefetchNextText(const uint8_t* at) {
    constexpr uint32_t kLongestHinted = 64;
    const uint8_t* last = m_pLastTextAt;
    m_pLastTextAt = at;
    size_t stride = last && last < at ? static_cast<size_t>(at - last) : 0;
    bool steady = stride != 0 && stride == m_nLastTextStride;
    m_nLastTextStride = stride;
    if (!steady || static_cast<size_t>(m_pReadEnd - at) <= 2 * stride) return;
    const uint8_t* next = at + 2 * stride;
    uint32_t length = *next;
    if (length == 0 || length > kLongestHinted || static_cast<size_t>(m_pReadEnd - next) <= length) return;
    String::prefetchInterned(reinterpret_cast<const char*>(next + 1), static_cast<int>(length));
}

// A new text of `length` bytes, entered in the table of texts read. A text
// that lies whole in the buffer is interned straight from there.
void Archive::readTextOfLength(uint32_t length, String& text) {
    String read;
    if (static_cast<uint32_t>(m_pReadEnd - m_pReadNext) >= length) {
        read = String(reinterpret_cast<const char*>(m_pReadNext), static_cast<int>(length));
        m_pReadNext += length;
    } else {
        read = readStringBytes(length);
    }
    if (!m_pLoadedStrings) m_pLoadedStrings = new LoadedTexts(m_nGrowSize);
    m_pLoadedStrings->add(read);
    text = std::move(read);
}

// ---------------------------------------------------------------------------
// Classes and objects

// The index of a stored object or class; 0 when it was not written yet.
uint32_t Archive::storedIndex(const void* key) const { return m_pObjectMap->find(key); }

// Gives the object or class the next index.
void Archive::enterStored(const void* key) {
    checkCount();
    m_pObjectMap->put(key, m_nMapCount++);
}

void Archive::mapObject(Object* object) {
    if (IsStoring()) {
        if (!m_pObjectMap) {
            m_pObjectMap = new StoredObjects(m_nHashSize);
            m_nMapCount = 1;
        }
        if (object) enterStored(object);
        return;
    }
    if (!m_pLoadedObjects) openLoadTables();
    if (!object) return;
    checkCount();
    // The table takes over the caller's reference.
    m_pLoadedObjects->adopt(object);
    ++m_nMapCount;
}

// The loading tables, with index 0 for the null object.
void Archive::openLoadTables() {
    m_pLoadedObjects = new LoadedObjects(m_nGrowSize);
    m_pLoadedObjects->adopt(nullptr);
    m_pClassMap = new HashTable;
    m_pClassMap->setTypes(3, 2);  // indices hash as themselves
    m_nMapCount = 1;
}

// A class whose objects are never archived was named to write or read one.
void Archive::refuseUnserializable(IClass* cls, bool reading) const {
    if (reading)
        libraryModule().trace("Warning: Cannot call ReadClass/readObject for " + cls->getClassName() + ".\n");
    else
        libraryModule().trace("Warning: Cannot call WriteClass/writeObject for " + cls->getClassName() + ".\n");
    throw new NotSupportedException();
}

// A reference to index i: one word below 0x7FFF, else the word 0x7FFF and
// 32 bits; class references carry the class bit in either form.
void Archive::writeReference(uint32_t index, bool isClass) {
    if (index < kLongTag) {
        writeWord(static_cast<uint16_t>((isClass ? kClassTagBit : 0) | index));
    } else {
        writeWord(kLongTag);
        writeDword((isClass ? kClassTagBit32 : 0) | index);
    }
}

void Archive::writeClass(IClass* cls) {
    if (cls->getSchema() == kSchemaNotSerializable) refuseUnserializable(cls, false);
    requireStoring();
    if (!m_pObjectMap) mapObject(nullptr);
    if (cls == m_pLastStoredClass) {
        writeReference(m_nLastStoredClassIndex, true);
        return;
    }
    uint32_t index = storedIndex(cls);
    if (index) {
        writeReference(index, true);
    } else {
        writeWord(kNewClassTag);
        storeClass(cls);
        index = m_nMapCount;
        enterStored(cls);
    }
    m_pLastStoredClass = cls;
    m_nLastStoredClassIndex = index;
}

void Archive::storeClass(IClass* cls) {
    String name = cls->getClassName();
    writeWord(static_cast<uint16_t>(cls->getSchema()));
    writeCount(static_cast<uint32_t>(name.length()));
    write(name.data(), static_cast<uint32_t>(name.length()));
}

// The outermost object gathers its bytes in the buffer and sends them on
// when done; a failure leaves them there for the destructor to send.
void Archive::writeObject(Object* object) {
    requireStoring();
    if (m_nStoreDepth > 0) {
        writeObjectContents(object);
        return;
    }
    startBuffering();
    if (!m_pWriteNext) m_pWriteNext = m_pBuffer;
    m_pWriteEnd = m_pBuffer + kBufferSize;
    {
        struct Scope {
            Archive* ar;
            ~Scope() {
                if (--ar->m_nStoreDepth == 0) ar->m_pWriteEnd = ar->m_pWriteNext;
            }
        } scope{this};
        ++m_nStoreDepth;
        writeObjectContents(object);
    }
    pushWritten();
}

// A new object is entered where the look-up that missed it ended, unless
// its class record changed the table meanwhile.
void Archive::writeObjectContents(Object* object) {
    if (!m_pObjectMap) mapObject(nullptr);
    if (!object) {
        writeWord(0);
        return;
    }
    StoredObjects::Probe probe;
    if (uint32_t index = m_pObjectMap->find(object, &probe)) {
        writeReference(index, false);
        return;
    }
    writeClass(object->getClass());
    checkCount();
    m_pObjectMap->putNew(object, m_nMapCount++, probe);
    object->serialize(*this);
}

IClass* Archive::loadClass(uint32_t* schema) {
    uint16_t stored = readWord();
    uint32_t length = readCount();
    char name[kMaxClassNameLength];
    // A name longer than any class's is not a class; a name cut short is
    // the end of the data.
    if (length >= kMaxClassNameLength) return nullptr;
    readExact(name, length);
    String className(name, static_cast<int>(length));
    IClass* cls = globalRuntime()->findClass(className);
    if (!cls) {
        libraryModule().trace("Warning: Cannot load " + className + " from archive.  Class not defined.\n");
        return nullptr;
    }
    // Only classes whose objects are archived are made from an archive;
    // anything else named here is not what a writer could have produced.
    if (!cls->isObject() || cls->getSchema() == kSchemaNotSerializable) return nullptr;
    uint32_t current = cls->getSchema();
    if ((current & 0x7FFFFFFF) != stored) {
        if (!(current & kSchemaAcceptOlder)) fail(EArchive::kBadSchema);
        if (!m_pSchemaMap) m_pSchemaMap = new HashTable;
        m_pSchemaMap->put(cls, asKey(stored));
    }
    *schema = stored;
    return cls;
}

// The schema a reference to a known class carries: the older one read for
// it, whatever its value, or the class's own.
uint32_t Archive::schemaOf(IClass* cls) const {
    if (m_pSchemaMap) {
        void* key = cls;
        if (void* slot = m_pSchemaMap->getImpl().get(&key))
            return static_cast<uint32_t>(*static_cast<uintptr_t*>(slot));
    }
    return cls->getSchema() & 0x7FFFFFFF;
}

// The class read under an index, and the schema a reference to it carries;
// null for an index that names no class.
IClass* Archive::knownClass(uint32_t index, uint32_t* schema) {
    KnownClass& slot = m_knownClasses[index % kKnownClassSlots];
    if (slot.cls && slot.index == index) {
        *schema = slot.schema;
        return slot.cls;
    }
    IClass* cls = index == 0 ? nullptr : static_cast<IClass*>(m_pClassMap->get(asKey(index)));
    if (!cls) return nullptr;
    *schema = schemaOf(cls);
    slot = KnownClass{index, *schema, cls};
    return cls;
}

// A tag word and, for the long form, its 32 bits: the index with the class
// bit on top.
uint32_t Archive::readTag(uint16_t* word) {
    uint16_t w = readWord();
    *word = w;
    return w == kLongTag ? readDword() : (static_cast<uint32_t>(w & kClassTagBit) << 16) | (w & 0x7FFF);
}

// The class a class tag names: a new class record, or a class read before.
IClass* Archive::classOfTag(uint16_t word, uint32_t tag, uint32_t* schema) {
    if (word == kNewClassTag) return enterNewClass(schema);
    IClass* cls = knownClass(tag & 0x7FFFFFFF, schema);
    if (!cls) fail(EArchive::kBadFormat);
    return cls;
}

IClass* Archive::enterNewClass(uint32_t* schema) {
    IClass* cls = loadClass(schema);
    if (!cls) fail(EArchive::kBadClass);
    checkCount();
    m_pClassMap->put(asKey(m_nMapCount), cls);
    m_pLoadedObjects->adopt(nullptr);  // class slots hold no object
    ++m_nMapCount;
    // The record may have changed the schema an older index carries.
    std::memset(m_knownClasses, 0, sizeof m_knownClasses);
    return cls;
}

IClass* Archive::readClass(IClass* expected, uint32_t* schemaOut, uint32_t* tagOut) {
    if (expected && expected->getSchema() == kSchemaNotSerializable) refuseUnserializable(expected, true);
    requireLoading();
    if (!m_pLoadedObjects) openLoadTables();
    uint16_t word;
    uint32_t tag = readTag(&word);
    if (!(tag & kClassTagBit32)) {
        if (!tagOut) fail(EArchive::kBadFormat);
        *tagOut = tag;
        return nullptr;
    }
    uint32_t schema;
    IClass* cls = classOfTag(word, tag, &schema);
    if (expected && !cls->isDerivedFrom(expected)) fail(EArchive::kBadClass);
    if (schemaOut)
        *schemaOut = schema;
    else
        m_nObjectSchema = schema;
    if (tagOut) *tagOut = tag;
    return cls;
}

Object* Archive::readObject(IClass* expected) {
    if (expected && expected->getSchema() == kSchemaNotSerializable) refuseUnserializable(expected, true);
    requireLoading();
    if (!m_pLoadedObjects) openLoadTables();
    uint16_t word;
    uint32_t tag = readTag(&word);
    if (!(tag & kClassTagBit32)) return referencedObject(tag, expected);
    uint32_t schema;
    IClass* cls = classOfTag(word, tag, &schema);
    if (expected && !cls->isDerivedFrom(expected)) fail(EArchive::kBadClass);
    if (m_nLoadDepth > 0) return readNewObject(cls, schema);
    uint32_t first = m_pLoadedObjects->size();
    try {
        return readNewObject(cls, schema);
    } catch (...) {
        emptyCollectionsFrom(first);
        throw;
    }
}

// A refused read gives nobody what it made. Its collections are emptied, so
// that one holding itself or an object that holds it (the archive may say
// so) is freed with the rest when the table lets go.
void Archive::emptyCollectionsFrom(uint32_t first) {
    if (!m_pLoadedObjects) return;
    for (uint32_t i = first; i < m_pLoadedObjects->size(); ++i) {
        Object* object = m_pLoadedObjects->get(i);
        if (VectorHelper* vector = dynamic_cast<VectorHelper*>(object))
            vector->clear();
        else if (LinkedListHelper* list = dynamic_cast<LinkedListHelper*>(object))
            list->clear();
        else if (HashTableHelper* table = dynamic_cast<HashTableHelper*>(object))
            table->clear();
    }
}

// An object read before, with a new reference for the caller.
Object* Archive::referencedObject(uint32_t tag, IClass* expected) {
    if (tag >= m_pLoadedObjects->size()) fail(EArchive::kBadFormat);
    Object* object = m_pLoadedObjects->get(tag);
    if (!object) return nullptr;
    if (expected && !expected->isKindOf(object)) fail(EArchive::kBadClass);
    object->AddRef();
    return object;
}

bool Archive::isBeingRead(const Object* object) const {
    return object && m_pLoadedObjects && m_pLoadedObjects->isOpen(object);
}

// An object still being read contains the place being read: a counted link
// to it would be a cycle that keeps the whole graph alive, whether the read
// ends well or is refused.
Object* Archive::readOwnedObject(IClass* expected) {
    Object* object = readObject(expected);
    if (object && isBeingRead(object)) {
        object->Release();
        fail(EArchive::kBadFormat);
    }
    return object;
}

Object* Archive::readNewObject(IClass* cls, uint32_t schema) {
    if (m_nLoadDepth >= kMaxLoadDepth) fail(EArchive::kBadFormat);
    checkCount();
    Object* object = static_cast<Object*>(cls->createObject());
    if (!object) throw new OutOfMemoryError();
    // The table's reference keeps the object for later back-references;
    // the creation reference goes to the caller once the contents are read.
    object->AddRef();
    try {
        m_pLoadedObjects->adopt(object);
    } catch (...) {
        object->Release();
        object->Release();
        throw;
    }
    ++m_nMapCount;
    struct Guard {
        Archive* ar;
        Object* object;
        uint32_t savedSchema;
        bool done = false;
        ~Guard() {
            --ar->m_nLoadDepth;
            if (ar->m_pLoadedObjects) ar->m_pLoadedObjects->close(object);
            if (!done) object->Release();
        }
    } guard{this, object, m_nObjectSchema};
    ++m_nLoadDepth;
    m_pLoadedObjects->open(object);
    m_nObjectSchema = schema;
    object->serialize(*this);
    m_nObjectSchema = guard.savedSchema;
    guard.done = true;
    return object;
}

Object* archiveReadObject(Archive& ar, IClass* expected) { return ar.readObject(expected); }

Archive& operator<<(Archive& ar, Object* object) {
    ar.writeObject(object);
    return ar;
}

Archive& operator>>(Archive& ar, Object*& object) {
    object = ar.readObject();
    return ar;
}

void registerArchiveClasses() {
    EArchive::initClass();
    EArchive::s_class.setElementsPerBlock(0);
    EArchive::registerClass();
}
