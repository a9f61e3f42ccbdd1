#include "anonymize/injector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "anonymize/injectorReference.h"
#include "setup/tableBuilder.h"
#include "support/capturedStream.h"
#include "support/runInputs.h"

namespace {

config rangeConf(int low, int high) {
  config c;
  c.senLow = low;
  c.senHigh = high;
  return c;
}

mySet setOf(std::vector<int> items) {
  mySet s;
  s.items = std::move(items);
  return s;
}

// The fast bucketization with its progress lines captured.
struct fastRun {
  injectorBuckets result;
  std::string progress;
};

fastRun runFast(const std::vector<mySet>& ivs, const dataSet& d, int l, const config& c) {
  capturedStream progress;
  injectorBuckets result = injector_bucketize(ivs, d, l, c, progress.stream());
  return {std::move(result), progress.text()};
}

std::string progressText(const std::vector<std::pair<int, int>>& lines) {
  std::string out;
  char buf[100];
  for (auto [remaining, seed] : lines) {
    std::snprintf(buf, sizeof buf, " -------- Remaining elts: %d (tupldID = %d)\n", remaining, seed);
    out += buf;
  }
  return out;
}

// One QID attribute (all 0) and the given sensitive values.
dataSet sensitiveOnly(const std::vector<int>& sensitive, int noOfSenValue) {
  std::vector<std::vector<int>> rows;
  for (int v : sensitive) rows.push_back({0, v});
  return makeTable({1, noOfSenValue}, rows);
}

TEST(Injector, IvsFollowsTheRuleOrderWithoutRepeats) {
  assocRuleTable rules;
  assocRuleTable_insert(rules, assocRule_new({0}, {{1, 0}}, 2));
  assocRuleTable_insert(rules, assocRule_new({0}, {{1, 0}}, 0));
  assocRuleTable_insert(rules, assocRule_new({1}, {{0, 0}}, 1));
  assocRuleTable_insert(rules, assocRule_new({1}, {{0, 0}}, 2));
  const dataSet d = makeTable({2, 2, 3}, {{1, 0, 0}, {0, 0, 1}, {1, 1, 2}});
  const std::vector<mySet> ivs = injector_findIVSForAllTuple(rules, d);
  EXPECT_EQ(ivs[0].items, (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(ivs[1].items, (std::vector<int>{1, 2}));
  EXPECT_EQ(ivs[2].items, (std::vector<int>{2, 0}));

  config c = rangeConf(0, 2);
  equivalenceTuple g;
  equivalenceTuple_insertMember(g, 1, d, c);
  equivalenceTuple_insertMember(g, 2, d, c);
  equivalenceTuple_insertMember(g, 0, d, c);
  EXPECT_EQ(injector_findSenSetForEqTuple(g).items, (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(injector_findIVSForEqTuple(g, ivs).items, (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(injector_findISForEqTuple(g, ivs).items, (std::vector<int>{1, 2, 0}));
}

TEST(Injector, CountersKeepIvsByPositionAndNitCountsUncommittedTuples) {
  // Values: t0 0 {1, 2}, t1 0 {2, 1}, t2 0 {1, 2}, t3 1 {}, t4 2 {0}.
  const dataSet d = sensitiveOnly({0, 0, 0, 1, 2}, 3);
  const std::vector<mySet> ivs = {setOf({1, 2}), setOf({2, 1}), setOf({1, 2}), setOf({}), setOf({0})};
  std::vector<int> noOfSenTuple;
  std::vector<ivsCounter> counters;
  injector_initializeDataStructure(noOfSenTuple, counters, d, 3, ivs);
  EXPECT_EQ(noOfSenTuple, (std::vector<int>{3, 1, 1}));
  ASSERT_EQ(counters[0].noOfIvs(), 2);  // {1, 2} and {2, 1} are different entries
  EXPECT_EQ(counters[0].ivsList[0].items, (std::vector<int>{1, 2}));
  EXPECT_EQ(counters[0].ivsCount, (std::vector<int>{2, 1}));
  EXPECT_EQ(counters[1].ivsCount, (std::vector<int>{1}));

  // A group {t3}: SS {1}, IS {1}: y = 1 adds noOfSenTuple[1] = 1; y = 0 adds
  // the entries of counter 0 holding 1 (all three tuples); y = 2: {0} does not
  // hold 1.
  const config c = rangeConf(1, 0);
  equivalenceTuple g;
  equivalenceTuple_insertMember(g, 3, d, c);
  EXPECT_EQ(injector_computeNIT_forEqTuple(g, ivs, noOfSenTuple, counters), 4);
  // Adding t4: SS {1, 2}, IS {1, 2, 0}: every value in IS, 3 + 1 + 1.
  EXPECT_EQ(injector_computeNIT_forMergeEqTuple(g, 4, c, d, ivs, noOfSenTuple, counters), 5);
  EXPECT_EQ(g.noOfMember(), 1);  // the group itself is unchanged

  injector_decrementDataStructure(0, 1, ivs, noOfSenTuple, counters);
  EXPECT_EQ(noOfSenTuple[0], 2);
  EXPECT_EQ(counters[0].ivsCount, (std::vector<int>{2, 0}));
  EXPECT_EQ(injector_computeNIT_forEqTuple(g, ivs, noOfSenTuple, counters), 3);
  injector_incrementDataStructure(0, 1, ivs, noOfSenTuple, counters);
  EXPECT_EQ(counters[0].ivsCount, (std::vector<int>{2, 1}));
}

TEST(Injector, Compatibility) {
  // Range {1}. t0 0 {2}, t1 2 {}, t2 1 {}, t3 1 {}, t4 0 {}, t5 2 {0}.
  const dataSet d = sensitiveOnly({0, 2, 1, 1, 0, 2}, 3);
  const std::vector<mySet> ivs = {setOf({2}), setOf({}), setOf({}), setOf({}), setOf({}), setOf({0})};
  const config c = rangeConf(1, 1);
  struct pairCase {
    int a, b, expected;
  };
  const pairCase cases[] = {
      {0, 1, 0},  // 2 is excluded for t0
      {1, 0, 0},  // in either direction
      {2, 3, 0},  // the same value inside the range
      {0, 4, 1},  // the same value outside the range, even though t0 excludes 2
      {1, 5, 1},  // the same value outside the range, IVS not consulted
      {4, 5, 0},  // 0 is excluded for t5
      {2, 4, 1},
  };
  for (const pairCase& p : cases)
    EXPECT_EQ(injector_isTupleCompatibleWithTuple(c, p.a, p.b, d, ivs), p.expected) << p.a << " " << p.b;
  equivalenceTuple g;
  equivalenceTuple_insertMember(g, 4, d, c);
  equivalenceTuple_insertMember(g, 1, d, c);
  EXPECT_EQ(injector_isTupleCompatibleWithEqTuple(c, 2, g, d, ivs), 1);
  EXPECT_EQ(injector_isTupleCompatibleWithEqTuple(c, 5, g, d, ivs), 0);
}

struct bucketCase {
  const char* name;
  std::vector<int> sensitive;
  std::vector<std::vector<int>> ivs;
  int noOfSenValue, senLow, senHigh, l;
  std::vector<std::vector<int>> groups;
  std::vector<int> suppressed;
};

class InjectorBuckets : public testing::TestWithParam<bucketCase> {};

TEST_P(InjectorBuckets, GroupsAndSuppressedSeeds) {
  const bucketCase& p = GetParam();
  const dataSet d = sensitiveOnly(p.sensitive, p.noOfSenValue);
  std::vector<mySet> ivs;
  for (const auto& v : p.ivs) ivs.push_back(setOf(v));
  if (ivs.empty()) ivs.resize(p.sensitive.size());
  const config c = rangeConf(p.senLow, p.senHigh);
  const fastRun fast = runFast(ivs, d, p.l, c);
  EXPECT_EQ(membersOf(fast.result.groups), p.groups);
  EXPECT_EQ(fast.result.suppressed.items, p.suppressed);
  const literalBuckets literal = literal_bucketization(ivs, d, p.l, c);
  EXPECT_EQ(membersOf(literal.groups), p.groups);
  EXPECT_EQ(literal.suppressed.items, p.suppressed);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, InjectorBuckets,
    testing::Values(
        // l = 1, no rules: NIT of a lone tuple is the number of uncommitted
        // tuples of its value; seeds by decreasing NIT (3, 2, 1, 1, 1), ties in
        // list order; nothing suppressed.
        bucketCase{"LEqualsOne", {1, 0, 1, 2, 1}, {}, 3, 0, 0, 1, {{0}, {2}, {1}, {3}, {4}}, {}},
        // All values equal and inside the range: no seed finds a partner; the
        // seeds are suppressed until fewer than l remain (n - l + 1 of them).
        bucketCase{"AllEqualInsideTheRange", {0, 0, 0, 0, 0}, {}, 1, 0, 0, 2, {}, {0, 1, 2, 3}},
        // No rules: only equal values inside the range keep tuples apart.
        bucketCase{"NoRules", {0, 0, 1, 1}, {}, 2, 0, 0, 2, {{0, 2}, {1, 3}}, {}},
        // Range {2}; t0 = (0, {1}), t1 = t4 = (2, {}), t2 = t3 = (1, {}), l = 3.
        // Seed t0 (NIT 3), partner t1 (t4 ties, later), then nothing fits: t2
        // and t3 hold the excluded 1, t4 shares t1's value 2 inside the range.
        // t0 is suppressed but counts again, t1 goes to the end: [2 3 4 1].
        // Seed t2 (NIT 3: the two tuples of value 1 and t0, whose IVS holds
        // 1), partner t3 (NIT 2), and for the last place t4 and t1 tie at 3:
        // t4 now comes first in the list.
        bucketCase{
            "GivenUpGroupReordersLaterTies", {0, 2, 1, 1, 2}, {{1}, {}, {}, {}, {}}, 3, 2, 2, 3, {{2, 3, 4}}, {0}}),
    [](const testing::TestParamInfo<bucketCase>& info) { return info.param.name; });

TEST(Injector, ProgressLineWhenTheRemainingCountIsAMultipleOfOneHundred) {
  for (int n : {1200, 1199}) {
    const dataSet d = sensitiveOnly(std::vector<int>(n, 0), 1);
    const std::vector<mySet> ivs(n);
    const fastRun fast = runFast(ivs, d, 1, rangeConf(1, 0));
    // Every NIT ties, so the seeds come in list order: with r tuples
    // remaining the seed is tuple n - r.
    const std::string first = fast.progress.substr(0, fast.progress.find('\n') + 1);
    EXPECT_EQ(first, n == 1200 ? " -------- Remaining elts: 1200 (tupldID = 0)\n"
                               : " -------- Remaining elts: 1100 (tupldID = 99)\n")
        << n;
    EXPECT_EQ(std::count(fast.progress.begin(), fast.progress.end(), '\n'), n == 1200 ? 12 : 11);
  }
}

// Random tables: a few QID attributes and sensitive values, IVS either mined
// from the table or drawn from a small pool (shared sets, sets in a different
// order, sets holding the tuple's own value), every kind of sensitive range,
// l from 1 to 4, and sizes that pass the progress lines.
TEST(Injector, FastAndLiteralBucketizationAgree) {
  std::mt19937 gen(20261224);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  int withSuppression = 0, withProgress = 0, withMovedMembers = 0;
  for (int round = 0; round < 400; ++round) {
    const int noOfQid = pick(1, 3);
    const int s = pick(1, 5);
    std::vector<int> domain;
    for (int a = 0; a < noOfQid; ++a) domain.push_back(pick(1, 4));
    domain.push_back(s);
    const int n = round % 20 == 0 ? pick(100, 230) : pick(1, 40);
    std::vector<std::vector<int>> rows;
    for (int t = 0; t < n; ++t) {
      std::vector<int> row;
      for (int a = 0; a <= noOfQid; ++a) row.push_back(pick(0, domain[a] - 1));
      // Skewed sensitive values for heavy suppression in some rounds.
      if (round % 3 == 0 && pick(0, 3) > 0) row.back() = 0;
      rows.push_back(row);
    }
    const dataSet d = makeTable(domain, rows);
    int low = pick(0, s - 1), high = pick(0, s - 1);
    if (round % 5 == 0) low = 0, high = s - 1;  // a range covering every value
    if (round % 7 == 0) low = 1, high = 0;      // an empty range
    config c = rangeConf(low, high);
    c.ruleConfidence = static_cast<float>(pick(0, 4)) / 4;
    c.supportConfidence = 0.9f;
    std::vector<mySet> ivs;
    if (round % 2 == 0) {
      std::fflush(stdout);
      testing::internal::CaptureStdout();
      ivs = injector_findIVSForAllTuple(injector_findNegAssocRule(c, d), d);
      testing::internal::GetCapturedStdout();
    } else {
      std::vector<mySet> pool = {setOf({})};
      for (int i = 0; i < 4; ++i) {
        std::vector<int> v;
        for (int y = 0; y < s; ++y)
          if (pick(0, 2) == 0) v.push_back(y);
        std::shuffle(v.begin(), v.end(), gen);
        pool.push_back(setOf(v));
        std::reverse(v.begin(), v.end());
        pool.push_back(setOf(v));
      }
      for (int t = 0; t < n; ++t) ivs.push_back(pool[pick(0, static_cast<int>(pool.size()) - 1)]);
    }
    const int l = n >= 100 ? pick(1, 2) : pick(1, 4);
    const literalBuckets literal = literal_bucketization(ivs, d, l, c);
    const fastRun fast = runFast(ivs, d, l, c);
    ASSERT_EQ(membersOf(fast.result.groups), membersOf(literal.groups)) << "round " << round;
    ASSERT_EQ(fast.result.suppressed.items, literal.suppressed.items) << "round " << round;
    ASSERT_EQ(fast.progress, progressText(literal.progress)) << "round " << round;
    for (const equivalenceTuple& g : fast.result.groups.eqTuple) {
      ASSERT_EQ(g.noOfMember(), l);
      for (int i = 0; i < l; ++i) {
        ASSERT_EQ(g.senValue[i].value, d.tuple[g.member[i]][d.noOfAttr - 1].value);
        ASSERT_EQ(g.isSen[i], isInSensitiveRange(g.senValue[i].value, c) ? 1 : 0);
      }
    }
    withSuppression += literal.suppressed.count() > 0;
    withProgress += !literal.progress.empty();
    // A suppressed seed with l >= 3 may have sent members to the end of the list.
    withMovedMembers += literal.suppressed.count() > 0 && l >= 3;
  }
  // The rounds reach the paths the comparison is about.
  EXPECT_GT(withSuppression, 50);
  EXPECT_GT(withProgress, 5);
  EXPECT_GT(withMovedMembers, 20);
}

}  // namespace
