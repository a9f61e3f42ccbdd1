#pragma once

#include <cstddef>

// The memory a process may use, as the system limits it, and the one line a
// program prints when it has run out.

// The soft limit of the address space (RLIMIT_AS, `ulimit -v`, `prlimit --as`)
// in bytes; 0 when there is none.
std::size_t memoryLimits_addressSpaceLimit();

// The address space the process holds now (VmSize), in bytes; 0 where it
// cannot be read.
std::size_t memoryLimits_addressSpaceUsed();
// The resident memory of the process now (VmRSS), in bytes; 0 where it cannot
// be read.
std::size_t memoryLimits_residentUsed();

// The stack each new thread reserves (the soft stack limit, as the C library
// sizes thread stacks), in bytes.
std::size_t memoryLimits_threadStack();

// The number of processors the process may run on (its affinity mask), at
// least 1.
int memoryLimits_usableProcessors();

// "Out of memory while WHAT: ...\n", naming what ran out: the address space
// the limit allows, or the system's memory. Formatted into a buffer of the
// calling thread's, without allocating.
const char* memoryLimits_outOfMemoryLine(const char* what);
