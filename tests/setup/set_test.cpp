/*
 * Checks the integer set through its free functions and its items vector, comparing whole vectors
 * so that order and repeats count. The sets come from a helper that inserts one value at a time
 * with mySet_insert and so keeps duplicates. Each test builds its own sets, so no state passes
 * between them.
 */
#include "setup/set.h"

#include <gtest/gtest.h>

namespace {

mySet of(std::initializer_list<int> v) {
  mySet s = mySet_new();
  for (int x : v) mySet_insert(s, x);
  return s;
}

TEST(MySet, InsertKeepsDuplicatesInsertNonRepeatDoesNot) {
  mySet s = of({4, 7});
  mySet_insert(s, 4);
  EXPECT_EQ(s.items, (std::vector<int>{4, 7, 4}));
  mySet t = of({4, 7});
  mySet_insertNonRepeat(t, 4);
  mySet_insertNonRepeat(t, 9);
  EXPECT_EQ(t.items, (std::vector<int>{4, 7, 9}));
  // 9 and 4 are already in t, 1 and 2 are appended in argument order, and the second 1 meets the
  // one just added.
  mySet_unionNonRepeat(t, of({9, 1, 4, 2, 1}));
  EXPECT_EQ(t.items, (std::vector<int>{4, 7, 9, 1, 2}));
}

TEST(MySet, EqualityIsPositionalOverlapIsNot) {
  EXPECT_EQ(mySet_isEqual(of({1, 2}), of({2, 1})), 0);
  EXPECT_EQ(mySet_isOverlap(of({1, 2}), of({2, 1})), 1);
  EXPECT_EQ(mySet_isEqual(of({1, 2}), of({1, 2})), 1);
  EXPECT_EQ(mySet_isEqual(of({1, 2}), of({1, 2, 2})), 0);
  EXPECT_EQ(mySet_isOverlap(of({1, 2}), of({3})), 0);
  EXPECT_EQ(mySet_isOverlap(of({}), of({3})), 0);
  EXPECT_EQ(mySet_isExist(of({5, 6}), 6), 1);
  EXPECT_EQ(mySet_isExist(of({}), 6), 0);
}

TEST(MySet, RemoveIndexClosesTheGapAndIgnoresPositionsOutside) {
  mySet s = of({4, 7, 9});
  mySet_removeIndex(s, 3);
  mySet_removeIndex(s, -1);
  EXPECT_EQ(s.items, (std::vector<int>{4, 7, 9}));
  mySet_removeIndex(s, 0);
  EXPECT_EQ(s.items, (std::vector<int>{7, 9}));
  // Position 1 has to go first: once position 0 is removed, one item is left and position 1 would
  // be ignored.
  mySet_removeIndex(s, 1);
  mySet_removeIndex(s, 0);
  EXPECT_EQ(s.count(), 0);
}

TEST(MySet, CloneIsIndependent) {
  mySet s = of({3, 1});
  mySet c = mySet_clone(s);
  mySet_insert(s, 8);
  EXPECT_EQ(c.items, (std::vector<int>{3, 1}));
}

}  // namespace
