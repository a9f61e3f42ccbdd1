#pragma once

#include <utility>
#include <vector>

// Descending, unstable Hoare quicksort over a key array that carries an id
// array along. The order it leaves among equal keys is part of the system's
// behaviour (groups, members and candidate lists come out in that order), so
// the partition step below must not be "improved".
//
// Keys only need operator< and operator>; besides int and double keys the
// grouping code sorts 64-bit and lexicographic row keys with the same steps.

template <class Key>
void q_swapKeys(int* ids, Key* keys, int i, int j) {
  std::swap(ids[i], ids[j]);
  std::swap(keys[i], keys[j]);
}

// One partition step on keys[low..high]: the first key is the pivot, both scans
// stop on keys equal to it. Returns the split position j (low <= j < high).
template <class Key>
int partitionKeys(int* ids, Key* keys, int low, int high) {
  const Key pivot = keys[low];
  int i = low - 1;
  int j = high + 1;
  for (;;) {
    do {
      --j;
    } while (keys[j] < pivot);
    do {
      ++i;
    } while (keys[i] > pivot);
    if (i < j) {
      q_swapKeys(ids, keys, i, j);
    } else {
      return j;
    }
  }
}

// Sorts positions low..high (inclusive) from largest to smallest key. The two
// halves of a partition are disjoint, so sorting the smaller half by recursion
// and the larger one by iteration performs exactly the partition steps of the
// plain recursive sort while keeping the stack depth logarithmic.
template <class Key>
void quicksortKeys(int* ids, Key* keys, int low, int high) {
  while (low < high) {
    const int p = partitionKeys(ids, keys, low, high);
    if (p - low < high - p) {
      quicksortKeys(ids, keys, low, p);
      low = p + 1;
    } else {
      quicksortKeys(ids, keys, p + 1, high);
      high = p;
    }
  }
}

inline int partition_i(int* ids, int* keys, int low, int high) { return partitionKeys(ids, keys, low, high); }
inline int partition(int* ids, double* keys, int low, int high) { return partitionKeys(ids, keys, low, high); }
inline void q_swap_i(int* ids, int* keys, int i, int j) { q_swapKeys(ids, keys, i, j); }
inline void q_swap(int* ids, double* keys, int i, int j) { q_swapKeys(ids, keys, i, j); }
inline void quicksort_i(int* ids, int* keys, int low, int high) { quicksortKeys(ids, keys, low, high); }
inline void quicksort(int* ids, double* keys, int low, int high) { quicksortKeys(ids, keys, low, high); }

// Whole-array forms.
template <class Key>
void quicksortAll(std::vector<int>& ids, std::vector<Key>& keys) {
  if (!keys.empty()) quicksortKeys(ids.data(), keys.data(), 0, static_cast<int>(keys.size()) - 1);
}
