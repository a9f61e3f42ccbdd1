/*
 * Worker threads take jobs from the front of a queue and run them outside the lock, while the
 * caller collects results by index. One mutex guards the queue and the counters; workAvailable_
 * wakes workers when a start may have become possible or the pool stops, and jobDone_ wakes the
 * waiting caller.
 */
#include "linkage/orderedPool.h"

#include <algorithm>
#include <utility>

// A window below 1 is raised to 1, since no job could start otherwise.
orderedPool::orderedPool(int threads, int window, admission admit)
    : window_(static_cast<std::size_t>(std::max(window, 1))), admit_(std::move(admit)) {
  for (int w = 0; w < threads; ++w) workers_.emplace_back([this, w] { workerLoop(w); });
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
  const unsigned hardware = std::thread::hardware_concurrency();
  // hardware_concurrency returns 0 when the number is not known.
  return hardware == 0 ? 1 : static_cast<int>(hardware);
}
