#include "anonymize/injectorRules.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "setup/tableBuilder.h"

namespace {

// A configuration whose confidences arrive as the reader stores them: parsed
// in single precision, then widened.
config confidences(float rule, float support) {
  config c;
  c.ruleConfidence = rule;
  c.supportConfidence = support;
  return c;
}

// (attribute, value, y) of every rule, in table order.
std::vector<std::vector<int>> rulesOf(const assocRuleTable& t) {
  std::vector<std::vector<int>> out;
  for (const assocRule& r : t.rule) {
    EXPECT_EQ(r.noOfX(), 1);
    out.push_back({r.xDimNo[0], r.xValue[0].value, r.y});
  }
  return out;
}

assocRuleTable mineQuietly(const config& c, const dataSet& d) {
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  assocRuleTable t = injector_findNegAssocRule(c, d);
  testing::internal::GetCapturedStdout();
  return t;
}

// 100 tuples on one QID attribute; sensitive value 1 on 10 of them:
// value 0 of the QID: 22 tuples, 1 with y = 1 (the rule holds: 22 >= 21.85, 1 <= 1.1)
// value 1: 21 tuples, none with y = 1 (below the support 21.85)
// value 2: 22 tuples, 2 with y = 1 (2 > 22 * 0.05)
// value 3: 35 tuples, 7 with y = 1
// value 4: no tuple (a signature at threshold 0, no rule)
dataSet supportExample() {
  std::vector<std::vector<int>> rows;
  auto add = [&](int qid, int size, int withY) {
    for (int i = 0; i < size; ++i) rows.push_back({qid, i < withY ? 1 : 0});
  };
  add(0, 22, 1);
  add(1, 21, 0);
  add(2, 22, 2);
  add(3, 35, 7);
  return makeTable({5, 2}, rows);
}

TEST(InjectorRules, MinimumSupportsFromTheCounts) {
  const dataSet d = supportExample();
  const std::vector<double> s = injector_findSupportY(d, 2, 100, confidences(0.95f, 0.9f).supportConfidence);
  EXPECT_NEAR(s[1], 0.2185, 5e-5);  // ln(0.1) / (100 ln(0.9))
  EXPECT_NEAR(s[0], 0.01, 1e-7);    // ln(0.1) / (100 ln(0.1))
  EXPECT_DOUBLE_EQ(injector_findMinSupport_forFreqItemset(s), s[0]);

  // A value no tuple holds has support 1; a value every tuple holds, 0.
  const dataSet one = makeTable({1, 3}, {{0, 2}, {0, 2}});
  const std::vector<double> t = injector_findSupportY(one, 3, 2, 0.9);
  EXPECT_EQ(t, (std::vector<double>{1, 1, 0}));
  EXPECT_EQ(injector_findMinSupport_forFreqItemset({0.5, 0.25, 0.25}), 0.25);
}

TEST(InjectorRules, TheTwentyTwoTupleRule) {
  const dataSet d = supportExample();
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  const assocRuleTable t = injector_findNegAssocRule(confidences(0.95f, 0.9f), d);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rulesOf(t), (std::vector<std::vector<int>>{{0, 0, 1}}));
  char expected[200];
  std::snprintf(expected, sizeof expected, " Support Threshold = %.10f\n---- Processing signature of size 1...\n",
                injector_findSupportY(d, 2, 100, confidences(0.95f, 0.9f).supportConfidence)[0]);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(out.substr(0, 33), " Support Threshold = 0.0099999990");  // just below 0.01: 0.9 read as a float
}

TEST(InjectorRules, RuleTests) {
  struct ruleCase {
    const char* what;
    std::vector<int> domain;
    std::vector<std::vector<int>> rows;
    float ruleConfidence;
    std::vector<std::vector<int>> rules;  // (attribute, value, y)
  };
  const ruleCase cases[] = {
      // Value 2 is held by no tuple: support 1, so only the QID value that
      // every tuple holds (attribute 1, value 0) excludes it.
      {"a sensitive value no tuple holds", {2, 1, 3}, {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}}, 0.95f, {{1, 0, 2}}},
      // Confidence 1: one tuple with y under X is enough to lose the rule.
      {"rule confidence 1",
       {2, 2},
       {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}},
       1.0f,
       {{0, 1, 0}}},
      // The same attribute value on two attributes gives two rules.
      {"two attributes sharing a code",
       {2, 2, 2},
       {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}},
       0.95f,
       {{0, 0, 0}, {0, 1, 1}, {1, 0, 0}, {1, 1, 1}}},
      // A QID value no tuple holds (attribute 0, value 2) is a signature but
      // gives no rule; order is attribute, value, y.
      {"a QID value no tuple holds",
       {3, 3},
       {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 1}, {1, 1}, {1, 1}, {1, 1}},
       0.95f,
       {{0, 0, 1}, {0, 1, 0}}},
  };
  for (const ruleCase& c : cases) {
    const dataSet d = makeTable(c.domain, c.rows);
    EXPECT_EQ(rulesOf(mineQuietly(confidences(c.ruleConfidence, 0.9f), d)), c.rules) << c.what;
  }
}

TEST(InjectorRules, SupportAndConfidenceAreGreaterOrEqualTests) {
  // One signature X of 20 tuples, 1 of them with y; supports chosen so that
  // n s_y lands exactly on |X|.
  sig s;
  sig_insertContent(s, 0, 0, 3);
  for (int t = 0; t < 20; ++t) sig_insertMember(s, t);
  s.senCount = {19, 1};
  EXPECT_EQ(injector_checkWhetherSatisfyNegAssocRule(s, 1, 40, {0, 0.5}, 0.95), 1);     // 20 >= 20, 20 * 0.05 >= 1
  EXPECT_EQ(injector_checkWhetherSatisfyNegAssocRule(s, 1, 40, {0, 0.5125}, 0.95), 0);  // 20 < 20.5
  EXPECT_EQ(injector_checkWhetherSatisfyNegAssocRule(s, 1, 40, {0, 0.5}, 0.96), 0);     // 20 * 0.04 < 1
  EXPECT_EQ(injector_checkWhetherSatisfyNegAssocRule(s, 0, 40, {0, 0.5}, 0.0), 1);      // 20 * 1 >= 19
}

TEST(InjectorRules, TupleMatching) {
  const std::vector<attrValue> row = {{1, 0}, {2, 0}, {0, 0}};
  EXPECT_EQ(injector_tupleIsSatisfy({{2, 3}}, {1}, row), 1);  // levels are not compared
  EXPECT_EQ(injector_tupleIsSatisfy({{2, 0}}, {0}, row), 0);
  EXPECT_EQ(injector_tupleIsSatisfy({{1, 0}, {2, 0}}, {0, 1}, row), 1);
  EXPECT_EQ(injector_tupleIsSatisfy({}, {}, row), 1);  // an empty X matches every tuple
}

}  // namespace
