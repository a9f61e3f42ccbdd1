/*
 * Checks how a group's sensitive cells and per-code counts are built from its members, copied to
 * an editable second set and then edited there. Tests that edit start from the same four members
 * of kTable, whose codes 2, 0, 2, 3 give the counts {1, 0, 2, 1} behind the expected results. An
 * edit must move a cell and its count together. The random source and draw counter are shared by
 * the whole process, so tests compare differences in the count and put a replaced source back.
 */
#include "model/sensitiveValue.h"

#include <gtest/gtest.h>

#include <numeric>

#include "services/random.h"
#include "setup/tableBuilder.h"

namespace {

int sum(const std::vector<int>& v) { return std::accumulate(v.begin(), v.end(), 0); }

// A group of four members with sensitive codes 2, 0, 2, 3 (of 4 codes).
equivalenceTuple groupOfFour(const dataSet& d) {
  equivalenceTuple g;
  g.member = {0, 1, 2, 3};
  // The cells must exist before the next call, which copies them and their counts into the new
  // set.
  createSenValueInEqTuple(g, d, 4);
  copySenValueToNewSenValueInEqTuple(g, 4);
  return g;
}

const dataSet kTable = makeTable({2, 4}, {{0, 2}, {1, 0}, {0, 2}, {1, 3}});

TEST(SensitiveValue, CellsAndCountsFromTheMembers) {
  equivalenceTuple g;
  g.member = {3, 0};
  // Three stale cells for two members: the result shows that they are replaced, not appended to.
  g.senValue = {{9, 9}, {9, 9}, {9, 9}};
  createSenValueInEqTuple(g, kTable, 5);
  EXPECT_EQ(g.senValue, (std::vector<attrValue>{{3, 0}, {2, 0}}));
  // One entry for each of the 5 codes asked for, although the table's own domain has 4.
  EXPECT_EQ(g.noOfEachSen, (std::vector<int>{0, 0, 1, 1, 0}));

  equivalenceClass c;
  insertEqTupleIntoEqClass(c, g);
  insertEqTupleIntoEqClass(c, groupOfFour(kTable));
  createSenValueInEqClass(c, kTable, 4);
  copySenValueToNewSenValueInEqClass(c, 4);
  for (const equivalenceTuple& t : c.eqTuple) {
    EXPECT_EQ(sum(t.noOfEachSen), t.noOfMember());
    EXPECT_EQ(t.newSenValue, t.senValue);
    EXPECT_EQ(t.newNoOfEachSen, t.noOfEachSen);
  }
}

TEST(SensitiveValue, LookupsCompareCodesOrCodesAndLevels) {
  equivalenceTuple g = groupOfFour(kTable);
  // Written directly, so the cells are now (2,0), (3,1), (2,0), (3,0). Code 3 occurs at positions
  // 1 and 3, and the lookup returns the first.
  g.newSenValue[1] = attrValue{3, 1};
  EXPECT_EQ(findTupleInEqTupleWithNewSenValue(g, {3, 0}), 1);  // level not compared
  EXPECT_EQ(findTupleInEqTupleWithNewSenValue(g, {2, 0}), 0);
  EXPECT_EQ(findTupleInEqTupleWithNewSenValue(g, {1, 0}), -1);
  dimensionSet s;
  dimensionSet_insert(s, {2, 0});
  dimensionSet_insert(s, {3, 0});
  EXPECT_EQ(findTupleInEqTupleNotEqualNewSenValue(g, s), 1);  // (3,1) is not (3,0)
  dimensionSet_insert(s, {3, 1});
  EXPECT_EQ(findTupleInEqTupleNotEqualNewSenValue(g, s), -1);
}

int g_next = 0;
int fixedDraw() { return g_next; }

TEST(SensitiveValue, EditToANonSensitiveCodeDrawsOnceAndMovesOneCount) {
  equivalenceTuple g = groupOfFour(kTable);
  randomSetSource(fixedDraw);
  g_next = 7;
  long before = randomDrawCount();
  // low 0, high 1: 0 + 7 mod 2 = 1.
  EXPECT_TRUE(changeNewSenValueToNonSenInTupleInEqTuple(g, 0, 0, 1));
  EXPECT_EQ(randomDrawCount(), before + 1);
  EXPECT_EQ(g.newSenValue[0], (attrValue{1, 0}));
  // From {1, 0, 2, 1}, cell 0 leaves code 2 and joins code 1.
  EXPECT_EQ(g.newNoOfEachSen, (std::vector<int>{1, 1, 1, 1}));
  // low = high = 0 always writes 0 and still draws.
  g_next = 12345;
  EXPECT_TRUE(changeNewSenValueToNonSenInTupleInEqTuple(g, 3, 0, 0));
  EXPECT_EQ(randomDrawCount(), before + 2);
  EXPECT_EQ(g.newSenValue[3], (attrValue{0, 0}));
  EXPECT_EQ(g.newNoOfEachSen, (std::vector<int>{2, 1, 1, 0}));
  // An empty range is refused: nothing drawn, nothing changed.
  const equivalenceTuple copy = g;
  // The range 0 to -1 has a width of 0, which could not serve as a modulus.
  EXPECT_FALSE(changeNewSenValueToNonSenInTupleInEqTuple(g, 2, 0, -1));
  EXPECT_FALSE(changeNewSenValueToNonSenInTupleInEqTuple(g, 2, 3, 1));
  EXPECT_EQ(randomDrawCount(), before + 2);
  EXPECT_EQ(g.newSenValue, copy.newSenValue);
  EXPECT_EQ(g.newNoOfEachSen, copy.newNoOfEachSen);
  EXPECT_EQ(sum(g.newNoOfEachSen), g.noOfMember());
  // The true copy is never touched.
  EXPECT_EQ(g.noOfEachSen, (std::vector<int>{1, 0, 2, 1}));
  // Later tests, starting with the next one, need the run's own generator again.
  randomSetSource(nullptr);
}

TEST(SensitiveValue, EditDrawsFromTheRunsSequence) {
  // Without a replacement source the draws are the run generator's values.
  equivalenceTuple g = groupOfFour(kTable);
  additiveFeedbackGenerator fresh;
  const int r1 = fresh.next(), r2 = fresh.next();
  // Puts the shared generator at the start of its sequence, level with the fresh one above.
  randomRestart();
  const long before = randomDrawCount();
  changeNewSenValueToNonSenInTupleInEqTuple(g, 0, 1, 3);
  changeNewSenValueToNonSenInTupleInEqTuple(g, 1, 0, 2);
  EXPECT_EQ(randomDrawCount(), before + 2);
  // Both ranges hold three codes. The first draws, 1804289383 and 846930886, each leave 1 modulo
  // 3, so the cells become 2 and 1.
  EXPECT_EQ(g.newSenValue[0].value, 1 + r1 % 3);
  EXPECT_EQ(g.newSenValue[1].value, r2 % 3);
  EXPECT_EQ(sum(g.newNoOfEachSen), 4);
}

TEST(SensitiveValue, EditToAGivenCellCopiesCodeAndLevel) {
  equivalenceTuple g = groupOfFour(kTable);
  const long before = randomDrawCount();
  changeNewSenValueToSenInTupleInEqTuple(g, 1, {3, 1});
  EXPECT_EQ(g.newSenValue[1], (attrValue{3, 1}));
  EXPECT_EQ(g.newNoOfEachSen, (std::vector<int>{0, 0, 2, 2}));
  EXPECT_EQ(randomDrawCount(), before);
}

TEST(SensitiveValue, SensitiveIndexSplitsTheTrueCounts) {
  config c;
  c.senLow = 1;
  c.senHigh = 1;
  equivalenceTuple g;
  g.noOfEachSen = {5, 2, 3};
  // The new counts are a decoy: using them would give {0, 9} instead of {5 + 3, 2}.
  g.newNoOfEachSen = {0, 9, 0};
  eq_createSenIndexForOneEqTuple(g, c, 3, 2);
  EXPECT_EQ(g.noOfEachSenIndex, (std::vector<int>{8, 2}));
  // Recomputed from scratch, for every group of a class.
  equivalenceClass e;
  insertEqTupleIntoEqClass(e, g);
  g.noOfEachSen = {1, 0, 4};
  insertEqTupleIntoEqClass(e, g);
  c.senHigh = 2;
  eq_createSenIndexForAllEqTuple(e, c, 3, 2);
  // Both groups arrive with the old index {8, 2}. With codes 1 to 2 sensitive the first splits
  // into 5 and 2 + 3; adding to the old index would give {13, 7}.
  EXPECT_EQ(e.eqTuple[0].noOfEachSenIndex, (std::vector<int>{5, 5}));
  EXPECT_EQ(e.eqTuple[1].noOfEachSenIndex, (std::vector<int>{1, 4}));
}

}  // namespace
