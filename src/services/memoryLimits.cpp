#include "services/memoryLimits.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace {

std::size_t softLimit(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<std::size_t>(limit.rlim_cur);
}

// Field `field` (0: size, 1: resident) of /proc/self/statm, in bytes.
std::size_t statmBytes(int field) {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  unsigned long pages[2] = {0, 0};
  const bool read = std::fscanf(statm, "%lu %lu", &pages[0], &pages[1]) == 2;
  std::fclose(statm);
  const long page = sysconf(_SC_PAGESIZE);
  return read && page > 0 ? static_cast<std::size_t>(pages[field]) * static_cast<std::size_t>(page) : 0;
}

}  // namespace

std::size_t memoryLimits_addressSpaceLimit() { return softLimit(RLIMIT_AS); }

std::size_t memoryLimits_addressSpaceUsed() { return statmBytes(0); }

std::size_t memoryLimits_residentUsed() { return statmBytes(1); }

std::size_t memoryLimits_threadStack() {
  // The C library gives a new thread a stack of the soft stack limit, or of
  // its own default (8 MB on the usual targets) without a limit.
  const std::size_t stack = softLimit(RLIMIT_STACK);
  return stack == 0 ? std::size_t{8} << 20 : stack;
}

int memoryLimits_usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware == 0 ? 1 : static_cast<int>(hardware);
}

const char* memoryLimits_outOfMemoryLine(const char* what) {
  // Built in a fixed buffer: there may be no memory for anything else.
  static thread_local char line[512];
  const std::size_t limit = memoryLimits_addressSpaceLimit();
  if (limit != 0)
    std::snprintf(line, sizeof line,
                  "Out of memory while %s: it needs more than the %zu MB of address space that its limit "
                  "(ulimit -v) allows.\n",
                  what, limit >> 20);
  else
    std::snprintf(line, sizeof line, "Out of memory while %s: the system has no more memory to give.\n", what);
  return line;
}
