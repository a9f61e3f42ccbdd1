/*
 * Checks that quicksort_i, for int keys, and quicksort, for double keys, sort in descending order
 * and carry an id array along with the keys. Equal keys make several id orders possible, and the
 * tests accept just the one that the recursive Hoare sort in reference::sort leaves. They run both
 * on copies of the same input and compare the ids, or use small inputs with known results. Bounds
 * are inclusive at both ends.
 */
#include "setup/qsort.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "setup/referenceSort.h"

namespace {

// The reference recurses as deep as a sorted array is long: run it on a thread
// with a stack large enough for that.
template <class Key>
void referenceSortOnBigStack(std::vector<int>& ids, std::vector<Key>& keys) {
  // pthread_create passes a single pointer, so the two arrays travel in one struct. It lives on
  // this function's stack, which pthread_join keeps valid until the thread has finished.
  struct job {
    std::vector<int>* ids;
    std::vector<Key>* keys;
  } j{&ids, &keys};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 1 GiB leaves roughly 10 KB per level for a recursion 100000 deep, the array length used below.
  pthread_attr_setstacksize(&attr, size_t(1) << 30);
  pthread_t thread;
  auto body = [](void* p) -> void* {
    job* w = static_cast<job*>(p);
    reference::sort(*w->ids, *w->keys, 0, static_cast<int>(w->keys->size()) - 1);
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, &j), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

std::vector<int> iota(int n) {
  std::vector<int> v(n);
  for (int i = 0; i < n; ++i) v[i] = i;
  return v;
}

// The overloads let a typed test call the entry point that fits its key type. The upper bound is
// the last index, so empty arrays give the range 0 to -1.
void sortWith(std::vector<int>& ids, std::vector<int>& keys) {
  quicksort_i(ids.data(), keys.data(), 0, static_cast<int>(keys.size()) - 1);
}
void sortWith(std::vector<int>& ids, std::vector<double>& keys) {
  quicksort(ids.data(), keys.data(), 0, static_cast<int>(keys.size()) - 1);
}

template <class Key>
class QuickSort : public ::testing::Test {};
using KeyTypes = ::testing::Types<int, double>;
TYPED_TEST_SUITE(QuickSort, KeyTypes);

TYPED_TEST(QuickSort, LeavesTheExactOrderOfTheHoarePartition) {
  struct example {
    std::vector<int> keys, wantKeys, wantIds;
  };
  // Third example: pivot 3 first exchanges the outer 3s, giving ids 2 1 0, and the split falls at
  // index 1. Sorting 0..1 then swaps 3 and 5, which leaves ids 1 2 0, so equal keys do not keep
  // their input order.
  const example examples[] = {
      {{2, 1, 0, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {5, 4, 3, 0, 1, 2}},
      {{7, 7, 7, 7, 7}, {7, 7, 7, 7, 7}, {3, 2, 4, 0, 1}},
      {{3, 5, 3}, {5, 3, 3}, {1, 2, 0}},
  };
  for (const example& e : examples) {
    std::vector<TypeParam> keys(e.keys.begin(), e.keys.end());
    std::vector<int> ids = iota(static_cast<int>(keys.size()));
    sortWith(ids, keys);
    EXPECT_EQ(ids, e.wantIds);
    EXPECT_EQ(keys, std::vector<TypeParam>(e.wantKeys.begin(), e.wantKeys.end()));
  }
}

TYPED_TEST(QuickSort, EmptyRangeOrSingleElementIsLeftAlone) {
  std::vector<TypeParam> keys = {1, 3, 2};
  std::vector<int> ids = {10, 11, 12};
  if constexpr (std::is_same_v<TypeParam, int>) {
    quicksort_i(ids.data(), keys.data(), 1, 1);
    quicksort_i(ids.data(), keys.data(), 2, 1);
  } else {
    quicksort(ids.data(), keys.data(), 1, 1);
    quicksort(ids.data(), keys.data(), 2, 1);
  }
  EXPECT_EQ(keys, (std::vector<TypeParam>{1, 3, 2}));
  EXPECT_EQ(ids, (std::vector<int>{10, 11, 12}));
}

TYPED_TEST(QuickSort, MatchesThePlainRecursiveSortOnManyEqualKeys) {
  // Random keys from a small range: the order among equal keys is where a
  // reworded partition would show.
  std::mt19937 gen(7);
  for (int round = 0; round < 50; ++round) {
    const int n = 1 + static_cast<int>(gen() % 300);
    std::vector<TypeParam> keys(n);
    // Doubles become quarters from 0 to 1.25, so keys cut down to whole numbers would merge and
    // change the order; ints are divided by 1 and stay 0 to 5.
    for (auto& k : keys) k = static_cast<TypeParam>(gen() % 6) / (std::is_same_v<TypeParam, int> ? 1 : 4);
    std::vector<TypeParam> refKeys = keys;
    std::vector<int> ids = iota(n), refIds = iota(n);
    sortWith(ids, keys);
    reference::sort(refIds, refKeys, 0, n - 1);
    ASSERT_EQ(ids, refIds) << "round " << round;
    ASSERT_EQ(keys, refKeys) << "round " << round;
  }
}

TEST(QuickSortLong, AlreadySortedArraySortsLikeThePlainRecursion) {
  // 100000 keys already in descending order, in pairs of equal keys: every
  // partition splits off one element, so the plain recursion is as deep as the
  // array is long; the bounded sort must leave the same order.
  const int n = 100000;
  std::vector<int> keys(n);
  for (int i = 0; i < n; ++i) keys[i] = (n - i) / 2;
  std::vector<int> refKeys = keys;
  std::vector<int> ids = iota(n), refIds = iota(n);
  sortWith(ids, keys);
  referenceSortOnBigStack(refIds, refKeys);
  EXPECT_EQ(ids, refIds);
  EXPECT_EQ(keys, refKeys);
  EXPECT_EQ(ids[0], 0);  // key 50000 stands alone
  // Equal neighbours come out exchanged, ids 1 and 2 as 2 and 1, since the scans stop at keys
  // equal to the pivot and swap them.
  EXPECT_EQ((std::vector<int>(ids.begin() + 1, ids.begin() + 5)), (std::vector<int>{2, 1, 4, 3}));
}

TEST(QuickSortParts, PartitionReturnsTheSplitAndSwapsBothArrays) {
  std::vector<int> keys = {2, 1, 0, 3, 4, 5};
  std::vector<int> ids = iota(6);
  const int p = partition_i(ids.data(), keys.data(), 0, 5);
  // pivot 2: 5 and 2 exchange, then 4 and 1, 3 and 0; the scans cross at 2.
  EXPECT_EQ(p, 2);
  EXPECT_EQ(keys, (std::vector<int>{5, 4, 3, 0, 1, 2}));
  EXPECT_EQ(ids, (std::vector<int>{5, 4, 3, 2, 1, 0}));
  q_swap_i(ids.data(), keys.data(), 0, 5);
  EXPECT_EQ(keys.front(), 2);
  EXPECT_EQ(ids.front(), 0);
}

// Inputs the plain recursion handles in quadratic time or that stress the
// cut search, and random ones: the sort must leave the plain recursion's
// exact order of the ids (the keys come out sorted either way). Ranges that
// start and end inside the array too.
TYPED_TEST(QuickSort, SameOrderAsThePlainRecursionOnOrderedAndAdversarialInputs) {
  std::mt19937 gen(1103);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  using pattern = std::vector<int> (*)(int, std::mt19937&);
  const std::vector<std::pair<const char*, pattern>> patterns = {
      {"descending, distinct",
       [](int n, std::mt19937&) {
         std::vector<int> k(n);
         for (int i = 0; i < n; ++i) k[i] = n - i;
         return k;
       }},
      {"descending, runs of equal keys",
       [](int n, std::mt19937& g) {
         std::vector<int> k(n);
         int v = n;
         for (int i = 0; i < n; ++i) {
           if (g() % 4 == 0) --v;
           k[i] = v;
         }
         return k;
       }},
      {"ascending",
       [](int n, std::mt19937&) {
         std::vector<int> k(n);
         for (int i = 0; i < n; ++i) k[i] = i;
         return k;
       }},
      {"all equal", [](int n, std::mt19937&) { return std::vector<int>(n, 7); }},
      {"descending blocks, shuffled inside",
       [](int n, std::mt19937& g) {
         std::vector<int> k(n);
         // Blocks lie 10 apart and the random part is at most 4, so different blocks do not
         // overlap: n - i = 57 gives 50 to 54, and 49 gives 40 to 44.
         for (int i = 0; i < n; ++i) k[i] = (n - i) / 10 * 10 + static_cast<int>(g() % 5);
         return k;
       }},
      {"descending with a smallest key in front",
       [](int n, std::mt19937&) {
         std::vector<int> k(n);
         // The pivot is the smallest key, so it moves to the end and is split off alone: -1 4 3 2
         // 1 becomes 1 4 3 2 and -1, where the left part starts with its smallest key again.
         k[0] = -1;
         for (int i = 1; i < n; ++i) k[i] = n - i;
         return k;
       }},
      {"descending with a few swaps",
       [](int n, std::mt19937& g) {
         std::vector<int> k(n);
         for (int i = 0; i < n; ++i) k[i] = n - i;
         for (int s = 0; s < 5; ++s) std::swap(k[g() % n], k[g() % n]);
         return k;
       }},
      {"organ pipe",
       [](int n, std::mt19937&) {
         std::vector<int> k(n);
         for (int i = 0; i < n; ++i) k[i] = std::min(i, n - i);
         return k;
       }},
      {"sawtooth",
       [](int n, std::mt19937&) {
         std::vector<int> k(n);
         for (int i = 0; i < n; ++i) k[i] = i % 17;
         return k;
       }},
      {"random, few values",
       [](int n, std::mt19937& g) {
         std::vector<int> k(n);
         for (int& v : k) v = static_cast<int>(g() % 6);
         return k;
       }},
      {"random",
       [](int n, std::mt19937& g) {
         std::vector<int> k(n);
         for (int& v : k) v = static_cast<int>(g() % 100000);
         return k;
       }},
  };
  for (const auto& [name, make] : patterns)
    for (int round = 0; round < 6; ++round) {
      const int n = round == 0 ? pick(1, 70) : pick(70, 3000);
      const std::vector<int> base = make(n, gen);
      std::vector<TypeParam> keys(base.begin(), base.end()), refKeys = keys;
      std::vector<int> ids = iota(n), refIds = ids;
      // Rounds 2 and 5 sort an inner range. The arrays are still compared in full, which also
      // shows that nothing outside low..high moved.
      const int low = round % 3 == 2 ? pick(0, n / 3) : 0;
      const int high = round % 3 == 2 ? pick(low, n - 1) : n - 1;
      if constexpr (std::is_same_v<TypeParam, int>)
        quicksort_i(ids.data(), keys.data(), low, high);
      else
        quicksort(ids.data(), keys.data(), low, high);
      reference::sort(refIds, refKeys, low, high);
      ASSERT_EQ(ids, refIds) << name << ", n " << n << ", range " << low << ".." << high;
      ASSERT_EQ(keys, refKeys) << name;
    }
}

// Keys with NaN have no total order: the sort then does the partition steps
// alone, as the plain recursion.
TEST(QuickSortNaN, KeysWithNaNSortAsThePlainRecursion) {
  std::mt19937 gen(5);
  for (int round = 0; round < 50; ++round) {
    const int n = 70 + static_cast<int>(gen() % 200);
    std::vector<double> keys(n);
    // Roughly one key in nine is NaN. Ordering comparisons with it are false, so both scans stop
    // there as they do at an equal key.
    for (int i = 0; i < n; ++i) keys[i] = gen() % 9 == 0 ? std::nan("") : static_cast<double>(n - i);
    std::vector<double> refKeys = keys;
    std::vector<int> ids = iota(n), refIds = ids;
    quicksort(ids.data(), keys.data(), 0, n - 1);
    reference::sort(refIds, refKeys, 0, n - 1);
    // The keys are not compared: NaN differs from itself, so identical arrays would fail.
    ASSERT_EQ(ids, refIds) << "round " << round;
  }
}

}  // namespace
