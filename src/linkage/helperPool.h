#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Threads that help one computation split into independent tasks: the
// caller of run() takes tasks itself and the helpers join in while they are
// free. Several threads may call run() at once (one signature set each); the
// helpers then share out their tasks as they come.
//
// Tasks must not depend on which thread runs them nor on their order: the
// callers (the blocked inverse) give every task its own rows or columns, so
// the result is the same with any number of helpers, none included.
class helperPool {
 public:
  // `helpers` threads (0: run() does every task on the calling thread).
  explicit helperPool(int helpers);
  ~helperPool();
  helperPool(const helperPool&) = delete;
  helperPool& operator=(const helperPool&) = delete;

  // Calls task(0) .. task(count - 1), each once, and returns when all have
  // returned.
  void run(int count, const std::function<void(int)>& task);

 private:
  struct batch {
    const std::function<void(int)>* task;
    int count;
    std::atomic<int> next{0};
    int done = 0;     // tasks finished, under the pool's lock
    int helpers = 0;  // helpers inside the batch, under the pool's lock
  };
  // Takes and runs tasks of `b` until none is left; returns how many it ran.
  static int work(batch& b);
  void helperLoop();

  std::mutex mutex_;
  std::condition_variable workAvailable_, batchDone_;
  std::deque<batch*> batches_;  // with tasks not yet taken
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
