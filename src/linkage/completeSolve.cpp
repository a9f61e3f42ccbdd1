#include "linkage/completeSolve.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "linkage/closedForm.h"

using namespace completeSolve;

namespace {

// Groups up to this size expand their product polynomial; larger ones are
// evaluated in closed form, whose cost grows with the square root of the size.
constexpr int kLargestExpanded = 16;

bool allFinite(const double* v, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Solves a x = b in place (b becomes x) by elimination with partial
// pivoting; false when a pivot is zero or not finite.
bool solveLinear(std::vector<double>& a, std::vector<double>& b, int n) {
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    for (int r = col + 1; r < n; ++r)
      if (std::fabs(a[static_cast<size_t>(r) * n + col]) > std::fabs(a[static_cast<size_t>(pivot) * n + col]))
        pivot = r;
    const double p = a[static_cast<size_t>(pivot) * n + col];
    if (p == 0.0 || !std::isfinite(p)) return false;
    if (pivot != col) {
      std::swap_ranges(a.begin() + static_cast<long>(pivot) * n, a.begin() + static_cast<long>(pivot + 1) * n,
                       a.begin() + static_cast<long>(col) * n);
      std::swap(b[pivot], b[col]);
    }
    const double* rowCol = a.data() + static_cast<size_t>(col) * n;
    for (int r = col + 1; r < n; ++r) {
      double* row = a.data() + static_cast<size_t>(r) * n;
      const double factor = row[col] / p;
      if (factor == 0.0) continue;
      for (int k = col; k < n; ++k) row[k] -= factor * rowCol[k];
      b[r] -= factor * b[col];
    }
  }
  for (int r = n - 1; r >= 0; --r) {
    const double* row = a.data() + static_cast<size_t>(r) * n;
    double s = b[r];
    for (int k = r + 1; k < n; ++k) s -= row[k] * b[k];
    b[r] = s / row[r];
  }
  return allFinite(b.data(), b.size());
}

double scaledNorm(const likelihoodSystem& system, const std::vector<double>& f) {
  double s = 0;
  for (int i = 0; i < system.size(); ++i) {
    const double r = f[i] / system.members(i);
    s += r * r;
  }
  return std::sqrt(s);
}

// The coefficients of prod_h (x(h,0) + x(h,1) z)^count[h] * ((N - c)/N + c/N z)^u,
// h over the held signatures, into out[0 .. N].
void expandProduct(const double* x, const int* held, const int* count, int noOfHeld, int N, int c, int u, double* out) {
  out[0] = 1.0;
  int degree = 0;
  auto multiply = [&](double a, double b, int times) {
    for (int t = 0; t < times; ++t) {
      out[++degree] = 0.0;
      for (int j = degree; j > 0; --j) out[j] = a * out[j] + b * out[j - 1];
      out[0] = a * out[0];
    }
  };
  for (int h = 0; h < noOfHeld; ++h) multiply(x[2 * held[h]], x[2 * held[h] + 1], count[h]);
  const double n = N;
  multiply((n - c) / n, c / n, u);
}

}  // namespace

// A distinct group shape with two or more worlds: the signatures it holds
// (ascending) with their member counts, its members without a signature and
// its count of value 1, and how many groups have it.
struct likelihoodSystem::shape {
  int noOfMember = 0, noOfOne = 0, noOfUnsigned = 0;
  std::vector<int> held, count;
  double groups = 0;
  bool closed = false;
  closedFormShape closedShape;  // for a closed-form shape

  void product(const double* x, double* out) const {
    expandProduct(x, held.data(), count.data(), static_cast<int>(held.size()), noOfMember, noOfOne, noOfUnsigned, out);
  }
};

namespace {

// Coefficient k of a product polynomial (0 outside its array).
double coefficientAt(const double* p, int k) { return k >= 0 && k <= kLargestExpanded ? p[k] : 0.0; }

// q = p / (a + b z) for a polynomial p of the given degree that (a + b z)
// divides, exact on the coefficients lo .. hi of q and 0 at q_degree (others
// may be left unset): the recurrence runs upwards (q_j = (p_j - b q_(j-1)) / a) when b <=
// a and downwards (q_(j-1) = (p_j - a q_j) / b) otherwise, so that a rounding
// error is multiplied by at most 1 per step. False when a and b are both 0.
bool divideOut(const double* p, int degree, double a, double b, int lo, int hi, double* q) {
  q[degree] = 0.0;  // beyond the quotient's degree
  if (b <= a) {
    if (!(a > 0)) return false;
    const double inverse = 1.0 / a;
    double previous = 0.0;
    for (int j = 0; j <= std::min(hi, degree - 1); ++j) q[j] = previous = (p[j] - b * previous) * inverse;
    return true;
  }
  const double inverse = 1.0 / b;
  double next = 0.0;
  for (int j = degree; j >= std::max(lo, 0) + 1; --j) q[j - 1] = next = (p[j] - a * next) * inverse;
  return true;
}

}  // namespace

likelihoodSystem::likelihoodSystem(const equivalenceClass& groups, const sigGroup& signatures,
                                   const std::vector<int>& tupleMap)
    : n_(2 * signatures.count()) {
  noOfMember_.resize(signatures.count());
  for (int s = 0; s < signatures.count(); ++s) noOfMember_[s] = signatures.items[s].noOfMember();
  constant_.assign(n_, 0.0);
  std::unordered_map<std::string, int> index;
  for (const equivalenceTuple& group : groups.eqTuple) {
    const int size = group.noOfMember();
    if (size == 0) continue;
    const int first = tupleMap[group.member[0]];
    bool same = true;
    for (int p = 1; p < size && same; ++p) same = tupleMap[group.member[p]] == first;
    const int ones = group.noOfEachSen[1];
    if (same) {
      // No choice: the members of one signature hold the group's values.
      if (first >= 0) {
        constant_[2 * first] += size - ones;
        constant_[2 * first + 1] += ones;
      }
      continue;
    }
    if (ones == 0 || ones == size) {
      // One world: every member holds the one value.
      for (int t : group.member)
        if (const int s = tupleMap[t]; s >= 0) constant_[2 * s + (ones == size ? 1 : 0)] += 1;
      continue;
    }
    closedFormShape cf = closedForm_shape(group, tupleMap);
    const auto [it, inserted] = index.emplace(closedForm_key(cf), static_cast<int>(shapes_.size()));
    if (inserted) {
      shape sh;
      sh.noOfMember = size;
      sh.noOfOne = ones;
      sh.noOfUnsigned = cf.noOfUnsigned;
      sh.held = cf.held;
      sh.count = cf.count;
      sh.closed = size > kLargestExpanded;
      if (sh.closed) sh.closedShape = std::move(cf);
      shapes_.push_back(std::move(sh));
    }
    shapes_[it->second].groups += 1;
  }
  for (const shape& sh : shapes_) {
    if (sh.closed) continue;
    const int begin = static_cast<int>(flatHeld_.size());
    flatHeld_.insert(flatHeld_.end(), sh.held.begin(), sh.held.end());
    flatCount_.insert(flatCount_.end(), sh.count.begin(), sh.count.end());
    flat_.push_back(
        flatShape{sh.noOfMember, sh.noOfOne, sh.noOfUnsigned, begin, static_cast<int>(flatHeld_.size()), sh.groups});
  }
}

bool likelihoodSystem::addExpandedTerms(const double* x, double* terms) const {
  const int* heldAll = flatHeld_.data();
  const int* countAll = flatCount_.data();
  for (const flatShape& sh : flat_) {
    // The full product, then per held signature W_-h(c) and W_-h(c - 1) by
    // dividing out one factor (as divideOut does), kept in registers.
    double full[kLargestExpanded + 1];
    expandProduct(x, heldAll + sh.heldBegin, countAll + sh.heldBegin, sh.heldEnd - sh.heldBegin, sh.noOfMember,
                  sh.noOfOne, sh.noOfUnsigned, full);
    const int c = sh.noOfOne, N = sh.noOfMember;
    const double W = full[c];
    if (!(W > 0) || !std::isfinite(W)) return false;
    const double perW = sh.groups / W;
    for (int h = sh.heldBegin; h < sh.heldEnd; ++h) {
      const double a = x[2 * heldAll[h]], b = x[2 * heldAll[h] + 1];
      double atC, belowC;  // W_-h(c), W_-h(c - 1)
      if (b <= a) {
        if (!(a > 0)) return false;
        const double inverse = 1.0 / a;
        double previous = 0.0;
        for (int j = 0; j < c; ++j) previous = (full[j] - b * previous) * inverse;
        belowC = previous;
        atC = (full[c] - b * previous) * inverse;
      } else {
        const double inverse = 1.0 / b;
        double next = 0.0;
        for (int j = N; j > c; --j) next = (full[j] - a * next) * inverse;
        atC = next;
        belowC = (full[c] - a * next) * inverse;
      }
      const double m = countAll[h] * perW;
      terms[2 * heldAll[h]] += m * a * atC;
      terms[2 * heldAll[h] + 1] += m * b * belowC;
    }
  }
  return true;
}

likelihoodSystem::~likelihoodSystem() = default;

bool likelihoodSystem::addTerms(const double* x, double* terms, double* jacobian) {
  constexpr int kWidth = kLargestExpanded + 1;
  double pair[kWidth];
  std::vector<double> rest;  // per held signature: the product without one of its factors
  if (!jacobian && !addExpandedTerms(x, terms)) return false;
  for (const shape& sh : shapes_) {
    if (!jacobian && !sh.closed) continue;  // done above
    const int H = static_cast<int>(sh.held.size());
    const double k = sh.groups;
    if (sh.closed) {
      const closedFormValues values = closedForm_evaluate(sh.closedShape, x, jacobian != nullptr);
      for (int e = 0; e < 2 * H; ++e) {
        const double m = sh.count[e / 2];
        const int row = e % 2 + 2 * sh.held[e / 2];
        terms[row] += k * m * values.prob[e];
        if (!jacobian) continue;
        for (int q = 0; q < 2 * H; ++q)
          jacobian[static_cast<size_t>(row) * n_ + q % 2 + 2 * sh.held[q / 2]] +=
              k * m * values.derivative[static_cast<size_t>(e) * 2 * H + q];
      }
      continue;
    }
    // The full product and, by division, the products without one factor of
    // each held signature (W_-h) and, for the Jacobian, without two (W_-h-t).
    const int c = sh.noOfOne, N = sh.noOfMember;
    double full[kWidth];
    sh.product(x, full);
    const double W = full[c];
    if (!(W > 0) || !std::isfinite(W)) return false;
    const double perW = k / W;  // the shape's groups over W
    rest.resize(static_cast<size_t>(H) * kWidth);
    auto restOf = [&](int h) { return rest.data() + static_cast<size_t>(h) * kWidth; };
    auto a = [&](int h) { return x[2 * sh.held[h]]; };
    auto b = [&](int h) { return x[2 * sh.held[h] + 1]; };
    // Only calls with a Jacobian get here (the terms alone of an expanded
    // shape are added above); it divides these again, in either direction,
    // so all of them are kept.
    for (int h = 0; h < H; ++h)
      if (!divideOut(full, N, a(h), b(h), 0, N - 1, restOf(h))) return false;
    // T(h, v) = m(h) x(h, v) W_-h(c - v) / W.
    for (int h = 0; h < H; ++h)
      for (int v = 0; v < 2; ++v)
        terms[2 * sh.held[h] + v] += perW * sh.count[h] * x[2 * sh.held[h] + v] * coefficientAt(restOf(h), c - v);
    // dT(h, v)/dx(t, w) = m(h) ([h = t, v = w] W_-h(c - v)
    //   + x(h, v) (m(t) - [h = t]) W_-h-t(c - v - w)) / W - T(h, v) m(t) W_-t(c - w) / W.
    for (int h = 0; h < H; ++h)
      for (int t = 0; t < H; ++t) {
        const int others = sh.count[t] - (h == t ? 1 : 0);
        if (others > 0 && !divideOut(restOf(h), N - 1, a(t), b(t), c - 2, c, pair)) return false;
        for (int v = 0; v < 2; ++v) {
          const double xv = x[2 * sh.held[h] + v];
          const double term = sh.count[h] * xv * coefficientAt(restOf(h), c - v) / W;
          double* row = jacobian + static_cast<size_t>(2 * sh.held[h] + v) * n_;
          for (int w = 0; w < 2; ++w) {
            double d = h == t && v == w ? coefficientAt(restOf(h), c - v) : 0.0;
            if (others > 0) d += xv * others * coefficientAt(pair, c - v - w);
            d = sh.count[h] * d / W - term * sh.count[t] * coefficientAt(restOf(t), c - w) / W;
            row[2 * sh.held[t] + w] += k * d;
          }
        }
      }
  }
  return allFinite(terms, n_);
}

bool likelihoodSystem::evaluate(const double* x, double* f, double* jacobian) {
  std::vector<double> terms(n_, 0.0);
  if (jacobian) std::fill(jacobian, jacobian + static_cast<size_t>(n_) * n_, 0.0);
  if (!addTerms(x, terms.data(), jacobian)) return false;
  for (int i = 0; i < n_; ++i) f[i] = members(i) * x[i] - constant_[i] - terms[i];
  if (!jacobian) return allFinite(f, n_);
  // J = diag(N) - dT.
  for (size_t k = 0; k < static_cast<size_t>(n_) * n_; ++k) jacobian[k] = -jacobian[k];
  for (int i = 0; i < n_; ++i) jacobian[static_cast<size_t>(i) * n_ + i] += members(i);
  return allFinite(f, n_) && allFinite(jacobian, static_cast<size_t>(n_) * n_);
}

bool likelihoodSystem::emStep(const double* x, double* out) {
  std::vector<double> terms(n_, 0.0);
  if (!addTerms(x, terms.data(), nullptr)) return false;
  for (int i = 0; i < n_; ++i) out[i] = (constant_[i] + terms[i]) / members(i);
  return allFinite(out, n_);
}

double likelihoodSystem::residual(const double* f) const {
  double r = 0;
  for (int i = 0; i < n_; ++i) r = std::max(r, std::fabs(f[i]) / members(i));
  return r;
}

std::vector<int> likelihoodSystem::signBroken(const double* x, const double* jacobian) const {
  std::vector<int> broken;
  for (int i = 0; i < n_; ++i)
    if (x[i] <= kZero && jacobian[static_cast<size_t>(i) * n_ + i] / members(i) < -kSignSlack) broken.push_back(i);
  return broken;
}

namespace {

// Where a run of projected Newton steps ended.
struct newtonRun {
  bool withinTolerance = false;
  std::vector<double> f, jacobian;  // at the final point (the Jacobian only when evaluated there)
};

// Projected Newton from x (updated in place), at most `iterations` steps.
newtonRun projectedNewton(likelihoodSystem& system, std::vector<double>& x, int iterations, int& solves) {
  const int n = system.size();
  newtonRun run;
  run.f.assign(n, 0.0);
  run.jacobian.assign(static_cast<size_t>(n) * n, 0.0);
  if (!system.evaluate(x.data(), run.f.data(), run.jacobian.data())) return run;
  std::vector<double> a, step, y(n), fy(n);
  for (int it = 0;; ++it) {
    if (system.residual(run.f.data()) < kTolerance) {
      run.withinTolerance = true;
      return run;
    }
    if (it >= iterations) return run;
    a = run.jacobian;
    step.resize(n);
    for (int i = 0; i < n; ++i) step[i] = -run.f[i];
    if (!solveLinear(a, step, n)) return run;
    ++solves;
    const double norm = scaledNorm(system, run.f);
    bool moved = false;
    double alpha = 1.0;
    for (int halving = 0; halving < 40 && !moved; ++halving, alpha /= 2) {
      for (int i = 0; i < n; ++i) y[i] = std::clamp(x[i] + alpha * step[i], 0.0, 1.0);
      moved = system.evaluate(y.data(), fy.data(), nullptr) && scaledNorm(system, fy) < norm;
    }
    if (!moved) return run;
    x = y;
    if (!system.evaluate(x.data(), run.f.data(), run.jacobian.data())) return run;
  }
}

bool emSteps(likelihoodSystem& system, std::vector<double>& x, int steps) {
  std::vector<double> next(x.size());
  for (int k = 0; k < steps; ++k) {
    if (!system.emStep(x.data(), next.data())) return false;
    x.swap(next);
  }
  return true;
}

std::vector<double> clipped(const std::vector<float>& v) {
  std::vector<double> x(v.size());
  for (size_t i = 0; i < v.size(); ++i) x[i] = std::clamp(static_cast<double>(v[i]), 0.0, 1.0);
  return x;
}

}  // namespace

completeSolveResult completeSolve_solve(likelihoodSystem& system, const std::vector<float>& x0) {
  completeSolveResult result;
  std::vector<double> x = clipped(x0);
  const bool emOk = emSteps(system, x, kEmSteps);
  for (int round = 1; emOk && round <= kRounds; ++round) {
    result.rounds = round;
    const newtonRun run = projectedNewton(system, x, kNewtonIterations, result.jacobianSolves);
    result.residual = system.residual(run.f.data());
    if (run.withinTolerance) {
      const std::vector<int> broken = system.signBroken(x.data(), run.jacobian.data());
      if (broken.empty()) {
        result.solved = true;
        result.signCondition = true;
        break;
      }
      // Released: a component the likelihood wants to raise leaves the boundary.
      for (int i : broken) {
        const int s = i / 2;
        const double total = x[2 * s] + x[2 * s + 1];
        x[i] = kReleasedValue;
        const double now = x[2 * s] + x[2 * s + 1];
        if (total > 0) {
          x[2 * s] *= total / now;
          x[2 * s + 1] *= total / now;
        }
      }
    }
    if (!emSteps(system, x, kReleaseEmSteps)) break;
  }
  result.point = std::move(x);
  return result;
}

namespace {
// Settling a single-precision root takes two or three steps; a point
// farther from a root than its iteration's own stopping test allows is no root.
constexpr int kSettleIterations = 8;
constexpr double kSettleDistance = 1e-2;
}  // namespace

bool completeSolve_clearOfBoundary(const std::vector<float>& x) {
  for (float v : x)
    if (!(v > 2 * kSettleDistance)) return false;
  return true;
}

completeSolveResult completeSolve_checkPoint(likelihoodSystem& system, const std::vector<float>& x) {
  completeSolveResult result;
  std::vector<double> y = clipped(x);
  const newtonRun run = projectedNewton(system, y, kSettleIterations, result.jacobianSolves);
  result.residual = system.residual(run.f.data());
  double distance = 0;
  for (size_t i = 0; i < x.size(); ++i) distance = std::max(distance, std::fabs(y[i] - static_cast<double>(x[i])));
  result.solved = run.withinTolerance && distance <= kSettleDistance;
  result.signCondition = result.solved && system.signBroken(y.data(), run.jacobian.data()).empty();
  result.point = std::move(y);
  return result;
}
