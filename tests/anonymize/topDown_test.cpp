#include "anonymize/topDown.h"

#include <gtest/gtest.h>

#include <random>

#include "anonymize/reference/topDownLiteral.h"
#include "anonymize/topDownTables.h"
#include "support/runInputs.h"

namespace {

// One QID attribute with codes 0 and 1 under one top value.
topDownTable oneAttribute(const std::vector<int>& codes, const std::vector<int>& sensitive, int k, double alpha) {
  std::vector<std::vector<int>> rows;
  for (int c : codes) rows.push_back({c});
  return makeTopDownTable({flatHierarchy(2)}, rows, sensitive, k, alpha);
}

TEST(TopDown, BothBranchesSatisfyAndBecomeFinalAtLevelZero) {
  const topDownTable t = oneAttribute({0, 0, 1, 1}, {1, 0, 0, 0}, 2, 0.5);
  const equivalenceClass c = topDownAlpha_KAlphaAnonymity(t.data, t.conf, t.tables);
  EXPECT_EQ(membersOf(c), (std::vector<std::vector<int>>{{1, 0}, {3, 2}}));
  ASSERT_EQ(c.noOfEqTuple(), 2);
  EXPECT_EQ(c.eqTuple[0].value[0], (attrValue{0, 0}));
  EXPECT_EQ(c.eqTuple[1].value[0], (attrValue{1, 0}));
  EXPECT_EQ(c.eqTuple[0].noOfSen, 1);
  EXPECT_EQ(c.eqTuple[0].isSen, (std::vector<int>{0, 1}));
}

TEST(TopDown, SplitUndoneWhenTheOtherBranchHasNoSurplus) {
  const topDownTable t = oneAttribute({0, 0, 0, 1, 1}, {1, 1, 0, 0, 0}, 2, 0.5);
  const equivalenceClass c = topDownAlpha_KAlphaAnonymity(t.data, t.conf, t.tables);
  EXPECT_EQ(membersOf(c), (std::vector<std::vector<int>>{{2, 1, 0, 4, 3}}));
  EXPECT_EQ(c.eqTuple[0].value[0], (attrValue{0, 1}));  // still the top level
  EXPECT_EQ(c.eqTuple[0].value[1], (attrValue{0, 1}));  // the sensitive slot is at the top too
  EXPECT_EQ(c.eqTuple[0].noOfSen, 2);
}

TEST(TopDown, GroupAtLevelZeroHasNoBranch) {
  topDownTable t = oneAttribute({0, 1}, {0, 0}, 1, 0.5);
  const top_ancestorTable ancestors(t.tables, t.data.noOfAttr - 1, t.data.domainSize);
  top_split split;
  split.parent = groupWith(2, 0);
  split.parent.value = {attrValue{1, 0}, attrValue{0, 1}};
  expandValidEqTuple(split, 0, t.conf, t.data, t.tables, ancestors);
  EXPECT_TRUE(split.branches.empty());
  EXPECT_EQ(split.parent.member, (std::vector<int>{0, 1}));
  // In the search, two distinct tuples with k = 1 end as two level-0 groups.
  EXPECT_EQ(membersOf(topDownAlpha_KAlphaAnonymity(t.data, t.conf, t.tables)),
            (std::vector<std::vector<int>>{{0}, {1}}));
}

TEST(TopDown, BranchesHoldMembersReversedAndAncestorsDecideTheBranch) {
  // Attribute 0: leaves 0..3, level 1 = {0, 0, 1, 1}, top. Splitting the root
  // goes to level 1: codes 0, 1 -> branch 0 and codes 2, 3 -> branch 1.
  const genHierarchy h = hierarchyFromParents({{0, 0, 1, 1}, {0, 0}});
  topDownTable t = makeTopDownTable({h}, {{3}, {0}, {2}, {1}, {0}}, {0, 0, 0, 0, 0}, 2, 0.5);
  const top_ancestorTable ancestors(t.tables, t.data.noOfAttr - 1, t.data.domainSize);
  top_split split;
  split.parent = top_generalize2TopLevel(t.data, t.tables, t.conf).eqTuple[0];
  specializeEqTupleSkip(split, 0, t.data, t.tables, ancestors);
  ASSERT_EQ(split.branches.size(), 2u);
  EXPECT_EQ(split.branches[0].member, (std::vector<int>{4, 3, 1}));
  EXPECT_EQ(split.branches[1].member, (std::vector<int>{2, 0}));
  EXPECT_EQ(split.branches[1].value[0], (attrValue{1, 1}));
  EXPECT_TRUE(split.parent.member.empty());
}

TEST(TopDown, AttributeTieGoesToMoreBranchesThenToTheLowerAttribute) {
  // Attribute 0 splits 4 tuples into two kept branches, attribute 1 into one
  // (its codes are all 0): same T, attribute 0 has more branches.
  topDownTable t =
      makeTopDownTable({flatHierarchy(2), flatHierarchy(2)}, {{0, 0}, {0, 0}, {1, 0}, {1, 0}}, {0, 0, 0, 0}, 2, 0.5);
  std::vector<top_split> splits(2);
  const top_ancestorTable ancestors(t.tables, t.data.noOfAttr - 1, t.data.domainSize);
  for (int a = 0; a < 2; ++a) {
    splits[a].parent = top_generalize2TopLevel(t.data, t.tables, t.conf).eqTuple[0];
    expandValidEqTuple(splits[a], a, t.conf, t.data, t.tables, ancestors);
  }
  EXPECT_EQ(top_findBestAttrbuteForSpecialization(splits), 0);
  std::swap(splits[0], splits[1]);
  EXPECT_EQ(top_findBestAttrbuteForSpecialization(splits), 1);
  // Equal T and C: the lower attribute.
  splits[0] = splits[1];
  EXPECT_EQ(top_findBestAttrbuteForSpecialization(splits), 0);
  // No kept branch anywhere: -1.
  for (top_split& s : splits) s.isSatisfy.assign(s.isSatisfy.size(), 0);
  EXPECT_EQ(top_findBestAttrbuteForSpecialization(splits), -1);
}

TEST(TopDown, LargerTInSatisfyingBranchesBeatsMoreBranches) {
  // Attribute 0 (codes 0, 1, 2): branches of 2, 2 and 1 tuples, k = 2 keeps
  // two branches with 4 tuples. Attribute 1 (codes 0, 1): 3 and 2, both kept,
  // 5 tuples. Attribute 1 wins on T. In the next pass no split keeps a
  // branch: {2, 1, 0} splits on attribute 0 into {0, 1} and {2}, which goes
  // back and cannot be topped up, so the split is undone ({2} first, then the
  // kept branch); {4, 3} gives back {3} and then {4}.
  const topDownTable t = makeTopDownTable({flatHierarchy(3), flatHierarchy(2)},
                                          {{0, 0}, {0, 0}, {1, 0}, {1, 1}, {2, 1}}, {0, 0, 0, 0, 0}, 2, 0.5);
  const equivalenceClass c = topDownAlpha_KAlphaAnonymity(t.data, t.conf, t.tables);
  EXPECT_EQ(membersOf(c), (std::vector<std::vector<int>>{{2, 0, 1}, {3, 4}}));
  EXPECT_EQ(c.eqTuple[0].value[0], (attrValue{0, 1}));
  EXPECT_EQ(c.eqTuple[0].value[1], (attrValue{0, 0}));
}

TEST(TopDown, AlphaOfOneOrMoreLeavesOnlyK) {
  // Every tuple sensitive: with alpha >= 1 the groups are decided by k alone.
  for (double alpha : {1.0, 1.5}) {
    const topDownTable t = oneAttribute({0, 0, 1, 1, 1}, {1, 1, 1, 1, 1}, 2, alpha);
    EXPECT_EQ(membersOf(topDownAlpha_KAlphaAnonymity(t.data, t.conf, t.tables)),
              (std::vector<std::vector<int>>{{1, 0}, {4, 3, 2}}))
        << alpha;
  }
  // With alpha 0.5 the same table cannot split at all.
  const topDownTable t = oneAttribute({0, 0, 1, 1, 1}, {1, 1, 1, 1, 1}, 2, 0.5);
  EXPECT_EQ(topDownAlpha_KAlphaAnonymity(t.data, t.conf, t.tables).noOfEqTuple(), 1);
}

TEST(TopDown, RemainderIsToppedUpFromTheBranchesInOrder) {
  // k = 2, alpha = 0.5. Codes 0 (tuples 0-2, non-sensitive), 1 (tuples 3-5,
  // non-sensitive), 2 (tuple 6, sensitive). Branch 2 goes back; the remainder
  // {6} has too many sensitive members and needs one non-sensitive member:
  // branch 0 = {2, 1, 0} gives its first, 2.
  const topDownTable t =
      makeTopDownTable({flatHierarchy(3)}, {{0}, {0}, {0}, {1}, {1}, {1}, {2}}, {0, 0, 0, 0, 0, 0, 1}, 2, 0.5);
  const equivalenceClass c = topDownAlpha_KAlphaAnonymity(t.data, t.conf, t.tables);
  EXPECT_EQ(membersOf(c), (std::vector<std::vector<int>>{{6, 2}, {1, 0}, {5, 4, 3}}));
}

TEST(TopDown, MovesKeepOrderAndCounts) {
  equivalenceTuple from = groupWith(5, 2);  // members 0..4, 0 and 1 sensitive
  equivalenceTuple to;
  // The first two non-sensitive members (2, 3) move, the last selected first.
  EXPECT_EQ(top_moveNonSenUp_One(to, from, 2), 2);
  EXPECT_EQ(to.member, (std::vector<int>{3, 2}));
  EXPECT_EQ(from.member, (std::vector<int>{0, 1, 4}));
  EXPECT_EQ(top_moveSenUp_One(to, from, 5), 2);  // fewer sensitive members than asked
  EXPECT_EQ(to.member, (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(to.noOfSen, 2);
  EXPECT_EQ(from.noOfSen, 0);
  top_moveMemberSen_One(to, from, 1);
  EXPECT_EQ(from.member, (std::vector<int>{4, 2}));
  top_moveMemberSen_All(to, from);
  EXPECT_EQ(from.member, (std::vector<int>{4, 2, 3, 1, 0}));
  EXPECT_EQ(from.noOfSen, 2);
  EXPECT_TRUE(to.member.empty());
  EXPECT_EQ(to.noOfSen, 0);
}

// The count functions as their loops read.
int literalNonSenRequire(int n, int s, double alpha) {
  int b = static_cast<int>(s / alpha - n);
  while (ceiling(alpha * (n + b)) < s) ++b;
  return b;
}
int literalSenRequire(int n, int s, double alpha, int noOfTuple) {
  if (alpha >= 1) return noOfTuple;
  int r = ceiling((alpha * n - s) / (1 - alpha));
  while (static_cast<int>(alpha * (n + r)) < s + r) --r;
  return r;
}
int literalMinSatisfyK(int s, double alpha, int k) {
  int i = static_cast<int>((s - 1) / alpha);
  while (static_cast<int>(alpha * i) < s) ++i;
  while (i < k) ++i;
  return i;
}

TEST(TopDown, CountsAgreeWithTheirLoops) {
  std::mt19937 rng(7);
  const double alphas[] = {0.1f, 0.25, 0.3f, 0.5, 0.6f, 0.75, 0.9f, 0.95f, 0.999f, 1.0, 1.5, 2.0};
  config conf;
  conf.noOfTuple = 1000;
  for (int round = 0; round < 20000; ++round) {
    const double alpha = alphas[round % std::size(alphas)];
    const int n = std::uniform_int_distribution<int>(0, 300)(rng);
    const int s = std::uniform_int_distribution<int>(0, n)(rng);
    conf.alpha = alpha;
    conf.k = std::uniform_int_distribution<int>(1, 20)(rng);
    const equivalenceTuple g = groupWith(n, s);
    ASSERT_EQ(top_findNoOfNonSenRequire(g, alpha), literalNonSenRequire(n, s, alpha)) << n << " " << s << " " << alpha;
    ASSERT_EQ(top_findNoOfSenRequire(g, conf), literalSenRequire(n, s, alpha, conf.noOfTuple))
        << n << " " << s << " " << alpha;
    ASSERT_EQ(top_findMinNoOfMemberSatisfyK(g, conf), literalMinSatisfyK(s, alpha, conf.k))
        << n << " " << s << " " << alpha;
    ASSERT_EQ(top_findMinNoOfNonSen_forK(g, conf), std::max(static_cast<int>((s - alpha) / alpha - n), 1));
  }
  // Values the loops would take millions of steps for, or that leave the int
  // range, end at once: an amount beyond any table.
  conf.alpha = 1e-30;
  conf.k = 2;
  EXPECT_EQ(top_findNoOfNonSenRequire(groupWith(10, 3), conf.alpha), top_kBeyondAnyTable);
  EXPECT_EQ(top_findMinNoOfMemberSatisfyK(groupWith(10, 3), conf), top_kBeyondAnyTable);
  EXPECT_EQ(top_findMinNoOfMemberSatisfyK(groupWith(10, 0), conf), 2);
  conf.alpha = 1e-6;
  EXPECT_EQ(top_findMinNoOfMemberSatisfyK(groupWith(10, 3), conf), literalMinSatisfyK(3, 1e-6, 2));
}

// A remainder of one sensitive member with alpha in (0.5, 1) and k = 2: the
// amount of non-sensitive members asked for is 0 (ceiling(0.6) = 1 is enough
// by the rounding of the request, not by satisfaction), so nothing moves and
// the literal recursion repeats itself forever. The mended repair leaves the
// remainder final as it is.
TEST(TopDown, RepairThatMovesNothingEndsWithTheRemainderFinal) {
  const topDownTable t = oneAttribute({0, 0, 1}, {0, 0, 1}, 2, 0.6);
  EXPECT_FALSE(topDownAlpha_KAlphaAnonymity_literal(t.data, t.conf, t.tables).ended);
  EXPECT_EQ(membersOf(topDownAlpha_KAlphaAnonymity(t.data, t.conf, t.tables)),
            (std::vector<std::vector<int>>{{2}, {1, 0}}));
}

// Wherever the literal repair ends, the mended one gives the same groups, in
// the same order, with the same members and values.
TEST(TopDown, MendedRepairEqualsLiteralWhereverTheLiteralEnds) {
  std::mt19937 rng(2026);
  const double alphas[] = {0.2f, 0.3f, 0.5, 0.6f, 0.7f, 0.75, 0.9f, 1.0, 1.25};
  int ended = 0, diverged = 0;
  for (int round = 0; round < 3000; ++round) {
    const int noOfQID = std::uniform_int_distribution<int>(1, 3)(rng);
    const int k = std::uniform_int_distribution<int>(1, 4)(rng);
    const int n = std::uniform_int_distribution<int>(k, 40)(rng);
    const double alpha = alphas[round % std::size(alphas)];
    const double share = std::uniform_real_distribution<double>(0.05, 0.7)(rng);
    const topDownTable t = randomTopDownTable(rng, noOfQID, n, k, alpha, share);
    const top_searchResult literal = topDownAlpha_KAlphaAnonymity_literal(t.data, t.conf, t.tables);
    const equivalenceClass mended = topDownAlpha_KAlphaAnonymity(t.data, t.conf, t.tables);
    // Every tuple lands in exactly one group.
    std::vector<int> seen(n, 0);
    for (const equivalenceTuple& g : mended.eqTuple)
      for (int m : g.member) ++seen[m];
    ASSERT_EQ(seen, std::vector<int>(n, 1)) << round;
    if (!literal.ended) {
      ++diverged;
      continue;
    }
    ++ended;
    ASSERT_EQ(literal.groups.noOfEqTuple(), mended.noOfEqTuple()) << round;
    for (int g = 0; g < mended.noOfEqTuple(); ++g) {
      ASSERT_EQ(literal.groups.eqTuple[g].member, mended.eqTuple[g].member) << round;
      ASSERT_EQ(literal.groups.eqTuple[g].isSen, mended.eqTuple[g].isSen) << round;
      ASSERT_EQ(literal.groups.eqTuple[g].noOfSen, mended.eqTuple[g].noOfSen) << round;
      ASSERT_EQ(literal.groups.eqTuple[g].value, mended.eqTuple[g].value) << round;
    }
  }
  // Both kinds of table occur, so the comparison covers the mend's neighbourhood.
  EXPECT_GT(ended, 1000);
  EXPECT_GT(diverged, 50);
  std::printf("literal repair ended on %d tables, did not end on %d\n", ended, diverged);
}

}  // namespace
