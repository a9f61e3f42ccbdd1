// Reference only: no run mode uses this; the tests check the flat system (compiledSystem.h) against it.
#pragma once

// The equation trees of a signature set driven by Newton's method as the
// literal form of the system: the trees and their symbolic Jacobian
// evaluated directly.

#include <memory>
#include <optional>
#include <vector>

#include "linkage/newton.h"
#include "linkage/reference/term.h"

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
