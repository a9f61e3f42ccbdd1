#pragma once

#include <vector>

#include "model/equivalence.h"
#include "signature/signature.h"

// A second solver phase for a signature set's equations, in double precision,
// for the sets where Newton's method stops without a root that is the
// adversary's best estimate.
//
// The likelihood view. With two sensitive values, group g's total world
// weight W_g(x) is a polynomial in the variables x(s, v), homogeneous of
// degree m(g, s) (its members of signature s) in the variables of each
// signature, and the group's term in the equation of x(s, v) is
//   m(g, s) P_g(s -> v) = x(s, v) dW_g/dx(s, v) / W_g.
// So with l(x) = sum_g log W_g the equations read
//   F(s, v) = N(s) x(s, v) - C(s, v) - x(s, v) dl/dx(s, v) = 0,
// C being the constant terms of the groups without a choice (all members of
// one signature, or all holding one value): the stationary conditions of
// l(x) - sum N(s) x(s, v) over x >= 0. A root is that optimum only when, at
// every component x(s, v) = 0, N(s) - dl/dx(s, v) >= 0, which is the
// diagonal Jacobian entry there: the sign condition. The box [0, 1]^n holds
// many roots that break it (a signature at a vertex satisfies its own
// equations whatever the others do).
//
// The map x(s, v) <- (C(s, v) + sum_g m(g, s) P_g(s -> v)) / N(s) is one EM
// step: it keeps x inside [0, 1] and never lowers l. The second phase:
//   1. 100 EM steps from the set's starting point;
//   2. Newton's method projected onto [0, 1] (each step clipped), halving the
//      step until ||F / N|| decreases, until max |F(s, v)| / N(s) is below
//      the tolerance;
//   3. the sign check at the components at zero; each one that fails is
//      released to 0.01 (its signature's components scaled back to their
//      previous sum), 20 EM steps follow, and step 2 again;
// at most 6 rounds of steps 2 and 3 (a Newton run that stalls also goes on
// with 20 EM steps). A point is accepted when it is within the tolerance
// and meets the sign condition.

namespace completeSolve {
constexpr double kTolerance = 1e-9;  // accepted: max |F(s, v)| / N(s) below this
constexpr double kZero = 1e-9;       // a component at most this is at the boundary
constexpr double kSignSlack = 1e-9;  // the sign condition: J(i, i) / N(s) >= -kSignSlack there
constexpr int kEmSteps = 100;
constexpr int kReleaseEmSteps = 20;
constexpr int kRounds = 6;
constexpr int kNewtonIterations = 60;  // per round
constexpr double kReleasedValue = 0.01;
}  // namespace completeSolve

// One signature set's equations in double precision, built from the groups
// (two sensitive values) and the set's tuple map (per tuple id its signature,
// or -1). Groups with identical shapes (the same signatures with the same
// member counts, the same count of value 1 and of members without a
// signature) are evaluated once; small ones by expanding their product
// polynomial, large ones in closed form (closedForm.h).
class likelihoodSystem {
 public:
  likelihoodSystem(const equivalenceClass& groups, const sigGroup& signatures, const std::vector<int>& tupleMap);
  ~likelihoodSystem();
  likelihoodSystem(const likelihoodSystem&) = delete;
  likelihoodSystem& operator=(const likelihoodSystem&) = delete;

  int size() const { return n_; }
  // N(s) of variable i's signature.
  double members(int i) const { return noOfMember_[i / 2]; }
  // F at x and, when `jacobian` is not null, the Jacobian (n * n, row-major).
  // False when a value is not finite (a group whose weights all vanish).
  bool evaluate(const double* x, double* f, double* jacobian);
  // One EM step from x; false when a value is not finite.
  bool emStep(const double* x, double* out);
  // max_i |f[i]| / N(s_i).
  double residual(const double* f) const;
  // The components at zero whose diagonal Jacobian entry is negative.
  std::vector<int> signBroken(const double* x, const double* jacobian) const;

 private:
  struct shape;
  // sum_g m(g, s) P_g(s -> v) into terms (and its Jacobian, when not null).
  bool addTerms(const double* x, double* terms, double* jacobian);
  // The expanded shapes' terms without the Jacobian (the EM step's and F's
  // pass), over the flat copy below.
  bool addExpandedTerms(const double* x, double* terms) const;
  int n_ = 0;
  std::vector<double> noOfMember_;  // per signature
  std::vector<double> constant_;    // C, per variable
  std::vector<shape> shapes_;
  // The expanded shapes again, flat: their held signatures and member counts
  // at heldBegin .. heldEnd of the two arrays.
  struct flatShape {
    int noOfMember, noOfOne, noOfUnsigned, heldBegin, heldEnd;
    double groups;
  };
  std::vector<flatShape> flat_;
  std::vector<int> flatHeld_, flatCount_;
};

struct completeSolveResult {
  bool solved = false;
  std::vector<double> point;  // the accepted point, or the last one reached
  double residual = 0;        // max |F(s, v)| / N(s) there
  bool signCondition = false;
  int rounds = 0;          // rounds of projected Newton and sign check
  int jacobianSolves = 0;  // Newton steps taken (one linear solve each)
};

// The second phase from x0 (clipped to [0, 1]).
completeSolveResult completeSolve_solve(likelihoodSystem& system, const std::vector<float>& x0);

// Whether a point the first phase took is a root that meets the sign
// condition: a few projected Newton steps in double precision settle it on
// the root it approximates (single-precision iterates stop about 1e-4 short),
// and the sign condition is checked there. `residual` and `signCondition`
// describe that root; solved is false when the steps do not reach the
// tolerance (the point is then no root).
completeSolveResult completeSolve_checkPoint(likelihoodSystem& system, const std::vector<float>& x);

// Whether every component of a converged point lies above 0.02, twice as
// far as the check above lets a point settle: the root it approximates then
// has no component at zero, and the sign condition holds without settling it
// (which, for a group of thousands in closed form, costs a Jacobian per step).
bool completeSolve_clearOfBoundary(const std::vector<float>& x);
