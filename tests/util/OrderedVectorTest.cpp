/*
 * Tests a vector kept sorted by a comparer, and a sparse array that stores values in blocks of
 * 256. The ordered vector finds a place by search, inserts there and reports the index, and a
 * failed search tells where the key would belong. It can work on a Vector and a comparer supplied
 * by the caller, holding a reference to each. The sparse array treats a zero value as absent,
 * which decides its count, its head and tail, and where its walks stop.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "Counted.h"
#include "CountingDouble.h"
#include "util/OrderedVector.h"

namespace OrderedVectorTestLocal {

namespace {

SmartObject<Counted> named(const char* text) { return makeObject<Counted>(text); }

// The texts are joined without a separator, so one string shows both the order and the number of
// elements.
std::string textsOfOrderedVector(const OrderedVector& v) {
    std::string out;
    for (int i = 0; i < v.size(); ++i) out += static_cast<Object*>(v.get(i))->toString().c_str();
    return out;
}

// Orders word values numerically, element minus key.
class NumberCompare : public CountingDouble<ICompare> {
public:
    // The full-width difference is reduced to -1, 0 or 1, so no large value is cut down to int on
    // return.
    int compare(void* element, void* key) override {
        intptr_t d = reinterpret_cast<intptr_t>(element) - reinterpret_cast<intptr_t>(key);
        return d < 0 ? -1 : (d > 0 ? 1 : 0);
    }
};

// Carries a plain number in a pointer-sized slot. The result is compared or converted back and
// does not point to an object.
void* wordOrderedVector(intptr_t value) { return reinterpret_cast<void*>(value); }

}  // namespace

TEST(OrderedVectorTest, SearchAnswersTheInsertionPoint) {
    OrderedVector v;
    SmartObject<Counted> b = named("b"), d = named("d");
    // A missing key answers -2 minus its insertion index, so an empty vector gives -2. That leaves
    // -1 free for a null key.
    EXPECT_EQ(v.findIndex(b.get()), -2);
    EXPECT_EQ(v.findIndex(nullptr), -1);
    v.add(d.get());
    v.add(b.get());
    struct Case { const char* key; int expected; };
    // With b and d stored, c belongs at index 1 and gives -2 - 1 = -3, while e belongs at index 2
    // and gives -4.
    for (Case c : {Case{"a", -2}, Case{"b", 0}, Case{"c", -3}, Case{"d", 1}, Case{"e", -4}}) {
        SmartObject<Counted> key = named(c.key);
        EXPECT_EQ(v.findIndex(key.get()), c.expected) << c.key;
    }
}

TEST(OrderedVectorTest, AddingKeepsTheOrderAndOwnership) {
    SmartObject<Counted> d = named("d"), b = named("b"), c = named("c"), c2 = named("c");
    {
        OrderedVector v;
        EXPECT_EQ(v.add(d.get()), 0);
        EXPECT_EQ(v.add(b.get()), 0);
        // The answer is the index where the element landed: c goes between b at 0 and d at 1, and
        // d moves to 2.
        EXPECT_EQ(v.add(c.get()), 1);
        EXPECT_EQ(textsOfOrderedVector(v), "bcd");
        EXPECT_EQ(v.add(c2.get()), 1);
        EXPECT_EQ(textsOfOrderedVector(v), "bccd");
        Object* found = static_cast<Object*>(v.find(String("c")));
        // The two objects have equal texts, and the search may land on either.
        EXPECT_TRUE(found == c.get() || found == c2.get());
        EXPECT_EQ(v.find(String("x")), nullptr);
        EXPECT_EQ(v.find(String("")), nullptr);
        // A null element has no place in the order, so it is refused with -1 and the size stays 4.
        EXPECT_EQ(v.add(nullptr), -1);
        EXPECT_EQ(v.size(), 4);
        EXPECT_EQ(v.get(-1), nullptr);
        EXPECT_EQ(v.get(4), nullptr);
        EXPECT_EQ(d->getRefCount(), 2);  // the vector holds one reference
        v.remove(3);
        // Index 9 lies beyond the elements, and the call changes nothing.
        v.remove(9);
        EXPECT_EQ(d->getRefCount(), 1);
        EXPECT_EQ(textsOfOrderedVector(v), "bcc");
    }
    EXPECT_EQ(b->held(), 0);
    EXPECT_EQ(c->held(), 0);
}

TEST(OrderedVectorTest, SharedVectorAndCallerComparer) {
    Vector* numbers = new Vector;
    // The comparer lives on the stack, so the inner scope makes sure the ordered vector is gone
    // before it.
    NumberCompare compare;
    {
        OrderedVector v(numbers, &compare);
        EXPECT_EQ(numbers->getRefCount(), 2);
        EXPECT_EQ(compare.refs(), 2);
        for (intptr_t n : {50, 10, 40, 20, 30}) v.add(wordOrderedVector(n));
        // The caller's own vector is sorted in place: the ordered vector inserts into it and keeps
        // no separate copy.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(numbers->get(i), wordOrderedVector(10 * (i + 1)));
        // 35 would go to index 3, between 30 and 40, hence -2 - 3 = -5.
        EXPECT_EQ(v.findIndex(wordOrderedVector(35)), -5);
        v.init(nullptr, nullptr);  // a new vector and the default comparer
        EXPECT_EQ(v.size(), 0);
        EXPECT_EQ(numbers->getRefCount(), 1);
        EXPECT_EQ(compare.refs(), 1);
    }
    numbers->Release();
}

TEST(OrderedVectorTest, DefaultComparerAnswersItsInterface) {
    CompareType* compare = new CompareType(getIntSlotMethods());
    void* out = nullptr;
    ASSERT_EQ(compare->QueryInterface(IID_ICompare, &out), S_OK);
    EXPECT_EQ(out, static_cast<ICompare*>(compare));
    EXPECT_LT(compare->compare(wordOrderedVector(-1), wordOrderedVector(2)), 0);  // element values in the set's order
    EXPECT_EQ(compare->compare(wordOrderedVector(2), wordOrderedVector(2)), 0);
    // A successful QueryInterface added a reference to the one from creation, so two releases are
    // due.
    compare->Release();
    compare->Release();
}

// Random insertions against std::multimap as the reference for the order.
TEST(OrderedVectorTest, StaysSortedLikeAMultiset) {
    std::mt19937 random(7);
    OrderedVector v;
    std::multimap<std::string, int> expected;
    for (int i = 0; i < 400; ++i) {
        // 400 draws from 100 values bring many duplicates. Both sides order them as text, so "10"
        // comes before "9".
        std::string text = std::to_string(random() % 100);
        SmartObject<Counted> object = named(text.c_str());
        v.add(object.get());
        expected.emplace(text, i);
    }
    std::string joined;
    for (auto& entry : expected) joined += entry.first;
    EXPECT_EQ(textsOfOrderedVector(v), joined);
}

TEST(SparseArrayTest, BlocksAreMadeOnlyWhereValuesLie) {
    SparseArray array;
    EXPECT_EQ(array.size(), 0);
    EXPECT_EQ(array.GetHeadPosition(), -1);
    EXPECT_EQ(array.GetTailPosition(), -1);
    array.setAtGrow(1000, wordOrderedVector(7));
    // The size is one past the highest index set, while GetCount counts the non-zero values, here
    // a single one.
    EXPECT_EQ(array.size(), 1001);
    EXPECT_EQ(array.GetCount(), 1);
    EXPECT_EQ(array.GetHeadPosition(), 1000);
    EXPECT_EQ(array.GetTailPosition(), 1000);
    EXPECT_EQ(array.get(1000), wordOrderedVector(7));
    EXPECT_EQ(array.Get(999), nullptr);
    EXPECT_EQ(array.get(0), nullptr);
    EXPECT_EQ(array.get(-5), nullptr);
    array.set(5000, wordOrderedVector(1));  // beyond the block table: nothing
    EXPECT_EQ(array.get(5000), nullptr);
    EXPECT_EQ(array.size(), 1001);
    array.set(10, wordOrderedVector(3));  // within the table, in a block not yet made
    EXPECT_EQ(array.get(10), wordOrderedVector(3));
    // A negative index is ignored. The two values counted next are those at 10 and 1000.
    array.setAtGrow(-1, wordOrderedVector(1));
    EXPECT_EQ(array.GetCount(), 2);
}

TEST(SparseArrayTest, AddingPastAFullBlockStartsTheNext) {
    SparseArray array;
    // Storing i + 1 keeps the first value from being zero, which would count as absent.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(array.add(wordOrderedVector(i + 1)), i);
    EXPECT_EQ(array.add(wordOrderedVector(9)), 256);
    EXPECT_EQ(array.get(256), wordOrderedVector(9));
    EXPECT_EQ(array.size(), 257);
    array.trimToSize();
    EXPECT_EQ(array.get(255), wordOrderedVector(256));
    // The cut is made by whole blocks: index 0 lies in the first block, which stays complete, so
    // the size is 256 and not 1.
    array.setSize(1);  // cuts off the second block
    EXPECT_EQ(array.size(), 256);
    array.removeAll();
    EXPECT_EQ(array.size(), 0);
}

TEST(SparseArrayTest, WalksVisitNonZeroValuesInOrder) {
    SparseArray array;
    // 255 and 256 lie on either side of a block border, 700 and 701 are neighbours in one block,
    // and whole empty blocks separate 701 from 2048.
    const int indexes[] = {3, 255, 256, 700, 701, 2048};
    for (int i : indexes) array.setAtGrow(i, wordOrderedVector(i + 1));
    array.setAtGrow(300, nullptr);  // zero counts as absent
    std::vector<int> forward, backward;
    for (int pos = array.GetHeadPosition(); pos != -1;) {
        // GetNext answers the value at pos and moves pos to the next non-zero index, or to -1 at
        // the end, so the index has to be saved first.
        int at = pos;
        EXPECT_EQ(array.GetNext(pos), wordOrderedVector(at + 1));
        forward.push_back(at);
    }
    for (int pos = array.GetTailPosition(); pos != -1;) {
        // Inserting at the front turns the descending walk into ascending order, so both walks
        // compare against the same list.
        backward.insert(backward.begin(), pos);
        array.GetPrev(pos);
    }
    std::vector<int> expected(std::begin(indexes), std::end(indexes));
    EXPECT_EQ(forward, expected);
    EXPECT_EQ(backward, expected);
    EXPECT_EQ(array.GetNextIndex(256), 700);
    EXPECT_EQ(array.GetPrevIndex(700), 256);
    // A start far beyond the array falls back to the last non-zero value, and a start at the first
    // one has nothing before it.
    EXPECT_EQ(array.GetPrevIndex(100000), 2048);
    EXPECT_EQ(array.GetPrevIndex(3), -1);
    EXPECT_EQ(array.GetCount(), 6);
}

}  // namespace OrderedVectorTestLocal
