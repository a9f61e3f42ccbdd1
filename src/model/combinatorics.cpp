/*
 * Computes factorials and binomial coefficients in double, with a slower product as the fallback
 * on overflow.
 */
#include "model/combinatorics.h"

#include <algorithm>
#include <cmath>

double factorial(int n) {
  double r = 1;
  for (int i = 2; i <= n; ++i) r *= i;
  return r;
}

double calculateCombination(int n, int k) {
  const int hi = std::max(k, n - k);
  const int lo = std::min(k, n - k);
  double r = 1;
  // For C(5, 2) this is 4 * 5 = 20, divided by 2! = 10.
  for (int i = hi + 1; i <= n; ++i) r *= i;
  const double quotient = r / factorial(lo);
  if (std::isfinite(quotient)) return quotient;
  double c = 1;
  // For C(5, 2): 4/1, then times 5/2, gives 10.
  for (int i = 1; i <= lo; ++i) c *= static_cast<double>(n - lo + i) / i;
  return c;
}
