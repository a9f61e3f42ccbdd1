/*
 * Checks how the possible worlds of a group are enumerated and turned into terms, from subsets of
 * positions up to whole equations. A world lists one sensitive value per member position. It
 * becomes a product of variables and constants, and the worlds that fit a value then give a
 * probability term. With two values, signature s and value v use variable x(2s + v), so x3 stands
 * for signature 1 with value 1. Groups are built by hand, so member, value and signature lists
 * must agree in length.
 */
#include "linkage/reference/possWorldTerms.h"

#include <gtest/gtest.h>

namespace {

// A group with the given members, sensitive values, signature numbers (-1: none)
// and a = 2 value counts.
equivalenceTuple makeGroup(const std::vector<int>& members, const std::vector<int>& values,
                           const std::vector<int>& sigNo) {
  equivalenceTuple g;
  g.member = members;
  g.sigNo = sigNo;
  // Values index this two-entry count, so they must be 0 or 1. The list 0, 0, 1 gives the counts 2
  // and 1.
  g.noOfEachSen.assign(2, 0);
  for (int v : values) {
    g.senValue.push_back(attrValue{v, 0});
    ++g.noOfEachSen[v];
  }
  return g;
}

TEST(PossWorldTerms, SubsetsOfPositions) {
  const std::vector<std::vector<int>> expected{{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  EXPECT_EQ(possWorld_createAllPossPositionForOneValue(2, 4), expected);
  // Choosing no position gives an empty list, not a list holding one empty subset, just as
  // choosing 5 out of 4 does.
  EXPECT_TRUE(possWorld_createAllPossPositionForOneValue(0, 4).empty());
  EXPECT_TRUE(possWorld_createAllPossPositionForOneValue(5, 4).empty());
}

TEST(PossWorldTerms, WorldsComeSubsetBySubset) {
  // A value with count 0 must be passed over. Its empty subset list must not wipe out the worlds,
  // so the three copies of value 1 still fill one world.
  EXPECT_EQ(possWorld_createAllPossPositionForAllValue(0, {0, 3}, 2, 3), (std::vector<possWorld>{{1, 1, 1}}));
  EXPECT_EQ(possWorld_createAllPossPositionForAllValue(0, {2, 1}, 2, 3),
            (std::vector<possWorld>{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}));
  // Three values: value 0 placed first, then value 1 over the positions left.
  const auto worlds = possWorld_createAllPossPositionForAllValue(0, {1, 1, 1}, 3, 3);
  // Value 0 takes position 0, 1 and then 2, and for each choice value 1 takes the lower free
  // position first, which gives 3 * 2 = 6 worlds.
  EXPECT_EQ(worlds, (std::vector<possWorld>{{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {2, 0, 1}, {1, 2, 0}, {2, 1, 0}}));
}

TEST(PossWorldTerms, WorkedExampleTermsAndValue) {
  // m1 signature 0, m2 signature 1, m3 none; values 0, 0, 1.
  equivalenceClass groups;
  groups.eqTuple.push_back(makeGroup({0, 1, 2}, {0, 0, 1}, {0, 1, -1}));
  const std::vector<int> tupleMap{0, 1, -1};
  sigGroup sigs;
  sigs.items.resize(2);
  sigs.items[0].member = {0};
  sigs.items[1].member = {1};
  std::vector<groupWorlds> worlds;
  // The call fills the empty worlds vector with an entry per group and returns one equation per
  // pair of signature and value, here 2 * 2 = 4.
  const auto equations = possWorld_createExpressionForAllVariable(worlds, 2, groups, sigs, tupleMap);
  ASSERT_EQ(worlds[0].noOfPossWorld(), 3);
  // World 0, 0, 1 gives x0 for m1 and x2 for m2. m3 has no signature, so it contributes the share
  // of its value in the group, 1/3 here and 2/3 in the next two worlds. The digits are those of
  // the nearest float.
  EXPECT_EQ(term_describe(worlds[0].possWorldTerm[0].get()), "(0.333333343 * x0 * x2)");
  EXPECT_EQ(term_describe(worlds[0].possWorldTerm[1].get()), "(0.666666687 * x0 * x3)");
  EXPECT_EQ(term_describe(worlds[0].possWorldTerm[2].get()), "(0.666666687 * x1 * x2)");
  ASSERT_EQ(equations.size(), 4u);
  const auto p = createAllTermForProbLinkageWithOneEqTuple(groups.eqTuple[0], worlds[0].possWorldTerm,
                                                           worlds[0].allPossWorld, 0, 0);
  const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  // At 0.5 each product of two variables is 0.25. Worlds 0 and 1 give m1 value 0 and weigh (1/3 +
  // 2/3) * 0.25, all three weigh (5/3) * 0.25, and the quotient is 0.6.
  EXPECT_NEAR(term_calculateValue(p.get(), half), 0.6f, 1e-6);
  // Equation of x(0,0): 1 * x0 - P; at 0.5: 0.5 - 0.6.
  EXPECT_NEAR(term_calculateValue(equations[0].get(), half), -0.1f, 1e-6);
}

TEST(PossWorldTerms, ConstantTermsAndScaling) {
  const std::vector<int> tupleMap{0, 0, 0, 1};
  // All members with signature 0: no worlds, the constant n(v)/N times N.
  equivalenceTuple same = makeGroup({0, 1, 2}, {0, 1, 1}, {0, 0, 0});
  EXPECT_TRUE(possWorld_createAllPossWorldFromOneEqClass(same, 2).empty());
  auto c = createProbLinkTermWithMultiplyCount(same, createAllTermForProbLinkageWithOneEqTuple(same, {}, {}, 0, 1), 0);
  // The null point is allowed only because the term holds no variable to look up.
  EXPECT_FLOAT_EQ(term_calculateValue(c.get(), nullptr), (2.0f / 3.0f) * 3);
  // One value only: a single world, probability 1 or 0.
  equivalenceTuple one = makeGroup({0, 3}, {1, 1}, {0, 1});
  const auto w = possWorld_createAllPossWorldFromOneEqClass(one, 2);
  ASSERT_EQ(w.size(), 1u);
  const auto terms = possWorld_createAllTermFromAllPossWorld(one, w, 2, tupleMap);
  EXPECT_EQ(term_calculateValue(createAllTermForProbLinkageWithOneEqTuple(one, terms, w, 0, 1).get(), nullptr), 1.0f);
  EXPECT_EQ(term_calculateValue(createAllTermForProbLinkageWithOneEqTuple(one, terms, w, 0, 0).get(), nullptr), 0.0f);
  // Two members with the same signature and value: one variable with power 2.
  equivalenceTuple twice = makeGroup({0, 1, 3}, {1, 1, 0}, {0, 0, 1});
  const auto tw = possWorld_createAllPossWorldFromOneEqClass(twice, 2);
  ASSERT_EQ(tw[2], (possWorld{1, 1, 0}));
  // Both members with signature 0 hold value 1 in this world, so x1 is raised to 2 instead of
  // appearing twice. Every member has a signature, so no constant factor leads the product.
  EXPECT_EQ(term_describe(possWorld_createOneTermFromOnePossWorld(twice, tw[2], 2, tupleMap).get()), "(x1^2 * x2)");
}

TEST(PossWorldTerms, SignatureHeldByNoGroupGivesTheProductAlone) {
  equivalenceClass groups;
  groups.eqTuple.push_back(makeGroup({0}, {1}, {-1}));
  std::vector<groupWorlds> worlds(1);
  // The arguments are signature 0, value 1, two values and the multiplier 5. The only member has
  // signature -1, so no probability is subtracted.
  const auto eq = possWorld_createExpressionForOneVariable(0, 1, 2, 5, groups, worlds);
  EXPECT_EQ(term_describe(eq.get()), "(5 * x1)");
}

}  // namespace
