#include "linkage/allocatorTuning.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library, tested below

#ifdef __GLIBC__
#include <malloc.h>
#endif

bool allocatorTuning::setMmapThreshold(int threshold) {
#ifdef __GLIBC__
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
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}
