#include "evaluate/queryWorkload.h"

#include <gtest/gtest.h>

#include <vector>

#include "services/random.h"

namespace {

// Random sources for the tests: a scripted sequence, or 0, 1, 2, ...
std::vector<int> g_script;
size_t g_next = 0;
bool g_overrun = false;
int scripted() {
  if (g_next >= g_script.size()) {
    g_overrun = true;
    return 0;
  }
  return g_script[g_next++];
}
int g_counter = 0;
int counting() { return g_counter++; }

class QueryWorkload : public ::testing::Test {
 protected:
  void SetUp() override {
    g_script.clear();
    g_next = 0;
    g_overrun = false;
    g_counter = 0;
  }
  void TearDown() override {
    randomSetSource(nullptr);
    EXPECT_FALSE(g_overrun) << "more draws than scripted";
  }
};

std::vector<int> sizesOf(const condition& c) {
  std::vector<int> sizes;
  for (const predicate& p : c.predicateList) sizes.push_back(p.noOfValue());
  return sizes;
}

TEST_F(QueryWorkload, DrawsAttributesWithRepeatsThenQidValuesThenSensitiveValues) {
  // Three QID attributes, query dimension 2, selectivity 1/8: e = 1/3, so each
  // predicate draws ceiling(0.5 * domain size) values: 4 of 7, 5 of 9, 3 of 5.
  g_script = {4,  7,  10, 3,       // attributes: 1, then 1 and 1 again (repeats), then 0
              8,  9,  10, 11,      // attribute 1 (domain 7)
              20, 21, 22, 23, 24,  // attribute 0 (domain 9)
              30, 31, 32};         // sensitive attribute (domain 5)
  randomSetSource(scripted);
  const long before = randomDrawCount();
  const condition c = predicate_generateCondition(2, 3, 0.125, {9, 7, 11, 5});

  EXPECT_EQ(g_next, g_script.size());
  EXPECT_EQ(randomDrawCount() - before, 16);
  EXPECT_EQ(c.attrList, (std::vector<int>{1, 0, 3}));
  ASSERT_EQ(c.noOfPredicate(), 3);
  EXPECT_EQ(c.predicateList[0].valueList, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(c.predicateList[1].valueList, (std::vector<int>{2, 3, 4, 5, 6}));
  EXPECT_EQ(c.predicateList[2].valueList, (std::vector<int>{0, 1, 2}));
}

TEST_F(QueryWorkload, DimensionSelectivityAndDomainCaps) {
  struct Case {
    const char* name;
    int queryDimension;
    double selectivity;
    std::vector<int> attrs;
    std::vector<int> sizes;
  };
  // Domains 9, 7, 11 (QID) and 5 (sensitive). With the counting source the
  // attribute draws 0, 1, 2 pick attributes 0, 1, 2 in order.
  const Case cases[] = {
      // Dimension 5 is capped at 3 and e = 1/4: 0.0625^(1/4) = 0.5 (with
      // e = 1/6 the counts would be 6, 5, 7, 4).
      {"capped dimension", 5, 0.0625, {0, 1, 2, 3}, {5, 4, 6, 3}},
      {"dimension 0: only the sensitive predicate", 0, 0.5, {3}, {3}},
      {"selectivity 1 draws the whole domain size", 2, 1.0, {0, 1, 3}, {9, 7, 5}},
      {"never more values than the domain", 1, 50.0, {0, 3}, {9, 5}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    g_counter = 0;
    randomSetSource(counting);
    const condition c = predicate_generateCondition(k.queryDimension, 3, k.selectivity, {9, 7, 11, 5});
    EXPECT_EQ(c.attrList, k.attrs);
    EXPECT_EQ(sizesOf(c), k.sizes);
    int draws = static_cast<int>(k.attrs.size()) - 1;
    for (int s : k.sizes) draws += s;
    EXPECT_EQ(g_counter, draws);
  }
}

TEST_F(QueryWorkload, PredicateDrawsWithReplacementUpToTheDomain) {
  g_script = {5, 1, 9, 3};
  randomSetSource(scripted);
  EXPECT_EQ(predicate_generatePredicate(10, 4).valueList, (std::vector<int>{1, 1, 1, 3}));  // capped at 4 draws
  EXPECT_EQ(g_next, 4u);
  EXPECT_TRUE(predicate_generatePredicate(0, 4).valueList.empty());
  EXPECT_EQ(g_next, 4u);
}

TEST_F(QueryWorkload, QueriesContinueOneSequence) {
  randomSetSource(counting);
  // Dimension 1, selectivity 1/4: e = 1/2, so 5 of 9 values and 3 of 5.
  const allCondition all = predicate_generateAllCondition(2, 1, 3, 0.25, {9, 7, 11, 5});
  ASSERT_EQ(all.noOfCondition(), 2);
  // Query 1 draws 0 (attribute), 1..5, 6..8; query 2 starts at draw 9.
  EXPECT_EQ(all.conditionList[0].attrList, (std::vector<int>{0, 3}));
  EXPECT_EQ(all.conditionList[0].predicateList[1].valueList, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(all.conditionList[1].attrList, (std::vector<int>{9 % 3, 3}));
  EXPECT_EQ(all.conditionList[1].predicateList[0].valueList, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(g_counter, 18);

  EXPECT_EQ(predicate_generateAllCondition(0, 1, 3, 0.25, {9, 7, 11, 5}).noOfCondition(), 0);
  EXPECT_EQ(g_counter, 18);
}

}  // namespace
