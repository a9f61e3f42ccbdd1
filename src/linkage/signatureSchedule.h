#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

#include "linkage/memoryGate.h"
#include "services/memoryLimits.h"
#include "signature/signature.h"

// The order of a linkage run's signature sets: the sets of size 1, then those
// of each next size built from the last, until a size has none; for each set
// in that order: solve, emit, release. Serially the sets are solved one after
// another on the calling thread, writing straight through. In parallel they
// are solved on worker threads under the memory gate (memoryGate.h), each
// into buffers of its own, and emitted strictly in set order, so that every
// byte written and every contribution taken is the serial run's.

// One signature set as the schedule hands it to the solver.
class scheduledSet {
 public:
  scheduledSet(const sigGroup& signatures, int size, int index, int count, memoryGate* gate)
      : signatures(signatures), size(size), index(index), count(count), gate_(gate) {}
  ~scheduledSet() { systemBuilt(0); }
  scheduledSet(const scheduledSet&) = delete;
  scheduledSet& operator=(const scheduledSet&) = delete;

  const sigGroup& signatures;
  int size;   // the signature size, from 1
  int index;  // the set's place among the sets of its size, from 0
  int count;  // the sets of its size

  // The set's system has been built and holds `footprint` bytes: the gate
  // may admit further sets against it. Counts once; a set that ends without
  // a system needs no call.
  void systemBuilt(std::size_t footprint) {
    if (gate_) gate_->built(footprint);
    gate_ = nullptr;
  }

 private:
  memoryGate* gate_;  // null serially, and once told
};

// What a solved set hands back to the schedule.
struct setContribution {
  // Not empty: the run stops with this message at the set's turn, after the
  // set's own lines.
  std::string error;
  // What the set adds to the run's totals, called at its turn on the calling
  // thread, in set order (may be empty).
  std::function<void()> take;
};

// Solves one set, writing its lines to progressStream() and its records to
// `records`. In parallel it runs on a worker thread beside other sets, so it
// may only read what the sets share.
using setSolver = std::function<setContribution(scheduledSet& set, FILE* records)>;
// The next size's sets from the sets of one size.
using setLevelBuilder = std::function<sigGroupGroup(const sigGroupGroup& level)>;

struct signatureScheduleSettings {
  // 1: serially on the calling thread; more: that many worker threads.
  int workers = 1;
  // Each set's records go to the listing as one gzip member (none for a set
  // without records), the same bytes serially and in parallel.
  bool compressRecords = false;
  // The gate's reading of the resident memory.
  memoryGate::reading residentMemory = memoryLimits_residentUsed;
};

// Runs every set from `first` on, writing " ~~~~ Processing signature of size
// %d...\n" before the sets of each size and every set's lines to the calling
// thread's progressStream(), and the records to `listing`. Returns the error
// of the first set that gave one (nothing after it is emitted or taken), or
// an empty text. In parallel the allocator is tuned for the run's duration
// (allocatorTuning.h) and put back before the return.
std::string signatureSchedule_run(sigGroupGroup first, const setLevelBuilder& next, const setSolver& solve,
                                  FILE* listing, const signatureScheduleSettings& settings);
