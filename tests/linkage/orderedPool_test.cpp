#include "linkage/orderedPool.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "linkage/memoryGate.h"

namespace {

TEST(OrderedPool, ResultsAreTakenInOrderAndNoJobRunsBeyondTheWindow) {
  // Early jobs take longest, so later ones finish first; at most `window`
  // jobs past the released ones may have started at any time.
  const int jobs = 24, window = 3;
  std::vector<int> result(jobs, -1);
  std::atomic<int> started{0}, released{0}, worstLead{0};
  {
    orderedPool pool(4, window);
    for (int i = 0; i < jobs; ++i) {
      pool.submit([&, i](int worker) {
        const int lead = ++started - released.load();
        int seen = worstLead.load();
        while (lead > seen && !worstLead.compare_exchange_weak(seen, lead)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 4 == 0 ? 20 : 1));
        result[i] = i * 10 + (worker >= 0 && worker < 4 ? 0 : 1);
      });
    }
    for (int i = 0; i < jobs; ++i) {
      pool.waitFor(i);
      EXPECT_EQ(result[i], i * 10) << i;
      ++released;
      pool.release();
    }
  }
  EXPECT_LE(worstLead.load(), window);
}

TEST(OrderedPool, AnAdmissionTestHoldsBackAllButTheOldest) {
  // Admitting only the oldest job runs them one at a time, in order.
  std::atomic<int> running{0}, worst{0};
  std::vector<int> order;
  std::vector<bool> askedOldest;
  {
    orderedPool pool(4, 8, [&](bool oldest) {
      askedOldest.push_back(oldest);
      return oldest;
    });
    for (int i = 0; i < 6; ++i)
      pool.submit([&, i](int) {
        const int now = ++running;
        int seen = worst.load();
        while (now > seen && !worst.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        order.push_back(i);
        --running;
      });
    for (int i = 0; i < 6; ++i) {
      pool.waitFor(i);
      pool.release();
    }
  }
  EXPECT_EQ(worst.load(), 1);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_NE(std::find(askedOldest.begin(), askedOldest.end(), false), askedOldest.end());
}

TEST(OrderedPool, StopDropsTheJobsNotStarted) {
  std::atomic<int> ran{0};
  orderedPool pool(2, 2);
  for (int i = 0; i < 10; ++i) pool.submit([&](int) { ++ran; });
  pool.waitFor(0);
  pool.stop();
  EXPECT_LE(ran.load(), 2);  // nothing was released: only the first window ran
  EXPECT_EQ(orderedPool_threadCount(3), 3);
  EXPECT_GE(orderedPool_threadCount(0), 1);
}

// A set held back until a first system is built starts as soon as it is built,
// while the first set is still being solved (a listing of hours, say), not
// only once that set ends.
TEST(OrderedPool, ASetHeldBackStartsOnceTheFirstSystemIsBuilt) {
  memoryGate gate([] { return std::size_t{10} << 20; });
  orderedPool pool(2, 4, [&gate](bool oldest) { return gate.admit(oldest); });
  gate.onBuilt([&pool] { pool.reconsider(); });
  std::atomic<bool> secondStarted{false};
  pool.submit([&](int) {
    gate.built(1 << 20);
    for (int i = 0; i < 500 && !secondStarted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  pool.submit([&](int) {
    secondStarted = true;
    gate.built(0);
  });
  pool.waitFor(0);
  EXPECT_TRUE(secondStarted);
  pool.release();
  pool.waitFor(1);
  pool.release();
}

// The default: one worker per usable processor, as many as fit in half of what
// an address-space limit leaves (each takes its stack and a 64 MB heap arena),
// and never none.
TEST(OrderedPool, TheDefaultThreadCountStaysWithinTheProcessorsAndTheAddressSpace) {
  constexpr std::size_t MB = std::size_t{1} << 20;
  struct countCase {
    int processors;
    std::size_t limit, used;
    int threads;
  };
  const countCase cases[] = {
      {15, 0, 100 * MB, 15},          // no limit
      {8, 0, 100 * MB, 8},            // an affinity mask of 8 processors
      {15, 1000 * MB, 120 * MB, 6},   // (1000 - 120) / 2 / 72
      {15, 500 * MB, 120 * MB, 2},    //
      {15, 100 * MB, 60 * MB, 1},     // no room: still one
      {15, 100 * MB, 200 * MB, 1},    // beyond the limit already
      {2, 100000 * MB, 100 * MB, 2},  // the processors bound it
      {0, 0, 0, 1},
  };
  for (const countCase& c : cases)
    EXPECT_EQ(orderedPool_defaultThreads(c.processors, c.limit, c.used, 8 * MB), c.threads)
        << c.processors << " " << c.limit / MB << " " << c.used / MB;
  // The process's own: within its affinity mask.
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  EXPECT_LE(orderedPool_threadCount(0), CPU_COUNT(&set));
}

}  // namespace
