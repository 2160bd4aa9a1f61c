/*
 * Exercises HashTable and its string-keyed and string-valued variants, from bucket layout and
 * entry storage to ownership of keys and values. Tables begin with 17 buckets and hold a bucket
 * array only while they have entries. Walks go through a position that getFirstAssoc starts and
 * getNextAssoc advances until it is null. Counted objects show who holds references, the shared
 * pool's counters show that entries are given back, and a long random run compares a table with
 * std::map.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "Counted.h"
#include "memory/FixedMemory.h"
#include "util/HashTable.h"

namespace HashTableTestLocal {

namespace {

// Turns a number into a pointer-sized key or value. The result points at nothing, so it suits only
// tables that treat that side as a plain word, not as an owned object.
void* word(uintptr_t value) { return reinterpret_cast<void*>(value); }

std::vector<uintptr_t> keysOf(const HashTable& table) {
    std::vector<uintptr_t> keys;
    // getNextAssoc moves pos on by itself, so the loop has no step of its own. A null output
    // pointer means that part is not wanted.
    for (__Position* pos = table.getFirstAssoc(); pos;) {
        void* key;
        table.getNextAssoc(pos, &key, nullptr);
        keys.push_back(reinterpret_cast<uintptr_t>(key));
    }
    return keys;
}

}  // namespace

TEST(HashTableTest, BucketArrayLivesWhileThereAreEntries) {
    HashTable table(500);  // the argument does not choose the size
    EXPECT_EQ(table.getHashTableSize(), 17u);
    EXPECT_FALSE(table.getImpl().hasBucketArray());
    EXPECT_EQ(table.get(word(1)), nullptr);
    // A lookup in an empty table must not allocate the array.
    EXPECT_FALSE(table.getImpl().hasBucketArray());
    EXPECT_EQ(table.getFirstAssoc(), nullptr);
    table.put(word(1), word(100));
    EXPECT_TRUE(table.getImpl().hasBucketArray());
    EXPECT_EQ(table.get(word(1)), word(100));
    EXPECT_FALSE(table.remove(word(2)));
    // Removing the last entry frees the bucket array, so the next remove runs without one and must
    // simply return false.
    EXPECT_TRUE(table.remove(word(1)));
    EXPECT_FALSE(table.getImpl().hasBucketArray());
    EXPECT_EQ(table.size(), 0);
    EXPECT_FALSE(table.remove(word(1)));
}

TEST(HashTableTest, IterationIsByBucketThenNewestFirst) {
    HashTable table;
    // Hash of a pointer is its value >> 4: 0x10 and 0x120 both land in bucket 1.
    table.put(word(0x10), word(1));
    // 0x120 >> 4 is 18, and 18 % 17 is 1.
    table.put(word(0x120), word(2));
    table.put(word(0x20), word(3));   // bucket 2
    // 0x110 >> 4 is 17, and 17 % 17 is 0, so the key put last is walked first.
    table.put(word(0x110), word(4));  // bucket 0
    // Within bucket 1, 0x120 comes before 0x10 because it was put later.
    EXPECT_EQ(keysOf(table), (std::vector<uintptr_t>{0x110, 0x120, 0x10, 0x20}));
    // Removing the entry just returned is allowed during the walk.
    int visited = 0;
    for (__Position* pos = table.getFirstAssoc(); pos; ++visited) {
        void* key;
        table.getNextAssoc(pos, &key, nullptr);
        // This is safe only after getNextAssoc, which has already moved pos past the entry being
        // removed.
        table.remove(key);
    }
    EXPECT_EQ(visited, 4);
    EXPECT_TRUE(table.isEmpty());
}

TEST(HashTableTest, PuttingAnExistingKeyReplacesTheValue) {
    Counted* first = new Counted("first");
    Counted* second = new Counted("second");
    {
        // The inner scope destroys the table before the final counts are read.
        HashTableString table;
        table.setType(0);
        table.put(String("k"), first);
        table.put(String("k"), first);  // the same object again: nothing changes
        // One reference from creation and one from the table. Putting the same object again must
        // not add a third.
        EXPECT_EQ(first->getRefCount(), 2);
        table.put(String("k"), second);
        EXPECT_EQ(table.size(), 1);
        EXPECT_EQ(first->getRefCount(), 1);
        EXPECT_EQ(first->releases(), 1);
        EXPECT_EQ(second->getRefCount(), 2);
        EXPECT_EQ(table.get(String("k")), second);
        table.put(String("other"), first);
        EXPECT_TRUE(table.remove(String("other")));
        EXPECT_EQ(first->getRefCount(), 1);
    }
    // The table's destructor gave back second, while first had already been released by the
    // replacement and by remove.
    EXPECT_EQ(second->held(), 0);
    EXPECT_EQ(first->held(), 0);
    first->Release();
    second->Release();
}

TEST(HashTableTest, ObjectKeysAndWeakValues) {
    SmartObject<Counted> key = makeObject<Counted>("key");
    // A different object with the same text, so a lookup that compared addresses would miss it.
    SmartObject<Counted> twin = makeObject<Counted>("key");
    Counted* value = new Counted("value");
    {
        HashTable table;
        table.setTypes(0, 1);  // owned keys, weak values
        table.put(key.get(), value);
        EXPECT_EQ(key->getRefCount(), 2);
        EXPECT_EQ(value->getRefCount(), 1);
        // Keys match by the objects' own equals and hashCode.
        EXPECT_EQ(table.get(twin.get()), value);
    }
    EXPECT_EQ(key->getRefCount(), 1);
    // The sum is 0 only if neither AddRef nor Release was ever called. A difference of 0 would
    // also allow a matched pair.
    EXPECT_EQ(value->addRefs() + value->releases(), 0);
    value->Release();
}

TEST(HashTableTest, StringValuedTablesAnswerEmptyForAbsentKeys) {
    HashTableStringString names;
    names.put(String("a"), String("b"));
    EXPECT_STREQ(names.get(String("a")).c_str(), "b");
    // An absent key reads like a key that holds an empty string, so containsKey is the way to tell
    // them apart.
    EXPECT_STREQ(names.get(String("missing")).c_str(), "");
    EXPECT_TRUE(names.containsKey(String("a")));
    EXPECT_TRUE(names.containsValue(String("b")));
    EXPECT_FALSE(names.containsValue(String("a")));

    HashTableMapString byId;
    byId.put(word(1007), String("format"));
    byId.put(word(1013), String("parse"));
    EXPECT_STREQ(byId.get(word(1013)).c_str(), "parse");
    EXPECT_STREQ(byId.get(word(9)).c_str(), "");
    // Keys are whole words: two pointers that differ only above bit 31 are different keys.
    uintptr_t low = 0x12345670;
    // The shift by 40 needs a 64-bit uintptr_t. A key cut to 32 bits would make both words equal,
    // and the second put would replace the first.
    uintptr_t high = low | (uintptr_t(1) << 40);
    byId.put(word(low), String("low"));
    byId.put(word(high), String("high"));
    EXPECT_STREQ(byId.get(word(low)).c_str(), "low");
    EXPECT_STREQ(byId.get(word(high)).c_str(), "high");
}

TEST(HashTableTest, Texts) {
    HashTableString strings;
    EXPECT_STREQ(strings.toString().c_str(), "Map String to dword Size = 0");
    HashTableMapString map;
    map.put(word(1), String("one"));
    map.put(word(2), String("two"));
    // The text gives the kinds and the count but does not list the entries.
    EXPECT_STREQ(map.toString().c_str(), "Map dword to String Size = 2");
    HashTable table;
    EXPECT_STREQ(table.toString().c_str(), "Map Ref to Ref Size = 0");
    HashTableStringString pairs;
    EXPECT_STREQ(pairs.toString().c_str(), "Map String to String Size = 0");
}

TEST(HashTableTest, ResizingAFilledTableKeepsEveryEntry) {
    HashTableString table;
    // The values start at 1, because word(0) would be null and look like a missing key.
    for (int i = 0; i < 500; ++i) table.put(String::valueOf(i), word(i + 1));
    // The entries were spread over another number of buckets, so each has to be found again under
    // the new one.
    table.setHashSize(1009);
    EXPECT_EQ(table.getHashTableSize(), 1009u);
    EXPECT_EQ(table.size(), 500);
    for (int i = 0; i < 500; ++i) EXPECT_EQ(table.get(String::valueOf(i)), word(i + 1)) << i;
    int walked = 0;
    for (__Position* pos = table.getFirstAssoc(); pos; ++walked) table.getNextAssoc(pos, nullptr, nullptr);
    EXPECT_EQ(walked, 500);
    table.setHashSize(0);  // ignored: a table always has buckets
    EXPECT_EQ(table.getHashTableSize(), 1009u);
    table.clear();
    EXPECT_EQ(table.getHashTableSize(), 1009u);  // clearing keeps the bucket count
    EXPECT_FALSE(table.getImpl().hasBucketArray());
}

TEST(HashTableTest, EntriesComeFromTheSharedPool) {
    FixedMemory& pool = hashTableAssocPool();
    EXPECT_STREQ(pool.getName(), "HashTable::Assoc");
    EXPECT_EQ(pool.getBlockSize(), 128);
    // The pool is shared by all tables, so only the change against this starting figure is
    // checked, not the absolute count.
    int live = pool.getAllocCount() - pool.getFreeCount();
    {
        HashTable table;
        // Shifting by 4 cancels the shift in the pointer hash, so the keys hash to 0, 1, 2 and so
        // on. The first key is a null pointer and still takes an entry.
        for (uintptr_t i = 0; i < 200; ++i) table.put(word(i << 4), word(i));
        EXPECT_EQ(pool.getAllocCount() - pool.getFreeCount(), live + 200);
    }
    EXPECT_EQ(pool.getAllocCount() - pool.getFreeCount(), live);
}

// Random edits against std::map as the reference.
TEST(HashTableTest, BehavesLikeStdMap) {
    // A fixed seed repeats the same edits on each run, so a failure can be reproduced.
    std::mt19937 random(3);
    HashTableStringString table;
    std::map<std::string, std::string> expected;
    for (int step = 0; step < 5000; ++step) {
        // With 300 possible keys over 5000 steps, keys are often replaced, removed and put again.
        std::string key = "k" + std::to_string(random() % 300);
        // Two of four outcomes put, one removes and one looks up, so the table tends to fill.
        switch (random() % 4) {
            case 0:
            case 1: {
                std::string value = std::to_string(step);
                table.put(String(key.c_str()), String(value.c_str()));
                expected[key] = value;
                break;
            }
            case 2:
                // erase returns how many entries it removed, 0 or 1, which must agree with the
                // table's answer.
                EXPECT_EQ(table.remove(String(key.c_str())), expected.erase(key) == 1);
                break;
            case 3: {
                auto it = expected.find(key);
                EXPECT_STREQ(table.get(String(key.c_str())).c_str(), it == expected.end() ? "" : it->second.c_str());
                break;
            }
        }
        // Resizing halfway makes the remaining edits work on entries that were moved to other
        // buckets.
        if (step == 2500) table.setHashSize(97);
    }
    // The walk follows bucket order, so the entries are gathered in a sorted map before comparing.
    // A key stored twice would merge here, which is why the table's own size is checked as well.
    std::map<std::string, std::string> walked;
    for (__Position* pos = table.getFirstAssoc(); pos;) {
        String key, value;
        table.getNextAssoc(pos, &key, &value);
        walked[key.c_str()] = value.c_str();
    }
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(table.size(), static_cast<int>(expected.size()));
}

}  // namespace HashTableTestLocal
