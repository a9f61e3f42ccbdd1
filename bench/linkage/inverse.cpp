// Benchmark helper of bench/linkage/run: the time of one Jacobian inverse by
// size, the plain sweeps against the blocked elimination on one thread and
// with helper threads, on matrices shaped like the linkage Jacobians (a fifth
// of the entries non-zero, a strong diagonal), and whether all give the same
// floats.
//
// Usage: microanon-inverse-timing [HELPERS] [SIZE...]   (default 14; 420 926 2884)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "linkage/helperPool.h"
#include "linkage/matrix.h"

namespace {

double seconds(const std::chrono::steady_clock::time_point& from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int helpers = argc > 1 ? std::atoi(argv[1]) : 14;
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {420, 926, 2884};
  helperPool pool(helpers);
  std::printf("| equations | sweeps (s) | blocked, 1 thread (s) | blocked, %d helpers (s) | same floats |\n", helpers);
  std::printf("|---|---|---|---|---|\n");
  for (int n : sizes) {
    std::mt19937 rng(static_cast<unsigned>(n));
    std::uniform_real_distribution<float> value(-10.0f, 10.0f), share(0.0f, 1.0f);
    mR a(n, n);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) a.at(i, j) = share(rng) < 0.2f ? value(rng) : 0.0f;
      a.at(i, i) += 30.0f;
    }
    mR sweeps, blocked, helped;
    auto t = std::chrono::steady_clock::now();
    inverse_mR_bySweeps(a, sweeps);
    const double tSweeps = seconds(t);
    t = std::chrono::steady_clock::now();
    inverse_mR_blocked(a, blocked, kPanel, nullptr);
    const double tBlocked = seconds(t);
    t = std::chrono::steady_clock::now();
    inverse_mR_blocked(a, helped, kPanel, &pool);
    const double tHelped = seconds(t);
    const bool same = sweeps.element == blocked.element && sweeps.element == helped.element;
    std::printf("| %d | %.3f | %.3f | %.3f | %s |\n", n, tSweeps, tBlocked, tHelped, same ? "yes" : "NO");
  }
  return 0;
}
