#include "linkage/allocatorTuning.h"

#include <algorithm>
#include <cstdlib>  // defines __GLIBC__ on the GNU C library, tested below

// Only the C library's own allocator is tuned: under AddressSanitizer the
// sanitizer's allocator serves every block, and trimming the C library's
// unused arenas from several threads at once has crashed inside malloc_trim.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define MICROANON_TUNE_GLIBC_ALLOCATOR 1
#include <malloc.h>
#endif

bool allocatorTuning::setMmapThreshold(int threshold) {
#ifdef MICROANON_TUNE_GLIBC_ALLOCATOR
  return mallopt(M_MMAP_THRESHOLD, threshold) == 1;
#else
  (void)threshold;
  return false;
#endif
}

allocatorTuning::allocatorTuning(setter set) : set_(set), active_(set_(tunedThreshold)) {}

allocatorTuning::~allocatorTuning() {
  if (active_) set_(defaultThreshold);
}

void allocatorTuning::releaseFreeMemory() {
#ifdef MICROANON_TUNE_GLIBC_ALLOCATOR
  malloc_trim(0);
#endif
}

void allocatorTuning::limitArenas(std::size_t addressLimit) {
#ifdef MICROANON_TUNE_GLIBC_ALLOCATOR
  if (addressLimit == 0) return;
  const std::size_t arena = std::size_t{64} << 20;
  mallopt(M_ARENA_MAX, static_cast<int>(std::max<std::size_t>(1, addressLimit / 4 / arena)));
#else
  (void)addressLimit;
#endif
}
