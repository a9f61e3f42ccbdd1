#include "setup/tupleGrouping.h"

#include <gtest/gtest.h>

#include <random>

#include "setup/referenceSort.h"
#include "setup/tableBuilder.h"

namespace {

std::vector<std::vector<int>> members(const summary& s) {
  std::vector<std::vector<int>> out;
  for (const summaryGroup& g : s.group) out.push_back(g.member);
  return out;
}

TEST(Summary, KeysThreeFiveThree) {
  // Attributes 0 and 1 give keys 3, 5, 3 (radix 2); attribute 2 tells rows apart.
  const dataSet d = makeTable({3, 2, 2}, {{1, 1, 0}, {2, 1, 0}, {1, 1, 1}});
  const keyList keys = createListFromData(d, {0, 1});
  ASSERT_TRUE(keys.isWide());
  EXPECT_EQ(keys.wideKey(0), 3);
  EXPECT_EQ(keys.wideKey(1), 5);
  const summary s = createSummaryFromDataSet(d, {0, 1});
  EXPECT_EQ(members(s), (std::vector<std::vector<int>>{{1}, {2, 0}}));
  EXPECT_EQ(s.group[1].value, d.tuple[2]);  // the copy of the run's first id
  const keyList groupKeys = createListFromSummary(d, s, {0, 1});
  EXPECT_EQ(groupKeys.wideKey(0), 5);
  EXPECT_EQ(groupKeys.wideKey(1), 3);
}

TEST(Summary, FullRowGroupsInDecreasingKeySensitiveCodeLast) {
  // Tuples 0 and 3 are identical; tuple 1 differs from them only in the
  // sensitive (last) code; tuple 2 is alone.
  const dataSet d = makeTable({2, 3, 3}, {{1, 0, 2}, {1, 0, 1}, {0, 2, 0}, {1, 0, 2}});
  const summary s = createSummary(d);
  ASSERT_EQ(s.noOfGroup(), 3);
  EXPECT_EQ(s.group[0].value, d.tuple[0]);
  EXPECT_EQ(s.group[0].noOfMember(), 2);
  EXPECT_EQ(s.group[1].member, std::vector<int>{1});
  EXPECT_EQ(s.group[2].member, std::vector<int>{2});
}

TEST(Summary, FirstChosenAttributeIsMostSignificant) {
  const dataSet d = makeTable({3, 3}, {{0, 2}, {2, 0}, {1, 1}});
  EXPECT_EQ(members(createSummaryFromDataSet(d, {0, 1})), (std::vector<std::vector<int>>{{1}, {2}, {0}}));
  EXPECT_EQ(members(createSummaryFromDataSet(d, {1, 0})), (std::vector<std::vector<int>>{{0}, {2}, {1}}));
}

// A random table with large domains whose rows repeat often: codes come from a
// few values per attribute, so equal keys are many and their order shows.
dataSet wideTable(const std::vector<int>& domainSize, int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<std::vector<int>> rows(n);
  for (auto& r : rows)
    for (int size : domainSize) {
      const int pick = static_cast<int>(gen() % 3);
      r.push_back(pick == 0 ? 0 : pick == 1 ? size / 2 : size - 1);
    }
  return makeTable(domainSize, rows);
}

TEST(Summary, KeysStayExactBeyondThirtyOneAndSixtyThreeBits) {
  struct wideCase {
    std::vector<int> domainSize;
    std::vector<int> chosen;
    bool wide;  // fits 64 bits
  };
  const wideCase cases[] = {
      {{46341, 46341, 5}, {0, 1}, true},                      // 46341^2 > 2^31
      {{70000, 3, 90000, 2}, {2, 0, 1}, true},                // about 2^44, chosen out of order
      {{2000000000, 2000000000, 4, 3}, {0, 1, 2, 3}, false},  // about 2^65.6
      {{1000, 1000, 1000, 1000, 1000, 1000, 1000, 2}, {0, 1, 2, 3, 4, 5, 6, 7}, false},  // 2^70.7
  };
  unsigned seed = 1;
  for (const wideCase& c : cases) {
    const dataSet d = wideTable(c.domainSize, 3000, seed++);
    EXPECT_EQ(createListFromData(d, c.chosen).isWide(), c.wide);
    const summary s = createSummaryFromDataSet(d, c.chosen);
    const auto want = reference::groups(d.tuple, d.domainSize, c.chosen);
    ASSERT_EQ(members(s), want);
    for (int g = 0; g < s.noOfGroup(); ++g) EXPECT_EQ(s.group[g].value, d.tuple[want[g][0]]);
    std::vector<int> all(d.noOfAttr);
    for (int a = 0; a < d.noOfAttr; ++a) all[a] = a;
    EXPECT_EQ(members(createSummary(d)), reference::groups(d.tuple, d.domainSize, all));
  }
}

}  // namespace
