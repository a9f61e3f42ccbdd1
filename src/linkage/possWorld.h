#pragma once

#include <vector>

#include "model/equivalence.h"

// Possible worlds of a group: every distinct way of giving the group's
// sensitive values to its members, a world holding per member position the
// value given to it. The run never keeps a group's worlds: it visits them one
// at a time, in the order of the recursive construction (the reference form
// that builds them, and the equation trees over them, is reference/possWorldTerms.h).

// Visits every distinct arrangement over n positions of the values 0 ..
// noOfValue - 1, value i appearing counts[i] times, without building them:
// value 0 is placed first, on every counts[0]-subset of the positions in
// ascending lexicographic order, and for each subset the values after it on
// the positions left, recursively in position order. visit(const int* world)
// sees each world as its values by position, in a buffer that is reused for
// the next world.
template <typename Visit>
void possWorld_forEachWorld(const std::vector<int>& counts, int noOfValue, int n, Visit&& visit);

// Number of worlds the arrangement above yields, computed without building them
// (the multinomial coefficient, as a double).
double possWorld_countWorlds(const std::vector<int>& counts, int noOfValue, int n);

// The signatures the group's members carry (tupleMap: per tuple id its
// signature, or -1), ascending, and how many members carry each.
void possWorld_heldSignatures(const equivalenceTuple& group, const std::vector<int>& tupleMap, std::vector<int>& held,
                              std::vector<int>& count);

// The weight of one world as a monomial: the product of n(v)/N over the
// members without a signature (in single precision, member order), kept only
// when it differs from 1.0, then one variable per (signature, value) pair in
// order of the pair's first member, with the pair's multiplicity as power.
struct worldMonomial {
  bool hasCoefficient = false;
  float coefficient = 1.0f;
  std::vector<int> var;    // variable numbers, in factor order
  std::vector<int> power;  // their powers
};
// The weight of the world given as its values by position, written into `m`
// (its arrays reused).
void possWorld_fillMonomial(const equivalenceTuple& group, const int* world, int a, const std::vector<int>& tupleMap,
                            worldMonomial& m);

namespace possWorldDetail {

// Places value `depth` on every subset of `free` (positions, ascending) in
// ascending lexicographic order, the values after it on the rest.
template <typename Visit>
void placeValue(int depth, const std::vector<int>& counts, int noOfValue, const std::vector<int>& free,
                std::vector<int>& world, Visit& visit) {
  if (depth >= noOfValue) return;
  const int n = static_cast<int>(free.size());
  const int k = counts[depth];
  if (k == 0) {
    placeValue(depth + 1, counts, noOfValue, free, world, visit);
    return;
  }
  if (k == n) {
    for (int p : free) world[p] = depth;
    visit(static_cast<const int*>(world.data()));
    return;
  }
  if (k > n) return;
  std::vector<int> subset(k), rest;
  rest.reserve(n - k);
  for (int i = 0; i < k; ++i) subset[i] = i;
  for (;;) {
    rest.clear();
    for (int i = 0, j = 0; i < n; ++i) {
      if (j < k && subset[j] == i) {
        world[free[i]] = depth;
        ++j;
      } else {
        rest.push_back(free[i]);
      }
    }
    placeValue(depth + 1, counts, noOfValue, rest, world, visit);
    int i = k - 1;
    while (i >= 0 && subset[i] == n - k + i) --i;
    if (i < 0) return;
    ++subset[i];
    for (int j = i + 1; j < k; ++j) subset[j] = subset[j - 1] + 1;
  }
}

}  // namespace possWorldDetail

template <typename Visit>
void possWorld_forEachWorld(const std::vector<int>& counts, int noOfValue, int n, Visit&& visit) {
  std::vector<int> free(n), world(n, -1);
  for (int p = 0; p < n; ++p) free[p] = p;
  possWorldDetail::placeValue(0, counts, noOfValue, free, world, visit);
}
