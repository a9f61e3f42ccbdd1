#pragma once

#include <cstddef>
#include <functional>
#include <mutex>

// Decides when one more signature set may start beside those being solved,
// so that solving side by side holds about as much memory again as a serial
// run, not as much again per worker thread.
//
// A serial run holds what the run held when the linkage began (its data and
// groups) plus the signatures of the sizes at hand plus one set's system; the
// sets in flight here are admitted while the resident memory stays below a
// ceiling of twice what was held at the start plus room for
// `roomForLargest` systems as large as the largest built so far. A set counts
// as pending from its admission until its system is built (or the set ends
// without one), and each pending set is expected to add as much as that
// largest system. Until a first system has been built only the oldest set
// starts, since there is nothing to expect from; the oldest set not yet
// emitted always starts, so that the run goes on.
class memoryGate {
 public:
  using reading = std::function<std::size_t()>;
  static constexpr std::size_t roomForLargest = 7;

  // `resident` reads the resident memory in bytes; its first reading is the
  // run's at the start. Under an address-space limit (`addressLimit` bytes,
  // 0: none), a set also waits while the address space in use
  // (`addressSpace`) and the expected systems would pass three quarters of
  // the limit: the threads' stacks and heap arenas take address space that
  // the resident memory does not show.
  explicit memoryGate(reading resident, reading addressSpace = {}, std::size_t addressLimit = 0);

  // The pool's admission test (yes for the oldest set).
  bool admit(bool oldest);
  // The set's system has been built, holding `footprint` bytes (0: the set
  // ended without one).
  void built(std::size_t footprint);
  // Called (without the gate's lock) after every built(): the pool asks its
  // admission test again, so that a set held back before the first system was
  // built starts while a long set is still being solved. Set before any set runs.
  void onBuilt(std::function<void()> wake);

 private:
  std::mutex mutex_;
  std::function<void()> wake_;
  reading resident_;
  reading addressSpace_;
  std::size_t addressLimit_;
  std::size_t start_;
  std::size_t largest_ = 0;
  int pending_ = 0;
  int builtCount_ = 0;
};
