#include "anonymize/tcloseness.h"

#include <gtest/gtest.h>

#include <random>

#include "anonymize/hierarchies.h"
#include "setup/tableBuilder.h"

namespace {

struct distanceCase {
  const char* name;
  std::vector<int> whole, group;
  int groupSize;
  double distance;
};

// Two sensitive values under one top: the ground distance of different values is 1.
TEST(TCloseness, DistanceOfTheGreedyTransport) {
  const std::vector<genHierarchy> tables = {flatHierarchy(1), flatHierarchy(2)};
  const distanceCase cases[] = {
      // name                                whole    group   n  distance
      {"GroupOfTwoZerosAgainstTwoAndTwo", {2, 2}, {2, 0}, 2, 0.5},  // scaled to [4, 0]; mass 2 moves 1 -> 0
      {"SameDistribution", {4, 2}, {2, 1}, 3, 0.0},
      {"ExactlyOneFifth", {8, 2}, {3, 2}, 5, 0.2},  // [6, 4]: mass 2 moves 0 -> 1
      {"WholeTableScaledByOne", {3, 2}, {3, 2}, 5, 0.0},
      {"TruncationLeavesMassUnmatched", {2, 1}, {1, 1}, 2, 1.0 / 3},  // ratio 1.5: [1, 1] -> [1, 1]
  };
  for (const distanceCase& c : cases) {
    int n = 0;
    for (int v : c.whole) n += v;
    EXPECT_EQ(tclose_getSimilarValue(tables, 2, n, 2, c.whole, c.group, c.groupSize), c.distance) << c.name;
  }
}

TEST(TCloseness, ADistanceEqualToTPassesAndAGreaterOneFails) {
  // Ten tuples, QID code 0 for five of them: sensitive 0,0,0,1,1 and 0,0,0,0,0.
  const dataSet d = makeTable({2, 2}, {{0, 0}, {0, 0}, {0, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}});
  const std::vector<genHierarchy> tables = {flatHierarchy(2), flatHierarchy(2)};
  const std::vector<int> whole = tclose_getWholeDist(d);
  EXPECT_EQ(whole, (std::vector<int>{8, 2}));
  equivalenceTuple first, second, pair;
  first.member = {0, 1, 2, 3, 4};
  second.member = {5, 6, 7, 8, 9};
  pair.member = {5, 6};
  EXPECT_EQ(isSatisfyTCloseness_fromEqTuple(0.2, d, whole, first, 2, tables, 2, 10), 1);   // exactly 0.2
  EXPECT_EQ(isSatisfyTCloseness_fromEqTuple(0.2, d, whole, second, 2, tables, 2, 10), 1);  // exactly 0.2
  EXPECT_EQ(isSatisfyTCloseness_fromEqTuple(0.19, d, whole, first, 2, tables, 2, 10), 0);
  EXPECT_EQ(isSatisfyTCloseness_fromEqTuple(0.2, d, whole, pair, 2, tables, 2, 10), 1);  // [10, 0]: also 0.2
  equivalenceClass c;
  c.eqTuple = {first, second};
  EXPECT_EQ(isSatisfyTCloseness(0.2, d, whole, c, 2, 2, 10, tables), 1);
  EXPECT_EQ(isSatisfyTCloseness(0.1, d, whole, c, 2, 2, 10, tables), 0);
}

// The tabled ground distances give the very same doubles as climbing the
// hierarchy, also where the steps are thirds (products rounded in single precision).
TEST(TCloseness, TabledGroundDistancesGiveBitIdenticalDistances) {
  std::mt19937 rng(20261224);
  for (int round = 0; round < 300; ++round) {
    const int c = 2 + static_cast<int>(rng() % 12);
    const int levels = 2 + static_cast<int>(rng() % 4);
    const std::vector<genHierarchy> tables = {flatHierarchy(1), randomHierarchy(rng, c, levels)};
    std::vector<int> whole(c), group(c);
    int n = 0, N = 0;
    for (int i = 0; i < c; ++i) {
      group[i] = static_cast<int>(rng() % 40);
      whole[i] = group[i] + static_cast<int>(rng() % 5000);
      n += group[i];
      N += whole[i];
    }
    if (n == 0) continue;
    if (round % 10 == 0) whole = group, N = n;  // the whole table as its own group
    const std::vector<float> ground = tclose_groundDistanceTable(tables[1], c);
    std::vector<int> w(c), g(c);
    const double climbed = tclose_getSimilarValue(tables, 2, N, c, whole, group, n);
    const double tabled = tclose_distanceWithTable(ground, c, N, whole.data(), group.data(), n, w.data(), g.data());
    ASSERT_EQ(climbed, tabled) << "round " << round;
  }
}

}  // namespace
