#include "linkage/possWorld.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "linkage/reference/possWorldTerms.h"

namespace {

TEST(PossWorld, CountsAreMultinomialCoefficients) {
  EXPECT_EQ(possWorld_countWorlds({1, 1, 1}, 3, 3), 6.0);
  EXPECT_EQ(possWorld_countWorlds({10, 10}, 2, 20), 184756.0);
  EXPECT_EQ(possWorld_countWorlds({0, 3}, 2, 3), 1.0);
}

// The visiting enumeration gives the built one's worlds in its order, and
// their number is the count, also for counts that do not add up to the size.
TEST(PossWorld, VisitingGivesTheBuiltWorldsInOrder) {
  std::mt19937 rng(99);
  for (int trial = 0; trial < 400; ++trial) {
    const int a = std::uniform_int_distribution<int>(1, 4)(rng);
    const int n = std::uniform_int_distribution<int>(0, 8)(rng);
    std::vector<int> counts(a + 1, 0);  // one entry more than a, as groups size it
    if (trial % 10 == 0) {
      for (int v = 0; v < a; ++v) counts[v] = std::uniform_int_distribution<int>(0, 3)(rng);
    } else {
      for (int i = 0; i < n; ++i) ++counts[std::uniform_int_distribution<int>(0, a - 1)(rng)];
    }
    const std::vector<possWorld> built = possWorld_createAllPossPositionForAllValue(0, counts, a, n);
    std::vector<possWorld> visited;
    possWorld_forEachWorld(counts, a, n, [&](const int* w) { visited.emplace_back(w, w + n); });
    ASSERT_EQ(visited, built) << "trial " << trial;
    if (std::accumulate(counts.begin(), counts.end(), 0) == n && n > 0) {
      EXPECT_EQ(possWorld_countWorlds(counts, a, n), static_cast<double>(built.size())) << "trial " << trial;
    }
  }
}

}  // namespace
