// A language's vocabulary and the memory of one tokenized text: keyword
// and operator tables that the language fills once, and the identifiers,
// literals, numerals and comments that tokenizing adds. Words become tokens
// here and tokens become text again.
#pragma once

#include <atomic>
#include <vector>

#include "token/Token.h"
#include "util/HashTable.h"
#include "util/ObjectGroup.h"
#include "util/Vector.h"

class TokenWordCache;

// One named, numbered entry of a keyword dictionary.
class LARKOBJ_API Keyword : public ObjectRefCount {
    LARK_DECLARE_DATA_OBJECT(Keyword)
public:
    Keyword() : m_id(-1), m_type(0) {}
    Keyword(const String& name, int32_t id, uint8_t type) : m_name(name), m_id(id), m_type(type) {}

    bool isType(const Token& token) const { return token.isType(m_type); }
    bool isString() const { return m_type >= tokenString && m_type <= tokenPreString; }
    bool isWhiteSpace() const { return m_type == tokenWhiteSpace || m_type == tokenShortWhiteSpace; }
    String toString() const override { return m_name; }

    String m_name;
    int32_t m_id;
    uint8_t m_type;
};

// The name index of a keyword dictionary.
class LARKOBJ_API KeywordSet {
public:
    virtual ~KeywordSet() = default;
    virtual void removeAll() = 0;
    virtual int getCount() const = 0;
    // False when the name is present already (the first entry stays).
    virtual bool add(Keyword* keyword) = 0;
    // Exactly that name, case-sensitive; null when absent.
    virtual Keyword* findKeyword(const String& name) const = 0;
};

// Names in a hash table of 127 buckets whose values own their entries.
// Copies share the table.
class LARKOBJ_API HashKeywordSet : public KeywordSet {
public:
    static constexpr uint32_t kBuckets = 127;
    static constexpr int kEntryBlock = 500;

    HashKeywordSet();
    HashKeywordSet(const HashKeywordSet& other);
    HashKeywordSet& operator=(const HashKeywordSet& other);
    ~HashKeywordSet() override;

    void removeAll() override;
    int getCount() const override;
    bool add(Keyword* keyword) override;
    Keyword* findKeyword(const String& name) const override;

private:
    HashTableString* m_pTable;
};

// Entries in ascending name order, found by binary search. It holds one
// reference per entry.
class LARKOBJ_API OrderedKeywordSet : public KeywordSet {
public:
    OrderedKeywordSet() {}
    ~OrderedKeywordSet() override;
    OrderedKeywordSet(const OrderedKeywordSet&) = delete;
    OrderedKeywordSet& operator=(const OrderedKeywordSet&) = delete;

    void removeAll() override;
    int getCount() const override { return m_entries.size(); }
    bool add(Keyword* keyword) override;
    Keyword* findKeyword(const String& name) const override;
    // The index of the name; -1 for an empty name or one starting with a
    // digit; otherwise, when absent, -2 - p with p where it would go.
    int findKeywordIndex(const String& name) const;

private:
    Keyword* entryAt(int i) const { return static_cast<Keyword*>(m_entries.get(i)); }

    Vector m_entries;
};

class LARKOBJ_API KeywordDictionary : public ObjectRefCount {
    LARK_DECLARE_DATA_OBJECT(KeywordDictionary)
public:
    static constexpr const char* kErrorText = "__Error__";

    KeywordDictionary();
    ~KeywordDictionary() override;
    KeywordDictionary(const KeywordDictionary&) = delete;
    KeywordDictionary& operator=(const KeywordDictionary&) = delete;

    void serialize(Archive& ar) override;
    // Called after every entry is added; empty here.
    virtual void onAddKeyword(Keyword* keyword);

    void setIdRange(int32_t first, int32_t last);
    void setSize(int n);
    int32_t getFirstId() const { return m_firstId; }
    int32_t getLastId() const { return m_lastId; }
    bool isId(int32_t id) const { return id >= m_firstId && id <= m_lastId; }
    // Slots of the id table, from the first id on.
    int getSlotCount() const { return m_idTable.size(); }
    // The widest id range a dictionary holds.
    static constexpr int64_t kMaxIdSpan = INT32_MAX;

    // Adds an entry the caller made; returns its id.
    int32_t addKeyword(Keyword* keyword);
    // Makes and adds an entry; the dictionary keeps it.
    Keyword* addKeyword(const String& name, int32_t id, uint8_t type);
    Keyword* addKeyword(const String& name, int32_t id);
    Keyword* addKeyword(const String& name);

    Keyword* findKeyword(const String& name) const { return findKeyword(name.data(), name.length()); }
    Keyword* findKeyword(const char* name, int length) const;
    Keyword* getKeyword(int32_t id) const;
    using Object::toString;
    // The entry's name, or "__Error__".
    String toString(int32_t id) const;
    int getKeywordCount() const { return static_cast<int>(m_nNamed); }

    // Words straight from characters, without a Keyword object: the id and
    // type of the entry of that name, or false when there is none.
    bool findWord(const char* name, int length, int32_t* id, uint8_t* type) const {
        return findWord(name, length, nameHashOf(name, length), id, type);
    }
    // The hash is nameHashOf's, when the caller has it already.
    bool findWord(const char* name, int length, uint32_t hash, int32_t* id, uint8_t* type) const;
    // Adds an entry as addKeyword does and returns its id.
    int32_t addWord(const char* name, int length, int32_t id, uint8_t type) {
        return addWord(name, length, nameHashOf(name, length), id, type);
    }
    int32_t addWord(const char* name, int length, uint32_t hash, int32_t id, uint8_t type);
    // The hash the name index files names by: TokenWordCache's.
    static uint32_t nameHashOf(const char* name, int length);
    // Whether an entry holds that id.
    bool hasKeyword(int32_t id) const { return entryOfId(id) >= 0; }
    // Makes the Keyword object of every entry now: look-ups then create
    // nothing, so a filled table that many threads share is only read.
    void makeEveryKeyword();

    // Counts every change that can alter what a name stands for, and every
    // emptying.
    uint32_t getGeneration() const { return m_nGeneration; }
    uint32_t getResetCount() const { return m_nResets; }

    // What word caches compare to know they are still right, in one number
    // for all dictionaries: it moves on every emptying of any dictionary and
    // on every change of a dictionary that some cache classifies words by
    // (one marked with watchChanges, for good). A cache thus tests one word
    // per look-up instead of following every dictionary it depends on.
    static uint32_t getVocabularyEpoch() { return s_nVocabularyEpoch.load(std::memory_order_relaxed); }
    void watchChanges() {
        if (!m_bWatched.load(std::memory_order_relaxed)) m_bWatched.store(true, std::memory_order_relaxed);
    }

protected:
    void touch() {
        ++m_nGeneration;
        if (m_bWatched.load(std::memory_order_relaxed)) s_nVocabularyEpoch.fetch_add(1, std::memory_order_relaxed);
    }
    void removeAllEntries();
    int32_t checkedId(int32_t id) const;
    // Keyword objects are made for every added entry when true.
    virtual bool wantsAddedKeywords() const { return false; }

    int32_t m_firstId;
    int32_t m_lastId;

private:
    // The dictionary keeps its names in one block of text, each entry
    // with its place there, its id and type: a text's hundred thousand
    // identifiers cost no object, no String and no hash table node each.
    // A Keyword object is made when a caller asks for one and then speaks
    // for its entry (callers may change its id or type); a name's String
    // is made when first asked for.
    struct Entry {
        uint32_t offset;
        int32_t length;
        int32_t id;
        uint8_t type;
        Keyword* object;  // holds a reference
    };
    // One slot of the name index: the hash, and the entry's index plus one
    // (0: free). The first entry of a name is the one found by it.
    struct NameSlot {
        uint32_t hash;
        uint32_t entry;
    };

    void dropAllEntries();
    int entryOfId(int32_t id) const;
    int findEntry(const char* name, int length, uint32_t hash) const;
    int newEntry(const char* name, int length, uint32_t hash, int32_t id, uint8_t type, Keyword* object);
    int addEntry(const char* name, int length, uint32_t hash, int32_t id, uint8_t type, Keyword* object);
    void putInIdTable(int32_t id, int entry);
    void growNameIndex();
    int32_t idOf(const Entry& entry) const { return entry.object ? entry.object->m_id : entry.id; }
    uint8_t typeOf(const Entry& entry) const { return entry.object ? entry.object->m_type : entry.type; }
    const String& nameOf(int entry) const;
    Keyword* keywordOf(int entry) const;

    std::vector<char> m_words;
    mutable std::vector<Entry> m_entries;
    // Names made as Strings, by entry; as long as the entries once a name
    // has been asked for.
    mutable std::vector<String> m_names;
    // Entry index by id, from the first id on; -1 where no entry is.
    std::vector<int32_t> m_idTable;
    std::vector<NameSlot> m_nameIndex;
    uint32_t m_nNamed;
    uint32_t m_nGeneration;
    uint32_t m_nResets;
    std::atomic<bool> m_bWatched;
    static std::atomic<uint32_t> s_nVocabularyEpoch;
};

// One node of the operator trie.
class LARKOBJ_API Operator : public ObjectRefCount {
    LARK_DECLARE_DATA_OBJECT(Operator)
public:
    Operator() : m_id(0), m_char(0) {}
    Operator(int c, uint8_t id) : m_id(id), m_char(static_cast<char>(c)) {}

    int addChild(int c, uint8_t id);
    // The child of that character, or null; children are sorted, so the
    // scan stops at the first greater one.
    Operator* getChild(int c) const;
    Operator* getChildFromIndex(int index) const { return static_cast<Operator*>(m_children.get(index)); }
    int getChildCount() const { return m_children.size(); }
    bool hasChildren() const;

    uint8_t m_id;
    char m_char;
    ObjectGroup m_children;
};

class LARKOBJ_API OperatorDictionary : public KeywordDictionary {
    LARK_DECLARE_DATA_OBJECT(OperatorDictionary)
public:
    OperatorDictionary() {}

    void onAddKeyword(Keyword* keyword) override;
    bool wantsAddedKeywords() const override { return true; }
    Operator* getOperator(int c) { return &m_operators[static_cast<unsigned char>(c)]; }
    const Operator* getOperator(int c) const { return &m_operators[static_cast<unsigned char>(c)]; }
    // The trie node of the whole text when an operator ends there, or null.
    Operator* findOperator(const String& text);
    Operator* findOperator(const char* text, int length);

    Operator m_operators[256];
    String m_lineContinuation;

protected:
    void addOperator(const String& text, uint8_t id);
    void addSingle(char c, uint8_t id);
    void addDouble(char c1, char c2, uint8_t id);
    void addTriple(char c1, char c2, char c3, uint8_t id);
};

class LARKOBJ_API TokenDictionary : public ObjectRefCount {
    LARK_DECLARE_DATA_OBJECT(TokenDictionary)
public:
    // m_flags bits.
    static constexpr uint8_t kFoldCase = 1;
    static constexpr uint8_t kFoldToLower = 2;

    TokenDictionary();
    ~TokenDictionary() override;
    TokenDictionary(const TokenDictionary&) = delete;
    TokenDictionary& operator=(const TokenDictionary&) = delete;

    void serialize(Archive& ar) override;

    Token findToken(const String& text);
    Token getToken(const String& text);
    Token getIdentifierToken(const String& text);
    Token getPreToken(const String& text);
    Token getStringToken(const String& text);
    Token getStringToken(const String& text, uint8_t type);
    static uint8_t getStringTokenType(const String& text) { return getStringTokenType(text.data(), text.length()); }
    static uint8_t getStringTokenType(const char* text, int length);
    Token getWhiteSpaceToken(const String& text);
    Token getNumberToken(const String& text);
    Token getNumberToken(int value);
    Token getCommentToken(const String& text, uint8_t type);
    static Token makeNewLineToken() { return Token(0xFFFFFFFFu, tokenNewLine); }
    static Token makeLineContinuationToken() { return Token(0xFFFFFFFFu, tokenLineContinuation); }
    Token addTokenGroup(TokenArray* array, uint8_t groupType);
    static TokenArray* getTokenGroup(const Token& token) { return token.getTokenGroup(); }

    // The same answers as getToken, getWhiteSpaceToken and getNumberToken
    // straight from a scanner's characters: words met before are answered
    // from a cache without building a String.
    Token getTokenOfChars(const char* text, int length);
    Token getWhiteSpaceTokenOfChars(const char* text, int length);
    // Drops the look-up cache of the scanning pass; a finished text keeps
    // its dictionary for as long as its tokens live, and the cache would
    // double what it holds.
    void releaseWordCache();
    Token getNumberTokenOfChars(const char* text, int length);
    // The same answers as getStringToken and getPreToken, from characters:
    // only comments become Strings.
    Token getStringTokenOfChars(const char* text, int length);
    Token getPreTokenOfChars(const char* text, int length);

    Token stringToIdentifier(const Token& token);
    int32_t getIntValue(const Token& token);
    int32_t getHexValue(const Token& token);
    String getStringValue(const Token& token);
    String numberToString(const Token& token) const;
    String stringToString(const Token& token) const;

    using Object::toString;
    String toString(const Token& token) const;
    String toString(const TokenGroup& group) const;
    String groupToString(const Token& token) const;
    String tokensToString(const TokenArray* array, bool separate) const;
    String tokensToString(const TokenArray* array, int first, int last, bool separate) const;
    TokenGroup findTokens(const String& text, bool ignoreCase, bool wholeWord);

    int getIdentifierCount() const { return m_identifiers->getKeywordCount(); }
    // Left empty: no caller needs the identifiers as a list.
    void getIdentifierList(VectorString*) {}

    KeywordDictionary* getIdentifiers() const { return m_identifiers; }
    KeywordDictionary* getStrings() const { return m_strings; }
    KeywordDictionary* getSpellings() const { return m_spellings; }
    VectorString* getNumbers() const { return m_numbers; }
    VectorString* getComments() const { return m_comments; }
    KeywordDictionary* getKeywords() const { return m_keywords; }
    OperatorDictionary* getOperators() const { return m_operators; }
    // A dictionary of the same language holding none of this text's words:
    // the same keyword and operator tables and the same folding.
    SmartObject<TokenDictionary> newVocabulary() const;
    // Hold a reference to the dictionaries they are given.
    void setKeywords(KeywordDictionary* keywords);
    void setOperators(OperatorDictionary* operators);

protected:
    int findToken(const String& text, VectorString* list) const { return list->indexOf(text); }
    int addToken(const String& text, VectorString* list);

    KeywordDictionary* m_identifiers;
    KeywordDictionary* m_strings;
    VectorString* m_numbers;
    VectorString* m_comments;
    KeywordDictionary* m_keywords;
    OperatorDictionary* m_operators;
    uint8_t m_flags;
    KeywordDictionary* m_spellings;

private:
    Token keywordOrSpelling(Keyword* entry, const String& text, const String& key);
    Token operatorToken(const String& text);
    void collectMatches(TokenGroup& found, KeywordDictionary* dictionary, uint8_t type, const String& text,
                        bool ignoreCase, bool wholeWord);
    // The cache, emptied first when the vocabulary it was built against
    // has changed; checked before every look-up, as a language may change
    // its vocabulary at any time.
    TokenWordCache& wordCache();
    bool isWordCacheCurrent() const;
    void renewWordCache();
    Token cachedToken(uint8_t kind, const char* text, int length);
    // The hash is KeywordDictionary::nameHashOf's.
    Token wordTokenOfChars(const char* text, int length, uint32_t hash);
    Token identifierTokenOfChars(const char* text, int length, uint32_t hash);
    Token stringTokenOfChars(const char* text, int length, uint32_t hash, uint8_t type);

    TokenWordCache* m_pWordCache;
};

// Registers the field tables of TypeDword, the type record "Token",
// TokenArray and the dictionary classes, entering the classes in the
// registry; the release list detaches them again, in the reverse order.
LARKOBJ_API void registerTokenDictionaryClasses();
LARKOBJ_API void deregisterTokenDictionaryClasses();
