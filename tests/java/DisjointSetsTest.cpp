// The union-find shared by the decompiler's instruction accounting and the
// local webs: joins are transitive, the lower root names the joined set,
// and a long chain is walked without recursion.
#include <gtest/gtest.h>

#include "java/DisjointSets.h"

namespace DisjointSetsTestLocal {

namespace {

TEST(DisjointSets, JoinsAreTransitiveAndTheLowerRootNamesTheSet) {
    DisjointSets sets;
    sets.reset(6);
    EXPECT_EQ(sets.size(), 6);
    EXPECT_EQ(sets.join(4, 2), 2);
    EXPECT_EQ(sets.join(5, 4), 2);
    EXPECT_EQ(sets.join(3, 1), 1);
    EXPECT_EQ(sets.find(5), 2);
    EXPECT_NE(sets.find(3), sets.find(5));
    EXPECT_EQ(sets.join(5, 3), 1);
    for (int element : {1, 2, 3, 4, 5}) EXPECT_EQ(sets.find(element), 1) << element;
    EXPECT_EQ(sets.find(0), 0);
    EXPECT_EQ(sets.join(2, 4), 1);  // already one set
}

TEST(DisjointSets, AddedElementsStartAloneAndResetForgetsJoins) {
    DisjointSets sets;
    EXPECT_FALSE(sets.holds(0));
    EXPECT_EQ(sets.add(), 0);
    EXPECT_EQ(sets.add(), 1);
    EXPECT_TRUE(sets.holds(1));
    EXPECT_FALSE(sets.holds(2));
    EXPECT_FALSE(sets.holds(-1));
    EXPECT_EQ(sets.find(1), 1);
    sets.join(0, 1);
    sets.reset(3);
    EXPECT_EQ(sets.find(1), 1);
    EXPECT_EQ(sets.size(), 3);
}

TEST(DisjointSets, AChainOfAMillionJoinsFindsItsRoot) {
    constexpr int kCount = 1000000;
    DisjointSets sets;
    sets.reset(kCount);
    // Each join hangs the lower chain under a lower root: a long path
    // that find halves as it walks.
    for (int i = kCount - 1; i > 0; --i) sets.join(i, i - 1);
    EXPECT_EQ(sets.find(kCount - 1), 0);
    EXPECT_EQ(sets.find(kCount / 2), 0);
}

}  // namespace

}  // namespace DisjointSetsTestLocal
