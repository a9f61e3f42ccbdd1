#include "model/combinatorics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

TEST(Combinatorics, FactorialsAndBinomialCoefficients) {
  EXPECT_EQ(factorial(0), 1.0);
  EXPECT_EQ(factorial(-3), 1.0);
  EXPECT_EQ(factorial(5), 120.0);
  EXPECT_EQ(calculateCombination(20, 10), 184756.0);
  EXPECT_EQ(calculateCombination(4, 0), 1.0);
  // Finite quotients stay exactly as the product-over-factorial gives them.
  for (int n : {30, 60, 100, 170}) {
    for (int k = 0; k <= n; k += 7) {
      double r = 1;
      for (int i = std::max(k, n - k) + 1; i <= n; ++i) r *= i;
      EXPECT_EQ(calculateCombination(n, k), r / factorial(std::min(k, n - k))) << n << " " << k;
    }
  }
  // Beyond the double range of the product: the running quotient, finite
  // while the coefficient is (C(278, 139) is about 2.3e82; C(1100, 550) is not).
  EXPECT_NEAR(calculateCombination(278, 139) / 2.3e82, 1.0, 0.02);
  EXPECT_NEAR(calculateCombination(400, 3), 400.0 * 399 * 398 / 6, 1e-6);
  EXPECT_TRUE(std::isinf(calculateCombination(1100, 550)));
}

}  // namespace
