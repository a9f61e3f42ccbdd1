#pragma once

#include <array>
#include <cstdint>

// The one source of random numbers of a run. Every draw of the system goes
// through randomNext(). Keeping every draw here makes the order of draws
// visible and lets tests count or replace them.
//
// The sequence is the project's own: the additive feedback generator with a
// 31-word state that the GNU C library uses behind rand(), in the state that
// library's rand() has when it is never seeded (seed 1). The same input
// therefore gives the same draws, and the same output, on every platform and
// with every C library.

// The additive feedback generator: 31 words r[0..30] seeded from one value by
// the minimal-standard multiplicative generator (16807 mod 2^31 - 1), then
// r[i] = r[i-3] + r[i-31] (mod 2^32); the first 310 results are discarded
// and every result is the sum shifted right by one bit (0 ... 2^31 - 1).
class additiveFeedbackGenerator {
 public:
  explicit additiveFeedbackGenerator(uint32_t seed = 1);
  int next();

 private:
  static constexpr int kWords = 31;
  static constexpr int kSeparation = 3;
  std::array<uint32_t, kWords> state_{};
  int front_ = kSeparation;  // the word that receives the sum
  int rear_ = 0;             // the word added to it
};

// Largest value randomNext() returns.
constexpr int kRandomMax = 2147483647;

// Next value of the run's sequence (0 ... kRandomMax).
int randomNext();

// Number of draws taken so far in this process.
long randomDrawCount();

// Test hook: replace the source (nullptr restores the generator, which goes
// on where it stopped). The draw count keeps counting across a replacement.
using randomSource = int (*)();
void randomSetSource(randomSource source);

// Seeds the run's generator before its first draw: the sequence becomes that
// of the GNU C library's rand() after srand(seed) (seed 1, like 0, gives the
// unseeded sequence). Without it the run draws the unseeded sequence.
void randomSeed(uint32_t seed);

// Test hook: the generator starts its sequence again from the beginning
// (the unseeded one).
void randomRestart();
