#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of worker threads running jobs whose results the caller takes
// in submission order. Job i starts only while fewer than `window` jobs at or
// after the oldest one not yet released are waiting, so the results held at
// any moment stay bounded however long one job takes.
//
// The caller submits jobs, waits for the oldest one (waitFor), uses its
// result and releases it (release), in order. A job receives the number of its
// worker (0 .. threads - 1), so that it can use that worker's own scratch.
//
// An admission test, when given, is asked under the pool's lock each time a
// job could start (again whenever a job ends or is released), with whether
// that job is the oldest one not yet released; the job starts when it says
// yes. It must say yes to the oldest, so that the caller's wait ends.
class orderedPool {
 public:
  using job = std::function<void(int worker)>;
  using admission = std::function<bool(bool oldest)>;

  // Starts the workers; fewer when the system cannot start them all, and
  // std::bad_alloc when it can start none.
  orderedPool(int threads, int window, admission admit = {});
  ~orderedPool();  // stops and joins the workers
  orderedPool(const orderedPool&) = delete;
  orderedPool& operator=(const orderedPool&) = delete;

  // Index of the new job, counted from 0 in submission order.
  std::size_t submit(job work);
  // Blocks until job `index` has run.
  void waitFor(std::size_t index);
  // The caller is done with the oldest job's result: one more job may start.
  void release();
  // Asks the admission test again for the next job (what it reads changed).
  void reconsider();
  // Number of jobs started so far.
  std::size_t startedCount();
  // Starts no further job and joins the workers after their current jobs.
  void stop();

 private:
  void workerLoop(int worker);

  std::mutex mutex_;
  std::condition_variable workAvailable_, jobDone_;
  std::deque<job> jobs_;      // jobs not yet started, in order, the first at index started_
  std::vector<bool> done_;    // per job index
  std::size_t started_ = 0;   // jobs taken by a worker
  std::size_t released_ = 0;  // jobs whose result the caller released
  std::size_t window_;
  admission admit_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// Number of worker threads for `requested`. 0: one per processor the process
// may run on (its affinity mask), and no more than fit in half of what an
// address-space limit leaves (orderedPool_defaultThreads).
int orderedPool_threadCount(int requested);

// The default for `processors` usable processors, an address-space limit
// (0: none), the address space in use and the stack of a thread: at least 1.
int orderedPool_defaultThreads(int processors, std::size_t addressLimit, std::size_t addressUsed,
                               std::size_t threadStack);
