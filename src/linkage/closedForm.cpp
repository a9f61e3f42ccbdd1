#include "linkage/closedForm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "linkage/possWorld.h"

namespace {

constexpr double kTiny = 1e-40;  // coefficients below kTiny times the largest are dropped
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Coefficients start .. start + size - 1 of a polynomial; zero elsewhere.
struct window {
  int start = 0;
  std::vector<double> v;
  int end() const { return start + static_cast<int>(v.size()); }  // one past the last
  double at(int k) const {
    k -= start;
    return k >= 0 && k < static_cast<int>(v.size()) ? v[k] : 0.0;
  }
};

// One factor (q + p z)^m of the tilted product, |q| + |p| = 1.
struct factor {
  int m = 0;
  double sigma = 1.0;         // the divisor that normalised it: |x(s,0)| + |x(s,1)|
  double logA = 0, logB = 0;  // logs of the normalised coefficients' magnitudes (-inf for 0)
  double signA = 1, signB = 1;
  double q = 0, p = 0;
  double tau[2] = {0, 0};  // theta^v / rho: tilted coefficient over normalised one
  double logOdds = 0;      // log(|p| / |q|)
};

double logistic(double t) {
  if (t >= 0) return 1.0 / (1.0 + std::exp(-t));
  const double e = std::exp(t);
  return e / (1.0 + e);
}

double logAddExp(double a, double b) {
  if (a == -kInf) return b;
  if (b == -kInf) return a;
  const double hi = std::max(a, b), lo = std::min(a, b);
  return hi + std::log1p(std::exp(lo - hi));
}

void trim(window& w) {
  double peak = 0;
  for (double x : w.v) peak = std::max(peak, std::fabs(x));
  const double floor = peak * kTiny;
  size_t first = 0, last = w.v.size();
  while (first < last && std::fabs(w.v[first]) < floor) ++first;
  while (last > first && std::fabs(w.v[last - 1]) < floor) --last;
  w.v.erase(w.v.begin() + static_cast<long>(last), w.v.end());
  w.v.erase(w.v.begin(), w.v.begin() + static_cast<long>(first));
  w.start += static_cast<int>(first);
}

// (q + p z)^m up to a positive constant: in magnitude the binomial
// distribution with parameter |p|, 1.0 at its mode, without the coefficients
// below kTiny; coefficient k has the sign of q^(m-k) p^k.
window binomialWindow(const factor& f) {
  window w;
  const int m = f.m;
  auto sign = [&](int k) { return ((m - k) % 2 && f.signA < 0 ? -1.0 : 1.0) * (k % 2 && f.signB < 0 ? -1.0 : 1.0); };
  if (f.p == 0.0) {
    w.v = {sign(0)};
    return w;
  }
  if (f.q == 0.0) {
    w.start = m;
    w.v = {sign(m)};
    return w;
  }
  const int mode = std::clamp(static_cast<int>(std::floor((m + 1) * std::fabs(f.p))), 0, m);
  const double odds = std::exp(f.logOdds), inverseOdds = std::exp(-f.logOdds);
  std::vector<double> up, down;
  double value = 1.0;
  for (int k = mode; k < m; ++k) {
    value = value * (static_cast<double>(m - k) / (k + 1)) * odds;
    if (!(value >= kTiny)) break;
    up.push_back(value);
  }
  value = 1.0;
  for (int k = mode; k > 0; --k) {
    value = value * (static_cast<double>(k) / (m - k + 1)) * inverseOdds;
    if (!(value >= kTiny)) break;
    down.push_back(value);
  }
  w.start = mode - static_cast<int>(down.size());
  w.v.assign(down.rbegin(), down.rend());
  w.v.push_back(1.0);
  w.v.insert(w.v.end(), up.begin(), up.end());
  if (f.signA < 0 || f.signB < 0)
    for (size_t i = 0; i < w.v.size(); ++i) w.v[i] *= sign(w.start + static_cast<int>(i));
  return w;
}

window convolve(const window& a, const window& b) {
  window r;
  r.start = a.start + b.start;
  r.v.assign(a.v.size() + b.v.size() - 1, 0.0);
  for (size_t i = 0; i < a.v.size(); ++i) {
    const double ai = a.v[i];
    double* out = r.v.data() + i;
    for (size_t j = 0; j < b.v.size(); ++j) out[j] += ai * b.v[j];
  }
  trim(r);
  return r;
}

// Q with P = (q + p z) Q, on the indices P.start - 1 .. P.end() - 1, exact at
// least on lo .. hi. The recurrence runs upwards (Q_k = (P_k - p Q_(k-1)) / q)
// when |p| <= |q| and downwards (Q_(k-1) = (P_k - q Q_k) / p) otherwise, so an
// error is multiplied by at most 1 per step; it starts beyond the kept
// coefficients of P, where Q is negligible too.
void divideOut(const window& P, double q, double p, int lo, int hi, window& Q) {
  Q.start = P.start - 1;
  Q.v.assign(P.v.size() + 1, 0.0);
  const int last = P.end() - 1;
  if (std::fabs(p) <= std::fabs(q)) {
    const int top = std::min(hi, last);
    double previous = 0.0;
    for (int k = P.start; k <= top; ++k) {
      previous = (P.v[k - P.start] - p * previous) / q;
      Q.v[k - Q.start] = previous;
    }
  } else {
    const int bottom = std::max(lo + 1, P.start);
    double next = 0.0;  // Q at `last`
    for (int k = last; k >= bottom; --k) {
      next = (P.v[k - P.start] - q * next) / p;
      Q.v[k - 1 - Q.start] = next;
    }
  }
}

// The tilt log(theta) for which the free factors' tilted mean is `target`;
// found to within 0.01 of it, which is all the centring needs.
double solveTilt(const std::vector<factor>& factors, double target, int noOfMember) {
  double maxOdds = -kInf, minOdds = kInf;
  for (const factor& f : factors) {
    if (f.logA == -kInf || f.logB == -kInf) continue;
    const double t = f.logB - f.logA;
    maxOdds = std::max(maxOdds, t);
    minOdds = std::min(minOdds, t);
  }
  const double margin = std::log(2.0 * noOfMember) + 1.0;
  double lo = -maxOdds - margin, hi = -minOdds + margin;
  double mid = 0.5 * (lo + hi);
  for (int i = 0; i < 200; ++i) {
    mid = 0.5 * (lo + hi);
    double mean = 0;
    for (const factor& f : factors)
      if (f.logA != -kInf && f.logB != -kInf) mean += f.m * logistic(mid + f.logB - f.logA);
    const double g = mean - target;
    if (std::fabs(g) < 0.01) break;
    (g < 0 ? lo : hi) = mid;
  }
  return mid;
}

}  // namespace

int closedFormShape::heldIndex(int s) const {
  const auto it = std::lower_bound(held.begin(), held.end(), s);
  return it != held.end() && *it == s ? static_cast<int>(it - held.begin()) : -1;
}

closedFormShape closedForm_shape(const equivalenceTuple& group, const std::vector<int>& tupleMap) {
  closedFormShape shape;
  shape.noOfMember = group.noOfMember();
  shape.noOfOne = group.noOfEachSen[1];
  possWorld_heldSignatures(group, tupleMap, shape.held, shape.count);
  shape.noOfUnsigned = shape.noOfMember;
  for (int m : shape.count) shape.noOfUnsigned -= m;
  return shape;
}

std::string closedForm_key(const closedFormShape& shape) {
  std::vector<int> ints = {shape.noOfOne, shape.noOfUnsigned};
  for (size_t h = 0; h < shape.held.size(); ++h) {
    ints.push_back(shape.held[h]);
    ints.push_back(shape.count[h]);
  }
  std::string key(ints.size() * sizeof(int), '\0');
  std::memcpy(key.data(), ints.data(), key.size());
  return key;
}

namespace {

template <typename Real>
closedFormValues evaluateAt(const closedFormShape& shape, const Real* x, bool derivatives) {
  const int H = static_cast<int>(shape.held.size());
  const int N = shape.noOfMember, c = shape.noOfOne, u = shape.noOfUnsigned;
  closedFormValues out;
  out.prob.assign(2 * H, kNaN);
  out.unsignedProb[0] = out.unsignedProb[1] = u > 0 ? kNaN : 0.0;
  if (derivatives) out.derivative.assign(static_cast<size_t>(4) * H * H, kNaN);

  std::vector<factor> factors(H + (u > 0 ? 1 : 0));
  for (int h = 0; h < H; ++h) {
    const double x0 = x[2 * shape.held[h]], x1 = x[2 * shape.held[h] + 1];
    factor& f = factors[h];
    f.m = shape.count[h];
    f.sigma = std::fabs(x0) + std::fabs(x1);
    if (!std::isfinite(f.sigma) || f.sigma == 0) return out;
    f.logA = std::log(std::fabs(x0) / f.sigma);
    f.logB = std::log(std::fabs(x1) / f.sigma);
    f.signA = x0 < 0 ? -1 : 1;
    f.signB = x1 < 0 ? -1 : 1;
  }
  if (u > 0) {
    factor& f = factors[H];
    f.m = u;
    f.logA = std::log(static_cast<double>(N - c) / N);
    f.logB = std::log(static_cast<double>(c) / N);
  }

  // Members certain to hold 1 (lo of them) or 0 (N - hi): c must lie between.
  int lo = 0, hi = N;
  for (const factor& f : factors) {
    if (f.logA == -kInf) lo += f.m;
    if (f.logB == -kInf) hi -= f.m;
  }
  if (c < lo || c > hi) return out;
  // Centre the tilted sum at c, or half a member inside when c is an end of
  // its range (there the sum cannot have mean c).
  double tilt = 0.0;
  if (hi - lo >= 1) {
    double target = c;
    if (c == lo) target += 0.5;
    if (c == hi) target -= 0.5;
    tilt = solveTilt(factors, target - lo, N);
  }
  for (factor& f : factors) {
    double logRho;  // rho = |a| + |b| theta
    if (f.logA == -kInf) {
      f.q = 0, f.p = f.signB;
      logRho = f.logB + tilt;
    } else if (f.logB == -kInf) {
      f.q = f.signA, f.p = 0;
      logRho = f.logA;
    } else {
      f.logOdds = tilt + f.logB - f.logA;
      f.p = f.signB * logistic(f.logOdds);
      f.q = f.signA * logistic(-f.logOdds);
      logRho = logAddExp(f.logA, f.logB + tilt);
    }
    f.tau[0] = std::exp(-logRho);
    f.tau[1] = std::exp(tilt - logRho);
  }

  window product = binomialWindow(factors[0]);
  for (size_t t = 1; t < factors.size(); ++t) product = convolve(product, binomialWindow(factors[t]));
  const double total = product.at(c);
  if (total == 0 || !std::isfinite(total)) return out;

  // Ratios W_-t(c - j) / W(c), j = 0, 1, for every factor.
  const int F = static_cast<int>(factors.size());
  std::vector<window> removed(F);
  std::vector<double> ratio(2 * F);
  for (int t = 0; t < F; ++t) {
    const factor& f = factors[t];
    divideOut(product, f.q, f.p, std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2, removed[t]);
    ratio[2 * t] = removed[t].at(c) / total;
    ratio[2 * t + 1] = removed[t].at(c - 1) / total;
  }
  auto coefficient = [&](int t, int v) { return v ? factors[t].p : factors[t].q; };
  for (int h = 0; h < H; ++h)
    for (int v = 0; v < 2; ++v) out.prob[2 * h + v] = coefficient(h, v) * ratio[2 * h + v];
  if (u > 0)
    for (int v = 0; v < 2; ++v) out.unsignedProb[v] = coefficient(H, v) * ratio[2 * H + v];
  if (!derivatives) return out;

  // Ratios W_-s-t(c - j) / W(c), j = 0, 1, 2, for every pair of held
  // signatures (a signature with itself only when it has two members).
  std::vector<double> pairRatio(static_cast<size_t>(3) * H * H, 0.0);
  window pair;
  for (int s = 0; s < H; ++s)
    for (int t = s; t < H; ++t) {
      if (s == t && shape.count[s] < 2) continue;
      divideOut(removed[s], factors[t].q, factors[t].p, c - 2, c, pair);
      for (int j = 0; j < 3; ++j) {
        const double r = pair.at(c - j) / total;
        pairRatio[(static_cast<size_t>(s) * H + t) * 3 + j] = r;
        pairRatio[(static_cast<size_t>(t) * H + s) * 3 + j] = r;
      }
    }
  // d P(s, v) / d x(t, w) = tau(t, w) / sigma(t) * [ [s = t, v = w] W_-s(c - v)
  //   + c~(s, v) (m(t) - [s = t]) W_-s-t(c - v - w) - P(s, v) m(t) W_-t(c - w) ] / W(c)
  for (int s = 0; s < H; ++s)
    for (int v = 0; v < 2; ++v)
      for (int t = 0; t < H; ++t)
        for (int w = 0; w < 2; ++w) {
          const int same = s == t ? 1 : 0;
          double sum = same && v == w ? ratio[2 * s + v] : 0.0;
          sum += coefficient(s, v) * (shape.count[t] - same) * pairRatio[(static_cast<size_t>(s) * H + t) * 3 + v + w];
          sum -= out.prob[2 * s + v] * shape.count[t] * ratio[2 * t + w];
          out.derivative[static_cast<size_t>(2 * s + v) * 2 * H + 2 * t + w] =
              factors[t].tau[w] / factors[t].sigma * sum;
        }
  return out;
}

}  // namespace

closedFormValues closedForm_evaluate(const closedFormShape& shape, const float* x, bool derivatives) {
  return evaluateAt(shape, x, derivatives);
}

closedFormValues closedForm_evaluate(const closedFormShape& shape, const double* x, bool derivatives) {
  return evaluateAt(shape, x, derivatives);
}

std::string closedForm_usageLine(std::vector<int> sizes) {
  std::sort(sizes.begin(), sizes.end());
  const size_t n = sizes.size();
  std::string line =
      "Linkage analysis: " + std::to_string(n) + (n == 1 ? " group" : " groups") + " evaluated in closed form, sizes ";
  for (size_t i = 0; i < n;) {
    size_t j = i;
    while (j < n && sizes[j] == sizes[i]) ++j;
    if (i > 0) line += ", ";
    line += std::to_string(sizes[i]);
    if (j - i > 1) line += " (" + std::to_string(j - i) + " groups)";
    i = j;
  }
  return line + "\n";
}
