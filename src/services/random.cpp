/*
 * Produces the run's random sequence from one shared generator, unless a replacement source is
 * installed. Draws and reseeding touch this shared state without a lock.
 */
#include "services/random.h"

additiveFeedbackGenerator::additiveFeedbackGenerator(uint32_t seed) {
  // A seed of 0 would make every word 0; the library maps it to 1.
  int32_t word = seed == 0 ? 1 : static_cast<int32_t>(seed);
  state_[0] = static_cast<uint32_t>(word);
  for (int i = 1; i < kWords; ++i) {
    // 16807 * word mod (2^31 - 1) without overflow, with 2^31 - 1 = 16807 * 127773 + 2836.
    const int32_t hi = word / 127773;
    const int32_t lo = word % 127773;
    word = 16807 * lo - 2836 * hi;
    // For word 127773, hi is 1 and lo is 0, so -2836 becomes 2147480811.
    if (word < 0) word += 2147483647;
    state_[i] = static_cast<uint32_t>(word);
  }
  // These 310 calls are ten full turns, so front_ and rear_ end back at 3 and 0.
  for (int i = 0; i < 10 * kWords; ++i) next();
}

int additiveFeedbackGenerator::next() {
  state_[front_] += state_[rear_];  // wraps modulo 2^32, as the unsigned words do
  const uint32_t value = state_[front_];
  front_ = front_ + 1 == kWords ? 0 : front_ + 1;
  rear_ = rear_ + 1 == kWords ? 0 : rear_ + 1;
  return static_cast<int>(value >> 1);
}

namespace {
long g_drawCount = 0;
randomSource g_source = nullptr;

additiveFeedbackGenerator& runGenerator() {
  static additiveFeedbackGenerator generator;
  return generator;
}
}  // namespace

int randomNext() {
  ++g_drawCount;
  return g_source ? g_source() : runGenerator().next();
}

long randomDrawCount() { return g_drawCount; }

void randomSetSource(randomSource source) { g_source = source; }

// Replaces words and positions together; the draw count and an installed source stay.
void randomSeed(uint32_t seed) { runGenerator() = additiveFeedbackGenerator(seed); }

void randomRestart() { runGenerator() = additiveFeedbackGenerator(); }
