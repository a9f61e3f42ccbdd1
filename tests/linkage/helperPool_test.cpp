#include "linkage/helperPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(HelperPool, EveryTaskOnceForSeveralCallersAtOnce) {
  // Four callers share three helpers, each its own batches of tasks one
  // after another; no task is lost or run twice, and each call returns only
  // once its own tasks are done.
  helperPool pool(3);
  constexpr int kCallers = 4, kRounds = 200, kTasks = 37;
  std::vector<std::vector<std::atomic<int>>> runs(kCallers);
  for (auto& r : runs) r = std::vector<std::atomic<int>>(kRounds * kTasks);
  bool complete[kCallers] = {true, true, true, true};
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c)
    callers.emplace_back([&, c] {
      for (int round = 0; round < kRounds; ++round) {
        pool.run(kTasks, [&](int t) { runs[c][round * kTasks + t].fetch_add(1); });
        for (int t = 0; t < kTasks; ++t)
          if (runs[c][round * kTasks + t].load() != 1) complete[c] = false;
      }
    });
  for (std::thread& t : callers) t.join();
  for (int c = 0; c < kCallers; ++c) EXPECT_TRUE(complete[c]) << c;
}

TEST(HelperPool, WithoutHelpersTheCallerRunsEveryTaskInOrder) {
  helperPool none(0);
  std::vector<int> order;
  none.run(5, [&](int t) { order.push_back(t); });
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  none.run(0, [&](int) { order.push_back(-1); });
  EXPECT_EQ(order.size(), 5u);
}

}  // namespace
