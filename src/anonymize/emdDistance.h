#pragma once

#include <cstdint>
#include <vector>

#include "setup/hierarchy.h"

// Exact earth mover's distances between a group's sensitive distribution and
// the whole table's, each side taken as shares of its own total (a group of n
// members against N tuples): the cost of the cheapest transport of one
// distribution onto the other, not a greedy plan. Both are computed in O(c)
// for c sensitive codes, on integers scaled by n * N, so the only rounding is
// the final division.

// The hierarchical distance: moving a unit between two codes costs the level
// of their lowest common ancestor divided by the height of the sensitive
// hierarchy (noOfLevel - 1), so siblings are close and codes that meet only at
// the top are 1 apart. Bottom-up over the hierarchy, every inner node at level
// h pairs the surplus of its children with their deficit where it can: it
// costs h / H times the smaller of the two, and passes the rest up.
class hierarchicalDistance {
 public:
  // The parent of a value is the first link of its level table, as one
  // generalization step takes it.
  hierarchicalDistance(const genHierarchy& senHierarchy, int noOfSenValue);
  // whole: N tuples' counts, group: n members' counts, c entries each.
  double operator()(const int* whole, int noOfTuple, const int* group, int groupSize);
  int height() const { return static_cast<int>(parent_.size()); }

 private:
  std::vector<std::vector<int>> parent_;  // [level][value] for the levels below the top
  std::vector<int> width_;                // values per level, the top included
  std::vector<int64_t> net_, pos_, neg_;  // scratch
};

// The ordered distance for a sensitive attribute whose codes are ordered
// values: moving a unit from code i to code j costs |i - j| / (c - 1). The
// optimal cost is the sum of the absolute running differences of the two
// distributions, divided by c - 1 (0 when c is 1).
double orderedDistance(int noOfSenValue, const int* whole, int noOfTuple, const int* group, int groupSize);
