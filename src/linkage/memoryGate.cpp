#include "linkage/memoryGate.h"

#include <algorithm>
#include <utility>

memoryGate::memoryGate(reading resident, reading addressSpace, std::size_t addressLimit)
    : resident_(std::move(resident)),
      addressSpace_(std::move(addressSpace)),
      addressLimit_(addressLimit),
      start_(resident_()) {}

bool memoryGate::admit(bool oldest) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!oldest) {
    if (builtCount_ == 0) return false;
    const std::size_t ceiling = 2 * start_ + roomForLargest * largest_;
    const std::size_t expected = largest_ * static_cast<std::size_t>(pending_ + 1);
    if (resident_() + expected > ceiling) return false;
    // Under an address-space limit a quarter of it stays free for the sets
    // being solved to grow into.
    if (addressLimit_ != 0 && addressSpace_ && addressSpace_() + expected > addressLimit_ / 4 * 3) return false;
  }
  ++pending_;
  return true;
}

void memoryGate::built(std::size_t footprint) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --pending_;
    ++builtCount_;
    largest_ = std::max(largest_, footprint);
  }
  // Sets held back may start now, without waiting for one to end.
  if (wake_) wake_();
}

void memoryGate::onBuilt(std::function<void()> wake) { wake_ = std::move(wake); }

