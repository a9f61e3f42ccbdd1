#include "linkage/orderedPool.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "services/memoryLimits.h"

orderedPool::orderedPool(int threads, int window, admission admit)
    : window_(static_cast<std::size_t>(std::max(window, 1))), admit_(std::move(admit)) {
  // A thread the system cannot start (no room for its stack under an
  // address-space limit) leaves the pool with those that did start.
  for (int w = 0; w < threads; ++w) {
    try {
      workers_.emplace_back([this, w] { workerLoop(w); });
    } catch (const std::system_error&) {
      break;
    }
  }
  if (workers_.empty()) throw std::bad_alloc();
}

orderedPool::~orderedPool() { stop(); }

std::size_t orderedPool::submit(job work) {
  std::lock_guard<std::mutex> lock(mutex_);
  jobs_.push_back(std::move(work));
  done_.push_back(false);
  workAvailable_.notify_one();
  return done_.size() - 1;
}

void orderedPool::waitFor(std::size_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  jobDone_.wait(lock, [&] { return done_[index]; });
}

void orderedPool::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++released_;
  workAvailable_.notify_all();
}

void orderedPool::reconsider() {
  std::lock_guard<std::mutex> lock(mutex_);
  workAvailable_.notify_all();
}

std::size_t orderedPool::startedCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_;
}

void orderedPool::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Dropped jobs keep done_ false, so waitFor must not be called for them.
    jobs_.clear();
    workAvailable_.notify_all();
  }
  // The lock is free again here, because a worker needs it to see stopping_ and leave. Clearing
  // the list afterwards lets the destructor call stop a second time.
  for (std::thread& t : workers_)
    if (t.joinable()) t.join();
  workers_.clear();
}

void orderedPool::workerLoop(int worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    workAvailable_.wait(lock, [&] {
      // With window_ 4 and released_ 2, jobs up to index 5 may start. The admission test comes
      // last because it may count its own yes: it is asked only when a yes really starts the job.
      return stopping_ ||
             (!jobs_.empty() && started_ < released_ + window_ && (!admit_ || admit_(started_ == released_)));
    });
    if (stopping_) return;
    job work = std::move(jobs_.front());
    jobs_.pop_front();
    const std::size_t index = started_++;
    lock.unlock();
    work(worker);
    lock.lock();
    done_[index] = true;
    jobDone_.notify_all();
    if (admit_) workAvailable_.notify_all();
  }
}

int orderedPool_threadCount(int requested) {
  if (requested > 0) return requested;
  return orderedPool_defaultThreads(memoryLimits_usableProcessors(), memoryLimits_addressSpaceLimit(),
                                    memoryLimits_addressSpaceUsed(), memoryLimits_threadStack());
}

int orderedPool_defaultThreads(int processors, std::size_t addressLimit, std::size_t addressUsed,
                               std::size_t threadStack) {
  int threads = std::max(processors, 1);
  if (addressLimit == 0) return threads;
  // Each worker reserves its stack and, on its first allocation, a heap arena
  // of the C library's (64 MB of address space on 64-bit targets). The workers
  // may take half of what the limit leaves; the sets they solve need the rest.
  const std::size_t perWorker = threadStack + (std::size_t{64} << 20);
  const std::size_t room = addressLimit > addressUsed ? addressLimit - addressUsed : 0;
  const std::size_t fit = room / 2 / perWorker;
  return static_cast<int>(std::max<std::size_t>(1, std::min<std::size_t>(fit, static_cast<std::size_t>(threads))));
}
