/*
 * Checks two ways of finding signatures against each other: sig_findAllSignature followed by
 * sig_findGlobalDistributionFromOrgTable, and sig_findClassSignatures. byTuples and byClasses run
 * them on the same table and threshold while catching the progress text, and expectSame compares
 * the results down to equal shares and the signature number of every tuple. Random tables carry
 * the broad comparison, and two small tables pin the levels and positions by hand.
 */
#include "signature/classSignatures.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "setup/tableBuilder.h"

namespace {

// Nothing orders the two bounds: the random test draws them separately, so low may lie above high.
config rangeConf(int low, int high) {
  config c;
  c.senAttrList = {0};
  c.senLow = low;
  c.senHigh = high;
  return c;
}

struct tupleSignatures {
  sigGroupGroupGroup signatures;
  globalDistribution distribution;
  std::string printed;
};

// The signatures found tuple by tuple, with their shares and distribution.
tupleSignatures byTuples(const config& c, const dataSet& d, int threshold) {
  tupleSignatures r;
  testing::internal::CaptureStdout();
  r.signatures = sig_findAllSignature(d, threshold);
  r.printed = testing::internal::GetCapturedStdout();
  // Has to follow the search whose signatures it takes. It also fills in their prob vectors, which
  // the search cannot do, as it is not given the sensitive range.
  r.distribution = sig_findGlobalDistributionFromOrgTable(c, r.signatures, d, 2);
  return r;
}

tableSignatures byClasses(const config& c, const dataSet& d, int threshold, std::string& printed) {
  testing::internal::CaptureStdout();
  tableSignatures r = sig_findClassSignatures(c, d, threshold);
  printed = testing::internal::GetCapturedStdout();
  return r;
}

// Every level, attribute set and signature alike (codes, attributes, shares
// bit for bit), and every tuple in the same signature of every set.
void expectSame(const tupleSignatures& want, const tableSignatures& got, int noOfTuple) {
  // ASSERT leaves this function when byClass is null, before the next line dereferences it; the
  // calling test carries on.
  ASSERT_TRUE(got.byClass);
  const globalDistribution distribution = got.byClass->materialize();
  ASSERT_EQ(got.signatures.count(), want.signatures.count());
  ASSERT_EQ(distribution.noOfLevel(), want.signatures.count());
  for (int s = 0; s < want.signatures.count(); ++s) {
    const sigGroupGroup& wl = want.signatures.items[s];
    const sigGroupGroup& gl = got.signatures.items[s];
    ASSERT_EQ(gl.count(), wl.count()) << "size " << s + 1;
    for (int a = 0; a < wl.count(); ++a) {
      ASSERT_EQ(gl.items[a].count(), wl.items[a].count()) << "size " << s + 1 << ", set " << a;
      for (int k = 0; k < wl.items[a].count(); ++k) {
        const sig& w = wl.items[a].items[k];
        const sig& g = gl.items[a].items[k];
        EXPECT_EQ(g.dimNo, w.dimNo);
        EXPECT_EQ(g.content, w.content);
        EXPECT_EQ(g.prob, w.prob);
      }
      // The table holds positions within a set, with -1 for a tuple in no signature. Equal
      // positions mean equal signatures because the loop above has matched the signatures position
      // by position.
      for (int t = 0; t < noOfTuple; ++t)
        ASSERT_EQ(distribution.at(t, s, a), want.distribution.at(t, s, a)) << "tuple " << t;
    }
  }
}

// Random tables whose rows lean on a few profiles, so that signatures of
// several sizes pass the threshold, some sets come out empty and some joins
// find nothing.
TEST(ClassSignatures, SameSignaturesSharesAndDistributionAsTupleByTuple) {
  // The fixed seed repeats the same tables on each run with one standard library;
  // uniform_int_distribution may draw differently in another.
  std::mt19937 gen(20261231);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  int deep = 0;
  for (int round = 0; round < 120; ++round) {
    const int noOfQid = pick(1, 5);
    std::vector<int> domain;
    for (int a = 0; a < noOfQid; ++a) domain.push_back(pick(1, 5));
    domain.push_back(pick(1, 4));
    std::vector<std::vector<int>> profiles(3);
    for (auto& p : profiles)
      for (int a = 0; a <= noOfQid; ++a) p.push_back(pick(0, domain[a] - 1));
    const int n = pick(1, 120);
    std::vector<std::vector<int>> rows;
    for (int t = 0; t < n; ++t) {
      std::vector<int> row = profiles[pick(0, 2)];
      // A cell keeps the profile's code in three cases of four and is drawn afresh otherwise. The
      // bound is inclusive because the sensitive column follows the QID columns.
      for (int a = 0; a <= noOfQid; ++a)
        if (pick(0, 3) == 0) row[a] = pick(0, domain[a] - 1);
      rows.push_back(row);
    }
    const dataSet d = makeTable(domain, rows);
    const config c = rangeConf(pick(0, domain.back() - 1), pick(0, domain.back() - 1));
    const int threshold = pick(1, 8);
    SCOPED_TRACE("round " + std::to_string(round));
    const tupleSignatures want = byTuples(c, d, threshold);
    std::string printed;
    const tableSignatures got = byClasses(c, d, threshold, printed);
    EXPECT_EQ(printed, want.printed);
    expectSame(want, got, n);
    // Counts the rounds that reached size 3 or more. The check after the loop fails if the tables
    // become too shallow to test repeated joins.
    deep += want.signatures.count() >= 3;
  }
  EXPECT_GT(deep, 10);
}

// The levels read again for the statistics are those of the search, and a
// table of one QID attribute has one level.
TEST(ClassSignatures, LevelsReadAgainInOrder) {
  // At threshold 2 attribute 0 keeps just code 0 = {0, 1, 2, 4}, while attribute 1 keeps code 0 =
  // {0, 1, 5} and code 1 = {2, 3, 4}.
  const dataSet d = makeTable({3, 2, 2}, {{0, 0, 1}, {0, 0, 0}, {0, 1, 1}, {1, 1, 0}, {0, 1, 0}, {2, 0, 1}});
  const config c = rangeConf(1, 1);
  std::string printed;
  const tableSignatures got = byClasses(c, d, 2, printed);
  std::vector<int> levels;
  std::vector<size_t> widths;
  got.byClass->forEachLevel([&](int level, const std::vector<std::vector<int>>& columns) {
    levels.push_back(level);
    widths.push_back(columns.size());
  });
  // Level 0 is size 1 with a column for each of the two attributes; level 1 is size 2 with the
  // single pair.
  EXPECT_EQ(levels, (std::vector<int>{0, 1}));
  EXPECT_EQ(widths, (std::vector<size_t>{2, 1}));
  // Size 2: (0, 0) with tuples 0 and 1, (0, 1) with 2 and 4.
  ASSERT_EQ(got.signatures.items[1].items[0].count(), 2);
  EXPECT_EQ(got.signatures.items[1].items[0].items[1].content, (std::vector<attrValue>{{0, 0}, {1, 0}}));
  EXPECT_EQ(got.byClass->materialize().at(4, 1, 0), 1);
  // Tuple 3 has code 1 of attribute 0, which occurs once and so is part of no pair.
  EXPECT_EQ(got.byClass->materialize().at(3, 1, 0), -1);

  // Code 0 = {0, 1} reaches the threshold, but there is no second attribute to join. Size 2 is
  // therefore announced in the text without being counted as a level.
  const dataSet one = makeTable({4, 2}, {{0, 1}, {0, 0}, {3, 1}});
  const tableSignatures single = byClasses(c, one, 2, printed);
  EXPECT_EQ(single.signatures.count(), 1);
  EXPECT_EQ(printed, "  Generating signature of size 1...\n  Generating signature of size 2...\n");
}

}  // namespace
