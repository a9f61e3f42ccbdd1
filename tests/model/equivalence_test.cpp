/*
 * Checks how tuples are grouped by their QID codes and how finished groups are merged, projected
 * and generalized. Tuples go through createSummary and then generateEquivalenceClass, while
 * mergeEqClass works in place on groups built by hand. Both order the groups by decreasing QID key
 * and keep the members in the order the sort leaves, which the tests pin down exactly. For domains
 * whose key overflows ordinary integers, the expected groups come from the reference helpers.
 */
#include "model/equivalence.h"

#include <gtest/gtest.h>

#include <random>

#include "setup/referenceSort.h"
#include "setup/tableBuilder.h"
#include "support/runInputs.h"

namespace {

// Both ends belong to the range: with 2 and 3, codes 2 and 3 are sensitive and 1 is not. A low
// above high gives a range that no code falls in.
config sensitiveRange(int low, int high, int senAttr) {
  config c;
  c.senAttrList = {senAttr};
  c.senLow = low;
  c.senHigh = high;
  return c;
}

TEST(EquivalenceClass, OneGroupWhenAllTuplesShareTheirQidCodes) {
  // The sensitive codes are 0, 3, 1, 3, 2, so tuples 1 and 3 come first, then 4, 2 and 0. The
  // flags follow the same order: 3, 3 and 2 lie in the range, 1 and 0 do not. The order of the two
  // equal rows is not checked.
  const dataSet d = makeTable({2, 3, 4}, {{1, 2, 0}, {1, 2, 3}, {1, 2, 1}, {1, 2, 3}, {1, 2, 2}});
  const config c = sensitiveRange(2, 3, 2);
  const equivalenceClass e = generateEquivalenceClass(d, createSummary(d), c);
  ASSERT_EQ(e.noOfEqTuple(), 1);
  const equivalenceTuple& g = e.eqTuple[0];
  EXPECT_EQ(g.id, 0);
  EXPECT_EQ(g.noOfMember(), 5);
  EXPECT_EQ(g.noOfSen, 3);
  // Summary groups in decreasing sensitive code, members of one kept together.
  EXPECT_EQ(g.member[2], 4);
  EXPECT_EQ(g.member.back(), 0);
  EXPECT_EQ(g.isSen, (std::vector<int>{1, 1, 1, 0, 0}));
  // The group's value is the whole row of its first member, sensitive cell included.
  EXPECT_EQ(g.value, d.tuple[g.member[0]]);
  EXPECT_TRUE(g.senValue.empty() && g.noOfEachSen.empty() && g.sigNo.empty());
}

TEST(EquivalenceClass, GroupsInDecreasingQidKeyLargerSensitiveCodeFirst) {
  // Attribute 0 weighs most in the key: with domain sizes 3 and 2, the QID codes (2,0), (1,1) and
  // (0,1) give 4, 3 and 1. Tuples 0 and 2 share the last key, and tuple 2 goes first because its
  // sensitive code is 4 against 1.
  const dataSet d = makeTable({3, 2, 5}, {{0, 1, 1}, {2, 0, 0}, {0, 1, 4}, {1, 1, 3}});
  const equivalenceClass e = generateEquivalenceClass(d, createSummary(d), sensitiveRange(3, 4, 2));
  EXPECT_EQ(membersOf(e), (std::vector<std::vector<int>>{{1}, {3}, {2, 0}}));
  EXPECT_EQ(e.eqTuple[2].id, 2);
  EXPECT_EQ(e.eqTuple[2].noOfSen, 1);
  EXPECT_EQ(e.eqTuple[2].isSen, (std::vector<int>{1, 0}));
  EXPECT_EQ(e.eqTuple[2].value, d.tuple[2]);
}

TEST(EquivalenceClass, SensitivityFollowsSenAttrListEntryZero) {
  // Attribute 0 decides here; with an empty range nothing is sensitive.
  const dataSet d = makeTable({3, 2, 5}, {{0, 1, 1}, {2, 0, 0}, {2, 1, 4}});
  // Code 2 appears in attribute 0 of tuples 1 and 2, which makes the sum 2. The three tuples have
  // different QID codes, so each forms its own group.
  const equivalenceClass byAttr0 = generateEquivalenceClass(d, createSummary(d), sensitiveRange(2, 2, 0));
  EXPECT_EQ(byAttr0.eqTuple[0].noOfSen + byAttr0.eqTuple[1].noOfSen + byAttr0.eqTuple[2].noOfSen, 2);
  const equivalenceClass none = generateEquivalenceClass(d, createSummary(d), sensitiveRange(2, 1, 2));
  for (const equivalenceTuple& g : none.eqTuple) {
    EXPECT_EQ(g.noOfSen, 0);
    for (int s : g.isSen) EXPECT_EQ(s, 0);
  }
}

TEST(EquivalenceTuple, InsertMemberAppendsAndLeavesNoOfSen) {
  const dataSet d = makeTable({2, 4}, {{0, 3}, {1, 0}});
  equivalenceTuple g = equivalenceTuple_new();
  // A count of 3 that no member accounts for shows that inserting does not touch it. Whoever
  // inserts members has to keep noOfSen in step with isSen.
  g.noOfSen = 3;
  const config c = sensitiveRange(3, 3, 1);
  equivalenceTuple_insertMember(g, 1, d, c);
  equivalenceTuple_insertMember(g, 0, d, c);
  EXPECT_EQ(g.noOfSen, 3);
  EXPECT_EQ(g.member, (std::vector<int>{1, 0}));
  EXPECT_EQ(g.isSen, (std::vector<int>{0, 1}));
  EXPECT_EQ(g.senValue, (std::vector<attrValue>{{0, 0}, {3, 0}}));
}

TEST(EquivalenceClass, CeilingTruncatesThenAddsOne) {
  // A whole number is returned as it is, and one is added only when a fraction was cut off. For
  // -1.5 that means -1 + 1 = 0, where std::ceil would give -1.
  const std::pair<double, int> cases[] = {{2.0, 2}, {2.25, 3}, {0.0, 0}, {138.6, 139}, {-1.5, 0}};
  for (const auto& [x, want] : cases) EXPECT_EQ(ceiling(x), want) << x;
  EXPECT_EQ(findMin(3, 2), 2);
  EXPECT_EQ(findMin(2, 3), 2);
}

// Builds a group whose first noOfSen members are flagged, so noOfSen must not exceed the number of
// members. noOfEachSen and sigNo get contents on purpose, so that a merge can be seen to clear
// them.
equivalenceTuple groupWith(int id, std::vector<attrValue> value, std::vector<int> member, int noOfSen) {
  equivalenceTuple g;
  g.id = id;
  g.value = std::move(value);
  g.member = member;
  g.isSen.assign(member.size(), 0);
  for (int i = 0; i < noOfSen; ++i) g.isSen[i] = 1;
  g.noOfSen = noOfSen;
  g.noOfEachSen = {1, 2};
  g.sigNo.assign(member.size(), 0);
  return g;
}

TEST(MergeEqClass, EqualGroupsBecomeOneInTheOrderTheSortLeaves) {
  // The table has no rows: merging needs the domain sizes for the keys, and the groups bring their
  // own values and members.
  const dataSet d = makeTable({3, 3, 2}, {});
  equivalenceClass e;
  // Levels are ignored: only codes decide.
  insertEqTupleIntoEqClass(e, groupWith(10, {{1, 0}, {2, 1}, {0, 0}}, {0, 1}, 1));
  insertEqTupleIntoEqClass(e, groupWith(11, {{1, 2}, {2, 0}, {1, 0}}, {2}, 1));
  insertEqTupleIntoEqClass(e, groupWith(12, {{1, 0}, {2, 0}, {1, 0}}, {3, 4, 5}, 2));
  mergeEqClass(e, d);
  ASSERT_EQ(e.noOfEqTuple(), 1);
  const equivalenceTuple& g = e.eqTuple[0];
  // Three equal keys leave positions 1, 2, 0.
  EXPECT_EQ(g.id, 11);
  EXPECT_EQ(g.value, (std::vector<attrValue>{{1, 2}, {2, 0}, {1, 0}}));
  // Members and flags are joined in the sorted order of the groups: {2}, {3, 4, 5}, {0, 1} with
  // flags {1}, {1, 1, 0}, {1, 0}. The sensitive counts add up to 1 + 2 + 1 = 4.
  EXPECT_EQ(g.member, (std::vector<int>{2, 3, 4, 5, 0, 1}));
  EXPECT_EQ(g.isSen, (std::vector<int>{1, 1, 1, 0, 1, 0}));
  EXPECT_EQ(g.noOfSen, 4);
  // These described the separate groups and would be wrong for the merged one, so they come back
  // empty and must be filled again before use.
  EXPECT_TRUE(g.noOfEachSen.empty() && g.sigNo.empty() && g.senValue.empty());
}

TEST(MergeEqClass, DistinctGroupsComeOutInDecreasingKey) {
  // With two QID domains of size 3, the keys of groups 0 to 3 are 2, 6, 2 and 4. Groups 0 and 2
  // meet although their sensitive codes differ, since that column is not part of the key.
  const dataSet d = makeTable({3, 3, 2}, {});
  equivalenceClass e;
  insertEqTupleIntoEqClass(e, groupWith(0, {{0, 0}, {2, 0}, {0, 0}}, {0}, 0));
  insertEqTupleIntoEqClass(e, groupWith(1, {{2, 0}, {0, 0}, {0, 0}}, {1}, 0));
  insertEqTupleIntoEqClass(e, groupWith(2, {{0, 0}, {2, 0}, {1, 0}}, {2}, 1));
  insertEqTupleIntoEqClass(e, groupWith(3, {{1, 0}, {1, 0}, {0, 0}}, {3}, 0));
  mergeEqClass(e, d);
  EXPECT_EQ(membersOf(e), (std::vector<std::vector<int>>{{1}, {3}, {2, 0}}));
}

TEST(Projection, EmptyKeptSetMergesEverythingAndLeavesTheSourceAlone) {
  const dataSet d = makeTable({3, 3, 2}, {});
  equivalenceClass e;
  insertEqTupleIntoEqClass(e, groupWith(0, {{0, 0}, {2, 1}, {0, 0}}, {0}, 0));
  insertEqTupleIntoEqClass(e, groupWith(1, {{2, 0}, {0, 0}, {1, 0}}, {1, 2}, 1));
  // With nothing kept, each QID cell is reset to {0, 0}, so the two groups get equal keys and
  // merge.
  const equivalenceClass all = cloneEquivalenceClassWithProjection(e, 3, mySet_new(), d);
  ASSERT_EQ(all.noOfEqTuple(), 1);
  EXPECT_EQ(all.eqTuple[0].noOfMember(), 3);
  EXPECT_EQ(all.eqTuple[0].value[0], (attrValue{0, 0}));
  EXPECT_EQ(all.eqTuple[0].value[1], (attrValue{0, 0}));
  EXPECT_EQ(e.noOfEqTuple(), 2);
  EXPECT_EQ(e.eqTuple[0].value[1], (attrValue{2, 1}));

  mySet keep1 = mySet_new();
  mySet_insert(keep1, 1);
  // Keeping attribute 1 leaves codes 2 and 0 to tell the groups apart. The kept cell holds on to
  // its level, so {2, 1} survives while attribute 0 is reset.
  const equivalenceClass by1 = cloneEquivalenceClassWithProjection(e, 3, keep1, d);
  ASSERT_EQ(by1.noOfEqTuple(), 2);
  EXPECT_EQ(by1.eqTuple[0].value, (std::vector<attrValue>{{0, 0}, {2, 1}, {0, 0}}));
  EXPECT_EQ(by1.eqTuple[1].member, (std::vector<int>{1, 2}));
}

TEST(MergeEqClass, WideKeysGroupAndOrderLikeTheExactKey) {
  // Domain products beyond 2^31 and beyond 2^63; groups with few distinct
  // values so that many merge.
  const std::vector<std::vector<int>> domains = {{50000, 60000, 7, 2}, {2000000000, 2000000000, 2000000000, 2}};
  unsigned seed = 3;
  for (const auto& domainSize : domains) {
    std::mt19937 gen(seed++);
    const dataSet d = makeTable(domainSize, {});
    equivalenceClass e;
    std::vector<std::vector<attrValue>> values;
    for (int g = 0; g < 1500; ++g) {
      std::vector<attrValue> v;
      // Each code is 0 or the largest in its domain, so three QID columns give at most 8 different
      // keys for 1500 groups, and these spread over the full key range.
      for (int size : domainSize) v.push_back(attrValue{static_cast<int>(gen() % 2) * (size - 1), 0});
      values.push_back(v);
      insertEqTupleIntoEqClass(e, groupWith(g, v, {g}, 0));
    }
    std::vector<int> qid(domainSize.size() - 1);
    for (size_t a = 0; a < qid.size(); ++a) qid[a] = static_cast<int>(a);
    const auto want = reference::groups(values, domainSize, qid);
    mergeEqClass(e, d);
    ASSERT_EQ(membersOf(e), want);
    // Group g was given id g and the single member g, so the first member of an expected run is
    // also the id that the merged group must keep.
    for (int g = 0; g < e.noOfEqTuple(); ++g) EXPECT_EQ(e.eqTuple[g].id, want[g][0]);
  }
}

TEST(EquivalenceClass, WideKeysGiveTheSameGroupsAsTheExactKey) {
  // Summary by the full row, then runs of equal QID codes: checked against
  // 128-bit keys for products beyond 2^31 and beyond 2^63.
  const std::vector<std::vector<int>> domains = {{70000, 40000, 3}, {2000000000, 2000000000, 2000000000, 3}};
  // Fixed seeds make the generator produce the same rows in each run.
  unsigned seed = 5;
  for (const auto& domainSize : domains) {
    std::mt19937 gen(seed++);
    std::vector<std::vector<int>> rows(2000);
    for (auto& r : rows)
      for (int size : domainSize) r.push_back(static_cast<int>(gen() % 2) * (size - 2) + static_cast<int>(gen() % 2));
    const dataSet d = makeTable(domainSize, rows);
    // all includes the sensitive column as its last and least significant digit, and qid leaves it
    // out. Rows with equal QID codes therefore lie next to each other in the full order.
    std::vector<int> all(d.noOfAttr), qid(d.noOfAttr - 1);
    for (int a = 0; a < d.noOfAttr; ++a) all[a] = a;
    for (int a = 0; a < d.noOfAttr - 1; ++a) qid[a] = a;
    std::vector<std::vector<int>> want;
    reference::wideKey previous = -1;
    for (const std::vector<int>& run : reference::groups(d.tuple, d.domainSize, all)) {
      const reference::wideKey k = reference::key(d.tuple[run[0]], d.domainSize, qid);
      // A new group starts when the QID key changes. Otherwise the run of identical rows is
      // appended to the current group, which keeps the larger sensitive codes in front.
      if (want.empty() || k != previous) want.emplace_back();
      want.back().insert(want.back().end(), run.begin(), run.end());
      previous = k;
    }
    const equivalenceClass e = generateEquivalenceClass(d, createSummary(d), sensitiveRange(1, 1, d.noOfAttr - 1));
    EXPECT_EQ(membersOf(e), want);
  }
}

TEST(EquivalenceClass, GeneralizeEqClassLiftsEveryGroupWithTheFirstGroupsLevel) {
  genHierarchy h;
  // Each entry maps a code to a level and code above it: leaf 2 goes to code 1 at level 1. The
  // last level is the top, so its table stays empty.
  h.levelTable.resize(3);
  insertGeneralizedLevelTable(h.levelTable[0], 0, 1, 0);
  insertGeneralizedLevelTable(h.levelTable[0], 1, 1, 0);
  insertGeneralizedLevelTable(h.levelTable[0], 2, 1, 1);
  insertGeneralizedLevelTable(h.levelTable[1], 0, 2, 0);
  insertGeneralizedLevelTable(h.levelTable[1], 1, 2, 0);
  std::vector<genHierarchy> tables = {h, h};
  equivalenceClass e;
  insertEqTupleIntoEqClass(e, groupWith(0, {{2, 0}, {0, 0}}, {0}, 0));
  insertEqTupleIntoEqClass(e, groupWith(1, {{1, 0}, {0, 0}}, {1}, 0));
  // Only the named attribute moves: {2, 0} becomes {1, 1} and {1, 0} becomes {0, 1}, while
  // attribute 1 keeps its cells.
  generalizeEqClass(e, 0, tables);
  EXPECT_EQ(e.eqTuple[0].value[0], (attrValue{1, 1}));
  EXPECT_EQ(e.eqTuple[1].value[0], (attrValue{0, 1}));
  EXPECT_EQ(e.eqTuple[1].value[1], (attrValue{0, 0}));
  generalizeEqClass(e, 0, tables);
  generalizeEqClass(e, 0, tables);  // at the top: unchanged
  EXPECT_EQ(e.eqTuple[0].value[0], (attrValue{0, 2}));
  EXPECT_EQ(e.noOfEqTuple(), 2);  // not merged here
  // Without groups there is no first group to take the level from, and the call must return
  // without reading one.
  equivalenceClass empty;
  generalizeEqClass(empty, 0, tables);
  EXPECT_EQ(empty.noOfEqTuple(), 0);
}

}  // namespace
