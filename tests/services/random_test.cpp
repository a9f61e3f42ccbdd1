#include "services/random.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The project's generator must give this machine's rand() sequence, so that
// runs on other C libraries draw the same numbers.
TEST(Random, GeneratorFollowsTheGnuCLibraryRand) {
#ifndef __GLIBC__
  GTEST_SKIP() << "the C library is not the GNU one; its rand() is another generator";
#else
  std::srand(1);  // the state of a never-seeded rand()
  additiveFeedbackGenerator generator;
  for (int i = 0; i < 1000000; ++i) {
    const int expected = std::rand();
    const int got = generator.next();
    if (got != expected) {
      FAIL() << "draw " << i << ": " << got << " instead of " << expected;
    }
  }
  EXPECT_EQ(RAND_MAX, kRandomMax);
#endif
}

// A seeded run draws what the C library's rand() draws after srand(seed),
// seeds at and beyond 2^31 included.
TEST(Random, SeededGeneratorFollowsSrand) {
#ifndef __GLIBC__
  GTEST_SKIP() << "the C library is not the GNU one; its rand() is another generator";
#else
  for (unsigned seed : {0u, 2u, 42u, 12345u, 2147483647u, 2147483653u, 4294967295u}) {
    std::srand(seed);
    randomSeed(seed);
    for (int i = 0; i < 10000; ++i) {
      const int expected = std::rand();
      const int got = randomNext();
      if (got != expected) FAIL() << "seed " << seed << ", draw " << i << ": " << got << " instead of " << expected;
    }
  }
  randomRestart();
#endif
}

TEST(Random, FirstValuesOfSeedOne) {
  // Known values of the seed-1 sequence, independent of the C library at hand.
  additiveFeedbackGenerator generator;
  EXPECT_EQ(generator.next(), 1804289383);
  EXPECT_EQ(generator.next(), 846930886);
  EXPECT_EQ(generator.next(), 1681692777);
  // Seed 0 is taken as seed 1.
  additiveFeedbackGenerator zero(0);
  EXPECT_EQ(zero.next(), 1804289383);
}

TEST(Random, RestartAndReplacementKeepTheCount) {
  randomRestart();
  const long before = randomDrawCount();
  const int first = randomNext();
  randomSetSource([] { return 7; });
  EXPECT_EQ(randomNext(), 7);
  randomSetSource(nullptr);
  randomRestart();
  EXPECT_EQ(randomNext(), first);
  EXPECT_EQ(randomDrawCount(), before + 3);
}
