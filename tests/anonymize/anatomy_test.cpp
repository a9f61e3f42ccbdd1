#include "anonymize/anatomy.h"

#include <gtest/gtest.h>

#include "support/runInputs.h"

namespace {

// One QID attribute (all 0) and the sensitive attribute with the given codes.
dataSet tableWithSensitive(const std::vector<int>& sensitive, int noOfSenValue) {
  dataSet d;
  d.noOfTuple = static_cast<int>(sensitive.size());
  d.noOfAttr = 2;
  d.domainSize = {1, noOfSenValue};
  for (int v : sensitive) d.tuple.push_back({attrValue{0, 0}, attrValue{v, 0}});
  return d;
}

TEST(Anatomy, LargestBucketsFollowTheQuicksortOrder) {
  std::vector<mySet> buckets(3);
  buckets[0].items = {0, 1};
  buckets[1].items = {2, 3};
  buckets[2].items = {4};
  EXPECT_EQ(anatomy_getLLargestBucket(buckets, 3), (std::vector<int>{1, 0, 2}));
  buckets[0].items = {0};
  buckets[1].items = {1};
  buckets[2].items = {2};
  EXPECT_EQ(anatomy_getLLargestBucket(buckets, 3), (std::vector<int>{1, 2, 0}));
  buckets[2].items.clear();
  EXPECT_TRUE(anatomy_getLLargestBucket(buckets, 3).empty());  // fewer than l buckets hold tuples
  EXPECT_TRUE(anatomy_getLLargestBucket(buckets, 4).empty());  // fewer buckets than l
}

struct bucketingCase {
  const char* name;
  std::vector<int> sensitive;
  int noOfSenValue;
  int l;
  std::vector<std::vector<int>> groups;
};

class AnatomyBucketing : public testing::TestWithParam<bucketingCase> {};

TEST_P(AnatomyBucketing, GroupsAndMemberOrders) {
  const bucketingCase& c = GetParam();
  const dataSet d = tableWithSensitive(c.sensitive, c.noOfSenValue);
  config conf;
  conf.l = c.l;
  EXPECT_EQ(membersOf(anatomy_anonymize(d, conf)), c.groups);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, AnatomyBucketing,
    testing::Values(
        // A lone tuple joins the first group without its value.
        bucketingCase{"LoneTupleJoinsFirstGroupWithoutItsValue", {0, 0, 1, 1, 2}, 3, 2, {{3, 1}, {2, 4, 0}}},
        // Every group holds value 0: the lone tuple joins group 0.
        bucketingCase{
            "LoneTupleJoinsGroupZero", {0, 0, 0, 0, 0, 1, 1, 1, 2}, 3, 2, {{4, 7, 0}, {3, 6}, {2, 8}, {1, 5}}},
        // S = l with equal counts: full groups, nothing left.
        bucketingCase{"EqualBuckets", {0, 1, 0, 1}, 2, 2, {{3, 2}, {1, 0}}},
        // l = 1: one tuple per group, largest bucket first.
        bucketingCase{"LEqualsOne", {0, 1, 1}, 2, 1, {{2}, {1}, {0}}},
        // Fewer sensitive values than l: buckets of two or more become groups.
        bucketingCase{"FewerValuesThanL", {0, 0, 1, 1, 1}, 2, 3, {{0, 1}, {2, 3, 4}}},
        // ... and a lone tuple with no group yet forms a group of its own.
        bucketingCase{"LoneTupleWithoutAnyGroup", {0, 1, 1}, 2, 3, {{0}, {1, 2}}}),
    [](const testing::TestParamInfo<bucketingCase>& info) { return info.param.name; });

TEST(Anatomy, SplitOfBucketZeroPlacesEveryTuple) {
  // Two values, tuples 0-9 of value 0 and 10-11 of value 1, l = 4: share 3,
  // bucket 2 gets 9 8 7, bucket 3 gets 6 5 4; the tuples left in buckets 2 and
  // 3 after selection (9 and 6) join group 0 instead of being dropped.
  std::vector<int> sensitive(12, 0);
  sensitive[10] = sensitive[11] = 1;
  dataSet d = tableWithSensitive(sensitive, 2);
  std::vector<mySet> buckets = anatomy_hashTupleWithSenValue(d, 4);
  anatomy_splitBucketZero(buckets, 4);
  EXPECT_EQ(buckets[0].items, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(buckets[2].items, (std::vector<int>{9, 8, 7}));
  EXPECT_EQ(buckets[3].items, (std::vector<int>{6, 5, 4}));
  const equivalenceClass c = anatomy_bucketize(d, buckets, 4);
  EXPECT_EQ(membersOf(c), (std::vector<std::vector<int>>{{3, 7, 4, 11, 9, 6}, {2, 8, 5, 10}, {0, 1}}));
}

// An l beyond the table: every bucket the split would make stays empty, so the
// groups are those of any other l beyond the table, and the buckets are sized
// by the table rather than by l (2^31 - 1 buckets would take 48 GB).
TEST(Anatomy, AnLBeyondTheTableGroupsAsAnyOtherAndAllocatesByTheTable) {
  std::vector<int> sensitive(12, 0);
  sensitive[10] = sensitive[11] = 1;
  const dataSet d = tableWithSensitive(sensitive, 2);
  std::vector<std::vector<std::vector<int>>> grouped;
  for (const int l : {13, 14, 1000, 2147483647}) {
    config conf;
    conf.l = l;
    std::vector<mySet> buckets = anatomy_hashTupleWithSenValue(d, anatomy_linkageBucketCount(d, l));
    EXPECT_LE(buckets.size(), 13u) << l;
    anatomy_splitBucketZero(buckets, l);
    EXPECT_LE(buckets.size(), 13u) << l;
    grouped.push_back(membersOf(anatomy_bucketize(d, buckets, l)));
  }
  for (size_t i = 1; i < grouped.size(); ++i) EXPECT_EQ(grouped[i], grouped[0]);
  EXPECT_EQ(grouped[0], (std::vector<std::vector<int>>{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11}}));
}

TEST(Anatomy, LinkageDriverFinishesTheGroups) {
  std::vector<int> sensitive(12, 0);
  sensitive[10] = sensitive[11] = 1;
  dataSet d = tableWithSensitive(sensitive, 2);
  d.domainSize = {1, 2};
  std::vector<genHierarchy> tables(2);
  for (int a = 0; a < 2; ++a) {
    tables[a].levelTable.resize(2);
    for (int v = 0; v < d.domainSize[a]; ++v) insertGeneralizedLevelTable(tables[a].levelTable[0], v, 1, 0);
  }
  calculateCoverage(tables, 2);
  config conf;
  conf.l = 4;
  conf.senLow = conf.senHigh = 1;
  testing::internal::CaptureStdout();
  const equivalenceClass c = anatomy_main_output(d, conf, tables, 139);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " Sample threshold = 139\n");
  ASSERT_EQ(c.noOfEqTuple(), 3);
  EXPECT_EQ(c.eqTuple[0].noOfEachSen, (std::vector<int>{5, 1}));
  EXPECT_EQ(c.eqTuple[0].noOfEachSenIndex, (std::vector<int>{5, 1}));
  EXPECT_EQ(c.eqTuple[2].noOfEachSenIndex, (std::vector<int>{2, 0}));
  EXPECT_EQ(c.eqTuple[1].value.size(), 2u);
}

}  // namespace
