// Reference only: no run mode uses this; the tests check the flat system (compiledSystem.h) against it.
#include "linkage/reference/treeSystem.h"

#include <cstdio>

#include "linkage/reference/differentiation.h"
#include "services/runtime.h"

symbolicJacobian newton_createMatrixExpression(const std::vector<std::unique_ptr<term>>& equations) {
  const int n = static_cast<int>(equations.size());
  symbolicJacobian jacobian;
  // The cast comes first so that the product is computed in size_t and not in int.
  jacobian.reserve(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i) {
    std::fprintf(progressStream(), "  For the %d-th expression (of %d terms)...\n", i, n);
    // Pushing row by row puts entry (i, j) at i * n + j, the layout the numeric matrix keeps. The
    // system is square: n equations in variables 0 to n - 1.
    for (int j = 0; j < n; ++j) jacobian.push_back(term_differentiate(equations[i].get(), j));
  }
  return jacobian;
}

void newton_createSubstituteMatrix(const symbolicJacobian& jacobian, int n, const float* x, float* out) {
  const std::size_t size = static_cast<std::size_t>(n) * n;
  // One flat index covers the matrix: with n = 3, k = 5 is equation 1, variable 2. Null entries
  // are written as zero, so out needs no clearing beforehand.
  for (std::size_t k = 0; k < size; ++k) out[k] = jacobian[k] ? term_calculateValue(jacobian[k].get(), x) : 0.0f;
}

void newton_createSubstituteF(const std::vector<std::unique_ptr<term>>& equations, const float* x, float* out) {
  for (std::size_t i = 0; i < equations.size(); ++i) out[i] = term_calculateValue(equations[i].get(), x);
}

// Differentiation happens once, here; later evaluations only walk the finished trees. The Jacobian
// is not refreshed, so the borrowed equations must not change while the system is in use.
treeEquationSystem::treeEquationSystem(const std::vector<std::unique_ptr<term>>& equations)
    : equations_(equations), jacobian_(newton_createMatrixExpression(equations)) {}

int treeEquationSystem::size() const { return static_cast<int>(equations_.size()); }

void treeEquationSystem::evaluateF(const float* x, float* f) { newton_createSubstituteF(equations_, x, f); }

void treeEquationSystem::evaluateJacobian(const float* x, float* j) {
  newton_createSubstituteMatrix(jacobian_, size(), x, j);
}

std::optional<std::vector<float>> newton_main(const std::vector<std::unique_ptr<term>>& equations,
                                              const std::vector<float>& x0) {
  std::fprintf(progressStream(), "Creating the matrix expression...\n");
  treeEquationSystem system(equations);
  // Only the solution is passed on; the rest of the solver's result is dropped with the local
  // system.
  return newton_solve(system, x0).solution;
}
