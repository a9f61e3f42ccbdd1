#pragma once

#include <cstddef>
#include <functional>
#include <mutex>

// Decides when one more signature set may start beside those being solved,
// so that solving in parallel holds at most about twice the memory a serial
// run holds: a serial run peaks at what the run held when the linkage began
// plus its largest set, and the sets in flight here are admitted only while
// the resident memory stays within twice that.
//
// A set counts as pending from its admission until its system is built (or
// the set ends without one); each pending set is expected to add twice the
// largest system built so far (its buffers and scratch beside the system
// itself). Until a first system has been built only the oldest set starts,
// since there is nothing to expect from.
class memoryGate {
 public:
  using reading = std::function<std::size_t()>;
  // `resident` reads the resident memory in bytes; the first reading is the
  // run's at the start.
  explicit memoryGate(reading resident);

  // The pool's admission test: always yes for the oldest set.
  bool admit(bool oldest);
  // The set's system has been built, holding `footprint` bytes (0: the set
  // ended without one).
  void built(std::size_t footprint);

 private:
  std::mutex mutex_;
  reading resident_;
  std::size_t start_;
  std::size_t largest_ = 0;
  int pending_ = 0;
  int builtCount_ = 0;
};

// The process's resident memory in bytes (0 where it cannot be read).
std::size_t memoryGate_residentMemory();
