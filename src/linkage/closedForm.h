#pragma once

#include <string>
#include <vector>

#include "model/equivalence.h"

// The linkage probabilities of one group with two sensitive values (0 and 1)
// without enumerating its possible worlds.
//
// For a group of N members, c of them holding value 1, a world's weight is the
// product of x(s, w) over the members carrying signature s and given value w,
// and of n(w)/N over the members without a signature. The sum of the weights
// of all worlds is the coefficient
//   W(c) = [z^c] prod_s (x(s,0) + x(s,1) z)^m(s) * (n(0)/N + n(1)/N z)^u,
// and the probability that a member with signature s holds value v is
//   P(s, v) = x(s, v) W_-s(c - v) / W(c),
// W_-s being the same coefficient with one factor of s removed (members
// without a signature likewise with n(v)/N). Derivatives with respect to the
// variables need the coefficients with two factors removed.
//
// Evaluation is in double precision and sound for groups of tens of
// thousands of members:
// - each factor is divided by the sum of the magnitudes of its two
//   coefficients (which cancels in every ratio): with non-negative variables
//   the product is then the distribution of a sum of independent Bernoulli
//   variables;
// - the variable z is rescaled (an exponential tilt, which also cancels) so
//   that this sum has mean c: the coefficients near c are then of order
//   1/sqrt(N) however far c lies in a tail of the untilted distribution, and
//   nothing overflows or underflows;
// - every factor's powers are a binomial distribution, kept only where it
//   exceeds 1e-40 of its largest value, and so is every partial product;
// - a factor is removed by dividing it out in the direction in which the
//   recurrence damps its rounding errors (upwards when the factor's weight of
//   value 1 is the smaller, downwards otherwise).
// Newton iterates may leave [0, 1]: a signature whose two variables have
// opposite signs gives a factor whose coefficients alternate in sign. The
// same steps then run on the magnitudes with the signs carried along; where
// the signed terms cancel, accuracy is lost as it is in the enumeration's
// float sums. The values are NaN when a signature's two variables are both
// zero or not finite, or when the coefficient of z^c is zero (the
// enumeration's 0/0).
struct closedFormShape {
  int noOfMember = 0;          // N
  int noOfOne = 0;             // c, the members holding value 1; 0 < c < N
  int noOfUnsigned = 0;        // u, the members without a signature
  std::vector<int> held;       // the signatures the group holds, ascending
  std::vector<int> count;      // m(s) per held signature
  int heldIndex(int s) const;  // position of signature s in `held`, or -1
};

// The shape of a group with two sensitive values whose members do not all
// carry the same signature and do not all hold the same value; tupleMap gives
// per tuple id its signature, or -1.
closedFormShape closedForm_shape(const equivalenceTuple& group, const std::vector<int>& tupleMap);
// Identical keys give identical values at every point.
std::string closedForm_key(const closedFormShape& shape);

// Values at one point. Index h is a position in `held`.
struct closedFormValues {
  std::vector<double> prob;         // [2h + v]: P(held[h], v)
  double unsignedProb[2] = {0, 0};  // a member without a signature (0 when u = 0)
  // [(2h + v) * 2H + 2h2 + v2]: d P(held[h], v) / d x(held[h2], v2), H = held.size()
  std::vector<double> derivative;
};

// x holds the variables, x(s, v) at index v + 2s. Derivatives only when asked.
closedFormValues closedForm_evaluate(const closedFormShape& shape, const float* x, bool derivatives);
// The same at a double-precision point.
closedFormValues closedForm_evaluate(const closedFormShape& shape, const double* x, bool derivatives);

// The line on standard error that reports the groups a run evaluated in
// closed form, from their member counts (any order), e.g.
// "Linkage analysis: 3 groups evaluated in closed form, sizes 1503, 2210 (2 groups)\n".
std::string closedForm_usageLine(std::vector<int> sizes);
