/*
 * Checks how evenly the members of a group share a sensitive class, how large a group must be for
 * its spread, and when it counts as in breach. Small fixtures build signatures by hand and link
 * tuples to them through a distribution, so that the expected figures can be worked out on paper.
 * The path runs from one attribute set to one group and on to a class of groups, including groups
 * without sensitive members and classes without groups. The last test builds random tables and
 * compares the one-pass figures with a plain member-by-member computation.
 */
#include "evaluate/groupStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "setup/tableBuilder.h"
#include "signature/classSignatures.h"

namespace {

constexpr int kNoOfTuple = 10;
// Required size expected when the formula gives infinity, 0/0 or a value beyond int. Being
// negative, it cannot raise a running maximum, so such a set marks no breach. It differs from -1,
// which stands for a demand of the whole table.
constexpr int kNoBreach = -2147483647;

// The probabilities are indexed by class: entry 1 is the share inside the sensitive range and
// entry 0 the rest, so reading class 0 gives the mirrored share.
sig signatureWithShare(float inside) {
  sig s;
  s.prob = {1 - inside, inside};
  return s;
}

// Group over tuples 0 .. n - 1 with the given counts outside / inside the
// sensitive range.
equivalenceTuple group(int n, int outside, int inside) {
  // The counts are stored as given and need not add up to n. They matter where a group is tested
  // for holding a class, while spreads come from the members' signatures.
  equivalenceTuple g;
  for (int t = 0; t < n; ++t) g.member.push_back(t);
  g.noOfEachSenIndex = {outside, inside};
  return g;
}

// One attribute set; member i falls in a signature of class-1 share
// shares[i], or in none when shares[i] is negative.
struct oneAttrSet {
  sigGroupGroupGroup signatures;
  globalDistribution dist;
  // The signatures are inserted in member order and numbered by k in the same order, which is what
  // links a member to its own share. Equal shares still get one signature each, so {0.5, 0.5, 0.5}
  // uses the indexes 0, 1 and 2.
  explicit oneAttrSet(const std::vector<float>& shares) {
    sigGroup set;
    for (float p : shares)
      if (p >= 0) sigGroup_insertSig(set, signatureWithShare(p));
    sigGroupGroup level;
    sigGroupGroup_insert(level, set);
    sigGroupGroupGroup_insert(signatures, level);
    // Built only after the level is inserted, because the distribution is constructed from the
    // signatures as they stand.
    dist = globalDistribution(signatures, kNoOfTuple);
    int k = 0;
    // A member with a negative share gets no set() call and does not advance k, so the later
    // members still match their signatures.
    for (size_t t = 0; t < shares.size(); ++t)
      if (shares[t] >= 0) dist.set(static_cast<int>(t), 0, 0, k++);
  }
};

TEST(GroupStatisticsRequiredSize, OfOneAttributeSet) {
  struct Case {
    const char* name;
    // Here d is the spread, the greatest share minus the least, and m is the greatest share, so m
    // - d is the least one.
    float d;
    int l;
    float m;
    int expected;
  };
  // With l = 2 the size is (d * m / (1 - m) - d + 2 * m) / (m - d), rounded up. For d = 0.125 and
  // m = 0.5 that is (0.125 - 0.125 + 1) / 0.375 = 2.67, hence 3. In the last case both 1 - m and m
  // - d are about 6e-8, so the result is near 2.8e14 and does not fit an int.
  const Case cases[] = {
      {"worked example: (0.25 * 0.5 / 0.5 - 0.25 + 1) / 0.25", 0.25f, 2, 0.5f, 4},
      {"spread 0 gives l", 0.0f, 2, 0.5f, 2},
      {"spread 0 gives l (4)", 0.0f, 4, 0.5f, 4},
      {"rounded up: 1 / 0.375", 0.125f, 2, 0.5f, 3},
      {"bottom 0: spread equals top", 1.0f, 2, 1.0f, -1},
      {"top 1: infinite", 0.5f, 2, 1.0f, kNoBreach},
      {"top 1 and l = 1: 0 / 0", 0.5f, 1, 1.0f, kNoBreach},
      {"group of one start: 0 / 0", 0.0f, 3, 1.0f, kNoBreach},
      {"finite but beyond the int range", 0.99999988f, 2, 0.99999994f, kNoBreach},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(ass_calculateMinimumEqSizeForOneAttrSet(k.d, k.l, k.m), k.expected);
  }
}

TEST(GroupStatisticsRequiredSize, SpreadRequiredSizeAndBreachOfOneGroup) {
  struct Case {
    const char* name;
    std::vector<float> shares;  // per member; negative: no signature
    int l;
    float spread, top;
    int required, breach;
  };
  // A breach means fewer members than required. In the first case 3 members stand against 4. In
  // the fourth, the member without signature counts as 1/4, which gives spread 0.25 and again 4,
  // but the group has 4 members and passes. For shares 1 and 0.5 the set yields no usable size, so
  // the requirement stays at l = 2. For shares 1 and 0 the -1 is replaced by the table size of 10.
  const Case cases[] = {
      {"0.25, 0.5, 0.5 with l = 2", {0.25f, 0.5f, 0.5f}, 2, 0.25f, 0.5f, 4, 1},
      {"equal shares with l = 2", {0.5f, 0.5f, 0.5f}, 2, 0.0f, 0.5f, 2, 0},
      {"equal shares with l = 4", {0.5f, 0.5f, 0.5f}, 4, 0.0f, 0.5f, 4, 1},
      {"a member without signature counts 1/n", {0.5f, -1, 0.5f, 0.5f}, 2, 0.25f, 0.5f, 4, 0},
      {"group of one", {0.5f}, 2, 0.0f, 0.5f, 2, 1},
      {"shares 1 and 0.5: the set cannot mark a breach", {1.0f, 0.5f}, 2, 0.5f, 1.0f, 2, 0},
      {"shares 1 and 0 demand the whole table", {1.0f, 0.0f}, 2, 1.0f, 1.0f, kNoOfTuple, 1},
      {"fewer members than l", {0.5f, 0.5f}, 3, 0.0f, 0.5f, 3, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const oneAttrSet f(k.shares);
    const equivalenceTuple g = group(static_cast<int>(k.shares.size()), 0, 1);
    // No difference of shares can be -9, so an output that is left unwritten fails the comparison.
    float spread = -9, top = -9;
    ass_calculateFDistDiffForOneAttrSetInEqTuple(g, 0, 0, 1, f.signatures.items[0].items[0], f.dist, spread, top);
    EXPECT_EQ(spread, k.spread);
    EXPECT_EQ(top, k.top);
    EXPECT_EQ(ass_calculateMinimumEqSizeForAllAttrSetInEqTuple(g, 1, f.signatures, f.dist, k.l, kNoOfTuple),
              k.required);
    EXPECT_EQ(ass_isViolateGlobalDistBoundConditionInOneEqTuple(g, 1, f.signatures, f.dist, k.l, kNoOfTuple), k.breach);
    // With a single attribute set, the average over the sets is the spread of that set.
    EXPECT_DOUBLE_EQ(ass_findAvgGlobalDistDiff_forOne(g, 1, f.signatures, f.dist), k.spread);
  }
}

// Two levels: level 0 with attribute sets 0 and 1, level 1 with one attribute
// set without signatures. Tuples 0 and 1 share a signature of set 0 (share
// 0.5) and fall in different signatures of set 1 (0.25 and 0.75).
struct twoLevels {
  sigGroupGroupGroup signatures;
  globalDistribution dist;
  twoLevels() {
    sigGroup set0, set1;
    sigGroup_insertSig(set0, signatureWithShare(0.5f));
    // The order of insertion fixes the indexes: 0.75 becomes signature 0 and 0.25 signature 1 of
    // this set.
    sigGroup_insertSig(set1, signatureWithShare(0.75f));
    sigGroup_insertSig(set1, signatureWithShare(0.25f));
    sigGroupGroup level0, level1;
    sigGroupGroup_insert(level0, set0);
    sigGroupGroup_insert(level0, set1);
    // An attribute set without signatures still counts as a set: it adds a spread of 0 and raises
    // the divisor of the average.
    sigGroupGroup_insert(level1, sigGroup{});
    sigGroupGroupGroup_insert(signatures, level0);
    sigGroupGroupGroup_insert(signatures, level1);
    dist = globalDistribution(signatures, kNoOfTuple);
    // The arguments are tuple, level, attribute set and signature index. Tuples from 2 on are not
    // linked to anything, so they count as 1/n in every set.
    dist.set(0, 0, 0, 0);
    dist.set(1, 0, 0, 0);
    dist.set(0, 0, 1, 1);
    dist.set(1, 0, 1, 0);
  }
};

// The average runs over the three sets at once, giving 0.5 / 3. Averaging per level first would
// give (0.25 + 0) / 2 = 0.125 instead.
TEST(GroupStatistics, EveryAttributeSetOfEverySizeCounts) {
  const twoLevels f;
  const equivalenceTuple g = group(2, 1, 1);
  // Spreads 0, 0.5 and 0 (no signature: both members 1/2).
  EXPECT_DOUBLE_EQ(ass_findAvgGlobalDistDiff_forOne(g, 1, f.signatures, f.dist), 0.5 / 3);
  // Class 0 reads the other share: spreads 0, 0.5, 0 as well.
  EXPECT_DOUBLE_EQ(ass_findAvgGlobalDistDiff_forOne(g, 0, f.signatures, f.dist), 0.5 / 3);
  // Set 1: (0.5 * 0.75 / 0.25 - 0.5 + 1.5) / 0.25 = 10.
  EXPECT_EQ(ass_calculateMinimumEqSizeForAllAttrSetInEqTuple(g, 1, f.signatures, f.dist, 2, kNoOfTuple), 10);
}

TEST(GroupStatistics, ClassFiguresAndTheContainmentTest) {
  const twoLevels f;
  equivalenceClass cls;
  cls.eqTuple.push_back(group(2, 1, 1));  // contains class 1, in breach (required 10)
  // Tuples 2 and 3 have no signature and count 1/4. Set 0 then spreads from 0.25 to 0.5 and set 1
  // from 0.25 to 0.75, so the average is (0.25 + 0.5 + 0) / 3 = 0.25. Set 1 requires 10 members
  // against the 4 present.
  cls.eqTuple.push_back(group(4, 4, 0));  // no sensitive member; in breach too, but not counted
  cls.eqTuple.push_back(group(3, 0, 3));  // contains class 1
  cls.eqTuple[2].member = {5, 6, 7};      // in no signature: every spread 0, required l

  const double g0 = ass_findAvgGlobalDistDiff_forOne(cls.eqTuple[0], 1, f.signatures, f.dist);
  const double g1 = ass_findAvgGlobalDistDiff_forOne(cls.eqTuple[1], 1, f.signatures, f.dist);
  // The group without sensitive members needs a spread above 0. Otherwise the two averages below
  // would not show whether it was added to the sum.
  EXPECT_GT(g1, 0.0);
  EXPECT_DOUBLE_EQ(ass_findAvgEqTupleSize(cls), 9.0 / 3);
  EXPECT_DOUBLE_EQ(ass_findAvgSenEqTupleSize(cls, 1), 5.0 / 2);
  EXPECT_DOUBLE_EQ(ass_findAvgGlobalDistDiff(cls, 1, f.signatures, f.dist, 2), (g0 + g1 + 0) / 3);
  EXPECT_DOUBLE_EQ(ass_findAvgGlobalDistDiffSen(cls, 1, f.signatures, f.dist, 2), (g0 + 0) / 2);
  // Class 1 is held by groups 0 and 2, class 0 by groups 0 and 1, so equal totals come from
  // different groups.
  EXPECT_EQ(anatomy_findNoOfEqTupleWithSenIndex(cls, 1), 2);
  EXPECT_EQ(anatomy_findNoOfEqTupleWithSenIndex(cls, 0), 2);
  // The test of one group ignores whether it holds the class. The count over the class of groups
  // does check this and leaves the group out.
  EXPECT_EQ(ass_isViolateGlobalDistBoundConditionInOneEqTuple(cls.eqTuple[1], 1, f.signatures, f.dist, 2, kNoOfTuple),
            1);
  EXPECT_EQ(anatomy_findNoOfViolateEqTuple(cls, 1, f.signatures, f.dist, 2, kNoOfTuple), 1);
  // Raising l to 4 also puts the third group in breach, as its 3 members are now fewer than l.
  EXPECT_EQ(anatomy_findNoOfViolateEqTuple(cls, 1, f.signatures, f.dist, 4, kNoOfTuple), 2);

  // No group holds a sensitive member.
  equivalenceClass plain;
  plain.eqTuple.push_back(group(2, 2, 0));
  plain.eqTuple.push_back(group(4, 4, 0));
  // The divisor is the number of groups holding the class. When that is zero the result is 0, not
  // 0/0.
  EXPECT_EQ(ass_findAvgSenEqTupleSize(plain, 1), 0.0);
  EXPECT_EQ(ass_findAvgGlobalDistDiffSen(plain, 1, f.signatures, f.dist, 2), 0.0);
  EXPECT_EQ(anatomy_findNoOfEqTupleWithSenIndex(plain, 1), 0);
  EXPECT_EQ(anatomy_findNoOfViolateEqTuple(plain, 1, f.signatures, f.dist, 2, kNoOfTuple), 0);

  // No group at all: the averages over all groups are 0/0, the sensitive ones 0.
  const equivalenceClass empty;
  // NaN is unequal to everything, itself included, so an equality check could not confirm it.
  EXPECT_TRUE(std::isnan(ass_findAvgEqTupleSize(empty)));
  EXPECT_TRUE(std::isnan(ass_findAvgGlobalDistDiff(empty, 1, f.signatures, f.dist, 2)));
  EXPECT_EQ(ass_findAvgSenEqTupleSize(empty, 1), 0.0);
  EXPECT_EQ(ass_findAvgGlobalDistDiffSen(empty, 1, f.signatures, f.dist, 2), 0.0);
  EXPECT_EQ(anatomy_findNoOfViolateEqTuple(empty, 1, f.signatures, f.dist, 2, kNoOfTuple), 0);
}

TEST(GroupStatistics, PublishedSensitiveCountsInTheDistortionAwareVariants) {
  const twoLevels f;
  config conf;
  // Published counts are indexed by sensitive value. With the range 1 to 2, the count at value 2
  // in the first group lies inside, while the counts at 0 and 3 in the second lie outside.
  conf.senLow = 1;
  conf.senHigh = 2;
  equivalenceClass cls;
  cls.eqTuple.push_back(group(2, 2, 0));  // distorted: one published value inside the range
  cls.eqTuple[0].newNoOfEachSen = {1, 0, 1, 0};
  cls.eqTuple.push_back(group(4, 4, 0));  // published values all outside
  cls.eqTuple[1].newNoOfEachSen = {3, 0, 0, 1};
  cls.eqTuple.push_back(group(3, 0, 3));  // true counts inside
  cls.eqTuple[2].member = {5, 6, 7};
  cls.eqTuple[2].newNoOfEachSen = {3, 0, 0, 0};

  EXPECT_EQ(ass_isContainSenIndex(cls.eqTuple[0], 1), 0);
  // A group passes this test when its true count of the class is above 0 or when a published value
  // falls in the range. The first group passes by the second condition, the third group by the
  // first.
  EXPECT_EQ(ass_isContainSenIndex_considerNewSen(cls.eqTuple[0], 1, conf), 1);
  EXPECT_EQ(ass_isContainSenIndex_considerNewSen(cls.eqTuple[1], 1, conf), 0);
  EXPECT_EQ(ass_isContainSenIndex_considerNewSen(cls.eqTuple[2], 1, conf), 1);
  // The published test uses the sensitive range whatever the class.
  EXPECT_EQ(ass_isContainSenIndex(cls.eqTuple[2], 0), 0);
  EXPECT_EQ(ass_isContainSenIndex_considerNewSen(cls.eqTuple[2], 0, conf), 0);
  EXPECT_EQ(ass_isContainSenIndex_considerNewSen(cls.eqTuple[0], 0, conf), 1);

  EXPECT_EQ(anatomy_findNoOfEqTupleWithSenIndex(cls, 1), 1);
  EXPECT_EQ(anatomy_findNoOfEqTupleWithSenIndex_considerNewSen(cls, 1, conf), 2);
  const double g0 = ass_findAvgGlobalDistDiff_forOne(cls.eqTuple[0], 1, f.signatures, f.dist);
  // By true counts only the third group takes part, with spread 0. With published counts the first
  // group joins, so the average becomes g0 / 2.
  EXPECT_DOUBLE_EQ(ass_findAvgGlobalDistDiffSen(cls, 1, f.signatures, f.dist, 2), 0.0);
  EXPECT_DOUBLE_EQ(ass_findAvgGlobalDistDiffSen_considerNewSen(cls, 1, f.signatures, f.dist, 2, conf), (g0 + 0) / 2);
}

// The report's one pass (ass_findGroupStatistics, spreads per distinct row of
// a group, from the distribution held whole or read level by level) against
// the definitions member by member: random tables, their class signatures
// (rows shared by the tuples of a QID class) and random groups, which repeat
// classes and tuples, mix sizes from 1 to 30 and hold sensitive members or
// not.
TEST(GroupStatistics, OnePassEqualsTheDefinitionsMemberByMember) {
  // The seed is fixed, but the standard leaves the algorithm of uniform_int_distribution to the
  // library, so the tables can differ between platforms. The checks therefore hold for whatever is
  // drawn, and the totals at the end are only lower bounds.
  std::mt19937 gen(31);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  int breaches = 0, sensitiveGroups = 0;
  for (int round = 0; round < 60; ++round) {
    const int noOfQid = pick(1, 4);
    std::vector<int> domain;
    for (int a = 0; a < noOfQid; ++a) domain.push_back(pick(1, 4));
    // The sensitive attribute comes last, which is why the row loop below runs up to and including
    // noOfQid.
    domain.push_back(4);
    std::vector<std::vector<int>> rows;
    const int n = pick(5, 80);
    for (int t = 0; t < n; ++t) {
      std::vector<int> row;
      for (int a = 0; a <= noOfQid; ++a) row.push_back(pick(0, domain[a] - 1));
      rows.push_back(row);
    }
    const dataSet d = makeTable(domain, rows);
    config conf;
    conf.senAttrList = {0};
    // The range 2 to 3 is the upper half of the sensitive domain of 4, so it must agree with the
    // ">= 2" used below to count the inside members.
    conf.senLow = 2;
    conf.senHigh = 3;
    // Keeps what the signature search prints out of the test log. GoogleTest allows one stdout
    // capture at a time, so it has to be ended before the next round starts another.
    testing::internal::CaptureStdout();
    const tableSignatures table = sig_findClassSignatures(conf, d, pick(1, 6));
    testing::internal::GetCapturedStdout();
    const sigGroupGroupGroup& sigs = table.signatures;
    const globalDistribution dist = table.byClass->materialize();

    equivalenceClass cls;
    for (int g = pick(1, 12); g > 0; --g) {
      equivalenceTuple e;
      // Members are drawn with replacement, so a tuple may occur several times and a group may be
      // larger than the table.
      for (int m = pick(1, 30); m > 0; --m) e.member.push_back(pick(0, n - 1));
      int inside = 0;
      for (int t : e.member) inside += rows[t].back() >= 2;
      e.noOfEachSenIndex = {e.noOfMember() - inside, inside};
      // Value 2 lies in the range, so a published count of 1 can make a group count as sensitive
      // although no true member is.
      e.newNoOfEachSen = {0, 0, pick(0, 1), 0};
      cls.eqTuple.push_back(e);
    }
    const int l = pick(1, 5);
    const config* const variants[] = {nullptr, &conf};
    for (const config* newSen : variants) {
      SCOPED_TRACE("round " + std::to_string(round) + (newSen ? ", published counts" : ""));
      double all = 0, sensitive = 0;
      int noOfSensitive = 0, breach = 0;
      for (const equivalenceTuple& e : cls.eqTuple) {
        double sum = 0;
        int count = 0;
        // The starting point is a set in which no member has a signature: spread 0 and top 1/n,
        // which gives l. For a group of one the top is 1 and the result is the negative no-breach
        // value, so only a real set can then raise the requirement.
        int required = ass_calculateMinimumEqSizeForOneAttrSet(0, l, 1.0f / e.noOfMember());
        for (int s = 0; s < sigs.count(); ++s)
          for (int a = 0; a < sigs.items[s].count(); ++a) {
            float spread, top;
            ass_calculateFDistDiffForOneAttrSetInEqTuple(e, s, a, 1, sigs.items[s].items[a], dist, spread, top);
            sum += spread;
            ++count;
            int b = ass_calculateMinimumEqSizeForOneAttrSet(spread, l, top);
            // A demand without finite bound becomes the table size before the maximum is taken,
            // since -1 itself would be lost in the comparison.
            if (b == -1) b = n;
            if (b > required) required = b;
          }
        const double average = count == 0 ? 0 : sum / count;
        all += average;
        const bool contains = ass_isContainSenIndex(e, 1) == 1;
        if (newSen ? ass_isContainSenIndex_considerNewSen(e, 1, *newSen) == 1 : contains) {
          sensitive += average;
          ++noOfSensitive;
        }
        // The breach count uses the true class counts in both variants. The published counts
        // change only which groups enter the sensitive average.
        breach += contains && e.noOfMember() < required;
      }
      const groupStatisticsFigures f = ass_findGroupStatistics(cls, 1, sigs, dist, l, n, newSen);
      const groupStatisticsFigures byLevels = ass_findGroupStatistics(cls, 1, sigs, *table.byClass, l, n, newSen);
      EXPECT_EQ(byLevels.avgGlobalDistDiff, f.avgGlobalDistDiff);
      EXPECT_EQ(byLevels.avgGlobalDistDiffSen, f.avgGlobalDistDiffSen);
      EXPECT_EQ(byLevels.noOfBreach, f.noOfBreach);
      // The doubles are compared exactly, so the sums above must be built in the same order as in
      // the one pass: by level and set within a group, then by group.
      EXPECT_EQ(f.avgGlobalDistDiff, all / cls.noOfEqTuple());
      EXPECT_EQ(f.avgGlobalDistDiffSen, noOfSensitive == 0 ? 0 : sensitive / noOfSensitive);
      EXPECT_EQ(f.noOfBreach, breach);
      // These functions take no configuration and go by the true counts, so they can be compared
      // only with the variant without published counts.
      if (!newSen) {
        EXPECT_EQ(f.avgGlobalDistDiff, ass_findAvgGlobalDistDiff(cls, 1, sigs, dist, l));
        EXPECT_EQ(f.avgGlobalDistDiffSen, ass_findAvgGlobalDistDiffSen(cls, 1, sigs, dist, l));
        EXPECT_EQ(f.noOfBreach, anatomy_findNoOfViolateEqTuple(cls, 1, sigs, dist, l, n));
      }
      breaches += breach;
      sensitiveGroups += noOfSensitive;
    }
  }
  // Guards against a run in which hardly any group was in breach or sensitive and the comparisons
  // proved little. Both totals add up over the two variants.
  EXPECT_GT(breaches, 20);
  EXPECT_GT(sensitiveGroups, 50);
}

}  // namespace
