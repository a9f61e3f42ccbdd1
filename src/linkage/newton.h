#pragma once

// Newton's method for a square system F(x) = 0 in single precision:
// x <- x - J(x)^-1 * F(x) until two successive points are close and
// non-negative, for at most 100 iterations. Progress goes to standard output.
//
// The system is abstract (equationSystem) so that any evaluator of the same
// equations can drive the iteration; treeEquationSystem evaluates the
// equation trees and their symbolic Jacobian directly. An evaluator must give
// the same floats as the trees for the iteration's output to be the same.

#include <memory>
#include <optional>
#include <vector>

#include "linkage/term.h"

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
newtonResult newton_solve(equationSystem& system, const std::vector<float>& x0);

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

// The symbolic Jacobian: n * n entries, row-major, entry (i, j) the
// derivative of equation i with respect to variable j; an empty entry is zero.
using symbolicJacobian = std::vector<std::unique_ptr<term>>;

// Differentiates every equation with respect to every variable 0 .. n-1,
// printing "  For the %d-th expression (of %d terms)...\n" before equation i.
// The equations are not modified.
symbolicJacobian newton_createMatrixExpression(const std::vector<std::unique_ptr<term>>& equations);
// out[i * n + j] <- entry (i, j) at x (0 for an empty entry).
void newton_createSubstituteMatrix(const symbolicJacobian& jacobian, int n, const float* x, float* out);
// out[i] <- equation i at x.
void newton_createSubstituteF(const std::vector<std::unique_ptr<term>>& equations, const float* x, float* out);

// The equation trees with their symbolic Jacobian, built (and its progress
// lines printed) on construction. The equations are borrowed and must outlive
// the system.
class treeEquationSystem : public equationSystem {
 public:
  explicit treeEquationSystem(const std::vector<std::unique_ptr<term>>& equations);
  int size() const override;
  void evaluateF(const float* x, float* f) override;
  void evaluateJacobian(const float* x, float* j) override;
  const symbolicJacobian& jacobian() const { return jacobian_; }

 private:
  const std::vector<std::unique_ptr<term>>& equations_;
  symbolicJacobian jacobian_;
};

// Prints "Creating the matrix expression...\n", builds the tree system and
// solves it from x0 (see newton_solve); the solution or nullopt.
std::optional<std::vector<float>> newton_main(const std::vector<std::unique_ptr<term>>& equations,
                                              const std::vector<float>& x0);
