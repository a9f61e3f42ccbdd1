#pragma once

#include <mutex>
#include <vector>

#include "signature/signature.h"

// Which shard of a linkage run split over N processes solves which
// signature set. Every shard and the merge walk the same sets in the same
// order and so make the same plan, without talking to each other.
//
// The sets of each signature size are handed out as they are built: largest
// estimated work first (ties in set order), each to the shard with the least
// work so far (ties to the lower shard), the work carried over from size to
// size. A set of S signatures and a sensitive values has n = S * a
// equations; its estimated work is n^3 + 10^4 * n, the inverse of its
// Jacobian at every iteration plus the evaluation of its groups.
class shardPlan {
 public:
  // `shards` >= 1; `a`: the number of sensitive values.
  shardPlan(int shards, int a);

  // Plans the sets of the next signature size (sizes in order from 1).
  void addLevel(const sigGroupGroup& level);
  // The shard (1 .. N) of set `index` of signature size `size`, and the
  // set's place among all sets of the run so far (from 0). Any thread.
  int owner(int size, int index) const;
  long long ordinal(int size, int index) const;
  // The sets planned so far.
  long long setCount() const;

  // The estimated work of a set of `signatures` signatures.
  static double estimatedWork(int signatures, int a);

 private:
  struct level {
    long long firstOrdinal;
    std::vector<int> owner;
  };
  int shards_, a_;
  std::vector<double> load_;  // per shard, from 0
  mutable std::mutex mutex_;  // the levels grow while workers look them up
  std::vector<level> levels_;  // per size, from 1
  long long sets_ = 0;
};
