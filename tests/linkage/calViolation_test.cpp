/*
 * Checks the linkage figures on inputs small enough to work by hand. One part feeds sets of
 * records to running statistics and compares the printed text and the fields. The other builds
 * tiny groups with signatures, derives the starting point, the true proportions and their
 * distance, then solves for member probabilities at a fixed point and collects the records above a
 * threshold. Variables are laid out as value + 2 * signature throughout.
 */
#include "linkage/calViolation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/capturedStream.h"

namespace {

// Records that differ only in probability, since the statistics tests vary just that and the
// number of records.
std::vector<linkedTuple> recordsWithProbs(const std::vector<float>& probs) {
  std::vector<linkedTuple> g;
  for (float p : probs) g.push_back(linkedTuple{0, 1, p, 0});
  return g;
}

std::string printed(const violateStatistics& s) {
  return printedBy([&](FILE* f) { violateStatistics_print(f, s); });
}

TEST(ViolateStatistics, RunningFiguresOverCountedSets) {
  violateStatistics s = violateStatistics_new();
  // Before the first counted set every figure reads -1; only the closing count starts at 0.
  EXPECT_EQ(printed(s),
            "-1\n-1.0000000000\n-1\n-1\n\n-1.0000000000\n-1.0000000000\n-1.0000000000\n-1.0000000000\n\n0\n");
  violateStatistics_update(s, recordsWithProbs({}));  // a set without records is not counted
  EXPECT_EQ(s.noOfUpdate, 0);
  violateStatistics_update(s, recordsWithProbs({0.6f, 0.6f, 0.6f}));
  violateStatistics_update(s, recordsWithProbs({0.8f}));
  EXPECT_EQ(s.maxNoOfViolateTuple, 3);
  EXPECT_EQ(s.avgNoOfViolateTuple, 2.0f);
  EXPECT_EQ(s.totalNoOfViolateTuple, 4);
  EXPECT_EQ(s.minNoOfViolateTuple, 1);
  EXPECT_FLOAT_EQ(s.maxAvgProb, 0.8f);
  // Each set weighs the same whatever its size: (0.6 + 0.8) / 2 = 0.7, where weighting by records
  // would give 2.6 / 4 = 0.65.
  EXPECT_FLOAT_EQ(s.avgAvgProb, 0.7f);
  EXPECT_FLOAT_EQ(s.sumAvgProb, 1.4f);
  EXPECT_FLOAT_EQ(s.minAvgProb, 0.6f);
  EXPECT_EQ(s.noOfUpdate, 2);
}

TEST(ViolateStatistics, AverageCountIsAFloatQuotient) {
  violateStatistics s = violateStatistics_new();
  violateStatistics_update(s, recordsWithProbs(std::vector<float>(5, 0.5f)));
  violateStatistics_update(s, recordsWithProbs(std::vector<float>(4, 0.5f)));
  EXPECT_EQ(s.avgNoOfViolateTuple, 4.5f);  // 9 records over 2 sets
}

TEST(ViolationComputation, InitialPointAndTrueProportions) {
  equivalenceClass c;
  equivalenceTuple g;  // members: signature 0 (value 1), none, signature 0 (value 0)
  g.member = {0, 1, 2};
  g.sigNo = {0, -1, 0};
  g.senValue = {attrValue{1, 0}, attrValue{1, 0}, attrValue{0, 0}};
  g.noOfEachSen = {1, 2};
  c.eqTuple.push_back(g);
  sigGroup sigs;
  sigs.items.resize(2);  // signature 1 is held by no group
  std::vector<float> truth;
  // The members are numbered 0 to 2, so the group's own signature list also serves as the map from
  // tuple to signature.
  const std::vector<float> initial = calViolation_getInitialVector(c, sigs, g.sigNo, 2, truth);
  const float third = 1.0f / 3.0f, twoThirds = 2.0f / 3.0f;
  // The member without a signature still counts in the group's proportions 1/3 and 2/3, but not in
  // the divisor 2, the number of members carrying signature 0.
  EXPECT_EQ(initial, (std::vector<float>{(third + third) / 2, (twoThirds + twoThirds) / 2, 0, 0}));
  EXPECT_EQ(truth, (std::vector<float>{0.5f, 0.5f, 0, 0}));
  // The block of the unheld signature adds 0 to the relative error, never 0/0.
  double relative = -1;
  const double absolute = violate_calculateRealEstDiff(truth, initial, 2, 2, relative);
  const float d0 = std::fabs(0.5f - initial[0]), d1 = std::fabs(0.5f - initial[1]);
  // Averaged over the 2 values, then the 2 signatures: (1/6 + 1/6) / 4 = 1/12.
  EXPECT_DOUBLE_EQ(absolute, (static_cast<double>(d0) + d1) / 2 / 2);
  EXPECT_DOUBLE_EQ(relative, static_cast<double>((d0 + d1) / ((0.5f + 0.5f) / 2.0f)) / 2 / 2);
  EXPECT_FALSE(std::isnan(relative));
}

TEST(ViolationComputation, RecordsStrictlyAboveTheThresholdAndKeepsTheHighest) {
  // One group of two members with signatures 0 and 1, values 0 and 1.
  equivalenceClass c;
  equivalenceTuple g;
  g.member = {0, 1};
  g.sigNo = {0, 1};
  g.senValue = {attrValue{0, 0}, attrValue{1, 0}};
  g.noOfEachSen = {1, 1};
  c.eqTuple.push_back(g);
  sigGroup sigs;
  sigs.items.resize(2);
  sigs.items[0].dimNo = {0};
  sigs.items[0].content = {attrValue{4, 0}};
  sigs.items[0].member = {0};
  sigs.items[1].dimNo = {0};
  sigs.items[1].content = {attrValue{5, 0}};
  sigs.items[1].member = {1};
  const std::vector<int> map{0, 1};
  compiledSystem system(c, sigs, map, 2, linkageBudget{linkageBudget::defaultLimit}, "test");
  config conf;
  // Limits the search to value 1; otherwise member 0 with value 0, at 0.375 / 0.5 = 0.75, would be
  // recorded too.
  conf.senLow = conf.senHigh = 1;
  std::vector<float> maxProb{0.0f, 0.9f};  // an earlier set's higher probability stays
  // World (0,1): x0 * x3; world (1,0): x1 * x2. x = (0.5, 0.5, 0.25, 0.75).
  const std::vector<float> x{0.5f, 0.5f, 0.25f, 0.75f};
  std::vector<linkedTuple> records;
  // The point and threshold are exact in binary, so the 0.25 case lands precisely on the boundary.
  findViolationFromNoSignature(conf, c, 2, system, x, 0.25f, records);
  violateGroup_raiseMaxProb(records, maxProb);
  // member 0 -> 1: 0.125 / 0.5 = 0.25, not above the threshold; member 1 -> 1: 0.75.
  ASSERT_EQ(static_cast<int>(records.size()), 1);
  violateRecord listed;
  // The signature is found through the map: tuple 1 has signature 1, whose content is 5.
  violateRecord_fill(listed, records[0], sigs, map);
  EXPECT_EQ(listed.id, 1);
  EXPECT_EQ(listed.senValue, 1);
  EXPECT_EQ(listed.eqID, 0);
  EXPECT_EQ(listed.prob, 0.75f);
  EXPECT_EQ(listed.dimNo, (std::vector<int>{0}));
  EXPECT_EQ(listed.value[0].value, 5);
  EXPECT_EQ(maxProb, (std::vector<float>{0.0f, 0.9f}));
}

}  // namespace
