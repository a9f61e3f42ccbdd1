#include "linkage/memoryGate.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

memoryGate::memoryGate(reading resident) : resident_(std::move(resident)), start_(resident_()) {}

bool memoryGate::admit(bool oldest) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!oldest) {
    if (builtCount_ == 0) return false;
    static const double A = getenv("GA") ? atof(getenv("GA")) : 2, B = getenv("GB") ? atof(getenv("GB")) : 2, C = getenv("GC") ? atof(getenv("GC")) : 2;
    const std::size_t expected = C * largest_;
    const std::size_t ceiling = A * start_ + B * largest_;
    { const size_t r = resident_(); if (getenv("GATEDBG")) fprintf(stderr, "GATE r=%zu exp=%zu pend=%d ceil=%zu start=%zu\n", r, expected, pending_, ceiling, start_); if (r + expected * static_cast<std::size_t>(pending_ + 1) > ceiling) return false; }
  }
  ++pending_;
  return true;
}

void memoryGate::built(std::size_t footprint) {
  std::lock_guard<std::mutex> lock(mutex_);
  --pending_;
  ++builtCount_;
  largest_ = std::max(largest_, footprint); if (getenv("GATEDBG")) fprintf(stderr, "BUILT %zu\n", footprint);
}

std::size_t memoryGate_residentMemory() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  unsigned long size = 0, resident = 0;
  const bool read = std::fscanf(statm, "%lu %lu", &size, &resident) == 2;
  std::fclose(statm);
  const long page = sysconf(_SC_PAGESIZE);
  return read && page > 0 ? static_cast<std::size_t>(resident) * static_cast<std::size_t>(page) : 0;
}
