#include "linkage/shardPlan.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A level whose sets hold these numbers of signatures.
sigGroupGroup levelOf(const std::vector<int>& signatureCounts) {
  sigGroupGroup level;
  for (int count : signatureCounts) level.items.emplace_back().items.resize(count);
  return level;
}

TEST(ShardPlan, LargestSetsFirstToTheLightestShardWithWorkCarriedOver) {
  shardPlan plan(3, 2);
  // Size 1: the 10-signature set first (shard 1), then the 6 (shard 2), the
  // first 5 in set order (shard 3), the second 5 to shard 3 again (5 weighs
  // less than 6), the empty set to the lightest, shard 2.
  plan.addLevel(levelOf({5, 10, 0, 6, 5}));
  EXPECT_EQ(plan.owner(1, 1), 1);
  EXPECT_EQ(plan.owner(1, 3), 2);
  EXPECT_EQ(plan.owner(1, 0), 3);
  EXPECT_EQ(plan.owner(1, 4), 3);
  EXPECT_EQ(plan.owner(1, 2), 2);
  // Size 2 starts from those loads: shard 2 (6 signatures) is the lightest.
  plan.addLevel(levelOf({3}));
  EXPECT_EQ(plan.owner(2, 0), 2);
  EXPECT_EQ(plan.ordinal(2, 0), 5);
  EXPECT_EQ(plan.setCount(), 6);
}

TEST(ShardPlan, EqualWorkGoesRoundTheShardsInSetOrder) {
  shardPlan plan(4, 2);
  plan.addLevel(levelOf({2, 2, 2, 2, 2, 2}));
  const int expected[] = {1, 2, 3, 4, 1, 2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(plan.owner(1, i), expected[i]) << i;
  // One shard takes everything.
  shardPlan one(1, 2);
  one.addLevel(levelOf({7, 1}));
  EXPECT_EQ(one.owner(1, 0), 1);
  EXPECT_EQ(one.owner(1, 1), 1);
}

}  // namespace
