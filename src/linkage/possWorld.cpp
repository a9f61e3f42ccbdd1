#include "linkage/possWorld.h"

#include <algorithm>
#include <cmath>

#include "model/combinatorics.h"

// Gives the number of worlds without building them, as a product of binomials: counts (2, 1, 1)
// with n = 4 give 6 * 2 = 12. The last value has no choice left and ends the loop.
double possWorld_countWorlds(const std::vector<int>& counts, int noOfValue, int n) {
  double total = 1;
  int remaining = n;
  for (int i = 0; i < noOfValue; ++i) {
    if (counts[i] == 0) continue;
    if (counts[i] == remaining) break;
    total *= calculateCombination(remaining, counts[i]);
    remaining -= counts[i];
  }
  // An empty group has no world, as in the enumeration, although the empty product is 1.
  return remaining == 0 && n == 0 ? 0 : total;
}

void possWorld_heldSignatures(const equivalenceTuple& group, const std::vector<int>& tupleMap, std::vector<int>& held,
                              std::vector<int>& count) {
  held.clear();
  count.clear();
  for (int t : group.member)
    if (tupleMap[t] != -1) held.push_back(tupleMap[t]);
  // Sorting brings equal signatures together, which the in-place compaction below relies on: 4 4 7
  // becomes 4 7 with counts 2 1.
  std::sort(held.begin(), held.end());
  size_t distinct = 0;
  for (size_t i = 0; i < held.size(); ++i) {
    if (i > 0 && held[i] == held[distinct - 1]) {
      ++count.back();
      continue;
    }
    held[distinct++] = held[i];
    count.push_back(1);
  }
  held.resize(distinct);
}

void possWorld_fillMonomial(const equivalenceTuple& group, const int* world, int a, const std::vector<int>& tupleMap,
                            worldMonomial& m) {
  const int n = group.noOfMember();
  float b = 1.0f;
  // A member without a signature in tupleMap has no variable, so the share of its value in the
  // group enters as a number. Two such members whose values occur 2 and 1 times among 4 give 0.5 *
  // 0.25 = 0.125.
  for (int p = 0; p < n; ++p)
    if (tupleMap[group.member[p]] == -1) b *= static_cast<float>(group.noOfEachSen[world[p]]) / static_cast<float>(n);
  m.hasCoefficient = b != 1.0f;
  m.coefficient = b;
  // Clearing keeps the vectors' capacity, so one monomial can be refilled for many worlds without
  // allocating again.
  m.var.clear();
  m.power.clear();
  for (int p = 0; p < n; ++p) {
    const int s = tupleMap[group.member[p]];
    if (s == -1) continue;
    // Value indices lie below a, so the number is unique to the pair: a = 3, value 1 and signature
    // 2 give 7.
    const int var = world[p] + a * s;
    const auto it = std::find(m.var.begin(), m.var.end(), var);
    if (it == m.var.end()) {
      m.var.push_back(var);
      m.power.push_back(1);
    } else {
      // Members with the same signature and value share a variable, so a repetition raises its
      // power.
      ++m.power[it - m.var.begin()];
    }
  }
}
