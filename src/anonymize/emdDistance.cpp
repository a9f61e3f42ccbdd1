/*
 * Compares a group's sensitive counts with the whole table's, along a hierarchy or along ordered
 * codes. The hierarchicalDistance constructor flattens the level tables into parent arrays and
 * sizes the buffers for the widest level; a call then folds the net surplus upward one level at a
 * time. Calls overwrite those member buffers, so one object must not serve two calls at once.
 * orderedDistance keeps no state.
 */
#include "anonymize/emdDistance.h"

#include <algorithm>
#include <cstdlib>

hierarchicalDistance::hierarchicalDistance(const genHierarchy& senHierarchy, int noOfSenValue) {
  const int height = senHierarchy.noOfLevel() - 1;
  parent_.resize(height);
  width_.assign(height + 1, 1);
  width_[0] = noOfSenValue;
  for (int l = 0; l < height; ++l) {
    std::vector<int>& up = parent_[l];
    up.assign(width_[l], 0);
    std::vector<char> seen(width_[l], 0);
    int above = 1;
    for (const genEntry& e : senHierarchy.levelTable[l].entry) {
      // The first link of a value wins, and a value without a link keeps parent 0.
      if (e.value < 0 || e.value >= width_[l] || seen[e.value]) continue;
      seen[e.value] = 1;
      up[e.value] = e.parentValue;
      above = std::max(above, e.parentValue + 1);
    }
    // The top is taken as a single node, so links into it must name value 0.
    width_[l + 1] = l + 1 == height ? 1 : above;
  }
  const int widest = *std::max_element(width_.begin(), width_.end());
  net_.resize(widest);
  pos_.resize(widest);
  neg_.resize(widest);
}

double hierarchicalDistance::operator()(const int* whole, int noOfTuple, const int* group, int groupSize) {
  const int height = this->height();
  if (height == 0) return 0;
  // Shares scaled by groupSize * noOfTuple: group[v] / n - whole[v] / N
  // becomes group[v] * N - whole[v] * n, an exact integer.
  for (int v = 0; v < width_[0]; ++v)
    net_[v] = static_cast<int64_t>(group[v]) * noOfTuple - static_cast<int64_t>(whole[v]) * groupSize;
  int64_t cost = 0;
  for (int l = 0; l < height; ++l) {
    const int above = width_[l + 1];
    std::fill(pos_.begin(), pos_.begin() + above, 0);
    std::fill(neg_.begin(), neg_.begin() + above, 0);
    const std::vector<int>& up = parent_[l];
    for (int v = 0; v < width_[l]; ++v) {
      if (net_[v] > 0)
        pos_[up[v]] += net_[v];
      else
        neg_[up[v]] -= net_[v];
    }
    for (int u = 0; u < above; ++u) {
      // Group {2,0} against whole {2,2} nets +4 and -4; under one root the cost is 4, and 4 / (2 *
      // 4 * 1) = 0.5.
      cost += static_cast<int64_t>(l + 1) * std::min(pos_[u], neg_[u]);
      net_[u] = pos_[u] - neg_[u];
    }
  }
  return static_cast<double>(cost) /
         (static_cast<double>(groupSize) * static_cast<double>(noOfTuple) * static_cast<double>(height));
}

double orderedDistance(int noOfSenValue, const int* whole, int noOfTuple, const int* group, int groupSize) {
  if (noOfSenValue < 2) return 0;
  int64_t running = 0, cost = 0;
  for (int v = 0; v + 1 < noOfSenValue; ++v) {
    // The last code is left out because the scaled differences sum to zero there.
    running += static_cast<int64_t>(group[v]) * noOfTuple - static_cast<int64_t>(whole[v]) * groupSize;
    cost += running < 0 ? -running : running;
  }
  return static_cast<double>(cost) / (static_cast<double>(groupSize) * static_cast<double>(noOfTuple) *
                                      static_cast<double>(noOfSenValue - 1));
}
