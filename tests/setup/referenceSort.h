#pragma once

// Plain, independently written forms of the descending Hoare quicksort and of
// the grouping by mixed-radix key, for tests that compare the engine against
// them.

#include <utility>
#include <vector>

namespace reference {

template <class Key>
int partition(std::vector<int>& ids, std::vector<Key>& keys, int low, int high) {
  const Key pivot = keys[low];
  int i = low - 1, j = high + 1;
  while (true) {
    do {
      --j;
    } while (keys[j] < pivot);
    do {
      ++i;
    } while (keys[i] > pivot);
    if (i >= j) return j;
    std::swap(keys[i], keys[j]);
    std::swap(ids[i], ids[j]);
  }
}

// Left part, then right part, by plain recursion.
template <class Key>
void sort(std::vector<int>& ids, std::vector<Key>& keys, int low, int high) {
  if (low >= high) return;
  const int p = partition(ids, keys, low, high);
  sort(ids, keys, low, p);
  sort(ids, keys, p + 1, high);
}

// Exact mixed-radix key (first chosen attribute most significant) in 128 bits.
using wideKey = __int128;

template <class Row>
wideKey key(const Row& row, const std::vector<int>& domainSize, const std::vector<int>& chosen) {
  wideKey k = 0;
  for (int a : chosen) k = k * domainSize[a] + row[a].value;
  return k;
}

// Rows grouped by key: ids sorted with the plain sort, runs of equal keys.
template <class Rows>
std::vector<std::vector<int>> groups(const Rows& rows, const std::vector<int>& domainSize,
                                     const std::vector<int>& chosen) {
  const int n = static_cast<int>(rows.size());
  std::vector<int> ids(n);
  std::vector<wideKey> keys(n);
  for (int i = 0; i < n; ++i) {
    ids[i] = i;
    keys[i] = key(rows[i], domainSize, chosen);
  }
  if (n > 0) sort(ids, keys, 0, n - 1);
  std::vector<std::vector<int>> out;
  for (int i = 0; i < n; ++i) {
    if (i == 0 || keys[i] != keys[i - 1]) out.emplace_back();
    out.back().push_back(ids[i]);
  }
  return out;
}

}  // namespace reference
