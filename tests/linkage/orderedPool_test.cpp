#include "linkage/orderedPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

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

}  // namespace
