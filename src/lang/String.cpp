#include "lang/String.h"
#include "lang/Throwable.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <mutex>
#include <new>

#include "core/Class.h"
#include "core/Module.h"
#include "lang/CharArray.h"
#include "lang/UnicodeString.h"
#include "memory/Memory.h"

// ---------------------------------------------------------------------------
// C-locale character helpers

bool asciiIsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
char asciiToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char asciiToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

int asciiCompareNoCase(const char* a, const char* b, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        int ca = static_cast<unsigned char>(asciiToLower(a[i]));
        int cb = static_cast<unsigned char>(asciiToLower(b[i]));
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
    return 0;
}

int32_t hashChars(const char* text, int count) {
    uint32_t h = 0;
    for (int i = 0; i < count; ++i) h = h * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])));
    return static_cast<int32_t>(h);
}

int formatC(char* buffer, size_t size, const char* format, ...) {
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    locale_t previous = uselocale(cLocale);
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, size, format, args);
    va_end(args);
    uselocale(previous);
    return n;
}

// ---------------------------------------------------------------------------
// Intern tables: buffers by content, holding no reference. One lock guards
// both tables and the plain counts of borrowed buffers, since strings are
// made and dropped on several threads.

namespace {

std::mutex& internLock() {
    static std::mutex* s_lock = new std::mutex;
    return *s_lock;
}

class InternTable {
public:
    explicit InternTable(int buckets) : m_nBuckets(buckets), m_nCount(0), m_pBuckets(new Node*[buckets]()) {}
    ~InternTable() {
        for (int i = 0; i < m_nBuckets; ++i) {
            for (Node* n = m_pBuckets[i]; n;) {
                Node* next = n->next;
                delete n;
                n = next;
            }
        }
        delete[] m_pBuckets;
    }

    ICharArray* find(const char* text, int count, int32_t hash) const {
        for (Node* n = m_pBuckets[bucketOf(hash)]; n; n = n->next) {
            if (n->hash == hash && n->array->length() == count && std::memcmp(n->array->data(), text, count) == 0)
                return n->array;
        }
        return nullptr;
    }

    void put(ICharArray* array, int32_t hash) {
        // Chains stay short however many texts live at once.
        if (m_nCount >= 2 * m_nBuckets) rehash(2 * m_nBuckets + 1);
        Node*& head = m_pBuckets[bucketOf(hash)];
        head = new Node{array, hash, head};
        ++m_nCount;
    }

    // Removes the entry only while it still names this buffer, so a newer
    // buffer of the same text stays findable.
    void remove(ICharArray* array, int32_t hash) {
        for (Node** link = &m_pBuckets[bucketOf(hash)]; *link; link = &(*link)->next) {
            if ((*link)->array == array) {
                Node* dead = *link;
                *link = dead->next;
                delete dead;
                --m_nCount;
                return;
            }
        }
    }

private:
    struct Node {
        ICharArray* array;
        int32_t hash;
        Node* next;
    };
    int bucketOf(int32_t hash) const { return static_cast<int>(static_cast<uint32_t>(hash) % m_nBuckets); }

    // Relinks every node into a larger bucket array; chain order within a
    // bucket does not matter, as every text has at most one live entry.
    void rehash(int buckets) {
        Node** grown = new (std::nothrow) Node*[buckets]();
        if (!grown) return;
        for (int i = 0; i < m_nBuckets; ++i) {
            for (Node* n = m_pBuckets[i]; n;) {
                Node* next = n->next;
                Node*& head = grown[static_cast<uint32_t>(n->hash) % static_cast<uint32_t>(buckets)];
                n->next = head;
                head = n;
                n = next;
            }
        }
        delete[] m_pBuckets;
        m_pBuckets = grown;
        m_nBuckets = buckets;
    }

    int m_nBuckets;
    int m_nCount;
    Node** m_pBuckets;
};

InternTable* s_pCopiedTexts = nullptr;
InternTable* s_pConstantTexts = nullptr;

// Takes a reference on a buffer found in a table unless it is already dying.
bool tryAddRef(int32_t* count) {
    int32_t current = __atomic_load_n(count, __ATOMIC_ACQUIRE);
    while (current > 0) {
        if (__atomic_compare_exchange_n(count, &current, current + 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return true;
    }
    return current < 0;  // static buffers never die
}

// Inline buffers: header, characters and NUL in one block of the string heap.
template <class LengthT>
class InlineCharArray final : public ICharArray {
public:
    static InlineCharArray* create(int length) {
        size_t size = blockSize(length);
        void* block = globalAllocString(size);
        if (!block) return nullptr;
        return new (block) InlineCharArray(length);
    }

    HRESULT QueryInterface(REFIID, void**) override { return E_FAIL; }
    ULONG AddRef() override {
        if (m_nRefCount < 0) return 1;
        return static_cast<ULONG>(__atomic_add_fetch(&m_nRefCount, 1, __ATOMIC_ACQ_REL));
    }
    ULONG Release() override {
        if (m_nRefCount < 0) return 1;
        int32_t count = __atomic_sub_fetch(&m_nRefCount, 1, __ATOMIC_ACQ_REL);
        if (count <= 0) destroy(count);
        return static_cast<ULONG>(count);
    }
    const char* data() const override { return m_chars; }
    int length() const override { return static_cast<int>(m_nLength); }

    char* chars() { return m_chars; }
    int32_t* countWord() { return &m_nRefCount; }

    // The dispatch table of this kind, read from a probe built in place.
    static const void* tablePointer() {
        alignas(InlineCharArray) unsigned char storage[sizeof(InlineCharArray)];
        return *reinterpret_cast<const void* const*>(new (storage) InlineCharArray(0));
    }

private:
    explicit InlineCharArray(int length) : m_nRefCount(1), m_nLength(static_cast<LengthT>(length)) {
        m_chars[length] = '\0';
    }
    static size_t blockSize(int length) { return memberOffset(&InlineCharArray::m_chars) + length + 1; }

    void destroy(int32_t count) {
        if (count == 0) {
            std::lock_guard<std::mutex> guard(internLock());
            if (s_pCopiedTexts) s_pCopiedTexts->remove(this, hashChars(m_chars, length()));
        }
        size_t size = blockSize(length());
        this->~InlineCharArray();
        globalFreeString(this, size);
    }

    int32_t m_nRefCount;
    LengthT m_nLength;
    char m_chars[1];
};

typedef InlineCharArray<uint8_t> CharArrayLen8;
typedef InlineCharArray<uint16_t> CharArrayLen16;
typedef InlineCharArray<uint32_t> CharArrayLen32;

char* writableChars(ICharArray* array) { return const_cast<char*>(array->data()); }

}  // namespace

EmptyCharArray EmptyCharArray::s_instance;

void createStringInternTables() {
    std::lock_guard<std::mutex> guard(internLock());
    if (!s_pCopiedTexts) s_pCopiedTexts = new InternTable(10007);
    if (!s_pConstantTexts) s_pConstantTexts = new InternTable(1009);
}

void destroyStringInternTables() {
    std::lock_guard<std::mutex> guard(internLock());
    delete s_pCopiedTexts;
    s_pCopiedTexts = nullptr;
    delete s_pConstantTexts;
    s_pConstantTexts = nullptr;
}

// ---------------------------------------------------------------------------
// Borrowed-text buffers

ConstCharArrayClass ConstCharArray::s_class;
String ConstCharArray::s_className("ConstCharArray");

ConstCharArrayClass::ConstCharArrayClass() {
    init(String("ConstCharArray"), String(), sizeof(ConstCharArray), nullptr);
    setSchema(kSchemaNotSerializable);
    setNotObject();
    setElementsPerBlock(128);
}

String ConstCharArrayClass::toString(const void* object) {
    const ConstCharArray* array = static_cast<const ConstCharArray*>(object);
    return String(array->data(), array->length());
}

void* ConstCharArrayClass::createObject(const char*, int) { return createObject(); }

void* ConstCharArrayClass::createObject() {
    void* storage = allocObject(sizeof(ConstCharArray), kClassSourcePath, kClassSourceLine);
    return storage ? new (storage) ConstCharArray(nullptr, 0) : nullptr;
}

ConstCharArray::~ConstCharArray() {
    if (m_nRefCount == 0 && m_pData) {
        std::lock_guard<std::mutex> guard(internLock());
        if (s_pConstantTexts) s_pConstantTexts->remove(this, hashChars(m_pData, m_nLength));
    }
}

ULONG ConstCharArray::AddRef() {
    std::lock_guard<std::mutex> guard(internLock());
    return static_cast<ULONG>(++m_nRefCount);
}

ULONG ConstCharArray::Release() {
    int32_t count;
    {
        std::lock_guard<std::mutex> guard(internLock());
        count = --m_nRefCount;
    }
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

namespace {
template <class T>
const void* tableOf(T&& probe) {
    return *reinterpret_cast<const void* const*>(&probe);
}
}  // namespace

const char* charArrayText(const void* storage) {
    static const void* const s_tables[] = {
        CharArrayLen8::tablePointer(), CharArrayLen16::tablePointer(), CharArrayLen32::tablePointer(),
        tableOf(ConstCharArray(nullptr, 0)), tableOf(TempCharArray(nullptr, 0))};
    if (!storage) return nullptr;
    const void* table = *static_cast<const void* const*>(storage);
    for (const void* known : s_tables)
        if (table == known) return static_cast<const ICharArray*>(storage)->data();
    return nullptr;
}

// ---------------------------------------------------------------------------
// Buffer construction

ICharArray* String::allocArray(int length) {
    if (length <= 0) return &EmptyCharArray::s_instance;
    ICharArray* array;
    if (length < 255)
        array = CharArrayLen8::create(length);
    else if (length < 65535)
        array = CharArrayLen16::create(length);
    else
        array = CharArrayLen32::create(length);
    if (!array) throwOutOfMemory();
    return array;
}

static int32_t* inlineCountWord(ICharArray* array) {
    int length = array->length();
    if (length < 255) return static_cast<CharArrayLen8*>(array)->countWord();
    if (length < 65535) return static_cast<CharArrayLen16*>(array)->countWord();
    return static_cast<CharArrayLen32*>(array)->countWord();
}

ICharArray* String::makeInterned(const char* text, int count) {
    if (!text || count <= 0) return &EmptyCharArray::s_instance;
    int32_t hash = hashChars(text, count);
    {
        std::lock_guard<std::mutex> guard(internLock());
        if (s_pCopiedTexts) {
            ICharArray* found = s_pCopiedTexts->find(text, count, hash);
            if (found && tryAddRef(inlineCountWord(found))) return found;
        }
    }
    ICharArray* array = allocArray(count);
    std::memcpy(writableChars(array), text, count);
    std::lock_guard<std::mutex> guard(internLock());
    if (s_pCopiedTexts) {
        // Another thread may have interned the same text meanwhile; the
        // newest buffer wins the entry, the older stays valid on its own.
        if (ICharArray* older = s_pCopiedTexts->find(text, count, hash)) s_pCopiedTexts->remove(older, hash);
        s_pCopiedTexts->put(array, hash);
    }
    return array;
}

ICharArray* String::makeConstant(const char* text, int count) {
    if (!text || count <= 0) return &EmptyCharArray::s_instance;
    int32_t hash = hashChars(text, count);
    {
        std::lock_guard<std::mutex> guard(internLock());
        if (s_pConstantTexts) {
            ConstCharArray* found = static_cast<ConstCharArray*>(s_pConstantTexts->find(text, count, hash));
            if (found && found->length() > 0) {
                // Counts of borrowed buffers are guarded by the same lock.
                int32_t* word = reinterpret_cast<int32_t*>(reinterpret_cast<char*>(found) + sizeof(void*));
                if (*word > 0) {
                    ++*word;
                    return found;
                }
            }
        }
    }
    ConstCharArray* array = new ConstCharArray(text, count);
    std::lock_guard<std::mutex> guard(internLock());
    if (s_pConstantTexts) {
        if (ICharArray* older = s_pConstantTexts->find(text, count, hash)) s_pConstantTexts->remove(older, hash);
        s_pConstantTexts->put(array, hash);
    }
    return array;
}

ICharArray* String::concatArrays(const char* a, int countA, const char* b, int countB) {
    if (countA < 0 || countB < 0 || countA + countB == 0) return &EmptyCharArray::s_instance;
    ICharArray* array = allocArray(countA + countB);
    char* out = writableChars(array);
    if (countA) std::memcpy(out, a, countA);
    if (countB) std::memcpy(out + countA, b, countB);
    return array;
}

ICharArray* String::growArray(ICharArray* array, int extra) {
    ICharArray* grown = allocArray(array->length() + extra);
    if (grown->length() > 0) std::memcpy(writableChars(grown), array->data(), array->length());
    return grown;
}

String String::adoptArray(ICharArray* array) { return String(array); }

// ---------------------------------------------------------------------------
// Construction and assignment

String::String() : m_array(&EmptyCharArray::s_instance) {}
String::String(const String& other) : m_array(other.m_array) { m_array->AddRef(); }
String::String(String&& other) noexcept : m_array(other.m_array) { other.m_array = &EmptyCharArray::s_instance; }
String::String(const char* text) : m_array(makeInterned(text, text ? static_cast<int>(std::strlen(text)) : 0)) {}
String::String(const unsigned char* text) : String(reinterpret_cast<const char*>(text)) {}
String::String(const char* text, int count) : m_array(makeInterned(text, count)) {}
String::String(const unsigned char* text, int count) : String(reinterpret_cast<const char*>(text), count) {}

String::String(char c, int count) : m_array(allocArray(count)) {
    if (count > 0) std::memset(writableChars(m_array), c, count);
}

String::~String() { m_array->Release(); }

String String::borrowConstant(const char* text, int count) {
    if (text && count < 0) count = static_cast<int>(std::strlen(text));
    return String(makeConstant(text, count));
}

void String::replaceArray(ICharArray* array) {
    ICharArray* old = m_array;
    m_array = array;
    old->Release();
}

String& String::operator=(const String& other) {
    if (m_array->data() == other.m_array->data()) return *this;
    other.m_array->AddRef();
    replaceArray(other.m_array);
    return *this;
}

String& String::operator=(String&& other) noexcept {
    if (this != &other) {
        ICharArray* old = m_array;
        m_array = other.m_array;
        other.m_array = &EmptyCharArray::s_instance;
        old->Release();
    }
    return *this;
}

String& String::operator=(const char* text) {
    m_array->Release();
    m_array = &EmptyCharArray::s_instance;
    m_array = makeInterned(text, text ? static_cast<int>(std::strlen(text)) : 0);
    return *this;
}

String& String::operator=(const unsigned char* text) { return *this = reinterpret_cast<const char*>(text); }

String& String::operator=(char c) {
    ICharArray* array = allocArray(1);
    writableChars(array)[0] = c;
    replaceArray(array);
    return *this;
}

// ---------------------------------------------------------------------------
// 16-bit text. Conversion stops at a NUL or at a unit the C locale cannot
// convert, and the String ends there.

static ICharArray* arrayFromText16(const char16_t* text, int count) {
    int n = convertibleLength(text, count);
    ICharArray* array = String::allocArray(n);
    if (n > 0) convertToBytes(writableChars(array), text, n);
    return array;
}

String::String(const char16_t* text) : m_array(&EmptyCharArray::s_instance) { *this = text; }
String::String(const char16_t* text, int count) : m_array(arrayFromText16(text, count)) {}
String::String(char16_t c, int count) : String(foldToByte(c), count) {}

String& String::operator=(const char16_t* text) {
    replaceArray(arrayFromText16(text, lengthOfText16(text)));
    return *this;
}

String& String::operator=(char16_t c) { return *this = foldToByte(c); }

String& String::operator+=(const char16_t* text) {
    int n = convertibleLength(text, lengthOfText16(text));
    ICharArray* grown = growArray(m_array, n);
    if (n > 0) convertToBytes(writableChars(grown) + length(), text, n);
    replaceArray(grown);
    return *this;
}

String& String::operator+=(char16_t c) { return *this += foldToByte(c); }

String operator+(const String& a, char16_t b) { return a + foldToByte(b); }
String operator+(char16_t a, const String& b) { return foldToByte(a) + b; }

StringTemp::StringTemp(char* text) : String() {
    if (text && *text) m_array = new TempCharArray(text, static_cast<int>(std::strlen(text)));
}

StringTemp::StringTemp(char* text, int count) : String() {
    if (text && count > 0) m_array = new TempCharArray(text, count);
}

void* String::operator new(size_t size) { return globalAllocObject(size); }
void String::operator delete(void* p) { globalFreeObject(p, sizeof(String)); }
void String::operator delete[](void* p) { globalFree(p); }

// ---------------------------------------------------------------------------
// Queries and comparison

void String::getChars(int begin, int end, char* dst, int dstBegin) const {
    if (begin < 0 || end < 0 || begin > length() || begin > end) return;
    std::strncpy(dst + dstBegin, data() + begin, end - begin);
}

int32_t String::hashCode() const { return hashChars(data(), static_cast<int>(std::strlen(data()))); }

bool String::equals(const String& other) const {
    if (length() != other.length()) return false;
    if (data() == other.data()) return true;
    return std::memcmp(data(), other.data(), length()) == 0;
}

bool String::equalsIgnoreCase(const String& other) const {
    if (length() != other.length()) return false;
    if (data() == other.data()) return true;
    return asciiCompareNoCase(data(), other.data(), length()) == 0;
}

int String::compareTo(const String& other) const {
    int shorter = length() < other.length() ? length() : other.length();
    int c = std::strncmp(data(), other.data(), shorter);
    return c != 0 ? c : length() - other.length();
}

int String::compareToIgnoreCase(const String& other) const {
    int shorter = length() < other.length() ? length() : other.length();
    int c = asciiCompareNoCase(data(), other.data(), shorter);
    return c != 0 ? c : length() - other.length();
}

bool String::regionMatches(int offset, const String& other, int otherOffset, int count) const {
    return std::strncmp(data() + offset, other.data() + otherOffset, count) == 0;
}

bool String::regionMatches(bool ignoreCase, int offset, const String& other, int otherOffset, int count) const {
    if (!ignoreCase) return regionMatches(offset, other, otherOffset, count);
    return asciiCompareNoCase(data() + offset, other.data() + otherOffset, count) == 0;
}

// ---------------------------------------------------------------------------
// Search

int String::indexOf(char c, int from) const {
    if (from >= length()) return -1;
    const char* found = std::strchr(data() + from, c);
    return found ? static_cast<int>(found - data()) : -1;
}

int String::indexOf(const String& s, int from) const {
    if (from >= length()) return -1;
    const char* found = std::strstr(data() + from, s.data());
    return found ? static_cast<int>(found - data()) : -1;
}

int String::indexOfFirstOf(const String& set, int from) const {
    if (from >= length()) return -1;
    const char* found = std::strpbrk(data() + from, set.data());
    return found ? static_cast<int>(found - data()) : -1;
}

int String::lastIndexOf(char c, int from) const {
    if (from >= length()) return -1;
    const char* found = std::strrchr(data() + from, c);
    return found ? static_cast<int>(found - data()) : -1;
}

int String::lastIndexOf(const String& s, int from) const {
    int last = indexOf(s, from);
    if (last < 0) return -1;
    int step = s.length() > 0 ? s.length() : 1;
    for (;;) {
        int p = last + step;
        if (p >= length()) break;
        const char* found = std::strstr(data() + p, s.data());
        if (!found) break;
        last = static_cast<int>(found - data());
    }
    return last;
}

bool String::startsWith(const String& prefix, int offset) const { return indexOf(prefix, offset) == offset; }

bool String::endsWith(const String& suffix) const {
    if (suffix.length() > length()) return false;
    return startsWith(suffix, length() - suffix.length());
}

// ---------------------------------------------------------------------------
// Derived strings

String String::substring(int begin, int end) const {
    if (begin < 0) begin = 0;
    int count = end - begin + 1;
    if (count <= 0 || begin >= length()) return String();
    if (begin + count > length()) count = length() - begin;
    if (begin == 0 && count == length()) return *this;
    return String(data() + begin, count);
}

String String::substring(int begin) const { return substring(begin, length() - 1); }

String String::trim() const {
    int n = length();
    int begin = 0;
    while (begin < n && asciiIsSpace(data()[begin])) ++begin;
    int last = n - 1;
    while (last > begin && asciiIsSpace(data()[last])) --last;
    if (begin >= n) return String();
    return substring(begin, last);
}

String String::trimLeft() const {
    int begin = 0;
    while (begin < length() && asciiIsSpace(data()[begin])) ++begin;
    return begin == 0 ? *this : substring(begin);
}

String String::trimRight() const {
    int start = length();
    while (start > 0 && asciiIsSpace(data()[start - 1])) --start;
    return start == length() ? *this : substring(0, start - 1);
}

static String mapChars(const String& text, char (*map)(char)) {
    ICharArray* array = String::allocArray(text.length());
    char* out = const_cast<char*>(array->data());
    for (int i = 0; i < text.length(); ++i) out[i] = map(text.charAt(i));
    return String::adoptArray(array);
}

String String::toUpperCase() const { return mapChars(*this, asciiToUpper); }
String String::toLowerCase() const { return mapChars(*this, asciiToLower); }
String String::concat(const String& other) const { return *this + other; }

String& String::operator+=(const char* text) {
    int count = text ? static_cast<int>(std::strlen(text)) : 0;
    replaceArray(concatArrays(data(), length(), text, count));
    return *this;
}

String& String::operator+=(char c) {
    replaceArray(concatArrays(data(), length(), &c, 1));
    return *this;
}

String& String::operator+=(const String& other) {
    if (length() == 0) return *this = other;
    replaceArray(concatArrays(data(), length(), other.data(), other.length()));
    return *this;
}

String operator+(const String& a, const String& b) {
    return String::adoptArray(String::concatArrays(a.data(), a.length(), b.data(), b.length()));
}

String operator+(const String& a, const char* b) {
    return String::adoptArray(String::concatArrays(a.data(), a.length(), b, b ? static_cast<int>(std::strlen(b)) : 0));
}

String operator+(const char* a, const String& b) {
    return String::adoptArray(String::concatArrays(a, a ? static_cast<int>(std::strlen(a)) : 0, b.data(), b.length()));
}

String operator+(const String& a, char b) { return String::adoptArray(String::concatArrays(a.data(), a.length(), &b, 1)); }
String operator+(char a, const String& b) { return String::adoptArray(String::concatArrays(&a, 1, b.data(), b.length())); }
String operator+(const String& a, int b) { return a + String::valueOf(b); }
String operator+(int a, const String& b) { return String::valueOf(a) + b; }

// ---------------------------------------------------------------------------
// Conversions to text

static String fromFormatted(const char* text, int count, char* buffer) {
    if (buffer) std::memcpy(buffer, text, count + 1);
    return String(text, count);
}

String String::valueOf(int value, char* buffer) {
    char local[32];
    int n = formatC(local, sizeof local, "%d", value);
    return fromFormatted(local, n, buffer);
}

String String::valueOf(double value, char* buffer) {
    char local[64];
    int n = formatC(local, sizeof local, "%g", value);
    return fromFormatted(local, n, buffer);
}

String String::valueOf(char c, char* buffer) {
    char local[2] = {c, '\0'};
    if (buffer) std::memcpy(buffer, local, 2);
    return String(local, 1);
}

String String::valueOf(unsigned char value) {
    static String* s_true = new String("true");
    static String* s_false = new String("false");
    return value ? *s_true : *s_false;
}
