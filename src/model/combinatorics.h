#pragma once

// Counting in double precision, shared by the possible worlds of the linkage
// analysis and the largest-group figures of the top-down report.

// n! as a product in double (1 for n <= 0).
double factorial(int n);
// C(n, k): the product of max(k, n-k)+1 .. n divided by factorial(min(k, n-k)).
// When that product or the factorial overflows (the quotient is then inf or
// NaN although the coefficient may well be finite, e.g. C(278, 139) ~ 2.3e82),
// the coefficient is the product over i = 1 .. m of (n - m + i) / i with m =
// min(k, n-k), left to right; inf only when that overflows too. Every finite
// quotient is returned as it is.
double calculateCombination(int n, int k);
