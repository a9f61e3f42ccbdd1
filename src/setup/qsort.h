#pragma once

#include <algorithm>
#include <type_traits>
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

// Clean cuts of keys[low..high]: positions m (low <= m < high) where every key
// of low..m is larger than every key of m+1..high. With totally ordered keys
// (no NaN), such a range sorts exactly as its two parts sorted one after the
// other: a pivot taken from the first part exceeds every key of the second,
// so a partition's scans and swaps stay within the first part and return a
// split inside it, and the part right of the split is cut at m again. A range
// already in descending order is cut between every two distinct keys and so
// sorts in linear time plus its runs of equal keys, where the plain recursion
// would peel one element per pass (quadratic).
//
// Marks cut[m] = 1 at every clean cut of the range (other entries of the range
// 0) and returns their number; `scratch` holds the suffix maxima.
template <class Key>
int markCleanCuts(const Key* keys, int low, int high, std::vector<Key>& scratch, std::vector<unsigned char>& cut) {
  if constexpr (std::is_floating_point_v<Key>) {
    for (int i = low; i <= high; ++i)
      if (keys[i] != keys[i]) return 0;  // NaN: no total order
  }
  Key suffixMax = keys[high];
  for (int i = high; i > low; --i) {
    if (keys[i] > suffixMax) suffixMax = keys[i];
    scratch[i] = suffixMax;  // the largest key of i..high
  }
  int cuts = 0;
  Key prefixMin = keys[low];
  for (int m = low; m < high; ++m) {
    if (keys[m] < prefixMin) prefixMin = keys[m];
    cut[m] = prefixMin > scratch[m + 1];
    cuts += cut[m];
  }
  return cuts;
}

template <class Key>
struct cleanCutScratch {
  std::vector<Key> suffixMax;
  std::vector<unsigned char> cut;
};

// Sorts positions low..high (inclusive) from largest to smallest key with the
// partition steps of the plain recursive sort (sort low..p, then p + 1..high),
// leaving exactly its order, equal keys included. Two things keep the cost and
// the stack down without changing that order: a range with clean cuts is
// sorted part by part (the largest part last, by iteration), and of the two
// halves of a partition the smaller is sorted by recursion and the larger by
// iteration (the halves are disjoint). Cuts are looked for in the whole range
// and after a partition that splits off less than a sixteenth, the pattern of
// ordered input.
template <class Key>
void quicksortCut(int* ids, Key* keys, int low, int high, cleanCutScratch<Key>& scratch, bool lookForCuts) {
  while (low < high) {
    if (lookForCuts && markCleanCuts(keys, low, high, scratch.suffixMax, scratch.cut) > 0) {
      // Parts between cuts; the cut flags of a later part stay as marked here,
      // since sorting a part writes flags inside that part only.
      int largestLow = low, largestHigh = low - 1;
      for (int start = low; start <= high;) {
        int end = start;
        while (end < high && !scratch.cut[end]) ++end;
        if (end - start > largestHigh - largestLow) {
          if (largestHigh >= largestLow) quicksortCut(ids, keys, largestLow, largestHigh, scratch, false);
          largestLow = start;
          largestHigh = end;
        } else {
          quicksortCut(ids, keys, start, end, scratch, false);
        }
        start = end + 1;
      }
      low = largestLow;
      high = largestHigh;
      lookForCuts = false;  // a part has no clean cut of its own
      continue;
    }
    const int p = partitionKeys(ids, keys, low, high);
    const int left = p - low + 1, right = high - p;
    lookForCuts = std::min(left, right) * 16 < high - low + 1;
    if (left < right) {
      quicksortCut(ids, keys, low, p, scratch, lookForCuts);
      low = p + 1;
    } else {
      quicksortCut(ids, keys, p + 1, high, scratch, lookForCuts);
      high = p;
    }
  }
}

// The partition steps alone (no search for cuts), for short ranges.
template <class Key>
void quicksortShort(int* ids, Key* keys, int low, int high) {
  while (low < high) {
    const int p = partitionKeys(ids, keys, low, high);
    if (p - low < high - p) {
      quicksortShort(ids, keys, low, p);
      low = p + 1;
    } else {
      quicksortShort(ids, keys, p + 1, high);
      high = p;
    }
  }
}

template <class Key>
void quicksortKeys(int* ids, Key* keys, int low, int high) {
  if (high - low < 64) {
    quicksortShort(ids, keys, low, high);
    return;
  }
  cleanCutScratch<Key> scratch;
  scratch.suffixMax.resize(high + 1);
  scratch.cut.assign(high + 1, 0);
  quicksortCut(ids, keys, low, high, scratch, true);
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
