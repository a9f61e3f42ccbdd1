#include "anonymize/emdDistance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>

#include "anonymize/hierarchies.h"
#include "support/harness.h"

namespace {

// Four codes, two under each value of level 1, both under the top: codes
// under one parent are 1/2 apart, the others 1.
genHierarchy twoByTwo() { return makeHierarchy({{0, 0, 1, 1}, {0, 0}}); }

struct hierarchicalCase {
  const char* name;
  std::vector<int> whole, group;
  double distance;
};

TEST(EmdDistance, HierarchicalOnHandWorkedDistributions) {
  const hierarchicalCase cases[] = {
      // The group holds only code 0: a quarter of the mass goes to its
      // sibling (1/2 each), half to the other branch (1 each): 1/8 + 1/2.
      {"OneCodeAgainstUniform", {1, 1, 1, 1}, {1, 0, 0, 0}, 0.625},
      {"SameShares", {2, 4, 6, 8}, {1, 2, 3, 4}, 0.0},
      // Mass stays inside its branch: siblings only.
      {"WithinOneBranch", {1, 1, 1, 1}, {2, 0, 1, 1}, 0.125},
      // All of it crosses the top.
      {"AcrossTheTop", {1, 1, 0, 0}, {0, 0, 1, 1}, 1.0},
  };
  hierarchicalDistance distance(twoByTwo(), 4);
  for (const hierarchicalCase& c : cases) {
    int N = 0, n = 0;
    for (int v : c.whole) N += v;
    for (int v : c.group) n += v;
    EXPECT_DOUBLE_EQ(distance(c.whole.data(), N, c.group.data(), n), c.distance) << c.name;
  }
}

// The occupation counts of the whole Adult table and of the four groups of
// the 7-QI configuration at levels 4 2 3 1 1 0 2 (age, workclass, education,
// marital-status, race, sex, native-country); occupation's hierarchy puts
// codes 0-3, 4-10 and 11-13 under three values below the top. The largest
// distance is the one another tool reports for this release, 0.1998; the
// greedy transport puts the same group at 0.33.
TEST(EmdDistance, HierarchicalOnTheAdultGroupsOfTheExactTClosenessRelease) {
  const genHierarchy occupation =
      makeHierarchy({{0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2}, {0, 0, 0}});
  const std::vector<int> whole = {912, 4030, 4038, 1966, 3212, 3721, 989, 1572, 143, 644, 9, 3584, 3992, 1350};
  const std::vector<std::vector<int>> groups = {
      {290, 190, 1182, 450, 1568, 2142, 49, 72, 121, 68, 0, 1108, 903, 147},
      {223, 1313, 787, 547, 941, 603, 364, 517, 7, 196, 6, 843, 693, 746},
      {51, 26, 309, 93, 190, 370, 16, 18, 14, 8, 0, 140, 240, 17},
      {348, 2501, 1760, 876, 513, 606, 560, 965, 1, 372, 3, 1493, 2156, 440},
  };
  const double rounded[] = {0.1998, 0.0719, 0.1638, 0.1299};
  hierarchicalDistance distance(occupation, 14);
  for (size_t g = 0; g < groups.size(); ++g) {
    int n = 0;
    for (int v : groups[g]) n += v;
    EXPECT_NEAR(distance(whole.data(), 30162, groups[g].data(), n), rounded[g], 0.00005) << "group " << g;
  }
}

TEST(EmdDistance, OrderedOnHandWorkedDistributions) {
  struct orderedCase {
    const char* name;
    std::vector<int> whole, group;
    double distance;
  } const cases[] = {
      // Shares (1, 0, 0) against thirds: 1/3 moves one step, 1/3 two steps,
      // over c - 1 = 2.
      {"LowestCodeAgainstUniform", {1, 1, 1}, {1, 0, 0}, 0.5},
      {"HighestCodeAgainstLowest", {2, 0, 0, 0}, {0, 0, 0, 3}, 1.0},
      {"Neighbours", {1, 1, 0, 0}, {0, 1, 1, 0}, 1.0 / 3},
      {"OneCode", {5}, {2}, 0.0},
  };
  for (const orderedCase& c : cases) {
    int N = 0, n = 0;
    for (int v : c.whole) N += v;
    for (int v : c.group) n += v;
    EXPECT_DOUBLE_EQ(orderedDistance(static_cast<int>(c.whole.size()), c.whole.data(), N, c.group.data(), n),
                     c.distance)
        << c.name;
  }
}

// Random tables, hierarchies and groups: the closed forms against the
// optimal transport plan of a linear program (tests/anonymize/emd_reference.py,
// scipy's HiGHS), to 1e-12.
TEST(EmdDistance, ClosedFormsAgreeWithTheTransportLinearProgram) {
  std::mt19937 rng(20260131);
  std::ostringstream json;
  std::vector<double> expected;
  json << "[";
  for (int k = 0; k < 120; ++k) {
    const int c = 2 + static_cast<int>(rng() % 9);
    const int levels = 2 + static_cast<int>(rng() % 3);
    const genHierarchy h = randomHierarchy(rng, c, levels);
    std::vector<int> whole(c), group(c);
    int N = 0, n = 0;
    for (int v = 0; v < c; ++v) {
      whole[v] = static_cast<int>(rng() % 40) * (rng() % 4 != 0);
      group[v] = whole[v] ? static_cast<int>(rng() % (whole[v] + 1)) : 0;
      N += whole[v];
      n += group[v];
    }
    if (n == 0) {
      whole[0] += 1;
      group[0] = 1;
      N += 1;
      n = 1;
    }
    const bool ordered = k % 3 == 2;
    hierarchicalDistance hierarchical(h, c);
    expected.push_back(ordered ? orderedDistance(c, whole.data(), N, group.data(), n)
                               : hierarchical(whole.data(), N, group.data(), n));
    json << (k ? "," : "") << "{\"kind\":\"" << (ordered ? "ordered" : "hierarchical") << "\",\"whole\":[";
    for (int v = 0; v < c; ++v) json << (v ? "," : "") << whole[v];
    json << "],\"group\":[";
    for (int v = 0; v < c; ++v) json << (v ? "," : "") << group[v];
    json << "],\"parents\":[";
    for (int l = 0; l + 1 < h.noOfLevel(); ++l) {
      json << (l ? "," : "") << "[";
      for (size_t v = 0; v < h.levelTable[l].entry.size(); ++v)
        json << (v ? "," : "") << h.levelTable[l].entry[v].parentValue;
      json << "]";
    }
    json << "]}";
  }
  json << "]";
  scratchDir dir;
  dir.write("cases.json", json.str());
  const commandResult r = runIn(dir.path(), std::string("/usr/bin/python3 '") + MICROANON_SOURCE_DIR +
                                                "/tests/anonymize/emd_reference.py' cases.json");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<std::string> lines = splitLines(r.output);
  ASSERT_EQ(lines.size(), expected.size());
  double largest = 0;
  for (size_t k = 0; k < expected.size(); ++k) {
    const double reference = std::stod(lines[k]);
    EXPECT_NEAR(expected[k], reference, 1e-12) << "case " << k;
    largest = std::max(largest, expected[k]);
  }
  EXPECT_GT(largest, 0.3);  // the cases are not all trivial
}

}  // namespace
