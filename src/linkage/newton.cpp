/*
 * Solves a square nonlinear system by Newton steps in float, working through the abstract
 * equationSystem. Each pass inverts the Jacobian at the current point, multiplies the inverse by F
 * there and subtracts the product, then tests the new point before accepting it. The loop ends
 * only by returning an outcome.
 */
#include "linkage/newton.h"

#include <cmath>
#include <cstdio>

#include "linkage/matrix.h"
#include "services/runtime.h"

namespace {

constexpr int kMaxIterations = 100;
constexpr float kConvergenceBound = 0.0001f;

}  // namespace

int newton_isContainValid(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (std::isnan(v[i]) || std::isinf(v[i])) return 0;
  return 1;
}

int isContainNegative(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (v[i] < 0) return 1;
  return 0;
}

std::size_t newton_workspaceBytes(int n) {
  const auto rows = static_cast<std::size_t>(n);
  // Two n x n matrices (jacobian, inverse) and four n-vectors (x, xNew, f, step): with 4-byte
  // floats, n = 100 gives 80000 + 1600 bytes before the scratch.
  return 2 * rows * rows * sizeof(float) + 4 * rows * sizeof(float) + inverseWorkspace::bytesFor(n);
}

int newtow_isConvergence(const float* oldPoint, const float* newPoint, int n) {
  float d = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float diff = oldPoint[i] - newPoint[i];
    d = d + diff * diff;
  }
  // Written negated so that a NaN sum counts as not converged. The sum is a squared distance: a
  // single difference of 0.005 gives 0.000025 and passes, 0.02 gives 0.0004 and fails.
  if (!(d < kConvergenceBound)) return 0;
  return !isContainNegative(oldPoint, n) && !isContainNegative(newPoint, n) ? 1 : 0;
}

void vector_print(const float* v, int n) {
  FILE* out = progressStream();
  std::fprintf(out, "(");
  for (int i = 0; i < n; ++i) {
    if (i > 0) std::fprintf(out, ", ");
    std::fprintf(out, "%.4f", static_cast<double>(v[i]));
  }
  std::fprintf(out, ")");
}

namespace {

// A NaN fails both comparisons and so is refused too.
bool isWithinUnitInterval(const std::vector<float>& v) {
  for (float c : v)
    if (!(c >= 0.0f && c <= 1.0f)) return false;
  return true;
}

}  // namespace

newtonResult newton_solve(equationSystem& system, const std::vector<float>& x0, helperPool* helpers) {
  const int n = system.size();
  mR x(n, 1), xNew(n, 1), f(n, 1), step(n, 1), jacobian(n, n), inverse(n, n);
  inverseWorkspace workspace;  // kept from iteration to iteration
  // The assignment also takes over x0's length, so x0 must hold n values.
  x.element = x0;
  for (int iteration = 1;; ++iteration) {
    std::fprintf(progressStream(), "Iteration No. %d....", iteration);
    if (iteration > kMaxIterations) return {newtonOutcome::iterationLimit, std::nullopt, kMaxIterations};
    system.evaluateJacobian(x.element.data(), jacobian.element.data());
    if (!inverse_mR(jacobian, inverse, helpers, &workspace)) {
      if (iteration == 1) return {newtonOutcome::inverseFailedInitial, std::move(x.element), iteration};
      if (isWithinUnitInterval(x.element)) return {newtonOutcome::inverseFailedTaken, std::move(x.element), iteration};
      return {newtonOutcome::inverseFailedRefused, std::nullopt, iteration};
    }
    system.evaluateF(x.element.data(), f.element.data());
    mul_mR(inverse, f, step);
    sub_mR(x, step, xNew);
    const bool valid = newton_isContainValid(xNew.element.data(), n) != 0;
    // Tested before the swap, while x still holds the old point.
    const bool converged = valid && newtow_isConvergence(x.element.data(), xNew.element.data(), n) != 0;
    // An invalid xNew is never swapped in, so the line printed below shows the last valid point.
    if (valid) x.element.swap(xNew.element);
    std::fprintf(progressStream(), "    ");
    vector_print(x.element.data(), n);
    std::fprintf(progressStream(), "\n");
    if (!valid) return {newtonOutcome::diverged, std::nullopt, iteration};
    if (converged) return {newtonOutcome::converged, std::move(x.element), iteration};
  }
}
