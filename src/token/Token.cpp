#include "token/Token.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "lang/Number.h"
#include "lang/StringBuffer.h"
#include "lang/Throwable.h"
#include "memory/Memory.h"
#include "props/ObjectValue.h"
#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "util/ArrayGrowth.h"

const char* const g_tokenTypeNames[tokenLast + 1] = {
    "tokenInvalid",         "tokenOperator",        "tokenKeyword",         "tokenPreKeyword",
    "tokenIdentifier",      "tokenString",          "tokenChar",            "tokenShortString",
    "tokenShortChar",       "tokenPreString",       "tokenComment",         "tokenLineComment",
    "tokenCommentStart",    "tokenCommentMiddle",   "tokenCommentEnd",      "tokenNumber",
    "tokenShortNumber",     "tokenNewLine",         "tokenLineContinuation", "tokenWhiteSpace",
    "tokenShortWhiteSpace", "tokenPreConcatinate",  "tokenParenthesis",     "tokenSquareBrackets",
    "tokenTemplate",        "tokenGroupIdentifier", "tokenGroupName",       "tokenGroupReference",
    "tokenGroupString",     "tokenGroupNumber",     "tokenGroupComment",    "tokenGroupLineComment",
    "tokenLast",
};

// ---------------------------------------------------------------------------
// Handles of token arrays
//
// A group token's word is a handle: an index below 2^31 into a table of
// chunks that never move, so looking a handle up needs no lock. Handing
// out and taking back handles is locked, since arrays of different texts
// may live on different threads. A free slot holds the next free handle
// shifted left with bit 0 set; array addresses are aligned, so bit 0 tells
// the two apart. Handle 0 is never handed out.

namespace {

constexpr uint32_t kChunkBits = 14;
constexpr uint32_t kChunkSize = 1u << kChunkBits;
constexpr uint32_t kChunkCount = 1u << (31 - kChunkBits);

struct HandleTable {
    std::atomic<uintptr_t*> chunks[kChunkCount];
    std::mutex lock;
    uint32_t nextUnused = 1;
    uint32_t firstFree = 0;
};

// Constant-initialised with a trivial destructor: usable during static
// construction and destruction alike.
constinit HandleTable s_handles{};

uintptr_t* chunkOf(uint32_t handle) { return s_handles.chunks[handle >> kChunkBits].load(std::memory_order_acquire); }

uintptr_t* slotOf(uint32_t handle) { return chunkOf(handle) + (handle & (kChunkSize - 1)); }

uint32_t acquireHandle(TokenArray* array) {
    std::lock_guard<std::mutex> guard(s_handles.lock);
    uint32_t handle = s_handles.firstFree;
    if (handle) {
        s_handles.firstFree = static_cast<uint32_t>(*slotOf(handle) >> 1);
    } else {
        handle = s_handles.nextUnused;
        if (handle >= Token::kImmediate) throw new OutOfMemoryError(String::borrowConstant("Out of token array handles"));
        if (!chunkOf(handle)) {
            auto* chunk = static_cast<uintptr_t*>(std::calloc(kChunkSize, sizeof(uintptr_t)));
            if (!chunk) throw new OutOfMemoryError(OutOfMemoryError::ms_message);
            s_handles.chunks[handle >> kChunkBits].store(chunk, std::memory_order_release);
        }
        ++s_handles.nextUnused;
    }
    __atomic_store_n(slotOf(handle), reinterpret_cast<uintptr_t>(array), __ATOMIC_RELAXED);
    return handle;
}

void releaseHandle(uint32_t handle) {
    std::lock_guard<std::mutex> guard(s_handles.lock);
    __atomic_store_n(slotOf(handle), (static_cast<uintptr_t>(s_handles.firstFree) << 1) | 1, __ATOMIC_RELAXED);
    s_handles.firstFree = handle;
}

}  // namespace

TokenArray* TokenArray::fromHandle(uint32_t handle) {
    if (handle == 0 || handle >= Token::kImmediate) return nullptr;
    uintptr_t* chunk = chunkOf(handle);
    if (!chunk) return nullptr;
    uintptr_t word = __atomic_load_n(chunk + (handle & (kChunkSize - 1)), __ATOMIC_RELAXED);
    return (word & 1) ? nullptr : reinterpret_cast<TokenArray*>(word);
}

// ---------------------------------------------------------------------------
// Token

// An absent array gives the empty token rather than a word that names none.
Token::Token(TokenArray* array) : m_fullId(kEmpty) {
    if (!array) return;
    m_fullId = array->getHandle();
    array->AddRef();
}

void Token::addGroupReference() const {
    if (TokenArray* array = TokenArray::fromHandle(m_fullId)) array->AddRef();
}

// The new group is held before the old one goes: the old array may be what
// keeps the new one alive.
Token& Token::operator=(const Token& other) {
    if (m_fullId == other.m_fullId) return *this;
    Token old(std::move(*this));
    m_fullId = other.m_fullId;
    if (!isImmediate()) addGroupReference();
    return *this;
}

void Token::release() {
    if (isImmediate()) return;
    TokenArray* array = TokenArray::fromHandle(m_fullId);
    m_fullId = kEmpty;
    if (array) array->Release();
}

void Token::compact() {
    if (TokenArray* array = getTokenGroup()) array->trimToSize();
}

uint32_t Token::id() const {
    if (!isImmediate()) return 0;
    return immediateType() == tokenKeyword ? (m_fullId & kKeywordIdMask) : value();
}

bool Token::isId(uint32_t id) const {
    if (!isImmediate()) return false;
    return immediateType() == tokenKeyword ? (m_fullId & kKeywordIdMask) == id : value() == id;
}

TokenArray* Token::getTokenGroup() const { return isImmediate() ? nullptr : TokenArray::fromHandle(m_fullId); }

bool Token::isGroupType(uint8_t groupType) const {
    TokenArray* array = getTokenGroup();
    return array && array->getType() == groupType;
}

bool Token::isType(uint8_t type) const { return isImmediate() ? immediateType() == type : isGroupType(type); }

bool Token::isString() const {
    return isImmediateOf(tokenString) || isImmediateOf(tokenShortString) || isGroupType(tokenGroupString);
}

bool Token::isLineComment() const { return isImmediateOf(tokenLineComment) || isGroupType(tokenGroupLineComment); }

bool Token::isCommentType() const {
    if (!isImmediate()) return isGroupType(tokenGroupComment) || isGroupType(tokenGroupLineComment);
    uint8_t type = immediateType();
    return type >= tokenComment && type <= tokenCommentEnd;
}

bool Token::isShortStringType() const {
    return isImmediateOf(tokenShortString) || isImmediateOf(tokenShortChar) || isImmediateOf(tokenShortWhiteSpace);
}

bool Token::isStringType() const {
    if (!isImmediate()) return isGroupType(tokenGroupString);
    switch (immediateType()) {
    case tokenString:
    case tokenChar:
    case tokenShortString:
    case tokenShortChar:
    case tokenPreString:
    case tokenWhiteSpace:
    case tokenShortWhiteSpace:
        return true;
    default:
        return false;
    }
}

bool Token::isParenthesis() const { return isGroupType(tokenParenthesis) || isOperator(kParenthesisOperator); }

// ---------------------------------------------------------------------------
// Packed short forms
//
// Byte 0 holds either the count of characters (0 to 2) or the third
// character itself, so a third character of code 0, 1 or 2 cannot be told
// from a count: such texts are not packed and go to the dictionary instead.

namespace {

constexpr int kLowestThirdChar = 3;

uint32_t packChars(const char* s, int count) {
    auto byte = [](char c) { return static_cast<uint32_t>(static_cast<unsigned char>(c)); };
    uint32_t b2 = count > 0 ? byte(s[0]) : 0;
    uint32_t b1 = count > 1 ? byte(s[1]) : 0;
    uint32_t b0 = count > 2 ? byte(s[2]) : static_cast<uint32_t>(count);
    return (b2 << 16) | (b1 << 8) | b0;
}

bool thirdCharPackable(const char* s, int count) {
    return count < 3 || static_cast<unsigned char>(s[2]) >= kLowestThirdChar;
}

}  // namespace

int Token::unpack(char* out) const {
    uint32_t n = m_fullId & 0xFF;
    if (n == 0) return 0;
    out[0] = static_cast<char>((m_fullId >> 16) & 0xFF);
    if (n == 1) return 1;
    out[1] = static_cast<char>((m_fullId >> 8) & 0xFF);
    if (n == 2) return 2;
    out[2] = static_cast<char>(n);
    return 3;
}

bool Token::setShortString(const String& s) { return setShortString(s.data(), s.length()); }

// A literal keeps its quotes out of the word: at least the two quotes and at
// most three characters between them. An unclosed literal (no closing quote
// of its kind) is not packed, so that no character is lost. White space
// packs one to three characters as they are.
bool Token::setShortString(const char* s, int length) {
    if (length <= 0 || length > 5) return false;
    uint8_t type;
    if (s[0] == '"') type = tokenShortString;
    else if (s[0] == '\'') type = tokenShortChar;
    else if (isWhiteSpace(static_cast<unsigned char>(s[0]))) type = tokenShortWhiteSpace;
    else return false;

    const char* chars = s;
    int count = length;
    if (type != tokenShortWhiteSpace) {
        if (length < 2 || s[length - 1] != s[0]) return false;
        chars = s + 1;
        count = length - 2;
    } else if (length > 3) {
        return false;
    }
    if (!thirdCharPackable(chars, count)) return false;
    release();
    m_fullId = (m_fullId & kImmediate) | (static_cast<uint32_t>(type) << kTypeShift) | packChars(chars, count);
    return true;
}

String Token::getShortString() const {
    char quote;
    if (isImmediateOf(tokenShortString)) quote = '"';
    else if (isImmediateOf(tokenShortChar)) quote = '\'';
    else if (isImmediateOf(tokenShortWhiteSpace)) quote = 0;
    else return String();
    char text[5];
    int n = 0;
    if (quote) text[n++] = quote;
    n += unpack(text + n);
    if (quote) text[n++] = quote;
    return String(text, n);
}

bool Token::setShortNumber(const String& s) { return setShortNumber(s.data(), s.length()); }

bool Token::setShortNumber(const char* s, int length) {
    if (length <= 0 || length > 3 || !thirdCharPackable(s, length)) return false;
    release();
    m_fullId = (m_fullId & kImmediate) | (static_cast<uint32_t>(tokenShortNumber) << kTypeShift) | packChars(s, length);
    return true;
}

String Token::getShortNumber() const {
    if (!isImmediateOf(tokenShortNumber)) return String();
    char text[3];
    int n = unpack(text);
    return String(text, n);
}

// ---------------------------------------------------------------------------
// Equality and text

// Two spellings of one keyword are the same keyword.
bool Token::equals(const Token& other) const {
    if (!isImmediate()) return equalsGroup(other);
    if (isKeyword()) return other.isKeyword() && (other.m_fullId & kKeywordIdMask) == (m_fullId & kKeywordIdMask);
    return m_fullId == other.m_fullId;
}

bool Token::equalsGroup(const Token& other) const {
    if (other.isImmediate()) return false;
    if (m_fullId == other.m_fullId) return true;
    TokenArray* mine = getTokenGroup();
    TokenArray* theirs = other.getTokenGroup();
    if (!mine || !theirs) return false;
    int n = mine->size();
    if (theirs->size() != n) return false;
    for (int i = 0; i < n; ++i) {
        if (!mine->at(i).equals(theirs->at(i))) return false;
    }
    return true;
}

String Token::toString() const {
    if (TokenArray* array = getTokenGroup()) return array->toString();
    if (!isValid()) return String::borrowConstant("null");
    return Integer::toHexString(m_fullId);
}

// ---------------------------------------------------------------------------
// TokenGroup

TokenArray* TokenGroup::list() const {
    TokenArray* array = getTokenGroup();
    return array && array->getType() == 0 ? array : nullptr;
}

// The held token becomes the first element of a new plain list, which the
// holder keeps with its creation reference.
void TokenGroup::makeList() {
    TokenArray* array = new TokenArray();
    array->add(*this);
    Token old(std::move(*this));
    m_fullId = array->getHandle();
}

int TokenGroup::getCount() const {
    if (TokenArray* array = list()) return array->size();
    return isImmediate() && m_fullId == kEmpty ? 0 : 1;
}

Token TokenGroup::get(int index) const {
    if (TokenArray* array = list()) return array->get(index);
    if (index == 0 && getCount() == 1) return *this;
    return Token();
}

Token TokenGroup::getLast() const {
    if (TokenArray* array = list()) return array->getLast();
    return *this;
}

void TokenGroup::add(const Token& token) {
    if (m_fullId == kEmpty) {
        Token::operator=(token);
        return;
    }
    if (!list()) makeList();
    list()->add(token);
}

void TokenGroup::add(const Token& token, int index) {
    if (m_fullId == kEmpty) {
        Token::operator=(token);
        return;
    }
    if (!list()) makeList();
    list()->add(token, index);
}

void TokenGroup::remove(int index) {
    if (TokenArray* array = list()) {
        array->remove(index, 1);
    } else if (index == 0) {
        release();
        m_fullId = kEmpty;
    }
}

Token TokenGroup::removeLast() {
    if (TokenArray* array = list()) return array->removeLast();
    Token held(std::move(*this));
    return held;
}

void TokenGroup::compact() {
    TokenArray* array = list();
    if (!array) return;
    if (array->size() == 1) {
        Token only = array->get(0);
        Token::operator=(std::move(only));
    } else if (array->size() == 0) {
        release();
        m_fullId = kEmpty;
    } else {
        array->trimToSize();
    }
}

void TokenGroup::setGroupType(uint8_t groupType) {
    if (TokenArray* array = getTokenGroup()) array->setType(groupType);
}

int TokenGroup::indexOf(const Token& token) const {
    if (equals(token)) return 0;
    if (TokenArray* array = list()) return array->indexOf(token, 0);
    return -1;
}

// ---------------------------------------------------------------------------
// TokenArray

LARK_IMPLEMENT_DATA_OBJECT(TokenArray, CollectionBase)
LARK_IMPLEMENT_CLASS(ObjectToken, ObjectRefCount)

namespace {

Token* allocTokens(uint32_t slots) {
    void* block = globalAlloc(static_cast<size_t>(slots) * sizeof(Token), "TokenArray", 0);
    if (!block) throw new OutOfMemoryError(OutOfMemoryError::ms_message);
    return static_cast<Token*>(block);
}

// Empty slots hold the empty token word.
void fillEmpty(Token* first, uint32_t count) {
    uint32_t* words = reinterpret_cast<uint32_t*>(first);
    for (uint32_t i = 0; i < count; ++i) words[i] = Token::kEmpty;
}

[[noreturn]] void throwFull() {
    throw new ArrayIndexOutOfBoundsException(String::borrowConstant("more than 16777215 tokens, the most a token array holds"));
}

}  // namespace

TokenArray::TokenArray()
    : m_type(0), m_capacity(0), m_size(0), m_tokens(nullptr), m_nAllocated(0), m_nHandle(0), m_pKeeper(nullptr) {
    m_nHandle = acquireHandle(this);
}

// The capacity is only reserved; the first add allocates it.
TokenArray::TokenArray(int capacity) : TokenArray() {
    if (capacity > 0) m_capacity = capacity > static_cast<int>(kMaxCapacity) ? kMaxCapacity : capacity;
}

TokenArray::~TokenArray() {
    if (!m_pKeeper) releaseSlots(0, m_size);
    releaseStorage();
    releaseHandle(m_nHandle);
}

void TokenArray::holdKeeper(TokenArray* keeper) { __atomic_add_fetch(&keeper->m_nRefCount, 1, __ATOMIC_RELAXED); }

void TokenArray::dropKeeper(TokenArray* keeper) {
    if (__atomic_sub_fetch(&keeper->m_nRefCount, 1, __ATOMIC_ACQ_REL) == 0) delete keeper;
}

void TokenArray::releaseStorage() {
    if (TokenArray* keeper = m_pKeeper) {
        m_pKeeper = nullptr;
        dropKeeper(keeper);
    } else if (m_tokens) {
        globalFree(m_tokens);
    }
}

// Slots are emptied before the tokens go, so that a released array that
// reaches back into this one finds only live tokens.
void TokenArray::releaseSlots(int first, int count) {
    for (int i = first; i < first + count; ++i) {
        Token dying(std::move(m_tokens[i]));
    }
}

Token TokenArray::get(int index) const {
    if (index < 0 || index >= m_size) return Token();
    return m_tokens[index];
}

Token TokenArray::getLast() const { return get(m_size - 1); }

void TokenArray::set(int index, const Token& token) {
    if (index < 0 || index >= m_size) return;
    Token copy(token);
    if (m_pKeeper) ownTokens();
    m_tokens[index] = std::move(copy);
}

void TokenArray::add(const Token& token) {
    // The token may live in this array's own storage, which growing moves.
    Token copy(token);
    addOwned(std::move(copy));
}

void TokenArray::add(const Token& token, int index) {
    if (index == m_size) {
        add(token);
        return;
    }
    if (index < 0 || index > m_size) return;
    Token copy(token);
    ensureCapacity(m_size + 1);
    std::memmove(static_cast<void*>(&m_tokens[index + 1]), &m_tokens[index], static_cast<size_t>(m_size - index) * sizeof(Token));
    new (&m_tokens[index]) Token(std::move(copy));
    ++m_size;
}

void TokenArray::addAll(const TokenArray* other) {
    if (!other) return;
    int n = other->size();
    if (static_cast<int64_t>(m_size) + n > kMaxCapacity) throwFull();
    ensureCapacity(m_size + n);
    // Copies first: the other array may be this one.
    for (int i = 0; i < n; ++i) add(other->at(i));
}

void TokenArray::remove(int first, int count) {
    if (first < 0 || count <= 0 || static_cast<int64_t>(first) + count > m_size) return;
    if (m_pKeeper) ownTokens();
    releaseSlots(first, count);
    std::memmove(static_cast<void*>(&m_tokens[first]), &m_tokens[first + count], static_cast<size_t>(m_size - first - count) * sizeof(Token));
    fillEmpty(&m_tokens[m_size - count], static_cast<uint32_t>(count));
    m_size -= count;
}

Token TokenArray::removeLast() {
    if (m_size <= 0) return Token();
    if (m_pKeeper) ownTokens();
    Token last(std::move(m_tokens[m_size - 1]));
    --m_size;
    return last;
}

void TokenArray::clear() {
    if (!m_tokens) return;
    if (m_pKeeper) {
        releaseStorage();
        m_tokens = nullptr;
        m_size = 0;
        m_nAllocated = 0;
        m_type = 0;
        m_capacity = 4;
        return;
    }
    int size = m_size;
    m_size = 0;
    Token* tokens = m_tokens;
    m_tokens = nullptr;
    for (int i = 0; i < size; ++i) {
        Token dying(std::move(tokens[i]));
    }
    globalFree(tokens);
    m_nAllocated = 0;
    m_type = 0;
    m_capacity = 4;
}

// The capacity grows by an eighth of the size, at least 10 and at most 1024
// slots. Without storage the capacity is a reservation the first block adds
// to. Past the capped step, appending would copy the whole array every 1024
// tokens, so from there the block grows by half and the capacity steps
// through it without moving the tokens.
void TokenArray::ensureCapacity(int n) {
    if (m_tokens && static_cast<int64_t>(m_capacity) >= n) return;
    if (n > static_cast<int>(kMaxCapacity)) throwFull();
    int64_t step = m_size / 8;
    if (step < kMinGrowth) step = kMinGrowth;
    if (step > kMaxGrowth) step = kMaxGrowth;
    if (n - static_cast<int64_t>(m_capacity) > step) step = n - static_cast<int64_t>(m_capacity);
    int64_t capacity = static_cast<int64_t>(m_capacity) + step;
    if (capacity > kMaxCapacity) capacity = kMaxCapacity;
    if (!m_tokens || capacity > m_nAllocated) {
        int64_t slots = capacity;
        if (step == kMaxGrowth) {
            int64_t half = static_cast<int64_t>(m_capacity) + m_capacity / 2;
            if (half > slots) slots = half < kMaxCapacity ? half : kMaxCapacity;
        }
        replaceStorage(static_cast<uint32_t>(slots));
    }
    m_capacity = static_cast<uint32_t>(capacity);
}

// Token words move without reference changes; the tokens of a shared
// block stay where they are, so their copies take references of their own.
void TokenArray::replaceStorage(uint32_t slots, bool emptyRest) {
    Token* block = allocTokens(slots > 0 ? slots : 1);
    if (m_pKeeper) {
        for (int i = 0; i < m_size; ++i) new (&block[i]) Token(m_tokens[i]);
    } else if (m_size > 0) {
        std::memcpy(static_cast<void*>(block), m_tokens, static_cast<size_t>(m_size) * sizeof(Token));
    }
    if (emptyRest) fillEmpty(block + m_size, (slots > 0 ? slots : 1) - static_cast<uint32_t>(m_size));
    releaseStorage();
    m_tokens = block;
    m_nAllocated = slots;
}

// Token words move without reference changes.
void TokenArray::moveTokensFrom(TokenArray* other) {
    if (!other || other == this || other->m_size <= 0) return;
    if (other->m_pKeeper) other->ownTokens();
    int count = other->m_size;
    if (static_cast<int64_t>(m_size) + count > kMaxCapacity) throwFull();
    if (!m_tokens || static_cast<int64_t>(m_nAllocated) < static_cast<int64_t>(m_size) + count) {
        // The new slots are all filled from other right below.
        replaceStorage(static_cast<uint32_t>(m_size + count), false);
        m_capacity = static_cast<uint32_t>(m_size + count);
    } else if (m_capacity < static_cast<uint32_t>(m_size + count)) {
        m_capacity = static_cast<uint32_t>(m_size + count);
    }
    std::memcpy(static_cast<void*>(&m_tokens[m_size]), other->m_tokens, static_cast<size_t>(count) * sizeof(Token));
    m_size += count;
    fillEmpty(other->m_tokens, static_cast<uint32_t>(count));
    other->m_size = 0;
}

// A shared array has no spare slots to give back.
void TokenArray::trimToSize() {
    if (m_pKeeper) return;
    if (static_cast<uint32_t>(m_size) >= m_capacity && m_nAllocated == static_cast<uint32_t>(m_size)) return;
    if (static_cast<uint32_t>(m_size) >= m_capacity && !m_tokens) return;
    replaceStorage(static_cast<uint32_t>(m_size));
    m_capacity = static_cast<uint32_t>(m_size);
}

// The keeper is made once for an array, under a lock: two threads may
// share ranges of one text at once, as two parsers of it do. Nothing else
// ever holds the keeper, so its count is only ever changed interlocked.
void TokenArray::keepStorage() {
    static std::mutex s_keeping;
    std::lock_guard<std::mutex> guard(s_keeping);
    if (__atomic_load_n(&m_pKeeper, __ATOMIC_ACQUIRE)) return;
    SmartObject<TokenArray> keeper = makeObject<TokenArray>();
    keeper->m_tokens = m_tokens;
    keeper->m_size = m_size;
    keeper->m_capacity = m_capacity;
    keeper->m_nAllocated = m_nAllocated;
    m_nAllocated = 0;
    m_capacity = static_cast<uint32_t>(m_size);
    __atomic_store_n(&m_pKeeper, keeper.detach(), __ATOMIC_RELEASE);
}

SmartObject<TokenArray> TokenArray::shareRange(int first, int count) {
    SmartObject<TokenArray> part = makeObject<TokenArray>();
    if (first < 0 || count <= 0 || static_cast<int64_t>(first) + count > m_size) return part;
    if (!__atomic_load_n(&m_pKeeper, __ATOMIC_ACQUIRE)) keepStorage();
    holdKeeper(m_pKeeper);
    part->m_pKeeper = m_pKeeper;
    part->m_tokens = m_tokens + first;
    part->m_size = count;
    part->m_capacity = static_cast<uint32_t>(count);
    return part;
}

int TokenArray::indexOf(const Token& token, int start) const {
    if (start < 0) start = 0;
    for (int i = start; i < m_size; ++i) {
        const Token& slot = m_tokens[i];
        if (slot.isKeyword()) {
            if (token.isKeyword() && (token.fullId() & Token::kKeywordIdMask) == (slot.fullId() & Token::kKeywordIdMask))
                return i;
        } else if (slot.isImmediate()) {
            if (slot.fullId() == token.fullId()) return i;
        } else if (!token.isImmediate() && slot.equalsGroup(token)) {
            return i;
        }
    }
    return -1;
}

String TokenArray::toString() const {
    StringBuffer text(64);
    text.append(getClass()->getClassName());
    text.append(' ');
    text.append(static_cast<int>(m_size));
    text.append(" Type ");
    text.append(static_cast<int>(m_type));
    return text.toString();
}

// The group type and the capacity share the word before m_size, the type
// in its low byte. The size is transient: a copy made field by field gets
// no slots, so it must not claim tokens either.
void TokenArray::getFields(ObjectFields* table) {
    int32_t word = memberOffset(&TokenArray::m_size) - static_cast<int32_t>(sizeof(uint32_t));
    FieldTable<TokenArray>(table)
        .addByte("m_type", word).setEnum("TokenType")
        .addArray("m_capacity", "byte", 3, word + 1)
        .addInteger("m_size", &TokenArray::m_size).setTransient()
        .addPointer("m_tokens", "Token", 1, &TokenArray::m_tokens);
}

// ---------------------------------------------------------------------------
// The type record "Token"

LARK_IMPLEMENT_RECORD_FIELDS(Token)

void Token::getFields(ObjectFields* table) {
    FieldTable<Token>(table).addDword("m_fullId", &Token::m_fullId);
    Namespace* ns = table->m_ns;
    if (!ns) return;
    SmartObject<Enum> types = makeObject<Enum>();
    types->m_name = String::borrowConstant("TokenType");
    types->m_ns = ns;
    for (int type = tokenInvalid; type <= tokenLast; ++type)
        types->addValue(String::borrowConstant(g_tokenTypeNames[type]), type);
    ns->addEnum(types);
}

// ---------------------------------------------------------------------------
// The token method set

String MethodsToken::getName() { return String::borrowConstant("Simple"); }
int MethodsToken::size() { return sizeof(Token); }
uint32_t MethodsToken::getType() { return 0; }

namespace {
const Token& tokenAt(const void* value) { return *static_cast<const Token*>(value); }
}  // namespace

void MethodsToken::assign(void* target, const void* source) { *static_cast<Token*>(target) = tokenAt(source); }
String MethodsToken::toString(const void* value) { return tokenAt(value).toString(); }
bool MethodsToken::isSame(const void* a, const void* b) { return tokenAt(a).equals(tokenAt(b)); }
bool MethodsToken::equals(const void* a, const void* b) { return tokenAt(a).equals(tokenAt(b)); }

int MethodsToken::compare(const void* a, const void* b) {
    return static_cast<int32_t>(tokenAt(a).fullId() - tokenAt(b).fullId());
}

int MethodsToken::hashKey(const void* value) { return static_cast<int>(tokenAt(value).fullId()); }

// A group is its own array; the invalid token is the text "null"; other
// tokens are boxed.
SmartObject<Object> MethodsToken::toObject(const void* value) {
    const Token& token = tokenAt(value);
    if (TokenArray* array = token.getTokenGroup()) return SmartObject<Object>(array);
    if (!token.isValid()) return SmartObject<Object>(makeObject<ObjectString>(String("null")));
    return SmartObject<Object>(makeObject<ObjectToken>(token));
}

ITypeMethods* getTokenMethods() {
    static ITypeMethods* s_methods = keepSharedTypeMethods(new MethodsToken());
    return s_methods;
}

// ---------------------------------------------------------------------------
// TypeToken

LARK_IMPLEMENT_CLASS(TypeToken, TypeDword)
String TypeToken::s_name("Token");

TypeToken::TypeToken() {
    m_name = s_name;
    setMethods(methods());
}
