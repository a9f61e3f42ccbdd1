#include "setup/tupleTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TupleTable, RowsOfCellsInOneArray) {
  tupleTable t = {{{1, 0}, {2, 0}, {3, 0}}, {{4, 0}, {5, 0}, {6, 0}}};
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t.width(), 3);
  EXPECT_EQ(t[1][2], (attrValue{6, 0}));
  EXPECT_EQ(t[0].value(1), 2);
  // A row reads as its cells and compares with them.
  const std::vector<attrValue> row = t[1];
  EXPECT_EQ(row, (std::vector<attrValue>{{4, 0}, {5, 0}, {6, 0}}));
  EXPECT_TRUE(t[0] == (std::vector<attrValue>{{1, 0}, {2, 0}, {3, 0}}));
  EXPECT_FALSE(t[0] == t[1]);
  int sum = 0;
  for (const cellRow r : static_cast<const tupleTable&>(t))
    for (attrValue c : r) sum += c.value;
  EXPECT_EQ(sum, 21);

  // Cells are written through the table; the codes of a whole column too.
  t[0][1].value = 9;
  for (tupleTable::rowRef r : t) r[2].value = 0;
  EXPECT_TRUE(t == (std::vector<std::vector<attrValue>>{{{1, 0}, {9, 0}, {0, 0}}, {{4, 0}, {5, 0}, {0, 0}}}));
}

TEST(TupleTable, LevelsAreKeptOnceOneIsSet) {
  tupleTable t;
  t.push_back(std::vector<attrValue>{{1, 0}, {2, 0}});
  t.push_back(std::vector<attrValue>{{3, 0}, {4, 0}});
  EXPECT_EQ(static_cast<int>(t[1][1].level), 0);
  t[1][1].level = 2;  // the first level other than 0
  EXPECT_EQ(t[1][1], (attrValue{4, 2}));
  EXPECT_EQ(t[0][0], (attrValue{1, 0}));
  // Rows added later carry their levels, also a table that has none yet.
  t.push_back(std::vector<attrValue>{{5, 1}, {6, 0}});
  EXPECT_EQ(t[2][0], (attrValue{5, 1}));
  tupleTable u;
  u.push_back(std::vector<attrValue>{{7, 0}, {8, 0}});
  u.push_back(std::vector<attrValue>{{9, 3}, {1, 0}});
  EXPECT_EQ(u[1][0], (attrValue{9, 3}));
  EXPECT_EQ(u[0][0], (attrValue{7, 0}));
  // A whole cell is written as value and level.
  u[0][1] = attrValue{2, 1};
  EXPECT_EQ(u[0][1], (attrValue{2, 1}));
}

TEST(TupleTable, AssignAndResize) {
  tupleTable t;
  t.assign(3, std::vector<attrValue>{{0, 0}, {1, 1}});
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[2][1], (attrValue{1, 1}));
  t.resize(5, std::vector<attrValue>{{7, 0}, {8, 0}});
  EXPECT_EQ(t[4][0], (attrValue{7, 0}));
  EXPECT_EQ(t[0][1], (attrValue{1, 1}));
  t.resize(1, std::vector<attrValue>{});
  EXPECT_EQ(t.size(), 1u);
  t.assign(0, std::vector<attrValue>{{0, 0}});
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(t.width(), 1);
}

}  // namespace
