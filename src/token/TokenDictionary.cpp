/*
 * Turns words of a text into small numbered tokens and turns tokens back into text. A keyword
 * dictionary stores name characters in one block, finds entries by name through a hash index and
 * by id through a table, and makes Keyword objects only on demand. Operators are also held in a
 * trie of characters. A token dictionary tries a word as number, keyword, operator and then
 * identifier, with a word cache in front that is renewed once the shared epoch, the vocabulary
 * pointers or the flags change. The token's type later selects the dictionary or list its text
 * comes from.
 */
#include "token/TokenDictionary.h"

#include <cstring>

#include "lang/Throwable.h"
#include "lang/Number.h"
#include "lang/PrivateString.h"
#include "lang/StringBuffer.h"
#include "reflect/ObjectFields.h"
#include "token/References.h"
#include "token/TokenWordCache.h"

// ---------------------------------------------------------------------------
// Keyword sets

LARK_IMPLEMENT_DATA_OBJECT(Keyword, CollectionBase)

// The id is declared as a dword, though the member is signed.
void Keyword::getFields(ObjectFields* table) {
    FieldTable<Keyword>(table)
        .addString("m_name", 64, &Keyword::m_name)
        .addDword("m_id", memberOffset(&Keyword::m_id))
        .addByte("m_type", &Keyword::m_type);
}

// The table is reference counted and may be shared by several sets; the creation reference belongs
// to this one and is given back in the destructor.
HashKeywordSet::HashKeywordSet() : m_pTable(new HashTableString(kEntryBlock)) {
    m_pTable->setType(0);
    m_pTable->setHashSize(kBuckets);
}

// A copy shares the table rather than its contents: a keyword added or a removeAll through one set
// shows in the other.
HashKeywordSet::HashKeywordSet(const HashKeywordSet& other) : KeywordSet(), m_pTable(other.m_pTable) {
    m_pTable->AddRef();
}

HashKeywordSet& HashKeywordSet::operator=(const HashKeywordSet& other) {
    if (m_pTable == other.m_pTable) return *this;
    // The new table is referenced and stored before the old one is released, so the set never
    // points at a table it holds no reference to.
    other.m_pTable->AddRef();
    HashTableString* old = m_pTable;
    m_pTable = other.m_pTable;
    old->Release();
    return *this;
}

HashKeywordSet::~HashKeywordSet() { m_pTable->Release(); }

void HashKeywordSet::removeAll() {
    // Clears the table for the sets sharing it as well. The bucket count is put back because add
    // may have raised it.
    m_pTable->clear();
    m_pTable->setHashSize(kBuckets);
}

int HashKeywordSet::getCount() const { return m_pTable->size(); }

// The table starts with 127 buckets; a text's identifiers can run into the
// hundred thousands, so the buckets grow with the entries to keep chains
// short.
bool HashKeywordSet::add(Keyword* keyword) {
    // The first keyword of a name stays; a later one of the same name is refused and the caller
    // gets false.
    if (m_pTable->containsKey(keyword->m_name)) return false;
    m_pTable->put(keyword->m_name, keyword);
    uint32_t count = static_cast<uint32_t>(m_pTable->size());
    // With 127 buckets the 255th entry is the first to exceed 2 * 127 = 254, and the table is then
    // asked for 4 * 255 + 1 = 1021 buckets, which leaves room for many adds before the next
    // rehash.
    if (count > 2 * m_pTable->getHashTableSize()) m_pTable->setHashSize(4 * count + 1);
    return true;
}

Keyword* HashKeywordSet::findKeyword(const String& name) const { return static_cast<Keyword*>(m_pTable->get(name)); }

OrderedKeywordSet::~OrderedKeywordSet() { removeAll(); }

// Gives back the reference that add took for each entry. The list itself holds plain pointers, so
// clearing it without this loop would leave the keywords alive.
void OrderedKeywordSet::removeAll() {
    int n = m_entries.size();
    for (int i = 0; i < n; ++i) {
        if (Keyword* entry = entryAt(i)) entry->Release();
    }
    m_entries.clear();
}

// Binary search in a list kept sorted by name. A result of 0 or more is the position found, -1
// means a name this set does not take (empty or starting with a digit), and -2 or less encodes
// where the name would be inserted.
int OrderedKeywordSet::findKeywordIndex(const String& name) const {
    if (name.isEmpty() || (name.charAt(0) >= '0' && name.charAt(0) <= '9')) return -1;
    int low = 0;
    int high = m_entries.size();
    while (low < high) {
        int middle = low + (high - low) / 2;
        int order = entryAt(middle)->m_name.compareTo(name);
        if (order == 0) return middle;
        if (order < 0) low = middle + 1;
        else high = middle;
    }
    // With "a" and "c" in the list, a search for "b" ends with low = 1 and returns -3; add turns
    // that back into position -2 - (-3) = 1, between the two.
    return -2 - low;
}

bool OrderedKeywordSet::add(Keyword* keyword) {
    int index = findKeywordIndex(keyword->m_name);
    // Covers both a name already present (0 or more) and one that is not accepted (-1).
    if (index >= -1) return false;
    keyword->AddRef();
    m_entries.add(-2 - index, keyword);
    return true;
}

Keyword* OrderedKeywordSet::findKeyword(const String& name) const {
    int index = findKeywordIndex(name);
    return index >= 0 ? entryAt(index) : nullptr;
}

// ---------------------------------------------------------------------------
// KeywordDictionary

LARK_IMPLEMENT_DATA_OBJECT(KeywordDictionary, CollectionBase)
LARK_IMPLEMENT_DATA_OBJECT(OperatorDictionary, KeywordDictionary)
LARK_IMPLEMENT_DATA_OBJECT(Operator, CollectionBase)
LARK_IMPLEMENT_DATA_OBJECT(TokenDictionary, CollectionBase)

void KeywordDictionary::getFields(ObjectFields* table) {
    // Only the id range is described here; the entries themselves are written and read by
    // serialize.
    FieldTable<KeywordDictionary>(table)
        .addInteger("m_firstId", &KeywordDictionary::m_firstId)
        .addInteger("m_lastId", &KeywordDictionary::m_lastId);
}

void OperatorDictionary::getFields(ObjectFields* table) {
    // The 256 root operators are one for each possible first byte, which lets the first step of a
    // look-up be a plain index.
    FieldTable<OperatorDictionary>(table)
        .addArray("m_operators", "Operator", 256, &OperatorDictionary::m_operators)
        .addString("m_lineContinuation", &OperatorDictionary::m_lineContinuation);
}

void Operator::getFields(ObjectFields* table) {
    FieldTable<Operator>(table)
        .addByte("m_id", &Operator::m_id)
        .addAsciiChar("m_char", &Operator::m_char)
        .addObject("m_children", "Object", &Operator::m_children);
}

void TokenDictionary::getFields(ObjectFields* table) {
    // Identifiers, strings, numbers, comments and spellings are not listed because serialize
    // handles them; serialize in turn leaves out the keywords and operators, so these have to be
    // set separately after reading.
    FieldTable<TokenDictionary>(table)
        .addObject("m_keywords", "KeywordDictionary", &TokenDictionary::m_keywords)
        .addObject("m_operators", "OperatorDictionary", &TokenDictionary::m_operators)
        .addByte("m_flags", &TokenDictionary::m_flags);
}

// One counter for all dictionaries. Word caches only compare it for equality, so a change in one
// vocabulary also makes the caches of unrelated token dictionaries renew themselves, which costs
// time but never gives a wrong token.
std::atomic<uint32_t> KeywordDictionary::s_nVocabularyEpoch{0};

// The range -1 to -1 marks a dictionary without words. The first automatic id is then 0, which
// lands in slot 1 of the id table; slot 0 belongs to id -1 and stays empty, since -1 as a wanted
// id means "the next one".
KeywordDictionary::KeywordDictionary()
    : m_firstId(-1), m_lastId(-1), m_nNamed(0), m_nGeneration(0), m_nResets(0), m_bWatched(false) {}

// A dictionary that goes is held by no token dictionary any more, so no
// cache depends on it: the epoch stays.
KeywordDictionary::~KeywordDictionary() { dropAllEntries(); }

// A hook that runs after a keyword has its final id and its entry; OperatorDictionary uses it to
// put the text into its trie.
void KeywordDictionary::onAddKeyword(Keyword*) {}

// Releases the objects and frees the storage but leaves m_firstId and m_lastId alone, so automatic
// ids continue after the old last one unless the range is set again.
void KeywordDictionary::dropAllEntries() {
    for (Entry& entry : m_entries) {
        if (entry.object) entry.object->Release();
    }
    // The blocks go too: an emptied dictionary of a large text should not
    // keep its size.
    std::vector<Entry>().swap(m_entries);
    std::vector<String>().swap(m_names);
    std::vector<char>().swap(m_words);
    std::vector<int32_t>().swap(m_idTable);
    std::vector<NameSlot>().swap(m_nameIndex);
    // Counts the filled slots of the name index, so it has to go back to zero together with it.
    m_nNamed = 0;
    ++m_nGeneration;
    ++m_nResets;
}

void KeywordDictionary::removeAllEntries() {
    dropAllEntries();
    // Moves the epoch even when this dictionary is not watched. Identifier dictionaries are not
    // watched, yet cached tokens carry their ids; without this step a cache would go on answering
    // with ids whose entries are gone. Relaxed order is enough for a counter that publishes no
    // other data.
    s_nVocabularyEpoch.fetch_add(1, std::memory_order_relaxed);
}

void KeywordDictionary::setIdRange(int32_t first, int32_t last) {
    m_firstId = first;
    // A last id of -1 means a range still empty: setIdRange(1, -1) stores 1 and 0, so the next
    // automatic id is 1. A real range such as 10 to 19 gets ten empty slots at once, and the next
    // automatic id is 20. Call it before adding words, because slots are counted from m_firstId
    // and existing ones are not moved.
    m_lastId = last == -1 ? first - 1 : last;
    int64_t slots = static_cast<int64_t>(last) - first + 1;
    if (slots > 0) setSize(static_cast<int>(slots));
    touch();
}

void KeywordDictionary::setSize(int n) {
    // Only ever grows the table; a slot of -1 means that no entry has the id.
    if (n > static_cast<int>(m_idTable.size())) m_idTable.resize(static_cast<size_t>(n), -1);
}

// Ids are worked out in 64 bits: the next id after the largest one, or a
// range wider than a table can hold, is refused before anything changes.
int32_t KeywordDictionary::checkedId(int32_t id) const {
    // An id of -1 asks for the one after the last: in a range ending at 41 that is 42.
    int64_t wanted = id == -1 ? int64_t{m_lastId} + 1 : id;
    // The span checked is the one the range would have after the add. For the range 10 to 12 and a
    // wanted id of 5 it runs from 5 to 12, which takes 8 slots.
    int64_t first = wanted < m_firstId ? wanted : m_firstId;
    int64_t last = wanted > m_lastId ? wanted : m_lastId;
    if (wanted > INT32_MAX || last - first + 1 > kMaxIdSpan)
        throw new IllegalArgumentException(String::borrowConstant("Keyword id out of range"));
    return static_cast<int32_t>(wanted);
}

// An id outside the range widens it: the entry is then found by its id and
// listed with the others. An id below the first one moves the table up.
void KeywordDictionary::putInIdTable(int32_t id, int entry) {
    if (id < m_firstId) {
        // Keeps the rule that an id's slot is id - m_firstId. When id 7 joins a table starting at
        // 10, three empty slots go in front, and the entry of id 10 moves from slot 0 to slot 3 =
        // 10 - 7.
        m_idTable.insert(m_idTable.begin(), static_cast<size_t>(int64_t{m_firstId} - id), -1);
        m_firstId = id;
    }
    if (id > m_lastId) m_lastId = id;
    size_t slot = static_cast<size_t>(int64_t{id} - m_firstId);
    if (slot >= m_idTable.size()) m_idTable.resize(slot + 1, -1);
    // An id used twice now leads to the later entry; the earlier one keeps its place in m_entries
    // and can still be found by its name.
    m_idTable[slot] = entry;
}

int KeywordDictionary::entryOfId(int32_t id) const {
    if (id < m_firstId || id > m_lastId) return -1;
    // The range can reach further than the table, so an id within the range still needs the test
    // against the table's size. An empty slot gives -1 as well, the same answer as an id out of
    // range.
    size_t slot = static_cast<size_t>(int64_t{id} - m_firstId);
    return slot < m_idTable.size() ? m_idTable[slot] : -1;
}

// Open addressing with linear probing. Returns the entry number or -1. The mask works because the
// index size is a power of two, and the loop ends because growNameIndex keeps free slots in it.
int KeywordDictionary::findEntry(const char* name, int length, uint32_t hash) const {
    if (m_nameIndex.empty()) return -1;
    uint32_t mask = static_cast<uint32_t>(m_nameIndex.size()) - 1;
    // In an index of 256 slots a hash of 0x1FF starts at slot 255, and the next probe wraps round
    // to slot 0.
    for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
        const NameSlot& slot = m_nameIndex[i];
        // Slots hold the entry number plus one, so zero can mean free. Entries are never taken out
        // singly, so the first free slot proves that the name is absent.
        if (!slot.entry) return -1;
        // The stored hash rules out most other names without touching the characters; length and
        // bytes then decide, as different names can share a hash.
        if (slot.hash != hash) continue;
        const Entry& entry = m_entries[slot.entry - 1];
        if (entry.length == length &&
            (length == 0 || std::memcmp(m_words.data() + entry.offset, name, static_cast<size_t>(length)) == 0))
            return static_cast<int>(slot.entry - 1);
    }
}

// The same hash as the word cache's. This lets cachedToken compute it once and hand it to the
// dictionaries, so the two must not drift apart.
uint32_t KeywordDictionary::nameHashOf(const char* name, int length) {
    return TokenWordCache::hashOf(TokenWordCache::prefixOf(name, length), name, length);
}

// Kept at most half full, so probes stay short and always meet a free slot.
void KeywordDictionary::growNameIndex() {
    // The size starts at 256 and doubles, which keeps it a power of two as the masks in findEntry
    // and newEntry require.
    size_t slots = m_nameIndex.empty() ? 256 : m_nameIndex.size() * 2;
    std::vector<NameSlot> index(slots, NameSlot{0, 0});
    uint32_t mask = static_cast<uint32_t>(slots) - 1;
    for (const NameSlot& slot : m_nameIndex) {
        if (!slot.entry) continue;
        // The names in the index are all different, so moving them needs only the stored hash and
        // a free slot, with no comparison of characters.
        uint32_t i = slot.hash & mask;
        while (index[i].entry) i = (i + 1) & mask;
        index[i] = slot;
    }
    m_nameIndex.swap(index);
}

// A name met before keeps its first entry in the index; the new entry is
// then found by its id only.
int KeywordDictionary::newEntry(const char* name, int length, uint32_t hash, int32_t id, uint8_t type,
                                Keyword* object) {
    // A negative length is taken as an empty name.
    if (length < 0) length = 0;
    // Offsets into m_words are stored in 32 bits and entry numbers are ints. The limits are tested
    // before anything is stored, so a refusal leaves the dictionary as it was.
    if (m_entries.size() >= static_cast<size_t>(INT32_MAX) || m_words.size() + static_cast<size_t>(length) > UINT32_MAX)
        throw new OutOfMemoryError(OutOfMemoryError::ms_message);
    bool named = findEntry(name, length, hash) < 0;
    auto offset = static_cast<uint32_t>(m_words.size());
    // The characters are stored without a terminator, since each entry keeps its length. They must
    // not come from m_words itself, because the insert may move that block while it is being read.
    m_words.insert(m_words.end(), name, name + length);
    // The entry holds its own reference to the object, which dropAllEntries gives back.
    if (object) object->AddRef();
    m_entries.push_back(Entry{offset, length, id, type, object});
    int entry = static_cast<int>(m_entries.size() - 1);
    if (named) {
        // In an index of 256 slots the 129th name needs 258 > 256 and doubles it to 512. The very
        // first name meets an empty index and creates it. The mask is computed afterwards, as the
        // size may just have changed.
        if ((m_nNamed + 1) * 2 > m_nameIndex.size()) growNameIndex();
        uint32_t mask = static_cast<uint32_t>(m_nameIndex.size()) - 1;
        uint32_t i = hash & mask;
        while (m_nameIndex[i].entry) i = (i + 1) & mask;
        m_nameIndex[i] = NameSlot{hash, static_cast<uint32_t>(entry + 1)};
        ++m_nNamed;
    }
    return entry;
}

// The common path for adding. The id is checked first because that step may throw, then written
// into the object so that object, entry and id table agree, and touch comes last, when the new
// entry can be found.
int KeywordDictionary::addEntry(const char* name, int length, uint32_t hash, int32_t id, uint8_t type,
                                Keyword* object) {
    id = checkedId(id);
    if (object) object->m_id = id;
    int entry = newEntry(name, length, hash, id, type, object);
    putInIdTable(id, entry);
    touch();
    return entry;
}

// Entries without an object get a String on the first request, kept in m_names for later ones. Use
// the returned reference before adding entries: the next call may then resize m_names and move the
// strings.
const String& KeywordDictionary::nameOf(int index) const {
    const Entry& entry = m_entries[static_cast<size_t>(index)];
    if (entry.object) return entry.object->m_name;
    if (m_names.size() < m_entries.size()) m_names.resize(m_entries.size());
    String& name = m_names[static_cast<size_t>(index)];
    if (entry.length > 0 && name.isEmpty()) name = privateStringCopy(m_words.data() + entry.offset, entry.length);
    return name;
}

// Makes the Keyword for an entry when it is first asked for; the entry keeps the reference and
// callers only borrow the pointer. A failed search passes its -1 straight through and becomes null
// here.
Keyword* KeywordDictionary::keywordOf(int index) const {
    if (index < 0) return nullptr;
    // This reference survives the call of nameOf below, which may resize m_names but does not
    // change m_entries.
    Entry& entry = m_entries[static_cast<size_t>(index)];
    if (!entry.object) {
        SmartObject<Keyword> made = makeObject<Keyword>(nameOf(index), entry.id, entry.type);
        entry.object = made.detach();
    }
    return entry.object;
}

void KeywordDictionary::makeEveryKeyword() {
    for (size_t i = 0; i < m_entries.size(); ++i) keywordOf(static_cast<int>(i));
}

// A keyword arriving with id -1 gets its real id written back by addEntry, which is why the id is
// read again for the result. The hook has to follow that step, as operators copy the id into the
// trie.
int32_t KeywordDictionary::addKeyword(Keyword* keyword) {
    const String& name = keyword->m_name;
    addEntry(name.data(), name.length(), nameHashOf(name.data(), name.length()), keyword->m_id, keyword->m_type,
             keyword);
    onAddKeyword(keyword);
    return keyword->m_id;
}

Keyword* KeywordDictionary::addKeyword(const String& name, int32_t id, uint8_t type) {
    SmartObject<Keyword> entry = makeObject<Keyword>(name, id, type);
    addKeyword(entry.get());
    // The pointer stays good after the local holder is gone, because the dictionary's entry has
    // its own reference.
    return entry.get();
}

Keyword* KeywordDictionary::addKeyword(const String& name, int32_t id) {
    // Without a given id the word counts as an identifier, with one as a keyword.
    return addKeyword(name, id, id == -1 ? tokenIdentifier : tokenKeyword);
}

Keyword* KeywordDictionary::addKeyword(const String& name) { return addKeyword(name, -1); }

int32_t KeywordDictionary::addWord(const char* name, int length, uint32_t hash, int32_t id, uint8_t type) {
    // A dictionary that wants to see its keywords gets a real object, so that onAddKeyword runs.
    // Otherwise just the characters and an entry are stored, which spares an object for each word
    // of a text.
    if (wantsAddedKeywords()) return addKeyword(privateStringCopy(name, length), id, type)->m_id;
    int entry = addEntry(name, length, hash, id, type, nullptr);
    return m_entries[static_cast<size_t>(entry)].id;
}

// Answers without creating a Keyword. The id and type are written only when the word is found;
// after false they still hold whatever the caller had there.
bool KeywordDictionary::findWord(const char* name, int length, uint32_t hash, int32_t* id, uint8_t* type) const {
    int entry = findEntry(name, length, hash);
    if (entry < 0) return false;
    *id = idOf(m_entries[static_cast<size_t>(entry)]);
    *type = typeOf(m_entries[static_cast<size_t>(entry)]);
    return true;
}

Keyword* KeywordDictionary::findKeyword(const char* name, int length) const {
    return keywordOf(findEntry(name, length, nameHashOf(name, length)));
}

Keyword* KeywordDictionary::getKeyword(int32_t id) const { return keywordOf(entryOfId(id)); }

// An id without an entry gives kErrorText, not an empty string, so it can be told apart from an
// entry whose name is empty.
String KeywordDictionary::toString(int32_t id) const {
    int entry = entryOfId(id);
    return entry >= 0 ? nameOf(entry) : String::borrowConstant(kErrorText);
}

// ---------------------------------------------------------------------------
// Operator trie

namespace {
// Characters after the first are 7-bit and compare as signed bytes.
int signedChar(int c) { return static_cast<signed char>(c); }
}  // namespace

// Children are kept sorted by their signed character, so 0xE9 counts as -23 and comes before 'a'.
// Returns the position of the node, new or already present, for use with getChildFromIndex.
int Operator::addChild(int c, uint8_t id) {
    int n = m_children.size();
    int key = signedChar(c);
    int index = 0;
    for (; index < n; ++index) {
        Operator* child = getChildFromIndex(index);
        int have = signedChar(child->m_char);
        if (have == key) {
            // A node made only as a step on the way has id 0 and may still get one: after "<<="
            // the node for the second '<' has none until "<<" is added. An id already set is kept.
            if (child->m_id == 0 && id != 0) child->m_id = id;
            return index;
        }
        // The first larger character marks the place to insert; if there is none, index ends at n
        // and the node goes last.
        if (have > key) break;
    }
    SmartObject<Operator> node = makeObject<Operator>(c, id);
    m_children.add(index, node.get());
    return index;
}

// The tokenizer walks the trie for every operator character, so the
// children are read straight from the group's content: one node, or the
// vector the group makes once a second node arrives.
namespace {
// Null means either no child or exactly one, so callers have to look at the content again to tell
// these apart.
VectorObject* childVector(Object* content) {
    return content && content->getClass() == &VectorObject::s_class ? static_cast<VectorObject*>(content) : nullptr;
}
}  // namespace

bool Operator::hasChildren() const {
    Object* content = m_children;
    if (VectorObject* children = childVector(content)) return children->size() > 0;
    return content != nullptr;
}

Operator* Operator::getChild(int c) const {
    int key = signedChar(c);
    Object* content = m_children;
    VectorObject* children = childVector(content);
    if (!children) {
        // Content that is not a vector can only be a single Operator here, which makes the cast
        // valid.
        Operator* only = static_cast<Operator*>(content);
        return only && signedChar(only->m_char) == key ? only : nullptr;
    }
    for (int i = 0, n = children->size(); i < n; ++i) {
        Operator* child = static_cast<Operator*>(children->get(i));
        int have = signedChar(child->m_char);
        if (have == key) return child;
        // The sorted order from addChild allows stopping early. Both places must compare through
        // signedChar, or characters above 127 would be missed.
        if (have > key) break;
    }
    return nullptr;
}

void OperatorDictionary::onAddKeyword(Keyword* keyword) {
    // A trie node has room for 8 bits of the id only. Since findOperator reads 0 as "no operator
    // ends here", an operator's id has to have a nonzero low byte.
    addOperator(keyword->m_name, static_cast<uint8_t>(keyword->m_id & 0xFF));
}

void OperatorDictionary::addOperator(const String& text, uint8_t id) {
    int length = text.length();
    if (length == 0) return;
    // Characters are taken as unsigned because the first one indexes m_operators; a negative char
    // would point before the array.
    auto at = [&text](int i) { return static_cast<unsigned char>(text.charAt(i)); };
    Operator* node = &m_operators[at(0)];
    if (length == 1) {
        node->m_char = static_cast<char>(at(0));
        node->m_id = id;
    } else {
        // Steps between the first and last character get id 0. For ">>=" with id 9 the root '>'
        // gets a child '>' with id 0, and that one a child '=' with id 9.
        for (int i = 1; i < length - 1; ++i) node = node->getChildFromIndex(node->addChild(at(i), 0));
        node->addChild(at(length - 1), id);
    }
    touch();
}

// This and the two methods below fill the trie only. The text is not entered in the dictionary, so
// toString finds nothing for such an id unless a keyword with it is added as well.
void OperatorDictionary::addSingle(char c, uint8_t id) { addOperator(String(&c, 1), id); }

void OperatorDictionary::addDouble(char c1, char c2, uint8_t id) {
    char text[2] = {c1, c2};
    addOperator(String(text, 2), id);
}

void OperatorDictionary::addTriple(char c1, char c2, char c3, uint8_t id) {
    char text[3] = {c1, c2, c3};
    addOperator(String(text, 3), id);
}

Operator* OperatorDictionary::findOperator(const String& text) { return findOperator(text.data(), text.length()); }

// Matches the text as a whole, not its longest known start. If "<<" exists only as a step towards
// "<<=", its node has id 0 and the answer is null.
Operator* OperatorDictionary::findOperator(const char* text, int length) {
    if (length <= 0) return nullptr;
    Operator* node = &m_operators[static_cast<unsigned char>(text[0])];
    if (node->m_char == 0) return nullptr;
    for (int i = 1; i < length && node; ++i) node = node->getChild(static_cast<unsigned char>(text[i]));
    return node && node->m_id != 0 ? node : nullptr;
}

// ---------------------------------------------------------------------------
// TokenDictionary

TokenDictionary::TokenDictionary()
    : m_identifiers(new KeywordDictionary),
      m_strings(new KeywordDictionary),
      m_numbers(new VectorString),
      m_comments(new VectorString),
      m_keywords(nullptr),
      m_operators(nullptr),
      m_flags(0),
      m_spellings(new KeywordDictionary),
      m_pWordCache(nullptr) {
    // Spelling index 0 is the keyword's own spelling.
    m_spellings->setIdRange(1, -1);
}

// The new dictionary shares keywords, operators and flags but starts with its own empty
// identifiers, strings, numbers, comments and spellings. Tokens that refer to those therefore
// cannot be carried from one dictionary to the other.
SmartObject<TokenDictionary> TokenDictionary::newVocabulary() const {
    SmartObject<TokenDictionary> vocabulary = makeObject<TokenDictionary>();
    vocabulary->setKeywords(m_keywords);
    vocabulary->setOperators(m_operators);
    vocabulary->m_flags = m_flags;
    return vocabulary;
}

TokenDictionary::~TokenDictionary() {
    delete m_pWordCache;
    dropReference(m_identifiers);
    dropReference(m_strings);
    dropReference(m_numbers);
    dropReference(m_comments);
    dropReference(m_keywords);
    dropReference(m_operators);
    dropReference(m_spellings);
}

// The word cache needs no notice of a change here: its snapshot still has the old pointer, and
// isWordCacheCurrent sees the difference at the next look-up.
void TokenDictionary::setKeywords(KeywordDictionary* keywords) { holdReference(m_keywords, keywords); }
void TokenDictionary::setOperators(OperatorDictionary* operators) { holdReference(m_operators, operators); }

bool TokenDictionary::isWordCacheCurrent() const {
    // The cache has to exist already; wordCache tests for that before calling.
    const TokenWordCache::Snapshot& was = m_pWordCache->snapshot();
    // Every difference is gathered into one word, so the usual case (no
    // change) costs one test rather than a branch per field.
    uintptr_t changed = (reinterpret_cast<uintptr_t>(was.keywords) ^ reinterpret_cast<uintptr_t>(m_keywords)) |
                        (reinterpret_cast<uintptr_t>(was.operators) ^ reinterpret_cast<uintptr_t>(m_operators)) |
                        (was.vocabularyEpoch ^ KeywordDictionary::getVocabularyEpoch()) | (was.flags ^ m_flags);
    return changed == 0;
}

// The two dictionaries words are classified by are watched from now on, so
// that their changes move the epoch; the epoch is read after that.
void TokenDictionary::renewWordCache() {
    if (!m_pWordCache) m_pWordCache = new TokenWordCache;
    if (m_keywords) m_keywords->watchChanges();
    if (m_operators) m_operators->watchChanges();
    m_pWordCache->reset(
        TokenWordCache::Snapshot{m_keywords, m_operators, KeywordDictionary::getVocabularyEpoch(), m_flags});
}

TokenWordCache& TokenDictionary::wordCache() {
    // Each cached look-up passes through here, so outdated tokens are thrown away before they can
    // be read.
    if (!m_pWordCache || !isWordCacheCurrent()) renewWordCache();
    return *m_pWordCache;
}

// The order decides what a word is: a leading digit makes a number before keywords are asked, and
// a keyword wins over an operator of the same text. An unknown word is added as an identifier, so
// this is not a mere query.
Token TokenDictionary::findToken(const String& text) {
    if (text.isEmpty()) return Token();
    char first = text.charAt(0);
    if (first >= '0' && first <= '9') return getNumberToken(text);
    String key = text;
    // Only the keyword search uses the folded text, so the keywords must be stored in that case.
    // With folding to lower case "BEGIN" is looked up as "begin"; if that is no keyword, the
    // identifier keeps the spelling "BEGIN".
    if (m_flags & kFoldCase) key = (m_flags & kFoldToLower) ? text.toLowerCase() : text.toUpperCase();
    if (m_keywords) {
        if (Keyword* entry = m_keywords->findKeyword(key)) return keywordOrSpelling(entry, text, key);
    }
    Token op = operatorToken(text);
    if (op.isValid()) return op;
    return getIdentifierToken(text);
}

// A word that differs from its folded form is a spelling of the keyword;
// each spelling is numbered once. The index has 8 bits: past 255 spellings
// a new one is given the keyword's own spelling instead.
Token TokenDictionary::keywordOrSpelling(Keyword* entry, const String& text, const String& key) {
    uint32_t id = static_cast<uint32_t>(entry->m_id) & Token::kKeywordIdMask;
    if (!(m_flags & kFoldCase) || key.equals(text)) return Token(id, tokenKeyword);
    Keyword* spelling = m_spellings->findKeyword(text);
    if (!spelling) {
        int32_t next = m_spellings->getLastId() + 1;
        if (next > 0xFF) return Token(id, tokenKeyword);
        spelling = m_spellings->addKeyword(text);
        // For keyword id 5 and spelling 3 this gives 5 + 3 * 65536 = 196613. The id table of
        // m_spellings still lists the entry under 3, which is the number toString looks up.
        spelling->m_id = static_cast<int32_t>(id + static_cast<uint32_t>(next) * 65536);
        spelling->m_type = tokenKeyword;
    }
    // An entry read back from an archive has its plain index as id, one made
    // here the keyword's id plus the index times 65536: the index is taken
    // from either, the keyword's id from the keyword itself.
    uint32_t index = static_cast<uint32_t>(spelling->m_id);
    // Plain indexes end at 255, so a value above 0xFFFF must be the combined form: 196613 >> 16
    // gives 3 again.
    if (index > 0xFFFF) index >>= 16;
    return Token(id | ((index & 0xFF) << 16), tokenKeyword);
}

Token TokenDictionary::operatorToken(const String& text) {
    if (!m_operators) return Token();
    Operator* node = m_operators->findOperator(text);
    return node ? Token(node->m_id, tokenOperator) : Token();
}

Token TokenDictionary::getToken(const String& text) {
    if (!text.isEmpty()) return findToken(text);
    // An empty text is always added anew, so two calls give two nameless identifiers with
    // different ids. findToken would answer an invalid token instead.
    Keyword* entry = m_identifiers->addKeyword(text);
    return Token(static_cast<uint32_t>(entry->m_id), entry->m_type);
}

Token TokenDictionary::getIdentifierToken(const String& text) {
    return identifierTokenOfChars(text.data(), text.length(), KeywordDictionary::nameHashOf(text.data(), text.length()));
}

// Finds the word or adds it, so equal words get equal ids. For a word already present the type
// comes from its entry, which need not be tokenIdentifier.
Token TokenDictionary::identifierTokenOfChars(const char* text, int length, uint32_t hash) {
    int32_t id;
    uint8_t type;
    if (!m_identifiers->findWord(text, length, hash, &id, &type)) {
        id = m_identifiers->addWord(text, length, hash, -1, tokenIdentifier);
        type = tokenIdentifier;
    }
    return Token(static_cast<uint32_t>(id), type);
}

Token TokenDictionary::getPreToken(const String& text) { return getPreTokenOfChars(text.data(), text.length()); }

Token TokenDictionary::getPreTokenOfChars(const char* text, int length) {
    // One hash serves both the keyword search and the string table. The keyword search here uses
    // the text exactly as written, whatever the folding flags say.
    uint32_t hash = KeywordDictionary::nameHashOf(text, length);
    int32_t id;
    uint8_t type;
    if (m_keywords && m_keywords->findWord(text, length, hash, &id, &type))
        return Token(static_cast<uint32_t>(id), tokenPreKeyword);
    return stringTokenOfChars(text, length, hash, tokenPreString);
}

Token TokenDictionary::getStringToken(const String& text) { return getStringTokenOfChars(text.data(), text.length()); }

Token TokenDictionary::getStringTokenOfChars(const char* text, int length) {
    uint8_t type = getStringTokenType(text, length);
    // Comments go to a list without any search for an equal one, unlike the strings below, which
    // are stored once.
    if (type == tokenComment || type == tokenLineComment) return getCommentToken(privateStringCopy(text, length), type);
    // Short texts may be packed into the token itself and then take no entry: white space up to 3
    // characters, other kinds up to 5. So "abc" with its quotes is tried, while four blanks go to
    // m_strings. A text that setShortString declines is stored as well.
    if ((length <= 5 && type != tokenWhiteSpace) || length <= 3) {
        Token packed;
        if (packed.setShortString(text, length)) return packed;
    }
    return stringTokenOfChars(text, length, KeywordDictionary::nameHashOf(text, length), type);
}

Token TokenDictionary::getStringToken(const String& text, uint8_t type) {
    return stringTokenOfChars(text.data(), text.length(), KeywordDictionary::nameHashOf(text.data(), text.length()),
                              type);
}

Token TokenDictionary::stringTokenOfChars(const char* text, int length, uint32_t hash, uint8_t type) {
    int32_t id;
    uint8_t had;
    // The type found with the word is ignored: one text has one id even if it is used as two kinds
    // of string, and the token carries the type the caller asked for.
    if (!m_strings->findWord(text, length, hash, &id, &had)) id = m_strings->addWord(text, length, hash, -1, type);
    return Token(static_cast<uint32_t>(id), type);
}

uint8_t TokenDictionary::getStringTokenType(const char* text, int length) {
    if (length <= 0) return tokenWhiteSpace;
    switch (text[0]) {
    case '"':
        return tokenString;
    case '\'':
        return tokenChar;
    case '/':
        // Must come before the read of the second character. A slash followed by anything but '*'
        // counts as a line comment.
        if (length == 1) return tokenWhiteSpace;
        return text[1] == '*' ? tokenComment : tokenLineComment;
    case '#':
        return tokenPreString;
    default:
        return tokenWhiteSpace;
    }
}

Token TokenDictionary::getWhiteSpaceToken(const String& text) { return getStringToken(text, tokenWhiteSpace); }

// A number that does not fit into the token is appended to m_numbers, and its position there
// becomes the token's value.
Token TokenDictionary::getNumberToken(const String& text) {
    Token packed;
    if (packed.setShortNumber(text)) return packed;
    return Token(static_cast<uint32_t>(addToken(text, m_numbers)), tokenNumber);
}

Token TokenDictionary::getNumberToken(int value) { return getNumberToken(Integer::toString(value)); }

Token TokenDictionary::getCommentToken(const String& text, uint8_t type) {
    return Token(static_cast<uint32_t>(addToken(text, m_comments)), type);
}

int TokenDictionary::addToken(const String& text, VectorString* list) {
    // Nothing is searched, so a text added twice takes two positions. The new one is last, at size
    // - 1.
    list->add(text);
    return list->size() - 1;
}

Token TokenDictionary::addTokenGroup(TokenArray* array, uint8_t groupType) {
    if (!array) return Token();
    // The type is set on the array itself, so another token that refers to the same array sees the
    // change too.
    array->setType(groupType);
    return Token(array);
}

// ---------------------------------------------------------------------------
// Words straight from characters

Token TokenDictionary::getTokenOfChars(const char* text, int length) {
    // Kept away from the cache because each empty word has to become an identifier of its own.
    if (length <= 0) return getToken(String());
    if (text[0] >= '0' && text[0] <= '9') return getNumberTokenOfChars(text, length);
    return cachedToken(TokenWordCache::kWord, text, length);
}

Token TokenDictionary::getWhiteSpaceTokenOfChars(const char* text, int length) {
    return cachedToken(TokenWordCache::kWhiteSpace, text, length);
}

void TokenDictionary::releaseWordCache() {
    // Only speed is lost: tokens stay valid, as their texts are in the dictionaries, and wordCache
    // makes a new cache when one is next needed.
    delete m_pWordCache;
    m_pWordCache = nullptr;
}

// Looks in three places, cheapest first: the recent words, which need only the prefix, then the
// hashed cache, then the dictionaries. The kind is part of the look-up, so the same characters can
// be cached both as a word and as white space.
Token TokenDictionary::cachedToken(uint8_t kind, const char* text, int length) {
    TokenWordCache& cache = wordCache();
    auto wordKind = static_cast<TokenWordCache::Kind>(kind);
    uint64_t prefix = TokenWordCache::prefixOf(text, length);
    uint32_t word;
    if (cache.findRecent(wordKind, text, length, prefix, &word))
        return Token(word & Token::kValueMask, word >> 24);
    // Computed only after the first miss, then used for the cache search, the dictionaries and the
    // put.
    uint32_t hash = TokenWordCache::hashOf(prefix, text, length);
    if (cache.find(wordKind, text, length, prefix, hash, &word)) return Token(word & Token::kValueMask, word >> 24);
    Token token = kind == TokenWordCache::kWord ? wordTokenOfChars(text, length, hash)
                                                : stringTokenOfChars(text, length, hash, tokenWhiteSpace);
    // The cached word is the token's full id, with the type in the top 8 bits and the value below.
    // These tokens never hold a group, so keeping the bare number involves no reference count.
    cache.put(wordKind, text, length, prefix, hash, token.fullId());
    return token;
}

// What findToken answers for a word that is not a number, without a String
// unless case is folded.
Token TokenDictionary::wordTokenOfChars(const char* text, int length, uint32_t hash) {
    // Folding needs the changed text and the numbering of spellings, so the whole work is left to
    // findToken. The steps below repeat its order and its id mask; a change to one must be made in
    // the other.
    if (m_flags & kFoldCase) return findToken(privateStringCopy(text, length));
    int32_t id;
    uint8_t type;
    if (m_keywords && m_keywords->findWord(text, length, hash, &id, &type))
        return Token(static_cast<uint32_t>(id) & Token::kKeywordIdMask, tokenKeyword);
    if (m_operators) {
        if (Operator* node = m_operators->findOperator(text, length)) return Token(node->m_id, tokenOperator);
    }
    return identifierTokenOfChars(text, length, hash);
}

Token TokenDictionary::getNumberTokenOfChars(const char* text, int length) {
    Token packed;
    if (packed.setShortNumber(text, length)) return packed;
    // Reached when the number cannot be packed; getNumberToken tries that once more and then
    // stores the text.
    return getNumberToken(privateStringCopy(text, length));
}

// ---------------------------------------------------------------------------
// Values and texts of tokens

Token TokenDictionary::stringToIdentifier(const Token& token) {
    if (!token.isString()) return Token();
    // The content is classified like any other word, so the result may be a keyword, operator or
    // number and not just an identifier.
    return getToken(getStringValue(token));
}

int32_t TokenDictionary::getIntValue(const Token& token) {
    return token.isNumber() ? Integer::parseInt(numberToString(token)) : -1;
}

int32_t TokenDictionary::getHexValue(const Token& token) {
    // Reads the digits in base 16: the number token "10" gives 16 here and 10 from getIntValue. A
    // token that is not a number gives -1 in both.
    return token.isNumber() ? Integer::parseInt(numberToString(token), 16) : -1;
}

String TokenDictionary::getStringValue(const Token& token) {
    if (!token.isString()) return String();
    String text = toString(token);
    return text.substring(1, text.length() - 2);
}

String TokenDictionary::numberToString(const Token& token) const {
    if (token.isShortNumber()) return token.getShortNumber();
    uint32_t index = token.value();
    // A position past the end of the list gives an empty string, while an unknown id in
    // stringToString gives kErrorText.
    return index < static_cast<uint32_t>(m_numbers->size()) ? m_numbers->get(static_cast<int>(index)) : String();
}

String TokenDictionary::stringToString(const Token& token) const {
    if (token.isShortStringType()) return token.getShortString();
    return m_strings->toString(static_cast<int32_t>(token.value()));
}

// In a namespace of this file's own: the library's sources are compiled
// together, and another of them has a helper of this name.
namespace TokenDictionaryLocal {
namespace {
String textOf(const KeywordDictionary* dictionary, uint32_t id) {
    return dictionary ? dictionary->toString(static_cast<int32_t>(id))
                      : String::borrowConstant(KeywordDictionary::kErrorText);
}
}  // namespace
}  // namespace TokenDictionaryLocal

String TokenDictionary::toString(const Token& token) const {
    if (!token.isImmediate()) return groupToString(token);
    uint32_t value = token.value();
    switch (token.immediateType()) {
    case tokenKeyword:
        // The bits above the lower 16 are the spelling index made in keywordOrSpelling. Keyword 5
        // with index 3 is shown as that spelling, and with index 0 under the keyword's own name.
        if (value >> 16) return m_spellings->toString(static_cast<int32_t>(value >> 16));
        return TokenDictionaryLocal::textOf(m_keywords, value & Token::kKeywordIdMask);
    case tokenPreKeyword:
        return TokenDictionaryLocal::textOf(m_keywords, value);
    case tokenOperator:
        return TokenDictionaryLocal::textOf(m_operators, value);
    case tokenIdentifier:
        return m_identifiers->toString(static_cast<int32_t>(value));
    case tokenNumber:
    case tokenShortNumber:
        return numberToString(token);
    case tokenComment:
    case tokenLineComment:
    case tokenCommentStart:
    case tokenCommentMiddle:
    case tokenCommentEnd:
        return value < static_cast<uint32_t>(m_comments->size()) ? m_comments->get(static_cast<int>(value)) : String();
    case tokenLineContinuation:
        return m_operators ? m_operators->m_lineContinuation : String();
    case tokenNewLine:
        return String::borrowConstant("/c/r");
    default:
        return token.isStringType() ? stringToString(token) : String();
    }
}

String TokenDictionary::toString(const TokenGroup& group) const { return toString(static_cast<const Token&>(group)); }

// Nested groups come back here through tokensToString and toString, so the recursion is as deep as
// the nesting. The tokens a and b give "( a b )" in a parenthesis, "a b" in a group of type 0 and
// "ab" in the others.
String TokenDictionary::groupToString(const Token& token) const {
    TokenArray* array = token.getTokenGroup();
    if (!array) return String();
    if (array->getType() == tokenParenthesis) {
        StringBuffer text(64);
        text.append("( ");
        text.append(tokensToString(array, true));
        text.append(" )");
        return text.toString();
    }
    return tokensToString(array, array->getType() == 0);
}

String TokenDictionary::tokensToString(const TokenArray* array, bool separate) const {
    if (!array) return String();
    return tokensToString(array, 0, array->size() - 1, separate);
}

String TokenDictionary::tokensToString(const TokenArray* array, int first, int last, bool separate) const {
    if (!array || array->size() == 0) return String();
    // Both ends are inclusive and are cut to the array: -2 to 99 over three tokens becomes 0 to 2.
    // A first position after the last gives an empty string.
    if (first < 0) first = 0;
    if (last >= array->size()) last = array->size() - 1;
    StringBuffer text(128);
    for (int i = first; i <= last; ++i) {
        if (separate && i > first) text.append(' ');
        text.append(toString(array->at(i)));
    }
    return text.toString();
}

// ---------------------------------------------------------------------------
// Searching the vocabulary

namespace {

bool containsIgnoreCase(const String& name, const String& text) {
    int n = name.length();
    int m = text.length();
    // A text longer than the name never enters the loop and does not match; an empty one matches
    // at once. Only ASCII letters are compared without regard to case.
    for (int start = 0; start + m <= n; ++start) {
        int i = 0;
        while (i < m && asciiToLower(name.charAt(start + i)) == asciiToLower(text.charAt(i))) ++i;
        if (i == m) return true;
    }
    return false;
}

bool nameMatches(const String& name, const String& text, bool ignoreCase, bool wholeWord) {
    if (wholeWord) return ignoreCase ? name.equalsIgnoreCase(text) : name.equals(text);
    return ignoreCase ? containsIgnoreCase(name, text) : name.indexOf(text) >= 0;
}

}  // namespace

void TokenDictionary::collectMatches(TokenGroup& found, KeywordDictionary* dictionary, uint8_t type,
                                     const String& text, bool ignoreCase, bool wholeWord) {
    if (!dictionary) return;
    // The table holds every id there is; ids past its end have no entry.
    for (int slot = 0, n = dictionary->getSlotCount(); slot < n; ++slot) {
        // The sum is formed in 64 bits so that it cannot overflow. Ids without an entry, such as
        // -1 in a dictionary that began with the range -1 to -1, are passed over by the test
        // below.
        auto id = static_cast<int32_t>(dictionary->getFirstId() + int64_t{slot});
        if (!dictionary->hasKeyword(id) || !nameMatches(dictionary->toString(id), text, ignoreCase, wholeWord)) continue;
        // Only a match has its Keyword object made, so a search does not create one for each word
        // of the dictionary.
        found.add(Token(static_cast<uint32_t>(dictionary->getKeyword(id)->m_id), type));
    }
}

TokenGroup TokenDictionary::findTokens(const String& text, bool ignoreCase, bool wholeWord) {
    TokenGroup found;
    if (wholeWord && !ignoreCase) {
        // An exact whole word has a single answer, found the way the tokenizer finds it. As
        // findToken adds unknown words, searching for one creates an identifier.
        found.add(findToken(text));
        return found;
    }
    // An empty text would be contained in every name, so it finds nothing instead.
    if (text.isEmpty()) return found;
    // Numbers are in none of the three dictionaries searched below, so their token is made from
    // the text directly.
    if (wholeWord && text.charAt(0) >= '0' && text.charAt(0) <= '9') {
        found.add(getNumberToken(text));
        return found;
    }
    collectMatches(found, m_operators, tokenOperator, text, ignoreCase, wholeWord);
    collectMatches(found, m_keywords, tokenKeyword, text, ignoreCase, wholeWord);
    collectMatches(found, m_identifiers, tokenIdentifier, text, ignoreCase, wholeWord);
    return found;
}

// ---------------------------------------------------------------------------
// Registration

void registerTokenDictionaryClasses() {
    TokenArray::s_class.setElementsPerBlock(256);
    Keyword::s_class.setElementsPerBlock(256);
    Operator::s_class.setElementsPerBlock(256);
    KeywordDictionary::s_class.setElementsPerBlock(4);
    OperatorDictionary::s_class.setElementsPerBlock(4);
    // Classes come after the ones their field tables name: Operator before OperatorDictionary, and
    // both dictionaries before TokenDictionary. A new class should keep to this order.
    TypeDword::registerDataObject();
    Token::registerDataObject();
    TokenArray::registerDataObject();
    Keyword::registerDataObject();
    Operator::registerDataObject();
    KeywordDictionary::registerDataObject();
    OperatorDictionary::registerDataObject();
    TokenDictionary::registerDataObject();
}

// Runs in exactly the reverse order of the registration, so a class goes before those its fields
// refer to. A class added above needs its counterpart here in the mirrored place.
void deregisterTokenDictionaryClasses() {
    TokenDictionary::deregisterDataObject();
    OperatorDictionary::deregisterDataObject();
    KeywordDictionary::deregisterDataObject();
    Operator::deregisterDataObject();
    Keyword::deregisterDataObject();
    TokenArray::deregisterDataObject();
    Token::deregisterDataObject();
    TypeDword::deregisterDataObject();
}
