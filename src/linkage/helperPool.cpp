#include "linkage/helperPool.h"

#include <algorithm>
#include <system_error>

helperPool::helperPool(int helpers) {
  // A helper the system cannot start (no room for its stack under an
  // address-space limit) leaves the pool with those that did start; with
  // none, run() does every task on its caller, with the same result.
  for (int i = 0; i < helpers; ++i) {
    try {
      threads_.emplace_back([this] { helperLoop(); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

helperPool::~helperPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    workAvailable_.notify_all();
  }
  for (std::thread& t : threads_) t.join();
}

int helperPool::work(batch& b) {
  int ran = 0;
  for (int i; (i = b.next.fetch_add(1)) < b.count; ++ran) (*b.task)(i);
  return ran;
}

void helperPool::run(int count, const std::function<void(int)>& task) {
  if (count <= 0) return;
  if (threads_.empty() || count == 1) {
    for (int i = 0; i < count; ++i) task(i);
    return;
  }
  batch b;
  b.task = &task;
  b.count = count;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batches_.push_back(&b);
    workAvailable_.notify_all();
  }
  const int ran = work(b);
  std::unique_lock<std::mutex> lock(mutex_);
  b.done += ran;
  // Every task is taken: the batch leaves the queue, and the call returns
  // once no helper is inside it any more.
  batches_.erase(std::remove(batches_.begin(), batches_.end(), &b), batches_.end());
  batchDone_.wait(lock, [&] { return b.done == b.count && b.helpers == 0; });
}

void helperPool::helperLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    workAvailable_.wait(lock, [&] { return stopping_ || !batches_.empty(); });
    if (stopping_) return;
    batch* b = batches_.front();
    if (b->next.load() >= b->count) {
      // Every task taken: the batch waits only for those still running.
      batches_.pop_front();
      continue;
    }
    ++b->helpers;
    lock.unlock();
    const int ran = work(*b);
    lock.lock();
    b->done += ran;
    if (--b->helpers == 0 && b->done == b->count) batchDone_.notify_all();
  }
}
