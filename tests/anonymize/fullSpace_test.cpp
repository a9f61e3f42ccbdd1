#include "anonymize/fullSpace.h"

#include <gtest/gtest.h>

#include <random>

#include "anonymize/hierarchies.h"
#include "anonymize/privacyModels.h"
#include "anonymize/tcloseness.h"
#include "evaluate/infoLoss.h"
#include "setup/tableBuilder.h"
#include "support/runInputs.h"

namespace {

struct kAlphaCase {
  int noOfMember, noOfSen, k;
  double alpha;
  bool passes;
};

TEST(FullSpace, KAlphaGroupTestAtItsBoundary) {
  const kAlphaCase cases[] = {
      // n  sen  k  alpha  passes
      {4, 2, 4, 0.5, true},      // exactly k members, exactly floor(alpha * k) sensitive
      {4, 3, 4, 0.5, false},     // one sensitive member more
      {3, 0, 4, 0.5, false},     // one member short of k
      {7, 2, 1, 0.3333, true},   // floor(2.3331) = 2
      {5, 2, 1, 0.3333, false},  // floor(1.6665) = 1: truncated, not rounded
      {5, 5, 5, 1.0, true},      // alpha 1: only the size matters
      {4, 4, 5, 1.0, false},
  };
  for (const kAlphaCase& c : cases) {
    config conf;
    conf.k = c.k;
    conf.alpha = c.alpha;
    EXPECT_EQ(kAlphaGroupTest(conf)(c.noOfMember, c.noOfSen, nullptr), c.passes)
        << c.noOfMember << " " << c.noOfSen << " " << c.k << " " << c.alpha;
  }
}

TEST(FullSpace, BestCandidateIsTheLeastScoreTheEarlierOnTies) {
  GeneralizationDomainSet set;
  for (int i = 0; i < 5; ++i) insertGeneralizationDomain2GeneralizationDomainSet(set, {i});
  EXPECT_EQ(chooseBestGenDomain(set, {-1, 3, 2, 2, -1}), 2);
  EXPECT_EQ(chooseBestGenDomain(set, {-1, 0, 2, 0, -1}), 1);
  EXPECT_EQ(chooseBestGenDomain(set, {-1, -1, -1, -1, -1}), -1);
  EXPECT_EQ(chooseBestGenDomain(GeneralizationDomainSet{}, {}), -1);
}

// Sensitive value = A xor B: grouping by A alone or by B alone matches the
// whole distribution, grouping by both does not. The last level's candidates
// [0,0], [0,1], [1,0], [1,1]: [0,0] fails, [0,1] passes (and marks [1,1]),
// [1,0] passes with the same score; the earlier one is chosen.
TEST(FullSpace, EqualScoresGoToTheEarlierCandidate) {
  const dataSet d = makeTable({2, 2, 2}, {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}});
  std::vector<genHierarchy> tables = {flatHierarchy(2), flatHierarchy(2), flatHierarchy(2)};
  config conf = searchConfig(4, 3, 1, 1);
  fullSpaceOptions options;
  options.keepTrace = true;
  testing::internal::CaptureStdout();
  const fullSpaceOutcome out = fullSpace_TCloseness(d, conf, tables, options);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Random Algorithm....\nCreating Summary....\n");
  ASSERT_TRUE(out.eqClass);
  EXPECT_EQ(out.scores, (std::vector<double>{-1, 4, 4, -1}));
  EXPECT_EQ(out.chosenLevel, (std::vector<int>{0, 1}));
  EXPECT_EQ(out.noOfTested, 2 + 3);  // [0] and [0] on the first level (their tops marked), three on the last
  // Groups by A; the merge's quicksort leaves the initial groups (1,0) and (1,1) in that order.
  EXPECT_EQ(membersOf(*out.eqClass), (std::vector<std::vector<int>>{{2, 3}, {0, 1}}));
  EXPECT_EQ(out.eqClass->eqTuple[0].value[1], (attrValue{0, 1}));
}

TEST(FullSpace, ASingleQidAttributeIsScoredOnTheFirstLevel) {
  // Both QID groups lie at distance exactly 0.2: level 0 passes.
  const dataSet d = makeTable({2, 2}, {{0, 0}, {0, 0}, {0, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}});
  const std::vector<genHierarchy> tables = {flatHierarchy(2), flatHierarchy(2)};
  config conf = searchConfig(10, 2, 1, 1);
  testing::internal::CaptureStdout();
  fullSpaceOutcome out = fullSpace_TCloseness(d, conf, tables);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.scores, (std::vector<double>{0, -1}));  // the top was marked, not tested
  EXPECT_EQ(out.chosenLevel, (std::vector<int>{0}));
  EXPECT_EQ(out.eqClass->noOfEqTuple(), 2);

  // With two more sensitive tuples in the first group ([1, 4] against [6, 4]:
  // distance 0.4) only the top passes, scored 10 x 1.
  dataSet far = d;
  far.tuple[0][1].value = 1;
  far.tuple[1][1].value = 1;
  testing::internal::CaptureStdout();
  out = fullSpace_TCloseness(far, conf, tables);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.scores, (std::vector<double>{-1, 10}));
  EXPECT_EQ(out.chosenLevel, (std::vector<int>{1}));
  ASSERT_EQ(out.eqClass->noOfEqTuple(), 1);
  EXPECT_EQ(out.eqClass->eqTuple[0].noOfMember(), 10);
}

TEST(FullSpace, NoScoreWhenNoCandidatePasses) {
  // More members are required than the table has: nothing passes.
  const dataSet d = makeTable({2, 2, 2}, {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}});
  const std::vector<genHierarchy> tables = {flatHierarchy(2), flatHierarchy(2), flatHierarchy(2)};
  config conf = searchConfig(3, 3, 1, 1);
  conf.k = 4;
  conf.alpha = 1;
  testing::internal::CaptureStdout();
  fullSpaceOutcome out = fullSpace_KAlphaAnonymity(d, conf, tables);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Random Algorithm....\nCreating Summary....\n The Last iteration has something wrong!\n");
  EXPECT_FALSE(out.hasScores);
  EXPECT_FALSE(out.eqClass);

  // A single QID attribute: the only level is scored, every score -1, no class and no line.
  const dataSet one = makeTable({2, 2}, {{0, 0}, {1, 1}});
  config conf1 = searchConfig(2, 2, 1, 1);
  conf1.k = 3;
  conf1.alpha = 1;
  const std::vector<genHierarchy> tables1 = {flatHierarchy(2), flatHierarchy(2)};
  testing::internal::CaptureStdout();
  out = fullSpace_KAlphaAnonymity(one, conf1, tables1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Random Algorithm....\nCreating Summary....\n");
  EXPECT_TRUE(out.hasScores);
  EXPECT_EQ(out.scores, (std::vector<double>{-1, -1}));
  EXPECT_FALSE(out.eqClass);
}

// The cached evaluation (figures of projected groups rolled up per candidate)
// against the literal one (a generalized copy of the projected class per
// candidate): the same candidates tested with the same outcomes, the same
// scores and the same final class, on random tables and hierarchies, for each
// group test. Some tables have domains too large for a 64-bit row key; some
// runs bound the cache so that it is emptied on the way.
TEST(FullSpace, CachedEvaluationDecidesAsTheLiteralOne) {
  std::mt19937 rng(44);
  int failed = 0, splitClasses = 0;  // so that the comparison is not vacuous
  for (int round = 0; round < 120; ++round) {
    const bool wide = round % 20 == 19;
    const int noOfQID = wide ? 5 : 1 + static_cast<int>(rng() % 4);
    const int c = 2 + static_cast<int>(rng() % 6);
    const int noOfTuple = 5 + static_cast<int>(rng() % 60);
    std::vector<int> domain;
    std::vector<genHierarchy> tables;
    for (int a = 0; a < noOfQID; ++a) {
      const int size = wide ? 70000 : 2 + static_cast<int>(rng() % 7);
      domain.push_back(size);
      tables.push_back(randomHierarchy(rng, size, wide ? 2 : 2 + static_cast<int>(rng() % 3)));
    }
    domain.push_back(c);
    tables.push_back(randomHierarchy(rng, c, 2 + static_cast<int>(rng() % 3)));
    std::vector<std::vector<int>> rows(noOfTuple);
    for (auto& r : rows) {
      for (int a = 0; a <= noOfQID; ++a) r.push_back(static_cast<int>(rng() % (wide && a < noOfQID ? 3 : domain[a])));
      if (wide) r[0] = 69999 - r[0];
    }
    const dataSet d = makeTable(domain, rows);
    calculateCoverage(tables, noOfQID + 1);
    config conf = searchConfig(noOfTuple, noOfQID + 1, c / 2, c - 1);
    conf.t = std::vector<double>{0.05, 0.1, 0.2, 0.3}[rng() % 4];
    conf.k = 1 + static_cast<int>(rng() % 4);
    conf.alpha = std::vector<double>{0.25, 0.5, 0.75, 1.0}[rng() % 4];

    // The greedy t-closeness, (alpha,k), and the exact hierarchical
    // t-closeness with distinct 2-diversity.
    privacyModel exact, distinct;
    std::string problem;
    parsePrivacyModel("t-closeness:" + std::to_string(conf.t), exact, problem);
    parsePrivacyModel("distinct-l-diversity:2", distinct, problem);
    for (int criterion = 0; criterion < 3; ++criterion) {
      const groupTest test = criterion == 0   ? tclosenessGroupTest(d, conf, tables)
                             : criterion == 1 ? kAlphaGroupTest(conf)
                                              : combinedTest({exact, distinct}, tclose_getWholeDist(d), tables.back());
      fullSpaceOptions cached, literal;
      cached.keepTrace = literal.keepTrace = true;
      if (round % 3 == 1) cached.cacheLimit = 0;  // every candidate from the projection
      if (round % 3 == 2) cached.cacheLimit = 200;
      literal.evaluation = candidateEvaluation::literal;
      const fullSpaceOutcome a = fullSpaceSearch(d, conf, tables, test, cached);
      const fullSpaceOutcome b = fullSpaceSearch(d, conf, tables, test, literal);
      SCOPED_TRACE(testing::Message() << "round " << round << " criterion " << criterion);
      ASSERT_EQ(a.trace.size(), b.trace.size());
      for (size_t i = 0; i < a.trace.size(); ++i) {
        ASSERT_EQ(a.trace[i].attrList, b.trace[i].attrList);
        ASSERT_EQ(a.trace[i].genLevel, b.trace[i].genLevel);
        ASSERT_EQ(a.trace[i].passed, b.trace[i].passed) << "candidate " << i;
        failed += a.trace[i].passed ? 0 : 1;
      }
      EXPECT_EQ(a.scores, b.scores);
      EXPECT_EQ(a.chosenLevel, b.chosenLevel);
      ASSERT_EQ(a.eqClass.has_value(), b.eqClass.has_value());
      if (!a.eqClass) continue;
      EXPECT_EQ(membersOf(*a.eqClass), membersOf(*b.eqClass));
      splitClasses += a.eqClass->noOfEqTuple() > 1 ? 1 : 0;
      // The literal class tests accept the chosen class.
      if (criterion == 0) {
        EXPECT_EQ(isSatisfyTCloseness(conf.t, d, tclose_getWholeDist(d), *a.eqClass, c, noOfQID + 1, noOfTuple, tables),
                  1);
      } else if (criterion == 1) {
        EXPECT_EQ(isSatisfyKAnonymity(*a.eqClass, conf), 1);
      }
    }
  }
  EXPECT_GT(failed, 100);
  EXPECT_GT(splitClasses, 50);
}

}  // namespace
