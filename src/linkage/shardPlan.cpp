/*
 * Assigns signature sets to shards greedily by estimated work and numbers them consecutively
 * across sizes. addLevel must run for each size in turn before owner or ordinal is asked about it.
 */
#include "linkage/shardPlan.h"

#include <algorithm>
#include <numeric>

shardPlan::shardPlan(int shards, int a) : shards_(shards), a_(a), load_(shards, 0.0) {}

double shardPlan::estimatedWork(int signatures, int a) {
  const double n = static_cast<double>(signatures) * a;
  // At n = 100 both parts are 10^6; below that the linear part dominates, above it the cubic one.
  return n * n * n + 1e4 * n;
}

void shardPlan::addLevel(const sigGroupGroup& sets) {
  const int count = sets.count();
  std::vector<double> work(count);
  for (int i = 0; i < count; ++i) work[i] = estimatedWork(sets.items[i].count(), a_);
  std::vector<int> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return work[x] > work[y]; });
  level planned{sets_, std::vector<int>(count, 0)};
  for (int i : order) {
    // min_element returns the first minimum, hence the lower shard on ties. Work 5, 3, 3 on two
    // idle shards goes to 1, 2, 2.
    const int lightest = static_cast<int>(std::min_element(load_.begin(), load_.end()) - load_.begin());
    planned.owner[i] = lightest + 1;
    load_[lightest] += work[i];
  }
  // Only publishing is locked; load_ is updated outside, so addLevel calls must not overlap.
  std::lock_guard<std::mutex> lock(mutex_);
  levels_.push_back(std::move(planned));
  sets_ += count;
}

int shardPlan::owner(int size, int index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return levels_[size - 1].owner[index];
}

long long shardPlan::ordinal(int size, int index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return levels_[size - 1].firstOrdinal + index;
}

long long shardPlan::setCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sets_;
}
