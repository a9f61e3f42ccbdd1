/*
 * Hands out random numbers from rand() or an installed replacement source, and counts each draw.
 */
#include "setup/random.h"

#include <cstdlib>

namespace {
long g_drawCount = 0;
randomSource g_source = nullptr;
}  // namespace

int randomNext() {
  ++g_drawCount;
  return g_source ? g_source() : std::rand();
}

long randomDrawCount() { return g_drawCount; }

void randomSetSource(randomSource source) { g_source = source; }
