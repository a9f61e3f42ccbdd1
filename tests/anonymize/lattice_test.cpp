/*
 * Checks how candidate level vectors grow from single attributes to larger attribute sets.
 * Candidates flagged by isAlpha in two sets are joined where their shared attributes have equal
 * levels, and isMarked records which attributes of the merged set were the missing one in some
 * join. A merged set with an unmarked attribute is dropped. The tests set isAlpha by hand, in
 * place of a check against data, and compare the resulting vectors including their order.
 */
#include "anonymize/lattice.h"

#include <gtest/gtest.h>

namespace {

// Drops the flags and keeps the order of the candidates, so comparisons with it also fix the order
// of generation.
std::vector<std::vector<int>> levelsOf(const GeneralizationDomainSet& set) {
  std::vector<std::vector<int>> out;
  for (const GeneralizationDomain& d : set.genDomain) out.push_back(d.genLevel);
  return out;
}

mySet listOf(const std::vector<int>& items) { return mySet{items}; }

// A set over attrList whose candidates all passed.
GeneralizationDomainSet passingSet(const std::vector<int>& attrList, const std::vector<std::vector<int>>& levels) {
  GeneralizationDomainSet s;
  s.attrList = listOf(attrList);
  // One flag per attribute, all clear, as for a set that no join has marked yet.
  s.isMarked.assign(attrList.size(), 0);
  for (const auto& l : levels) {
    insertGeneralizationDomain2GeneralizationDomainSet(s, l);
    // A freshly inserted candidate has isAlpha 0 and would contribute nothing to a join, so the
    // flag is set after the insertion, on the last entry.
    s.genDomain.back().isAlpha = 1;
  }
  return s;
}

TEST(Lattice, ThreeByTwoLevelsGiveTheFirstLevelAndTheCombinedPairsInOrder) {
  AllGeneralizationDomainSet level = generateSingleDimension(2, {3, 2});
  ASSERT_EQ(level.noOfSet(), 2);
  EXPECT_EQ(level.genDomainSet[0].attrList.items, (std::vector<int>{0}));
  EXPECT_EQ(levelsOf(level.genDomainSet[0]), (std::vector<std::vector<int>>{{0}, {1}, {2}}));
  EXPECT_EQ(levelsOf(level.genDomainSet[1]), (std::vector<std::vector<int>>{{0}, {1}}));
  for (const GeneralizationDomainSet& s : level.genDomainSet)
    for (const GeneralizationDomain& d : s.genDomain) EXPECT_EQ(d.isAlpha, 0);

  // [1] of attribute 0 and [0] of attribute 1 pass and mark their generalizations.
  level.genDomainSet[0].genDomain[1].isAlpha = 1;
  // Index 1 is level [1], so only [2] is flagged by this call; [0] is less general and stays 0.
  markAllParent(level.genDomainSet[0], 1);
  level.genDomainSet[1].genDomain[0].isAlpha = 1;
  markAllParent(level.genDomainSet[1], 0);
  EXPECT_EQ(level.genDomainSet[0].genDomain[0].isAlpha, 0);
  EXPECT_EQ(level.genDomainSet[0].genDomain[2].isAlpha, 1);
  EXPECT_EQ(level.genDomainSet[1].genDomain[1].isAlpha, 1);

  const AllGeneralizationDomainSet next = generateLargerDimension(level);
  ASSERT_EQ(next.noOfSet(), 1);
  EXPECT_EQ(next.genDomainSet[0].attrList.items, (std::vector<int>{0, 1}));
  // Attribute 0 passes at levels 1 and 2, attribute 1 at 0 and 1, which gives 2 * 2 = 4 pairs,
  // with the first attribute varying slowest.
  EXPECT_EQ(levelsOf(next.genDomainSet[0]), (std::vector<std::vector<int>>{{1, 0}, {1, 1}, {2, 0}, {2, 1}}));
  // The set [0] lacks attribute 1 and the set [1] lacks attribute 0, so this single join marks
  // both.
  EXPECT_EQ(next.genDomainSet[0].isMarked, (std::vector<int>{1, 1}));
}

// posA[i] is the index in a of the attribute merged[i], or -1 when a lacks it; posB does the same
// for b. For a = {1, 3} and merged = {0, 1, 3}, posA is {-1, 0, 1}. The last three fields are not
// compared when merges is false.
struct mergeCase {
  std::vector<int> a, b;
  bool merges;
  std::vector<int> merged, posA, posB;
};

TEST(Lattice, AttributeListsMergeWhenTheyShareAllButOne) {
  const mergeCase cases[] = {
      //  A         B         merges  merged        posA           posB
      {{0, 1}, {0, 2}, true, {0, 1, 2}, {0, 1, -1}, {0, -1, 1}},  // marks attributes 2 and 1
      {{0, 1}, {1, 2}, true, {0, 1, 2}, {0, 1, -1}, {-1, 0, 1}},  // marks attributes 0 and 2
      {{1, 3}, {0, 3}, true, {0, 1, 3}, {-1, 0, 1}, {0, -1, 1}},  // extra inserted before B's first larger entry
      {{0, 1}, {2, 3}, false, {}, {}, {}},                        // nothing shared
      {{0, 1}, {0, 1}, false, {}, {}, {}},                        // identical
      {{0}, {1}, true, {0, 1}, {0, -1}, {-1, 0}},
  };
  for (const mergeCase& c : cases) {
    mySet merged;
    std::vector<int> posA, posB;
    const bool merges = getLargerAttributeList(listOf(c.a), listOf(c.b), merged, posA, posB);
    ASSERT_EQ(merges, c.merges);
    if (!merges) continue;
    EXPECT_EQ(merged.items, c.merged);
    EXPECT_EQ(posA, c.posA);
    EXPECT_EQ(posB, c.posB);
  }
}

TEST(Lattice, CombinationsNeedTwoPassingCandidatesThatAgreeOnSharedAttributes) {
  GeneralizationDomainSet a = passingSet({0, 1}, {{0, 0}, {1, 0}, {1, 1}});
  a.genDomain[0].isAlpha = 0;  // not shown to pass: contributes nothing
  const GeneralizationDomainSet b = passingSet({0, 2}, {{1, 0}, {1, 2}, {0, 1}});
  GeneralizationDomainSet target;
  mySet merged;
  std::vector<int> posA, posB;
  ASSERT_TRUE(getLargerAttributeList(a.attrList, b.attrList, merged, posA, posB));
  generateLargerDomain(target, a, b, posA, posB);
  // The shared attribute 0 must have the same level on both sides. At level 1, a offers levels 0
  // and 1 for attribute 1, and b offers 0 and 2 for attribute 2, hence four results. The entry {0,
  // 1} of b could only join {0, 0} of a, which is not flagged.
  EXPECT_EQ(levelsOf(target), (std::vector<std::vector<int>>{{1, 0, 0}, {1, 0, 2}, {1, 1, 0}, {1, 1, 2}}));
  for (const GeneralizationDomain& d : target.genDomain) EXPECT_EQ(d.isAlpha, 0);
}

TEST(Lattice, ATripleKeepsTheCandidatesEveryGeneratingPairHasAndNeedsAllItsPairs) {
  AllGeneralizationDomainSet pairs;
  pairs.genDomainSet.push_back(passingSet({0, 1}, {{0, 0}, {0, 1}, {1, 1}}));
  pairs.genDomainSet.push_back(passingSet({0, 2}, {{0, 0}, {1, 0}}));
  pairs.genDomainSet.push_back(passingSet({1, 2}, {{1, 0}}));
  // ([0,1],[0,2]) gives 000, 010, 110; ([0,1],[1,2]) only 010, 110, which
  // removes 000; ([0,2],[1,2]) gives 010, 110 again.
  const AllGeneralizationDomainSet triple = generateLargerDimension(pairs);
  ASSERT_EQ(triple.noOfSet(), 1);
  EXPECT_EQ(triple.genDomainSet[0].attrList.items, (std::vector<int>{0, 1, 2}));
  // A triple survives only if all its pairs passed: 000 would need {0, 0} in the set [1, 2], which
  // holds just {1, 0}.
  EXPECT_EQ(levelsOf(triple.genDomainSet[0]), (std::vector<std::vector<int>>{{0, 1, 0}, {1, 1, 0}}));
  EXPECT_EQ(triple.genDomainSet[0].isMarked, (std::vector<int>{1, 1, 1}));

  // Without the set [1, 2] (pruned before), attribute 0 is never marked and the
  // triple is pruned.
  removeGeneralizationDomainSet(pairs, 2);
  // The join of [0, 1] and [0, 2] still yields candidates, but it marks only attributes 2 and 1,
  // so the whole set goes.
  EXPECT_EQ(generateLargerDimension(pairs).noOfSet(), 0);
}

TEST(Lattice, MarkAllParentLooksForwardOnly) {
  GeneralizationDomainSet s;
  s.attrList = listOf({0, 1});
  for (const std::vector<int>& l : std::vector<std::vector<int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}})
    insertGeneralizationDomain2GeneralizationDomainSet(s, l);
  // Starts from {1, 0}. {0, 1} comes later in the list but is lower on the first attribute, so it
  // is no generalization; {1, 1} is at least as high on both.
  markAllParent(s, 1);
  EXPECT_EQ(s.genDomain[0].isAlpha, 0);
  EXPECT_EQ(s.genDomain[1].isAlpha, 0);  // the candidate itself is the caller's to set
  EXPECT_EQ(s.genDomain[2].isAlpha, 0);
  EXPECT_EQ(s.genDomain[3].isAlpha, 1);
  // A parent need not be one step away: {1, 1} is higher than {0, 0} on both attributes.
  EXPECT_EQ(checkIsParent(s.genDomain[0], s.genDomain[3], 2), 1);
  // {1, 0} and {0, 1} are each higher on one attribute, so neither generalizes the other.
  EXPECT_EQ(checkIsParent(s.genDomain[1], s.genDomain[2], 2), 0);
}

}  // namespace
