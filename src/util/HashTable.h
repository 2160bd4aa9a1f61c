// The chained hash table with typed keys and values. The bucket count stays
// as set (17 in a new table) unless the owner changes it with setHashSize;
// owners of large tables set it once. Entries come from one pool shared by
// all tables.
#pragma once

#include "util/LinkedList.h"

class LARKOBJ_API HashTableImpl {
public:
    struct Assoc {
        Assoc* next;
        uint32_t bucket;
        uint32_t hash;  // the key's whole hash: most other keys fail on it without a compare
        void* key;      // one slot of the key type
        void* value;    // one slot of the value type, right after the key
    };

    static constexpr uint32_t kDefaultHashSize = 17;

    // The argument is not used: every table starts with 17 buckets.
    explicit HashTableImpl(int unused = 10);
    ~HashTableImpl() { clear(); }
    // Two tables never share a bucket array.
    HashTableImpl(const HashTableImpl&) = delete;
    HashTableImpl& operator=(const HashTableImpl&) = delete;

    void setTypes(int keyCode, int valueCode);
    void setTypes(ITypeMethods* keyMethods, ITypeMethods* valueMethods);
    ITypeMethods* getKeyType() const { return m_keyType.getType(); }
    ITypeMethods* getValueType() const { return m_valueType.getType(); }
    // Entries already in the table are spread over the new buckets; 0 is ignored.
    void setHashSize(uint32_t n);
    uint32_t getHashTableSize() const { return m_nHashTableSize; }
    bool hasBucketArray() const { return m_pHashTable != nullptr; }
    int size() const { return m_nCount; }
    bool isEmpty() const { return m_nCount == 0; }

    void put(const void* key, const void* value);
    void* get(const void* key) const;
    bool lookup(const void* key, void*& value) const;
    bool containsKey(const void* key) const { return get(key) != nullptr; }
    bool containsValue(const void* value) const;
    bool remove(const void* key);
    void clear();

    // Walk: start from getFirstAssoc and call getNextAssoc while the position
    // is not null. Removing the entry just returned is allowed.
    __Position* getFirstAssoc() const;
    void getNextAssoc(__Position*& pos, void** key, void** value) const;

    String toString() const;
    void serialize(Archive& ar);

    LARK_DECLARE_RECORD_FIELDS()
    // The table's own fields, placed from base; the helper class's form counts
    // its buckets as an int and adds the two element types.
    static void addFields(ObjectFields* table, int32_t base, bool helperForm);

protected:
    // The entry of a key whose whole hash is given, or null.
    Assoc* getAssoc(const void* key, uint32_t hash) const;
    // Links the entry at the head of its hash's chain.
    void addAssoc(Assoc* e, uint32_t hash);
    Assoc* newAssoc();
    void freeAssoc(Assoc* e);
    static void* getKey(Assoc* e) { return &e->key; }
    static void* getValue(Assoc* e) { return &e->value; }
    void initHashTable(uint32_t n, bool allocate);

private:
    void loadEntries(Archive& ar, int n, bool objectKeys);
    Assoc** allocBuckets(uint32_t n);
    void freeBuckets();
    Assoc* firstInBucketsFrom(uint32_t bucket) const;

    Assoc** m_pHashTable;
    uint32_t m_nHashTableSize;
    int32_t m_nCount;
    CollectionImpl m_keyType;
    CollectionImpl m_valueType;
};

class LARKOBJ_API HashTableHelper : public CollectionBase {
    LARK_DECLARE_DATA_OBJECT(HashTableHelper)
public:
    HashTableHelper() {}
    explicit HashTableHelper(int) {}
    ~HashTableHelper() override;

    String toString() const override { return m_table.toString(); }
    void serialize(Archive& ar) override { m_table.serialize(ar); }

    void setTypes(int keyCode, int valueCode) { m_table.setTypes(keyCode, valueCode); }
    void setTypes(ITypeMethods* keys, ITypeMethods* values) { m_table.setTypes(keys, values); }
    ITypeMethods* getKeyType() const { return m_table.getKeyType(); }
    ITypeMethods* getValueType() const { return m_table.getValueType(); }
    void setHashSize(uint32_t n) { m_table.setHashSize(n); }
    uint32_t getHashTableSize() const { return m_table.getHashTableSize(); }
    void clear() { m_table.clear(); }
    int size() const { return m_table.size(); }
    bool isEmpty() const { return m_table.isEmpty(); }
    __Position* getFirstAssoc() const { return m_table.getFirstAssoc(); }

    HashTableImpl& getImpl() { return m_table; }
    const HashTableImpl& getImpl() const { return m_table; }

protected:
    struct AssocSlots {
        void* key;
        void* value;
    };
    AssocSlots nextSlots(__Position*& pos) const {
        AssocSlots slots;
        m_table.getNextAssoc(pos, &slots.key, &slots.value);
        return slots;
    }

    HashTableImpl m_table;
};

// Pointer keys to pointer values (key and value type 2 unless changed).
class LARKOBJ_API HashTable : public HashTableHelper {
    LARK_DECLARE_CLASS(HashTable)
public:
    HashTable() {}
    explicit HashTable(int) {}

    void put(void* key, void* value) { m_table.put(&key, &value); }
    void* get(void* key) const;
    bool remove(void* key) { return m_table.remove(&key); }
    bool containsKey(void* key) const { return m_table.containsKey(&key); }
    bool containsValue(void* value) const { return m_table.containsValue(&value); }
    void getNextAssoc(__Position*& pos, void** key, void** value) const;
};

// String keys to word values (value type 3 unless changed: 0 for owned objects).
class LARKOBJ_API HashTableString : public HashTableHelper {
    LARK_DECLARE_CLASS(HashTableString)
public:
    HashTableString() { m_table.setTypes(5, 3); }
    explicit HashTableString(int) : HashTableString() {}

    void setType(int valueCode) { m_table.setTypes(5, valueCode); }
    void setType(ITypeMethods* values) { m_table.setTypes(nullptr, values); }
    void put(const String& key, void* value) { m_table.put(&key, &value); }
    void* get(const String& key) const;
    bool remove(const String& key) { return m_table.remove(&key); }
    bool containsKey(const String& key) const { return m_table.containsKey(&key); }
    bool containsValue(void* value) const { return m_table.containsValue(&value); }
    void getNextAssoc(__Position*& pos, String* key, void** value) const;
};

class LARKOBJ_API HashTableStringString : public HashTableString {
    LARK_DECLARE_CLASS(HashTableStringString)
public:
    HashTableStringString() { m_table.setTypes(5, 5); }
    explicit HashTableStringString(int) : HashTableStringString() {}

    void put(const String& key, const String& value) { m_table.put(&key, &value); }
    // A copy of the value, or an empty String when the key is absent.
    String get(const String& key) const;
    bool containsValue(const String& value) const { return m_table.containsValue(&value); }
    void getNextAssoc(__Position*& pos, String* key, String* value) const;
};

// Word keys to String values.
class LARKOBJ_API HashTableMapString : public HashTable {
    LARK_DECLARE_CLASS(HashTableMapString)
public:
    HashTableMapString() { m_table.setTypes(3, 5); }
    explicit HashTableMapString(int) : HashTableMapString() {}

    void setType(int keyCode) { m_table.setTypes(keyCode, 5); }
    void setType(ITypeMethods* keys) { m_table.setTypes(keys, nullptr); }
    void put(void* key, const String& value) { m_table.put(&key, &value); }
    // A copy of the value, or an empty String when the key is absent.
    String get(void* key) const;
    bool containsValue(const String& value) const { return m_table.containsValue(&value); }
    void getNextAssoc(__Position*& pos, void** key, String* value) const;
};
