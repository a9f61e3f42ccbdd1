#pragma once

// Newton's method for a square system F(x) = 0 in single precision:
// x <- x - J(x)^-1 * F(x) until two successive points are close and
// non-negative, for at most 100 iterations. Progress goes to standard output.
//
// The system is abstract (equationSystem) so that any evaluator of the same
// equations can drive the iteration: the run's is the flat compiledSystem
// (compiledSystem.h); the tests also drive the equation trees and their
// symbolic Jacobian (reference/treeSystem.h), whose floats every evaluator
// must give for the iteration's output to be the same.

#include <cstddef>
#include <optional>
#include <vector>

class equationSystem {
 public:
  virtual ~equationSystem() = default;
  // Number of equations, equal to the number of variables.
  virtual int size() const = 0;
  // f[i] <- equation i at x.
  virtual void evaluateF(const float* x, float* f) = 0;
  // j <- the Jacobian at x: n * n, row-major, entry (i, j) = d equation i / d variable j.
  virtual void evaluateJacobian(const float* x, float* j) = 0;
};

// How one iteration ended. Only converged, inverseFailedInitial and
// inverseFailedTaken give a solution.
enum class newtonOutcome {
  converged,             // two successive non-negative points close together
  iterationLimit,        // 100 iterations without convergence
  diverged,              // an iterate had a NaN or infinite component
  inverseFailedInitial,  // the first Jacobian could not be inverted: x0 is taken
  inverseFailedTaken,    // a later Jacobian could not be inverted, the current point lies in [0, 1]: taken
  inverseFailedRefused,  // a later Jacobian could not be inverted, the current point leaves [0, 1]: refused
};

struct newtonResult {
  newtonOutcome outcome = newtonOutcome::iterationLimit;
  std::optional<std::vector<float>> solution;  // empty when the outcome gives none
  int iterations = 0;                          // Jacobians evaluated
};

// The iteration from x0. Each iteration prints "Iteration No. %d...." and,
// when the Jacobian could be inverted, four blanks, the current point and a
// line break. The result is:
// - the converged point;
// - no solution when an iterate has a NaN or infinite component: the
//   iteration was running away, and the point it left is not a root (the
//   iterate's line is still printed, with the point kept);
// - the current point when the Jacobian cannot be inverted (after the
//   inverse's message when it is singular): x0 itself on iteration 1; a later
//   point only when every component lies within [0, 1], since it is an
//   unconverged iterate and a probability outside [0, 1] is no estimate;
// - no solution after 100 completed iterations without convergence (the
//   header of iteration 101 is then the last output).
// The inverse of a large Jacobian splits its work over `helpers` when given
// (the result is the same without).
class helperPool;
newtonResult newton_solve(equationSystem& system, const std::vector<float>& x0, helperPool* helpers = nullptr);

// The bytes newton_solve holds for a system of n equations beyond the
// system itself (its Jacobian, the inverse and the inverse's scratch).
std::size_t newton_workspaceBytes(int n);

// 0 when a component is NaN, +inf or -inf, else 1.
int newton_isContainValid(const float* v, int n);
// 1 when a component is < 0, else 0.
int isContainNegative(const float* v, int n);
// 1 when the sum of squared differences (each difference and the sum in
// float) is below the float nearest 0.0001, strictly, and neither point has a
// negative component; else 0.
int newtow_isConvergence(const float* oldPoint, const float* newPoint, int n);
// Prints "(" then every component with "%.4f", separated by ", ", then ")".
void vector_print(const float* v, int n);
