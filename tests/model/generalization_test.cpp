/*
 * Checks how cells are lifted in a value hierarchy until they meet, and how group values,
 * distances and a height score follow from that. A cell is a pair of value and level, with level 0
 * for the leaves. Small hierarchies built by hand serve all tests, so the expected results can be
 * traced on paper. In the group and score tests the last attribute is the sensitive one, and it is
 * neither generalized nor scored.
 */
#include "model/generalization.h"

#include <gtest/gtest.h>

#include "setup/tableBuilder.h"

namespace {

// Leaves 0..3; level 1: 0 = {0, 1}, 1 = {2, 3}; level 2: the top value 0.
genHierarchy threeLevels() {
  genHierarchy h;
  // Three levels are allocated, but the last table stays empty because the top value has no
  // parent.
  h.levelTable.resize(3);
  // The arguments after the table are a value, the level of its parent and the parent's value, so
  // leaves 2 and 3 below point to value 1 of level 1.
  insertGeneralizedLevelTable(h.levelTable[0], 0, 1, 0);
  insertGeneralizedLevelTable(h.levelTable[0], 1, 1, 0);
  insertGeneralizedLevelTable(h.levelTable[0], 2, 1, 1);
  insertGeneralizedLevelTable(h.levelTable[0], 3, 1, 1);
  insertGeneralizedLevelTable(h.levelTable[1], 0, 2, 0);
  insertGeneralizedLevelTable(h.levelTable[1], 1, 2, 0);
  return h;
}

// Leaves 0, 1 under the top value 0.
genHierarchy twoLevels() {
  genHierarchy h;
  h.levelTable.resize(2);
  insertGeneralizedLevelTable(h.levelTable[0], 0, 1, 0);
  insertGeneralizedLevelTable(h.levelTable[0], 1, 1, 0);
  return h;
}

TEST(Generalization, CommonGeneralizationOfTwoCells) {
  const genHierarchy h = threeLevels();
  struct liftCase {
    attrValue a, b, want;
  };
  // Cells at the same level rise together until their values agree. Leaves 0 and 3 become 0 and 1
  // at level 1, still differ, and meet at the top, {0, 2}. Equal cells are not lifted at all.
  const liftCase cases[] = {
      {{0, 0}, {3, 0}, {0, 2}}, {{0, 0}, {1, 0}, {0, 1}},
      {{2, 0}, {2, 0}, {2, 0}}, {{1, 1}, {2, 0}, {1, 1}},  // the lower cell is lifted to the other's level first
      {{3, 0}, {0, 1}, {0, 2}}, {{0, 2}, {1, 0}, {0, 2}},
  };
  for (const liftCase& c : cases) {
    EXPECT_EQ(generalizeTwoDimension(h, c.a, c.b), c.want) << c.a.value << "," << c.a.level << " " << c.b.value;
    // Swapping the cells must not change the result, whichever of them has the lower level.
    EXPECT_EQ(generalizeTwoDimension(h, c.b, c.a), c.want);
  }
}

TEST(Generalization, GroupValueFromItsMembers) {
  const std::vector<genHierarchy> tables = {threeLevels(), twoLevels(), twoLevels()};
  const dataSet d = makeTable({4, 2, 2}, {{0, 1, 1}, {3, 1, 0}, {1, 1, 1}});
  equivalenceTuple g;
  g.member = {0, 1};
  // Attribute 0 holds 0 and 3, which meet only at the top, while attribute 1 holds 1 twice and
  // stays a leaf. The sensitive cells 1 and 0 differ, yet the first is kept.
  equivalenceTuple_generateGeneralizedValue(d, g, tables, 3);
  // QID cells generalized; the sensitive slot keeps the first member's cell.
  EXPECT_EQ(g.value, (std::vector<attrValue>{{0, 2}, {1, 0}, {1, 0}}));

  equivalenceTuple one;
  one.member = {1};
  equivalenceTuple_generateGeneralizedValue(d, one, tables, 3);
  EXPECT_EQ(one.value, d.tuple[1]);

  equivalenceTuple none;
  // A leftover value of the wrong length shows that a group without members gets its old cells
  // replaced by three zero cells.
  none.value = {{5, 5}};
  equivalenceTuple_generateGeneralizedValue(d, none, tables, 3);
  EXPECT_EQ(none.value, (std::vector<attrValue>(3, attrValue{0, 0})));

  equivalenceClass c;
  g.value.clear();
  insertEqTupleIntoEqClass(c, g);
  insertEqTupleIntoEqClass(c, one);
  // The second group still carries the value computed for tuple 1 alone. Its new members 0 and 2
  // hold leaves 0 and 1, so the class-wide call has to replace that value with {0, 1}.
  c.eqTuple[1].member = {0, 2};
  equivalenceClass_generateGeneralizedValue(c, d, tables, 3);
  EXPECT_EQ(c.eqTuple[0].value[0], (attrValue{0, 2}));
  EXPECT_EQ(c.eqTuple[1].value, (std::vector<attrValue>{{0, 1}, {1, 0}, {1, 0}}));
}

TEST(Generalization, DistancesAreStepsOverLevelsMinusOne) {
  const genHierarchy h = threeLevels();
  struct distCase {
    attrValue a, b;
    float distA, distB;
  };
  // Each distance counts the steps from its own cell up to the common one, divided by 3 - 1 = 2.
  // For {0, 1} and {3, 0} the meeting point is the top, one step from the first (0.5) and two from
  // the second (1.0).
  const distCase cases[] = {
      {{0, 0}, {1, 0}, 0.5f, 0.5f}, {{2, 0}, {2, 0}, 0.0f, 0.0f}, {{0, 0}, {3, 0}, 1.0f, 1.0f},
      {{0, 1}, {3, 0}, 0.5f, 1.0f}, {{0, 0}, {0, 1}, 0.5f, 0.0f},
  };
  for (const distCase& c : cases) {
    // No distance is negative, so an output the call failed to set would show up as -1.
    float a = -1, b = -1;
    calculateDistanceBetweenDimension(h, c.a, c.b, a, b);
    EXPECT_EQ(a, c.distA);
    EXPECT_EQ(b, c.distB);
  }
  EXPECT_EQ(distanceMeasure(0, 3), 1.0f);
  EXPECT_EQ(distanceMeasureTotal(3), 2.0f);
  EXPECT_EQ(distanceMeasureTotal(5), 4.0f);
}

TEST(Generalization, HeightScoreWeighsEachGroupsLevelsByItsMembers) {
  // QID attributes 0 (three levels) and 1 (two levels); attribute 2 is the
  // sensitive one and never counts, whatever its level.
  const std::vector<genHierarchy> tables = {threeLevels(), twoLevels(), threeLevels()};
  config conf;
  conf.noOfAttr = 3;
  auto group = [](std::vector<attrValue> value, int members) {
    equivalenceTuple g;
    g.value = std::move(value);
    // The score call receives no data table, so the member numbers are arbitrary and only their
    // count matters.
    for (int i = 0; i < members; ++i) g.member.push_back(i);
    return g;
  };
  struct scoreCase {
    const char* name;
    std::vector<equivalenceTuple> groups;
    double want;
  };
  const scoreCase cases[] = {
      {"every QID at the top: members times QIDs",
       {group({{0, 2}, {0, 1}, {0, 2}}, 3), group({{0, 2}, {0, 1}, {1, 0}}, 2)},
       5.0 * 2},
      {"a middle level counts its share of the height",
       {group({{1, 1}, {1, 0}, {0, 2}}, 3), group({{0, 0}, {0, 0}, {0, 0}}, 2)},
       3 * 0.5},
      {"levels add up per group", {group({{0, 1}, {0, 1}, {0, 0}}, 4)}, 4 * 1.5},
      {"no groups", {}, 0.0},
  };
  for (const scoreCase& c : cases) {
    equivalenceClass cls;
    cls.eqTuple = c.groups;
    // In the case that adds levels up, attribute 0 is at level 1 of 2 and attribute 1 at level 1
    // of 1, so four members score 4 * (0.5 + 1) = 6.
    EXPECT_DOUBLE_EQ(calculateDistortion(cls, conf, tables), c.want) << c.name;
  }
}

}  // namespace
