#include "evaluate/releaseMeasures.h"

#include <gtest/gtest.h>

#include <cmath>

#include "anonymize/hierarchies.h"
#include "anonymize/privacyModels.h"
#include "setup/tableBuilder.h"

namespace {

// Six tuples over A (codes 0-3; 0,1 and 2,3 under the two values of level
// 1, both under the top), B (codes 0, 1 under the top) and a sensitive
// attribute of two codes.
struct sixTuples {
  dataSet data = makeTable({4, 2, 2}, {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}, {3, 1, 1}, {0, 0, 1}, {2, 0, 0}});
  std::vector<genHierarchy> tables = {makeHierarchy({{0, 0, 1, 1}, {0, 0}}), flatHierarchy(2), flatHierarchy(2)};
  config conf = searchConfig(6, 3, 1, 1);
  std::vector<int> codes = {0, 1, 0, 1, 1, 0};

  equivalenceTuple group(std::vector<int> members, std::vector<attrValue> value = {}) {
    equivalenceTuple g;
    g.member = std::move(members);
    g.value = std::move(value);
    return g;
  }
  releaseView view(const equivalenceClass& groups, publicationVariant::layout form) {
    return releaseView{groups, data, conf, tables, codes, 2, nullptr, form};
  }
};

const double log2of3 = std::log2(3.0), log2of1p5 = std::log2(1.5), log2of6 = std::log2(6.0);
// Every tuple at the top: A loses log2(6/2) for codes 0 and 2 (two tuples
// each), log2(6/1) for 1 and 3; B log2(6/4) for code 0 (four), log2(6/2) for 1.
const double allTopBits = 4 * log2of3 + 2 * log2of6 + 4 * log2of1p5 + 2 * log2of3;

TEST(ReleaseMeasures, AGeneralizationOnHandWorkedGroups) {
  sixTuples s;
  equivalenceClass groups;
  // {0, 1, 4} at A level 1 (value 0, covering 3 tuples), B exact; {2, 3, 5}
  // at A level 1 (value 1, 3 tuples), B at the top.
  groups.eqTuple = {s.group({0, 1, 4}, {{0, 1}, {0, 0}, {0, 0}}), s.group({2, 3, 5}, {{1, 1}, {0, 1}, {0, 0}})};
  const releaseMeasures m = measureRelease(s.view(groups, publicationVariant::layout::generalization), 0.2, 3);
  EXPECT_EQ(m.risk.classes, 2);
  EXPECT_DOUBLE_EQ(m.risk.highest, 1.0 / 3);
  EXPECT_DOUBLE_EQ(m.risk.average, 1.0 / 3);
  EXPECT_DOUBLE_EQ(m.risk.recordsAtRisk, 1.0);  // 1/3 > 0.2 for everyone
  EXPECT_EQ(m.risk.sampleUniques, 0);
  EXPECT_EQ(m.utility.discernibility, 9 + 9);
  EXPECT_DOUBLE_EQ(m.utility.averageClassSize, 1.0);  // (6 / 2) / 3
  // A: log2(3/2) for tuples 0, 4, 2, 5, log2(3/1) for 1, 3; B: log2(6/2) for
  // 2 and 3, log2(6/4) for 5.
  const double bits = 4 * log2of1p5 + 2 * log2of3 + 2 * log2of3 + log2of1p5;
  EXPECT_NEAR(m.utility.nonUniformEntropy, bits, 1e-12);
  EXPECT_NEAR(m.utility.nonUniformEntropyNormalized, bits / allTopBits, 1e-12);
  // Heights: A 1/2 everywhere, B 1 in the second group: 6 of 12.
  EXPECT_DOUBLE_EQ(m.utility.generalizationPrecision, 0.5);

  const releaseMeasures lenient = measureRelease(s.view(groups, publicationVariant::layout::generalization), 0.5, 3);
  EXPECT_DOUBLE_EQ(lenient.risk.recordsAtRisk, 0.0);
}

// A bucketization publishes every record's own QID codes: its classes are
// the records with equal codes, whatever their groups; tuple 5 is left out
// (as the injector leaves tuples out) and costs what the top would.
TEST(ReleaseMeasures, ABucketizationByTheRecordsOwnCodes) {
  sixTuples s;
  equivalenceClass groups;
  groups.eqTuple = {s.group({0, 1}), s.group({2, 3}), s.group({4})};
  const releaseMeasures m = measureRelease(s.view(groups, publicationVariant::layout::bucketization), 0.2, 2);
  EXPECT_EQ(m.risk.publishedRecords, 5);
  EXPECT_EQ(m.risk.classes, 4);  // (0,0) twice, (1,0), (2,1), (3,1)
  EXPECT_DOUBLE_EQ(m.risk.highest, 1.0);
  EXPECT_DOUBLE_EQ(m.risk.average, 0.8);
  EXPECT_DOUBLE_EQ(m.risk.recordsAtRisk, 1.0);
  EXPECT_EQ(m.risk.sampleUniques, 3);
  EXPECT_EQ(m.utility.discernibility, 4 + 4 + 1 + 6);
  EXPECT_DOUBLE_EQ(m.utility.averageClassSize, 5.0 / 3 / 2);
  EXPECT_NEAR(m.utility.nonUniformEntropy, log2of3 + log2of1p5, 1e-12);
  EXPECT_DOUBLE_EQ(m.utility.generalizationPrecision, 1 - 2.0 / 12);

  // Anatomy's guarantee for l = 2: the lone group of tuple 4 misses it.
  const releaseGuarantee g = anatomyGuarantee(2, 2);
  EXPECT_EQ(countGroupsMissing(s.view(groups, publicationVariant::layout::bucketization), g.holds), 1);
}

TEST(ReleaseMeasures, AReleaseOfAllTopCellsHasNormalizedEntropyOneAndPrecisionZero) {
  sixTuples s;
  equivalenceClass groups;
  groups.eqTuple = {s.group({0, 1, 2, 3, 4, 5}, {{0, 2}, {0, 1}, {0, 0}})};
  const releaseMeasures m = measureRelease(s.view(groups, publicationVariant::layout::generalization), 0.2, 1);
  EXPECT_EQ(m.utility.nonUniformEntropyNormalized, 1.0);
  EXPECT_EQ(m.utility.generalizationPrecision, 0.0);
  EXPECT_EQ(m.utility.discernibility, 36);
  EXPECT_DOUBLE_EQ(m.risk.highest, 1.0 / 6);
}

}  // namespace
