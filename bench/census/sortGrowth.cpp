// How the descending quicksort's time grows with the number of keys, on keys
// already in order (distinct, in runs of equal keys, in blocks shuffled
// inside) and on random keys: median of three sorts, and for up to 30,000
// keys the same partition steps by plain recursion, which sorts keys already
// in order in quadratic time. Both leave the same order (checked here too).
// Prints a markdown table. Built on request (target microanon-sort-growth);
// not part of the tests.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "setup/qsort.h"

namespace {

// The partition steps of the sort, left part then right part, by recursion.
void plainSort(std::vector<int>& ids, std::vector<int>& keys, int low, int high) {
  if (low >= high) return;
  const int p = partitionKeys(ids.data(), keys.data(), low, high);
  plainSort(ids, keys, low, p);
  plainSort(ids, keys, p + 1, high);
}

std::vector<int> keysOf(const std::string& kind, int n, std::mt19937& gen) {
  std::vector<int> k(n);
  for (int i = 0; i < n; ++i) {
    if (kind == "descending") k[i] = n - i;
    if (kind == "runs of equal keys") k[i] = (n - i) / 4;
    if (kind == "blocks of 10") k[i] = (n - i) / 10 * 10 + static_cast<int>(gen() % 10);
    if (kind == "random") k[i] = static_cast<int>(gen() % n);
  }
  return k;
}

template <class Sort>
double medianMs(const std::vector<int>& keys, Sort sort, std::vector<int>& ids) {
  std::vector<double> ms;
  for (int r = 0; r < 3; ++r) {
    std::vector<int> k = keys;
    ids.resize(k.size());
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<int>(i);
    const auto t0 = std::chrono::steady_clock::now();
    sort(ids, k);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[1];
}

}  // namespace

int main() {
  std::printf("| keys | n | sort (ms) | plain recursion (ms) |\n|---|---|---|---|\n");
  for (const std::string kind : {"descending", "runs of equal keys", "blocks of 10", "random"}) {
    for (int n : {10000, 30000, 100000, 1000000}) {
      std::mt19937 gen(n);
      const std::vector<int> keys = keysOf(kind, n, gen);
      std::vector<int> ids, plainIds;
      const double fast = medianMs(keys, [](std::vector<int>& i, std::vector<int>& k) { quicksortAll(i, k); }, ids);
      std::string plain = "—";
      if (n <= 30000) {
        const double ms = medianMs(
            keys, [](std::vector<int>& i, std::vector<int>& k) { plainSort(i, k, 0, static_cast<int>(k.size()) - 1); },
            plainIds);
        if (plainIds != ids) {
          std::printf("the orders differ for %s keys, n = %d\n", kind.c_str(), n);
          return 1;
        }
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", ms);
        plain = text;
      }
      std::printf("| %s | %d | %.1f | %s |\n", kind.c_str(), n, fast, plain.c_str());
    }
  }
  return 0;
}
