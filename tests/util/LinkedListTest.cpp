/*
 * Exercises the linked list classes through positions: an add hands one out, and later calls use
 * it to insert beside, search on from or remove that entry. The helpers write a list out as
 * comma-separated text from either end, so an edit can be checked by its forward order and by its
 * backward links. Further tests follow the reference counts of held elements and the block counts
 * of the entry pool that lists share. The last test replays random edits on the list and on
 * std::list side by side.
 */
#include <gtest/gtest.h>

#include <list>
#include <random>
#include <string>

#include "Counted.h"
#include "memory/FixedMemory.h"
#include "util/LinkedList.h"

namespace LinkedListTestLocal {

namespace {

// getNext answers the element at pos and moves pos on to the following entry, so the loop has no
// step of its own and ends when pos becomes null.
std::string textsOf(const LinkedListString& list) {
    std::string out;
    for (__Position* pos = list.getFirstEntry(); pos;) {
        if (!out.empty()) out += ',';
        out += list.getNext(pos).c_str();
    }
    return out;
}

// The same walk over the backward links: an entry whose previous link was left wrong by an edit
// shows here but not in textsOf.
std::string backwardsOf(const LinkedListString& list) {
    std::string out;
    for (__Position* pos = list.getLastEntry(); pos;) {
        if (!out.empty()) out += ',';
        out += list.getPrev(pos).c_str();
    }
    return out;
}

// The caller owns the reference that comes with the new list and gives it back with Release.
LinkedListString* listOf(std::initializer_list<const char*> texts) {
    LinkedListString* list = new LinkedListString;
    for (const char* text : texts) list->addLast(String(text));
    return list;
}

}  // namespace

TEST(LinkedListTest, AddingAtBothEndsAndByIndex) {
    LinkedListString list;
    __Position* a = list.addLast(String("a"));
    __Position* b = list.addLast(String("b"));
    __Position* c = list.addFirst(String("c"));
    EXPECT_EQ(textsOf(list), "c,a,b");
    EXPECT_EQ(list.findIndex(0), c);
    EXPECT_EQ(list.findIndex(1), a);
    EXPECT_EQ(list.findIndex(2), b);
    EXPECT_EQ(list.findIndex(3), nullptr);
    EXPECT_EQ(list.findIndex(-1), nullptr);
    // A null position stands for the outer end: addBefore(nullptr) puts the text in front of the
    // whole list, addAfter(nullptr) behind it.
    list.addBefore(nullptr, String("first"));
    list.addAfter(nullptr, String("last"));
    list.addBefore(a, String("before-a"));
    list.addAfter(a, String("after-a"));
    EXPECT_EQ(textsOf(list), "first,c,before-a,a,after-a,b,last");
    EXPECT_EQ(backwardsOf(list), "last,b,after-a,a,before-a,c,first");
    // Walked from the nearer end.
    EXPECT_STREQ(list.get(list.findIndex(5)).c_str(), "b");
    EXPECT_STREQ(list.get(list.findIndex(6)).c_str(), "last");
    EXPECT_STREQ(list.getFirst().c_str(), "first");
    EXPECT_STREQ(list.getLast().c_str(), "last");
}

TEST(LinkedListTest, RemovingTheOnlyEntryEmptiesTheList) {
    LinkedList list;
    int item = 0;
    __Position* only = list.addLast(&item);
    // With a single entry, removal has to clear both the head and the tail, which is why both ends
    // are read afterwards.
    list.remove(only);
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.getFirstEntry(), nullptr);
    EXPECT_EQ(list.getLastEntry(), nullptr);
    list.removeFirst();  // nothing on an empty list
    list.removeLast();
    EXPECT_EQ(list.size(), 0);
}

TEST(LinkedListTest, FindWalksOnFromAPosition) {
    LinkedListString list;
    list.addLast(String("x"));
    __Position* first = list.addLast(String("v"));
    list.addLast(String("y"));
    __Position* second = list.addLast(String("v"));
    EXPECT_EQ(list.find(String("v"), nullptr), first);
    // The search starts behind the given position, not at it. Passing the last hit therefore finds
    // the next one, and a null position starts at the head.
    EXPECT_EQ(list.find(String("v"), first), second);
    EXPECT_EQ(list.find(String("v"), second), nullptr);
}

TEST(LinkedListTest, MovingSubLists) {
    // first, last and after are indexes in "a,b,c,d", and an after of -1 becomes a null position,
    // which moves the run to the front. For {2, 3, 0}, the entries c and d go behind a, giving
    // "a,c,d,b" with b as the new tail.
    struct Case { int first, last, after; const char* expected; const char* tail; };
    const Case cases[] = {
        {1, 2, -1, "b,c,a,d", "d"},
        {0, 0, 3, "b,c,d,a", "a"},
        {0, 3, -1, "a,b,c,d", "d"},
        {2, 3, 0, "a,c,d,b", "b"},
        {3, 3, -1, "d,a,b,c", "c"},
    };
    for (const Case& c : cases) {
        LinkedListString* list = listOf({"a", "b", "c", "d"});
        // The three indexes are turned into positions before anything moves, so they refer to the
        // original order.
        list->moveSubList(list->findIndex(c.first), list->findIndex(c.last), c.after < 0 ? nullptr : list->findIndex(c.after));
        EXPECT_EQ(textsOf(*list), c.expected);
        // Both walks must meet the same number of entries. A backward link that skips one would
        // make this text shorter than the forward one.
        EXPECT_EQ(backwardsOf(*list).size(), textsOf(*list).size());
        EXPECT_STREQ(list->getLast().c_str(), c.tail);
        EXPECT_EQ(list->size(), 4);
        list->Release();
    }
}

TEST(LinkedListTest, CopyingWholeLists) {
    LinkedListString* list = listOf({"x"});
    LinkedListString* other = listOf({"a", "b"});
    // Adding a list copies its elements into new entries, so the source keeps its own and can be
    // added again at the other end.
    list->addLast(other);
    list->addFirst(other);
    EXPECT_EQ(textsOf(*list), "a,b,x,a,b");
    EXPECT_EQ(textsOf(*other), "a,b");
    // A list added to itself doubles once.
    other->addLast(other);
    // Two entries became four with the addLast, and four become eight here. The copying has to
    // stop at the entries present when the call began, or it would go on through its own
    // additions.
    other->addFirst(other);
    EXPECT_EQ(textsOf(*other), "a,b,a,b,a,b,a,b");
    list->Release();
    other->Release();
}

TEST(LinkedListTest, OwnedElementsAreReleasedExactlyOnce) {
    Counted* a = new Counted("a");
    Counted* b = new Counted("b");
    LinkedListObject* list = new LinkedListObject;
    __Position* pos = list->addLast(a);
    list->addLast(b);
    list->addFirst(a);
    // One reference belongs to the creator and one to each of the two entries that hold a.
    EXPECT_EQ(a->getRefCount(), 3);
    EXPECT_EQ(list->getFirst(), a);
    list->remove(pos);
    EXPECT_EQ(a->getRefCount(), 2);
    // Replacing an element releases the old one and takes a reference to the new one: a drops to
    // its creator's reference, while b now has its creator and two entries.
    list->set(list->getFirstEntry(), b);
    EXPECT_EQ(a->getRefCount(), 1);
    EXPECT_EQ(b->getRefCount(), 3);
    list->clear();
    EXPECT_EQ(b->getRefCount(), 1);
    list->addLast(b);
    list->Release();  // the list's destruction releases what it holds
    EXPECT_EQ(a->held(), 0);
    EXPECT_EQ(b->held(), 0);

    LinkedList weak;
    weak.setType(1);
    weak.addLast(a);
    weak.clear();
    // addRefs counts references ever taken. The two come from the owning list above, so the list
    // of type 1 added none, and clearing it released none.
    EXPECT_EQ(a->addRefs(), 2);
    a->Release();
    b->Release();
}

TEST(LinkedListTest, EntriesComeFromTheSharedPool) {
    FixedMemory& pool = linkedListEntryPool();
    EXPECT_STREQ(pool.getName(), "LinkedList::Entry");
    EXPECT_EQ(pool.getBlockSize(), 128);
    // The pool is shared by the lists of the whole process, so the test compares differences and
    // not the totals.
    int allocated = pool.getAllocCount();
    int freed = pool.getFreeCount();
    {
        // The inner scope destroys the list before the counts are read, and its destructor is what
        // gives the 300 entries back.
        LinkedList list;
        int item = 0;
        for (int i = 0; i < 300; ++i) list.addLast(&item);
    }
    EXPECT_EQ(pool.getAllocCount() - allocated, 300);
    EXPECT_EQ(pool.getFreeCount() - freed, 300);
}

// Random edits against std::list as the reference.
TEST(LinkedListTest, BehavesLikeStdList) {
    // The fixed seed makes a failing sequence repeatable.
    std::mt19937 random(11);
    LinkedListString list;
    std::list<std::string> expected;
    for (int step = 0; step < 3000; ++step) {
        std::string text = std::to_string(step);
        int size = static_cast<int>(expected.size());
        int at = size ? static_cast<int>(random() % size) : 0;
        auto it = std::next(expected.begin(), at);
        switch (random() % 5) {
            case 0: list.addFirst(String(text.c_str())); expected.push_front(text); break;
            case 1: list.addLast(String(text.c_str())); expected.push_back(text); break;
            // On an empty list findIndex(0) is null, so addBefore inserts at the front, just as
            // std::list does with its end iterator.
            case 2: list.addBefore(list.findIndex(at), String(text.c_str())); expected.insert(it, text); break;
            case 3:
                if (size) {
                    list.remove(list.findIndex(at));
                    expected.erase(it);
                }
                break;
            case 4:
                if (size) {
                    EXPECT_STREQ(list.get(list.findIndex(at)).c_str(), it->c_str());
                }
                break;
        }
    }
    std::string joined;
    for (const std::string& text : expected) joined += (joined.empty() ? "" : ",") + text;
    EXPECT_EQ(textsOf(list), joined);
    EXPECT_EQ(list.size(), static_cast<int>(expected.size()));
}

}  // namespace LinkedListTestLocal
