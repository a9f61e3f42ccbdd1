#include "linkage/listingOrder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "services/gzipStream.h"

listingOrder::listingOrder(FILE* listing, bool compress, std::size_t budget)
    : listing_(listing), compress_(compress), budget_(budget) {}

listingOrder::~listingOrder() = default;

FILE* listingOrder::open(setListing& set, std::size_t index) {
  set.order_ = this;
  set.index_ = index;
  // The gzip member writes into a stream of ours, unbuffered: what it writes
  // is kept (or, once straight, passed on) in the order it comes.
  set.target_ = fopencookie(&set, "w", cookie_io_functions_t{nullptr, setListing::writeCompressed, nullptr, nullptr});
  if (!set.target_) return nullptr;
  std::setvbuf(set.target_, nullptr, _IONBF, 0);
  // Records that wait are compressed; without --compress-violations at the
  // fastest level, expanded when they go out.
  set.compressed_ = openGzipMember(set.target_, compress_ ? -1 : 1);
  if (set.compressed_) {
    set.records_ = fopencookie(
        &set, "w", cookie_io_functions_t{nullptr, setListing::writeRecords, nullptr, setListing::closeRecords});
  }
  if (!set.records_) {
    if (set.compressed_) std::fclose(set.compressed_);
    std::fclose(set.target_);
    set.compressed_ = set.target_ = nullptr;
  }
  return set.records_;
}

bool listingOrder::emit(setListing& set) {
  bool ok = !set.failed_;
  if (set.order_ && !set.straight_) ok = set.flushBuffered() && ok;
  set.freeBuffered();
  std::lock_guard<std::mutex> lock(mutex_);
  ++turn_;
  turnChanged_.notify_all();
  return ok;
}

std::size_t listingOrder::buffered() {
  std::lock_guard<std::mutex> lock(mutex_);
  return buffered_;
}

std::size_t listingOrder::mostBuffered() {
  std::lock_guard<std::mutex> lock(mutex_);
  return mostBuffered_;
}

bool listingOrder::isTurnOf(std::size_t index) {
  std::lock_guard<std::mutex> lock(mutex_);
  return turn_ == index;
}

bool listingOrder::reserve(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  buffered_ += bytes;
  mostBuffered_ = std::max(mostBuffered_, buffered_);
  return buffered_ <= budget_;
}

void listingOrder::release(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  buffered_ -= bytes;
}

bool listingOrder::waitForTurn(std::size_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  turnChanged_.wait(lock, [&] { return turn_ == index || cancelled_; });
  return !cancelled_;
}

void listingOrder::cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  cancelled_ = true;
  turnChanged_.notify_all();
}

listingOrder::setListing::~setListing() {
  if (records_) std::fclose(records_);
  freeBuffered();
}

// Both write functions return 0, never a negative count, when they fail (the
// C library requires it), and throw nothing into the C library's frames.
ssize_t listingOrder::setListing::writeRecords(void* cookie, const char* data, size_t size) {
  setListing& s = *static_cast<setListing*>(cookie);
  if (s.failed_) return 0;
  if (!s.straight_ && s.order_->isTurnOf(s.index_) && !s.goStraight()) return 0;  // its turn: no more waiting
  if (s.straight_ && !s.order_->compress_) {
    std::fwrite(data, 1, size, s.order_->listing_);  // a result stream: a failure there ends the run
    return static_cast<ssize_t>(size);
  }
  if (std::fwrite(data, 1, size, s.compressed_) != size) {
    s.failed_ = true;
    return 0;
  }
  if (s.overBudget_ && !s.straight_) {
    // The budget is spent: this set waits for its turn, then writes straight.
    if (!s.order_->waitForTurn(s.index_)) {
      s.failed_ = true;
      return 0;
    }
    if (!s.goStraight()) return 0;
  }
  return static_cast<ssize_t>(size);
}

int listingOrder::setListing::closeRecords(void* cookie) {
  setListing& s = *static_cast<setListing*>(cookie);
  s.records_ = nullptr;
  bool ok = !s.failed_;
  if (s.compressed_) ok = std::fclose(s.compressed_) == 0 && ok;  // the member's end
  s.compressed_ = nullptr;
  if (s.target_) std::fclose(s.target_);
  s.target_ = nullptr;
  ok = ok && !s.failed_;
  s.failed_ = !ok;
  return ok ? 0 : EOF;
}

ssize_t listingOrder::setListing::writeCompressed(void* cookie, const char* data, size_t size) {
  setListing& s = *static_cast<setListing*>(cookie);
  if (s.straight_) {
    std::fwrite(data, 1, size, s.order_->listing_);
    return static_cast<ssize_t>(size);
  }
  try {
    s.keep(data, size);
  } catch (const std::bad_alloc&) {
    s.failed_ = true;
    return 0;
  }
  s.counted_ += size;
  if (!s.order_->reserve(size)) s.overBudget_ = true;
  return static_cast<ssize_t>(size);
}

void listingOrder::setListing::keep(const char* data, std::size_t size) {
  while (size > 0) {
    const std::size_t room = blocks_.size() * kBlock - size_;
    if (room == 0) {
      blocks_.push_back(std::make_unique<char[]>(kBlock));
      continue;
    }
    const std::size_t n = std::min(room, size);
    std::memcpy(blocks_.back().get() + (kBlock - room), data, n);
    data += n;
    size -= n;
    size_ += n;
  }
}

bool listingOrder::setListing::goStraight() {
  try {
    return goStraightOrThrow();
  } catch (const std::bad_alloc&) {
    failed_ = true;
    return false;
  }
}

bool listingOrder::setListing::goStraightOrThrow() {
  bool ok = true;
  if (!order_->compress_) {
    // The member so far is finished into the buffer and expanded from there;
    // the rest of the records go out as they are.
    ok = std::fclose(compressed_) == 0;
    compressed_ = nullptr;
    std::fclose(target_);
    target_ = nullptr;
  }
  ok = flushBuffered() && ok;
  freeBuffered();
  straight_ = true;
  if (!ok) failed_ = true;
  return ok;
}

bool listingOrder::setListing::flushBuffered() {
  if (size_ == 0) return true;
  if (order_->compress_) {
    for (std::size_t b = 0, left = size_; left > 0; ++b) {
      const std::size_t n = std::min(left, kBlock);
      std::fwrite(blocks_[b].get(), 1, n, order_->listing_);
      left -= n;
    }
    return true;
  }
  gzipInflater inflater(order_->listing_);
  for (std::size_t b = 0, left = size_; left > 0; ++b) {
    const std::size_t n = std::min(left, kBlock);
    if (!inflater.feed(blocks_[b].get(), n)) return false;
    left -= n;
  }
  return inflater.finish();
}

void listingOrder::setListing::freeBuffered() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  size_ = 0;
  if (order_ && counted_ > 0) order_->release(counted_);
  counted_ = 0;
}
