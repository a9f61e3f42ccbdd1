/*
 * Checks the information loss of generalized values and the distortion of changed sensitive values
 * against small hierarchies built by hand. The figures rest on coverage, the number of leaves
 * below a value, first for one cell and then for the point where two cells meet. These feed the
 * sums of one group, which are finally added up over a class and divided by the table size.
 */
#include "evaluate/infoLoss.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Attributes 0 and 2: five leaves; leaves 0-2 under level-1 value 0 (coverage
// 3), leaves 3-4 under value 1 (coverage 2); both under the top (0, 2).
// Attribute 1: three leaves directly under the top (0, 1).
std::vector<genHierarchy> hierarchies() {
  std::vector<genHierarchy> h(3);
  for (int a : {0, 2}) {
    h[a].levelTable.resize(3);
    // The arguments are the value, then the level and value of its parent. The top gets no insert,
    // as it has no parent.
    for (int leaf = 0; leaf < 5; ++leaf) insertGeneralizedLevelTable(h[a].levelTable[0], leaf, 1, leaf < 3 ? 0 : 1);
    insertGeneralizedLevelTable(h[a].levelTable[1], 0, 2, 0);
    insertGeneralizedLevelTable(h[a].levelTable[1], 1, 2, 0);
  }
  h[1].levelTable.resize(2);
  for (int leaf = 0; leaf < 3; ++leaf) insertGeneralizedLevelTable(h[1].levelTable[0], leaf, 1, 0);
  // Has to run after the parent links are in place, because the leaves are counted along them.
  calculateCoverage(h, 3);
  return h;
}

equivalenceTuple group(std::vector<attrValue> value, const std::vector<int>& sen, const std::vector<int>& newSen) {
  equivalenceTuple g;
  g.value = std::move(value);
  // Both sensitive lists are read with the same index, so newSen must be at least as long as sen.
  for (size_t i = 0; i < sen.size(); ++i) {
    g.member.push_back(static_cast<int>(i));
    g.senValue.push_back({sen[i], 0});
    g.newSenValue.push_back({newSen[i], 0});
  }
  return g;
}

TEST(InfoLossCoverage, OfOneCellAndOfTheCommonGeneralization) {
  const std::vector<genHierarchy> h = hierarchies();
  struct Cov {
    attrValue cell;
    int expected;
  };
  for (const Cov& k :
       {Cov{{0, 0}, 1}, Cov{{0, 1}, 3}, Cov{{1, 1}, 2}, Cov{{0, 2}, 5}, Cov{{7, 1}, -1}, Cov{{9, 0}, -1}}) {
    SCOPED_TRACE(testing::Message() << "cell (" << k.cell.value << ", " << k.cell.level << ")");
    EXPECT_EQ(mech_findCoverage_dim(k.cell, h[0]), k.expected);
  }

  struct Common {
    const char* name;
    attrValue a, b;
    int expected;
  };
  // While the values differ, both cells are lifted one level, and the result is the coverage of
  // the first. For (0, 1) and (2, 0), the first lift gives (0, 2) and (0, 1): the values agree,
  // and (0, 2) covers 5, although leaf 2 already lay under (0, 1).
  const Common cases[] = {
      {"same leaf", {2, 0}, {2, 0}, 1},
      {"siblings", {0, 0}, {2, 0}, 3},
      {"leaves under different parents", {0, 0}, {4, 0}, 5},
      // Only values are compared and levels are not evened out first.
      {"equal values at different levels", {0, 0}, {0, 1}, 1},
      {"lifted together past the meeting point", {0, 1}, {2, 0}, 5},
      {"one copy waits at the top", {3, 0}, {0, 1}, 5},
      {"values that never meet", {7, 1}, {8, 1}, -1},
  };
  for (const Common& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(mech_findParentCoverage_dim(h[0], k.a, k.b), k.expected);
  }
}

TEST(InfoLoss, FiguresOfOneGroup) {
  const std::vector<genHierarchy> h = hierarchies();
  struct Case {
    const char* name;
    equivalenceTuple g;
    double infoLoss, distortion;
    int changes;
  };
  // A QID value costs (coverage - 1) / (leaves - 1), weighted by 1/2 for two attributes and added
  // once per member. The first case gives 3 * 0.5 * (3 - 1) / (5 - 1) = 0.75, as the ungeneralized
  // value costs nothing. Distortion is likewise a sum over the members, not an average.
  const Case cases[] = {
      {"coverage 3 of 5 and an ungeneralized value", group({{0, 1}, {1, 0}, {0, 0}}, {0, 3, 4}, {0, 3, 4}), 0.75, 0, 0},
      {"every value at the top", group({{0, 2}, {0, 1}, {0, 0}}, {0, 1}, {0, 1}), 2.0, 0, 0},
      {"value missing from its level table", group({{7, 1}, {1, 0}, {0, 0}}, {0, 1}, {0, 1}), 2 * (-2 * 0.5 / 4), 0, 0},
      // Changed to a sibling: (3 - 1) / (5 - 1); to a leaf under the other
      // parent: (5 - 1) / (5 - 1).
      {"changed sensitive values", group({{0, 0}, {0, 0}, {0, 0}}, {0, 0, 3}, {1, 3, 3}), 0, 0.5 + 1.0, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    double il = -9, sd = -9;
    int changes = -9;
    calculateQIDInfoLossAndSenDistortionInEqTuple(2, k.g, h, il, sd, changes);
    EXPECT_DOUBLE_EQ(il, k.infoLoss);
    EXPECT_DOUBLE_EQ(sd, k.distortion);
    EXPECT_EQ(changes, k.changes);
  }
}

TEST(InfoLoss, ClassFiguresPerTuple) {
  const std::vector<genHierarchy> h = hierarchies();
  equivalenceClass cls;
  cls.eqTuple.push_back(group({{0, 1}, {1, 0}, {0, 0}}, {0, 3, 4}, {1, 3, 4}));  // IL 0.75, SD 0.5, 1 change
  cls.eqTuple.push_back(group({{0, 2}, {0, 1}, {0, 0}}, {0, 1}, {4, 2}));        // IL 2, SD 1 + 0.5, 2 changes
  double il = 0, sd = 0;
  int changes = 0;
  // The divisor is the 10 passed as table size, not the 5 members in the groups. The number of
  // changes stays a plain total.
  calculateQIDInfoLossAndSenDistortion(2, 10, cls, h, il, sd, changes);
  EXPECT_DOUBLE_EQ(il, 2.75 / 10);
  EXPECT_DOUBLE_EQ(sd, 2.0 / 10);
  EXPECT_EQ(changes, 3);
}

}  // namespace
