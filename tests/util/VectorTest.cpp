/*
 * Tests the growable array VectorImpl and the typed vectors built on it. VectorImpl works on
 * element addresses: it takes a pointer to the value and answers a pointer to the slot, while the
 * typed classes pass the values themselves. The tests cover how capacity grows, what fills gaps,
 * which ranges a removal accepts and how elements are compared. Others check that owned objects
 * get balanced reference counts, that weak ones are left alone, and that a value read from the
 * array survives the array's own growth. A random run against std::vector closes the set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Counted.h"
#include "util/Vector.h"

namespace VectorTestLocal {

namespace {

// Makes a recognisable slot value from a number. It is compared but not used as an address.
void* wordVector(intptr_t value) { return reinterpret_cast<void*>(value); }

std::vector<std::string> textsOfVector(const VectorString& v) {
    std::vector<std::string> out;
    for (int i = 0; i < v.size(); ++i) out.emplace_back(v.get(i).c_str());
    return out;
}

}  // namespace

TEST(VectorTest, GrowthSteps) {
    VectorImpl v;
    EXPECT_EQ(v.capacity(), 0);
    EXPECT_EQ(v.elements(), nullptr);
    // Capacity after each append that had to grow: 10 at a time up to 80
    // elements, then an eighth of the size, at most 1024.
    std::vector<int> growths;
    // Counted apart from the growths, because capacity can rise while the block stays at the same
    // address.
    int moves = 0;
    for (intptr_t i = 0; i < 100000; ++i) {
        int before = v.capacity();
        void* block = v.elements();
        void* p = wordVector(i);
        // add receives the address of the value, so the pointer to store has to sit in a variable
        // first.
        v.add(&p);
        if (v.capacity() != before) growths.push_back(v.capacity());
        if (v.elements() != block) ++moves;
    }
    ASSERT_GE(growths.size(), 3u);
    EXPECT_EQ(growths[0], 10);
    EXPECT_EQ(growths[1], 20);
    for (size_t i = 1; i < growths.size(); ++i) {
        int size = growths[i - 1];  // the array was full when it grew
        // At size 80 an eighth is 10, the same as the minimum. At 90 the step becomes 11, and from
        // 8192 on it stays at 1024.
        int step = std::min(1024, std::max(10, size / 8));
        EXPECT_EQ(growths[i] - growths[i - 1], step) << "at " << size;
    }
    // get answers the address of the slot, so the stored word is read through one more
    // dereference.
    EXPECT_EQ(*static_cast<void**>(v.get(12345)), wordVector(12345));
    // Past the cap the elements move only when the block runs out, which it
    // does geometrically: appending stays linear.
    EXPECT_GT(growths.size(), 100u);
    EXPECT_LT(moves, 60);

    VectorImpl big;
    big.setSize(800);
    big.trimToSize();
    // Trimmed to 800, the array is full. A request for 801 is below the step of 800 / 8 = 100, so
    // the capacity becomes 900.
    big.ensureCapacity(801);
    EXPECT_EQ(big.capacity(), 900);
    big.ensureCapacity(5000);  // a request above the step is taken as it is
    EXPECT_EQ(big.capacity(), 5000);
}

TEST(VectorTest, GrowingAndInsertingFillWithDefaults) {
    Vector v;
    // Storing at index 5 of an empty vector makes six elements, with null in the five slots before
    // it. The address of v merely serves as a non-null value.
    v.setAtGrow(5, &v);
    ASSERT_EQ(v.size(), 6);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v.get(i), nullptr);
    EXPECT_EQ(v.get(5), &v);

    VectorString s;
    s.add(String("a"));
    s.add(String("b"));
    s.add(String("c"));
    String p("p");
    // Index 7 is beyond the three elements, so indexes 3 to 6 are filled with empty strings before
    // p is stored.
    s.getImpl().add(7, &p, 1);
    EXPECT_EQ(textsOfVector(s), (std::vector<std::string>{"a", "b", "c", "", "", "", "", "p"}));
    s.add(1, String("x"));
    // The last argument is a repeat count: p is inserted twice and the rest moves up by two.
    s.getImpl().add(0, &p, 2);
    EXPECT_EQ(textsOfVector(s), (std::vector<std::string>{"p", "p", "a", "x", "b", "c", "", "", "", "", "p"}));
}

TEST(VectorTest, RemovingKeepsCapacityUntilTrimmed) {
    Vector v;
    for (intptr_t i = 1; i <= 12; ++i) v.add(wordVector(i));
    int capacity = v.getImpl().capacity();
    // The arguments are a start index and a count. The values 3, 4 and 5 go, and 6 moves down to
    // index 2.
    v.remove(2, 3);
    ASSERT_EQ(v.size(), 9);
    EXPECT_EQ(v.get(2), wordVector(6));
    v.remove(0, v.size());
    EXPECT_TRUE(v.isEmpty());
    EXPECT_EQ(v.getImpl().capacity(), capacity);
    // Trimming an empty vector frees the block altogether, leaving capacity 0 and a null element
    // pointer.
    v.trimToSize();
    EXPECT_EQ(v.getImpl().capacity(), 0);
    EXPECT_EQ(v.elements(), nullptr);
    // Ranges beyond the elements are ignored rather than trusted.
    v.add(wordVector(1));
    // The count of 5 is cut to the one element there is, which empties the vector. The next two
    // calls start outside it and do nothing.
    v.remove(0, 5);
    v.remove(3, 1);
    v.remove(-1, 1);
    EXPECT_EQ(v.size(), 0);
}

TEST(VectorTest, OwnedElementsAreReleasedExactlyOnce) {
    Counted* a = new Counted("a");
    Counted* b = new Counted("b");
    {
        VectorObject v;
        v.add(a);
        v.add(a);
        // A null element takes a slot but has no references to count.
        v.add(nullptr);
        v.add(b);
        EXPECT_EQ(a->getRefCount(), 3);
        v.remove(0, 1);
        EXPECT_EQ(a->getRefCount(), 2);
        // The vector was a, null, b and is now b, null, b. That gives b its creator's reference
        // and two from slots.
        v.set(0, b);  // replaces the second a
        EXPECT_EQ(a->getRefCount(), 1);
        EXPECT_EQ(b->getRefCount(), 3);
        VectorObject copy;
        // copy and addAll each bring in both b elements, so four references are added to the
        // three.
        copy.copy(&v);
        copy.addAll(&v);
        EXPECT_EQ(b->getRefCount(), 7);
        copy.clear();
        EXPECT_EQ(b->getRefCount(), 3);
        // Shrinking releases the elements cut off: the b at index 2 goes and the one at index 0
        // stays.
        v.setSize(1);
        EXPECT_EQ(b->getRefCount(), 2);
    }
    EXPECT_EQ(a->held(), 0);
    EXPECT_EQ(b->held(), 0);
    EXPECT_EQ(b->releases(), b->addRefs());
    // The count covers every Counted object destroyed so far, so the test compares against its
    // value just before the last two releases.
    int destroyed = Counted::destroyed();
    a->Release();
    b->Release();
    EXPECT_EQ(Counted::destroyed(), destroyed + 2);
}

TEST(VectorTest, WeakElementsAreNeverReleased) {
    Counted* a = new Counted;
    {
        Vector v;
        // With type 1 the vector stores the pointer without taking a reference, and the tests
        // below expect no release from removal, shrinking or destruction.
        v.setType(1);
        v.add(a);
        v.add(a);
        v.remove(0, 1);
        v.setSize(0);
        v.add(a);
    }
    EXPECT_EQ(a->addRefs(), 0);
    EXPECT_EQ(a->releases(), 0);
    a->Release();
}

TEST(VectorTest, SearchesForwardBySameAndBackwardByEquals) {
    SmartObject<Counted> a = makeObject<Counted>("a");
    SmartObject<Counted> twin = makeObject<Counted>("a");
    SmartObject<Counted> q = makeObject<Counted>("q");
    VectorObject v;
    v.add(a.get());
    EXPECT_EQ(v.lastIndexOf(a.get(), 0), 0);
    v.add(q.get());
    v.add(a.get());
    EXPECT_EQ(v.indexOf(a.get()), 0);
    // The second argument is where the search starts, itself included. In a, q, a the search from
    // 1 finds index 2, and from 3 it finds nothing.
    EXPECT_EQ(v.indexOf(a.get(), 1), 2);
    EXPECT_EQ(v.indexOf(a.get(), 3), -1);
    EXPECT_EQ(v.lastIndexOf(a.get()), 2);
    EXPECT_EQ(v.lastIndexOf(a.get(), 1), 0);
    // A backward start beyond the end is treated as the last element.
    EXPECT_EQ(v.lastIndexOf(a.get(), 99), 2);
    // A different object that equals an element: not the same, but equal.
    EXPECT_EQ(v.indexOf(twin.get()), -1);
    // indexOf compares object identity here and misses the twin, while lastIndexOf asks equals and
    // finds the a at index 2.
    EXPECT_EQ(v.lastIndexOf(twin.get()), 2);

    VectorString s;
    s.add(String("alpha"));
    s.add(String("beta"));
    char text[] = "beta";
    StringTemp borrowed(text);  // the same text in another buffer
    ASSERT_NE(borrowed.data(), s.get(1).data());
    // Strings are matched by their text, so a different buffer is no obstacle to indexOf, contains
    // or removeElement.
    EXPECT_EQ(s.indexOf(borrowed), 1);
    EXPECT_TRUE(s.getImpl().contains(&borrowed));
    EXPECT_TRUE(s.getImpl().removeElement(&borrowed));
    EXPECT_EQ(s.size(), 1);
}

TEST(VectorTest, Texts) {
    Vector v;
    // The type word in the text comes from the vector's element type: the typed classes set their
    // own, and setType(4) below turns it into int.
    EXPECT_STREQ(v.toString().c_str(), "Type = Ref Size = 0 Element Size = 4");
    VectorObject objects;
    for (int i = 0; i < 3; ++i) objects.add(nullptr);
    EXPECT_STREQ(objects.toString().c_str(), "Type = Object Size = 3 Element Size = 4");
    VectorString strings;
    strings.add(String("x"));
    EXPECT_STREQ(strings.toString().c_str(), "Type = String Size = 1 Element Size = 4");
    Vector ints;
    ints.setType(4);
    EXPECT_STREQ(ints.toString().c_str(), "Type = int Size = 0 Element Size = 4");
}

TEST(VectorTest, ValuesFromTheArrayItselfSurviveGrowth) {
    VectorString s;
    for (int i = 0; i < 10; ++i) s.add(String::valueOf(i));
    // The array must be exactly full here, so that the next add has to grow while its argument
    // still refers to a slot inside.
    ASSERT_EQ(s.getImpl().capacity(), 10);
    // Each of these moves the block or shifts the slot the value is read from.
    s.getImpl().add(s.getImpl().get(3));
    s.getImpl().add(0, s.getImpl().get(9), 2);
    s.getImpl().setAtGrow(40, s.getImpl().get(1));
    // The first add put "3" at index 10, and the two "9" entries inserted at the front moved it to
    // 12.
    EXPECT_STREQ(s.get(12).c_str(), "3");
    EXPECT_STREQ(s.get(0).c_str(), "9");
    EXPECT_STREQ(s.get(1).c_str(), "9");
    EXPECT_STREQ(s.get(40).c_str(), "9");
    // 41 elements are inserted at index 2. The copy covers 2 to 42, so 42 holds the old last
    // element "9", and 43 holds the "0" that stood at index 2.
    s.getImpl().add(2, &s.getImpl());  // a vector inserted into itself
    EXPECT_EQ(s.size(), 82);
    EXPECT_STREQ(s.get(2).c_str(), "9");
    EXPECT_STREQ(s.get(42).c_str(), "9");
    EXPECT_STREQ(s.get(43).c_str(), "0");
    s.getImpl().addAll(s.getImpl());
    EXPECT_EQ(s.size(), 164);
    EXPECT_STREQ(s.get(163).c_str(), "9");
}

// Random edits against std::vector as the reference.
TEST(VectorTest, BehavesLikeStdVector) {
    std::mt19937 random(5);
    VectorString v;
    std::vector<std::string> expected;
    for (int step = 0; step < 4000; ++step) {
        // Just 50 different texts are drawn, so duplicates are common and indexOf has to answer
        // the first of them.
        std::string text = std::to_string(random() % 50);
        int size = static_cast<int>(expected.size());
        switch (random() % 6) {
            case 0:
            case 1:
                v.add(String(text.c_str()));
                expected.push_back(text);
                break;
            case 2: {
                int at = size ? static_cast<int>(random() % size) : 0;
                v.add(at, String(text.c_str()));
                expected.insert(expected.begin() + at, text);
                break;
            }
            case 3:
                if (size) {
                    int at = static_cast<int>(random() % size);
                    int count = 1 + static_cast<int>(random() % 3);
                    v.remove(at, count);
                    // A range may run past the end. The vector cuts it itself, whereas std::vector
                    // needs the end limited by hand.
                    expected.erase(expected.begin() + at, expected.begin() + std::min(size, at + count));
                }
                break;
            case 4: {
                int found = v.indexOf(String(text.c_str()));
                auto it = std::find(expected.begin(), expected.end(), text);
                EXPECT_EQ(found, it == expected.end() ? -1 : static_cast<int>(it - expected.begin()));
                break;
            }
            case 5:
                // An occasional trim removes the spare capacity, so that later additions grow from
                // a full array again.
                if (random() % 20 == 0) v.trimToSize();
                break;
        }
    }
    EXPECT_EQ(textsOfVector(v), expected);
}

}  // namespace VectorTestLocal
