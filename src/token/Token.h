// Text held as tokens: one 32-bit word each. An immediate token (bit 31
// set) carries its type in bits 24-30 and its value in bits 0-23; a group
// token (bit 31 clear) stands for a counted TokenArray of further tokens.
//
// Objects do not fit in 31 bits here, so a group token's word is the index
// of its array in a process-wide handle table; the array keeps its handle
// for its whole life. The word format and the archive form stay 32-bit, so
// stored token files read the same on every build.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "reflect/DataObject.h"
#include "reflect/Type.h"
#include "reflect/TypeMethods.h"

class Archive;
class TokenArray;

enum TokenType : uint8_t {
    tokenInvalid = 0,
    tokenOperator = 1,
    tokenKeyword = 2,
    tokenPreKeyword = 3,
    tokenIdentifier = 4,
    tokenString = 5,
    tokenChar = 6,
    tokenShortString = 7,
    tokenShortChar = 8,
    tokenPreString = 9,
    tokenComment = 10,
    tokenLineComment = 11,
    tokenCommentStart = 12,
    tokenCommentMiddle = 13,
    tokenCommentEnd = 14,
    tokenNumber = 15,
    tokenShortNumber = 16,
    tokenNewLine = 17,
    tokenLineContinuation = 18,
    tokenWhiteSpace = 19,
    tokenShortWhiteSpace = 20,
    tokenPreConcatinate = 21,
    tokenParenthesis = 22,
    tokenSquareBrackets = 23,
    tokenTemplate = 24,
    tokenGroupIdentifier = 25,
    tokenGroupName = 26,
    tokenGroupReference = 27,
    tokenGroupString = 28,
    tokenGroupNumber = 29,
    tokenGroupComment = 30,
    tokenGroupLineComment = 31,
    tokenLast = 32,
};

// The names of the TokenType values, indexed by value (tokenLast included).
LARKOBJ_API extern const char* const g_tokenTypeNames[tokenLast + 1];

class LARKOBJ_API Token {
public:
    static constexpr uint32_t kImmediate = 0x80000000u;
    static constexpr uint32_t kEmpty = 0x80000000u;
    static constexpr uint32_t kValueMask = 0x00FFFFFFu;
    static constexpr uint32_t kKeywordIdMask = 0x0000FFFFu;
    static constexpr int kTypeShift = 24;
    // The operator id the library treats like a parenthesis group.
    static constexpr uint32_t kParenthesisOperator = 61;

    // Archive form: one leading byte, see serialize.
    static constexpr uint8_t kOperatorBase = 32;
    static constexpr uint8_t kOperatorLimit = 100;
    static constexpr uint8_t kKeywordBase = kOperatorBase + kOperatorLimit;
    static constexpr uint8_t kKeywordLimit = 255 - kKeywordBase;
    static constexpr uint8_t kGroupByte = 255;

    Token() : m_fullId(kEmpty) {}
    Token(uint32_t value, uint8_t type)
        : m_fullId(kImmediate | (static_cast<uint32_t>(type & 0x7F) << kTypeShift) | (value & kValueMask)) {}
    // A group token over an existing array; the token takes a reference.
    explicit Token(TokenArray* array);
    Token(const Token& other) : m_fullId(other.m_fullId) {
        if (!(m_fullId & kImmediate)) addGroupReference();
    }
    Token(Token&& other) noexcept : m_fullId(other.m_fullId) { other.m_fullId = kEmpty; }
    ~Token() {
        if (!(m_fullId & kImmediate)) release();
    }

    Token& operator=(const Token& other);
    // Takes over the other token's reference; one held before is dropped.
    Token& operator=(Token&& other) noexcept {
        if (this == &other) return *this;
        Token old(std::move(*this));
        m_fullId = other.m_fullId;
        other.m_fullId = kEmpty;
        return *this;
    }

    // A group drops its array and becomes the invalid token; an immediate
    // token is left as it is.
    void release();
    // Sets the empty token without releasing anything: for immediate tokens.
    void invalidate() { m_fullId = kEmpty; }
    void compact();

    uint32_t fullId() const { return m_fullId; }
    uint32_t id() const;
    bool isId(uint32_t id) const;
    bool isImmediate() const { return (m_fullId & kImmediate) != 0; }
    uint8_t immediateType() const { return static_cast<uint8_t>((m_fullId >> kTypeShift) & 0x7F); }
    uint32_t value() const { return m_fullId & kValueMask; }

    bool isValid() const { return !isImmediate() || immediateType() != tokenInvalid; }
    bool isGroupType() const { return !isImmediate(); }
    bool isGroupType(uint8_t groupType) const;
    bool isType(uint8_t type) const;
    bool isOperator() const { return isImmediateOf(tokenOperator); }
    bool isOperator(uint32_t id) const { return isOperator() && value() == id; }
    bool isKeyword() const { return isImmediateOf(tokenKeyword); }
    bool isKeyword(uint32_t id) const { return isKeyword() && (m_fullId & kKeywordIdMask) == id; }
    bool isPreKeyword() const { return isImmediateOf(tokenPreKeyword); }
    bool isPreKeyword(uint32_t id) const { return isPreKeyword() && value() == id; }
    bool isIdentifier() const { return isImmediateOf(tokenIdentifier); }
    bool isString() const;
    bool isChar() const { return isImmediateOf(tokenChar) || isImmediateOf(tokenShortChar); }
    bool isPreString() const { return isImmediateOf(tokenPreString); }
    bool isComment() const { return isImmediateOf(tokenComment); }
    bool isLineComment() const;
    bool isCommentType() const;
    bool isNumber() const { return isImmediateOf(tokenNumber) || isImmediateOf(tokenShortNumber); }
    bool isShortNumber() const { return isImmediateOf(tokenShortNumber); }
    bool isNewLine() const { return isImmediateOf(tokenNewLine); }
    bool isLineContinuation() const { return isImmediateOf(tokenLineContinuation); }
    bool isWhiteSpace() const { return isImmediateOf(tokenWhiteSpace) || isImmediateOf(tokenShortWhiteSpace); }
    bool isShortStringType() const;
    bool isStringType() const;
    bool isParenthesis() const;
    // Blank, tab, backspace, vertical tab or form feed.
    static bool isWhiteSpace(int c) { return c == ' ' || c == 9 || c == 8 || c == 11 || c == 12; }

    // The array of a group token, null for an immediate token; no reference
    // is added.
    TokenArray* getTokenGroup() const;

    bool setShortString(const String& s);
    String getShortString() const;
    bool setShortNumber(const String& s);
    String getShortNumber() const;
    // The same packing straight from characters, for scanners.
    bool setShortString(const char* s, int length);
    bool setShortNumber(const char* s, int length);

    bool equals(const Token& other) const;
    bool equalsGroup(const Token& other) const;

    void serialize(Archive& ar);
    // The two directions of serialize.
    void store(Archive& ar) const;
    void load(Archive& ar);

    // The text the token method set gives: the group's toString, "null" for
    // an invalid token, else the word in hexadecimal.
    String toString() const;

    // The type record "Token" (one dword, m_fullId) and the enumeration
    // "TokenType" beside it in the record's namespace.
    LARK_DECLARE_RECORD_FIELDS()

protected:
    bool isImmediateOf(uint8_t type) const {
        return (m_fullId & 0xFF000000u) == (kImmediate | (static_cast<uint32_t>(type) << kTypeShift));
    }
    void addGroupReference() const;
    // Unpacks byte 2, byte 1 and the count or third character of byte 0.
    int unpack(char* out) const;

    uint32_t m_fullId;
};

static_assert(sizeof(Token) == 4, "a token is one 32-bit word");

// A Token word used as a holder of nothing, one token, or a list (a group
// of group type 0).
class LARKOBJ_API TokenGroup : public Token {
public:
    TokenGroup() {}
    explicit TokenGroup(TokenArray* array) : Token(array) {}
    TokenGroup(const Token& token) : Token(token) {}
    TokenGroup(const TokenGroup& other) : Token(other) {}
    TokenGroup& operator=(const Token& other) {
        Token::operator=(other);
        return *this;
    }
    TokenGroup& operator=(const TokenGroup& other) {
        Token::operator=(other);
        return *this;
    }

    int getCount() const;
    Token get(int index) const;
    Token getLast() const;
    void add(const Token& token);
    void add(const Token& token, int index);
    void remove(int index);
    Token removeLast();
    void compact();
    void setGroupType(uint8_t groupType);
    int indexOf(const Token& token) const;

private:
    // The list array when the holder is a list, else null.
    TokenArray* list() const;
    void makeList();
};

// A counted array of tokens. Its class descriptor names CollectionBase as
// base, so the registry counts it as a collection.
class LARKOBJ_API TokenArray : public DataObject {
    LARK_DECLARE_DATA_OBJECT(TokenArray)
public:
    // The capacity shares a word with the group type: 24 bits.
    static constexpr uint32_t kMaxCapacity = 0x00FFFFFFu;

    TokenArray();
    explicit TokenArray(int capacity);
    ~TokenArray() override;
    // An array owns its slots; copies go through addAll.
    TokenArray(const TokenArray&) = delete;
    TokenArray& operator=(const TokenArray&) = delete;

    int size() const { return m_size; }
    uint8_t getType() const { return static_cast<uint8_t>(m_type); }
    void setType(uint8_t type) { m_type = type; }
    int getCapacity() const { return static_cast<int>(m_capacity); }
    bool hasStorage() const { return m_tokens != nullptr; }

    Token get(int index) const;
    // The slot itself, for readers that do not want a copy; no range check.
    const Token& at(int index) const { return m_tokens[index]; }
    Token getLast() const;
    void set(int index, const Token& token);
    void add(const Token& token);
    void add(const Token& token, int index);
    // Appends a token whose reference the array takes over.
    void addOwned(Token&& token) {
        if (!m_tokens || static_cast<uint32_t>(m_size) >= m_capacity) ensureCapacity(m_size + 1);
        new (&m_tokens[m_size]) Token(std::move(token));
        ++m_size;
    }
    void addAll(const TokenArray* other);
    void remove(int first, int count);
    void remove(int index) { remove(index, 1); }
    void removeLast(int n) { remove(m_size - n, n); }
    Token removeLast();
    void clear();
    void ensureCapacity(int n);
    void trimToSize();
    // Moves every token of other to the end of this array, which grows just
    // enough to hold them; other is left empty and keeps its block.
    void moveTokensFrom(TokenArray* other);
    int indexOf(const Token& token, int start) const;
    // A new array of the count tokens from first that reads them where they
    // stand: neither array copies them until it changes. For the many small
    // groups a parser cuts from one large text (see m_pKeeper).
    SmartObject<TokenArray> shareRange(int first, int count);
    // True while the tokens are read from a block another array keeps.
    bool isShared() const { return m_pKeeper != nullptr; }

    String toString() const override;
    void serialize(Archive& ar) override;

    // The handle that group tokens of this array carry.
    uint32_t getHandle() const { return m_nHandle; }
    // The array of a handle, or null for a handle no live array has.
    static TokenArray* fromHandle(uint32_t handle);

private:
    // A block of that many slots with the tokens moved over; the slots past
    // them are emptied unless the caller fills them at once.
    void replaceStorage(uint32_t slots, bool emptyRest = true);
    void releaseSlots(int first, int count);
    // Lets go of the block: frees its own, or drops the keeper's reference.
    void releaseStorage();
    // Before a shared array changes: its tokens copied into a block of its own.
    void ownTokens() { replaceStorage(static_cast<uint32_t>(m_size)); }
    // Hands this array's block to a keeper that it then shares.
    void keepStorage();
    // The keeper's count changes with interlocked operations: sharers of
    // one text may live on different threads, as two parsers reading it do.
    static void holdKeeper(TokenArray* keeper);
    static void dropKeeper(TokenArray* keeper);

    uint32_t m_type : 8;
    uint32_t m_capacity : 24;
    int32_t m_size;
    Token* m_tokens;
    // Slots in the block; beyond m_capacity once growth steps are capped.
    uint32_t m_nAllocated;
    uint32_t m_nHandle;
    // A shared array reads its tokens from the block of this hidden array,
    // holding one reference to it, and owns no slots: m_nAllocated is 0 and
    // the capacity is the size, so any change first copies the tokens. The
    // keeper is never changed nor handed out as a group, so its block stays
    // as it was while any array reads it; the last reference frees it.
    TokenArray* m_pKeeper;
};

// One token boxed as an object; made by the token method set.
class LARKOBJ_API ObjectToken : public ObjectRefCount {
    LARK_DECLARE_CLASS(ObjectToken)
public:
    ObjectToken() {}
    explicit ObjectToken(const Token& token) : m_token(token) {}

    String toString() const override { return m_token.toString(); }
    void serialize(Archive&) override {}
    const Token& getToken() const { return m_token; }

private:
    Token m_token;
};

// The method set of Token fields and values ("Simple", 4 bytes, kind 0).
class LARKOBJ_API MethodsToken : public MethodsCommon {
public:
    String getName() override;
    int size() override;
    uint32_t getType() override;
    void assign(void* target, const void* source) override;
    void serialize(void* value, Archive& ar) override;
    String toString(const void* value) override;
    bool isSame(const void* a, const void* b) override;
    bool equals(const void* a, const void* b) override;
    using MethodsCommon::compare;
    int compare(const void* a, const void* b) override;
    int hashKey(const void* value) override;
    SmartObject<Object> toObject(const void* value) override;
};

// The shared token method set; whoever keeps it takes a reference.
LARKOBJ_API ITypeMethods* getTokenMethods();

// The field type of Token members: a dword by layout, with the token
// method set.
class LARKOBJ_API TypeToken : public TypeDword {
    LARK_DECLARE_CLASS(TypeToken)
public:
    TypeToken();
    static String s_name;
    static ITypeMethods* methods() { return getTokenMethods(); }
};
