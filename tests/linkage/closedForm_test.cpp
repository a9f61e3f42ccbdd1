#include "linkage/closedForm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "linkage/calViolation.h"
#include "linkage/compiledSystem.h"
#include "linkage/reference/possWorldTerms.h"

namespace {

// A group of members with the given signatures (-1 for none) and values.
equivalenceTuple makeGroup(const std::vector<int>& sig, const std::vector<int>& value) {
  equivalenceTuple g;
  g.noOfEachSen.assign(3, 0);
  for (size_t i = 0; i < sig.size(); ++i) {
    g.member.push_back(static_cast<int>(i));
    g.sigNo.push_back(sig[i]);
    g.senValue.push_back(attrValue{value[i], 0});
    ++g.noOfEachSen[value[i]];
  }
  return g;
}

// Long double reference by enumeration of every way of giving value 1 to c of
// the N members: a world's weight is the product of x(s, w) and n(w)/N.
struct enumerated {
  std::vector<long double> prob;  // [2h + v]
  long double unsignedProb[2] = {0, 0};
  std::vector<long double> derivative;  // as closedFormValues
};

enumerated enumerate(const equivalenceTuple& g, const closedFormShape& shape, const std::vector<float>& x) {
  const int N = g.noOfMember(), c = g.noOfEachSen[1], H = static_cast<int>(shape.held.size());
  auto factorOf = [&](int p, int w) -> long double {
    return g.sigNo[p] == -1 ? static_cast<long double>(g.noOfEachSen[w]) / N : x[w + 2 * g.sigNo[p]];
  };
  // First member of each held signature and of the unsigned ones.
  std::vector<int> first(H, -1);
  int firstUnsigned = -1;
  for (int p = N - 1; p >= 0; --p)
    if (g.sigNo[p] == -1)
      firstUnsigned = p;
    else
      first[shape.heldIndex(g.sigNo[p])] = p;
  long double total = 0, unsignedNumerator[2] = {0, 0};
  std::vector<long double> numerator(2 * H, 0), totalDerivative(2 * H, 0), numeratorDerivative(4 * H * H, 0);
  for (unsigned mask = 0; mask < (1u << N); ++mask) {
    if (__builtin_popcount(mask) != c) continue;
    auto world = [&](int p) { return static_cast<int>((mask >> p) & 1u); };
    long double weight = 1;
    for (int p = 0; p < N; ++p) weight *= factorOf(p, world(p));
    // d weight / d x(s, w): for every member carrying s given w, the product of the others.
    std::vector<long double> dWeight(2 * H, 0);
    for (int p = 0; p < N; ++p) {
      if (g.sigNo[p] == -1) continue;
      long double others = 1;
      for (int r = 0; r < N; ++r)
        if (r != p) others *= factorOf(r, world(r));
      dWeight[2 * shape.heldIndex(g.sigNo[p]) + world(p)] += others;
    }
    total += weight;
    for (int k = 0; k < 2 * H; ++k) totalDerivative[k] += dWeight[k];
    for (int h = 0; h < H; ++h) {
      const int e = 2 * h + world(first[h]);
      numerator[e] += weight;
      for (int k = 0; k < 2 * H; ++k) numeratorDerivative[e * 2 * H + k] += dWeight[k];
    }
    if (firstUnsigned >= 0) unsignedNumerator[world(firstUnsigned)] += weight;
  }
  enumerated r;
  for (int e = 0; e < 2 * H; ++e) {
    r.prob.push_back(numerator[e] / total);
    for (int k = 0; k < 2 * H; ++k)
      r.derivative.push_back((numeratorDerivative[e * 2 * H + k] * total - numerator[e] * totalDerivative[k]) /
                             (total * total));
  }
  if (firstUnsigned >= 0)
    for (int v = 0; v < 2; ++v) r.unsignedProb[v] = unsignedNumerator[v] / total;
  return r;
}

// Probabilities: relative, and absolute near 0 (where rounding leaves 1e-16
// for what the enumeration gets as an exact 0).
void expectClose(long double reference, double value, double relative, const std::string& what) {
  EXPECT_LE(std::fabs(static_cast<double>(reference) - value),
            std::max(relative * std::fabs(static_cast<double>(reference)), 1e-15))
      << what << ": " << value << " vs " << static_cast<double>(reference);
}

// Random groups of 2 to 12 members with up to four signatures, some members
// without one, at random points with values from 0 (exactly) to 1 and some
// negative: the closed form gives the enumeration's probabilities and
// derivatives.
TEST(ClosedForm, AgreesWithTheEnumerationOnRandomSmallGroups) {
  std::mt19937 rng(2024);
  for (int trial = 0; trial < 400; ++trial) {
    const int N = std::uniform_int_distribution<int>(2, 12)(rng);
    const int noOfSig =
        std::uniform_int_distribution<int>(trial % 3 == 0 ? 2 : 1, 4)(rng);  // every member signed: two at least
    std::vector<int> sig(N), value(N);
    int ones = 0;
    do {
      ones = 0;
      for (int p = 0; p < N; ++p) {
        sig[p] = std::uniform_int_distribution<int>(trial % 3 == 0 ? 0 : -1, noOfSig - 1)(rng);
        value[p] = std::uniform_int_distribution<int>(0, 1)(rng);
        ones += value[p];
      }
    } while (ones == 0 || ones == N || std::all_of(sig.begin(), sig.end(), [&](int s) { return s == sig[0]; }));
    const equivalenceTuple g = makeGroup(sig, value);
    const closedFormShape shape = closedForm_shape(g, sig);  // members 0 .. N-1: the signatures are the map
    std::vector<float> x(2 * noOfSig);
    // Every fourth point as Newton iterates may have it: some variables negative.
    for (float& v : x) v = std::uniform_real_distribution<float>(trial % 4 == 3 ? -0.5f : 0.0f, 1.0f)(rng);
    if (trial % 5 == 1) x[0] = 0.0f;  // a signature that never holds value 0
    if (trial % 7 == 2) x[1] = 0.0f;  // or value 1
    if (trial % 11 == 3)
      for (float& v : x) v = v * 1e-3f;  // unnormalised, far from summing to 1
    const enumerated ref = enumerate(g, shape, x);
    const closedFormValues cf = closedForm_evaluate(shape, x.data(), true);
    const std::string where = "trial " + std::to_string(trial);
    if (!std::isfinite(static_cast<double>(ref.prob[0]))) {  // no world with a non-zero weight
      for (double p : cf.prob) EXPECT_TRUE(std::isnan(p)) << where;
      continue;
    }
    for (size_t e = 0; e < cf.prob.size(); ++e)
      expectClose(ref.prob[e], cf.prob[e], 1e-12, where + " P" + std::to_string(e));
    for (int v = 0; v < 2; ++v) expectClose(ref.unsignedProb[v], cf.unsignedProb[v], 1e-12, where + " unsigned");
    for (size_t k = 0; k < cf.derivative.size(); ++k) {
      // Entries that cancel to nearly zero are compared on the scale of the row.
      long double scale = 0;
      const size_t row = k / (2 * shape.held.size());
      for (size_t i = 0; i < 2 * shape.held.size(); ++i)
        scale = std::max(scale, std::fabs(ref.derivative[row * 2 * shape.held.size() + i]));
      EXPECT_LE(std::fabs(static_cast<double>(ref.derivative[k]) - cf.derivative[k]),
                1e-11 * static_cast<double>(scale))
          << where << " dP" << k << ": " << cf.derivative[k] << " vs " << static_cast<double>(ref.derivative[k]);
    }
  }
}

// Random classes of up to 7 groups of up to 10 members and up to 4
// signatures, at points inside and outside [0, 1], every group with two or
// more worlds in closed form: the
// equations, every Jacobian entry and every member probability, in single
// precision, agree with the enumeration (in long double) to 1e-5 relative to
// the magnitude of their summands (probabilities: to themselves).
TEST(ClosedForm, SystemAgreesWithTheEnumerationInSinglePrecision) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> point(0.02f, 1.0f), iterate(-0.3f, 1.2f);
  int closedGroups = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int noOfSig = 1 + trial % 4, n = 2 * noOfSig;
    equivalenceClass groups;
    std::vector<int> tupleMap;
    const int noOfGroup = std::uniform_int_distribution<int>(1, 7)(rng);
    for (int g = 0; g < noOfGroup; ++g) {
      const int size = std::uniform_int_distribution<int>(1, 10)(rng);
      std::vector<int> sig(size), value(size);
      for (int p = 0; p < size; ++p) {
        sig[p] = std::uniform_int_distribution<int>(-1, noOfSig - 1)(rng);
        value[p] = std::uniform_int_distribution<int>(0, 1)(rng);
      }
      equivalenceTuple group = makeGroup(sig, value);
      for (int& id : group.member) id += static_cast<int>(tupleMap.size());
      tupleMap.insert(tupleMap.end(), sig.begin(), sig.end());
      groups.eqTuple.push_back(std::move(group));
    }
    sigGroup signatures;
    signatures.items.resize(noOfSig);
    for (int t = 0; t < static_cast<int>(tupleMap.size()); ++t)
      if (tupleMap[t] >= 0) signatures.items[tupleMap[t]].member.push_back(t);
    linkageBudget budget{linkageBudget::defaultLimit};
    budget.closedFormForAll = true;
    compiledSystem system(groups, signatures, tupleMap, 2, budget, "test");
    std::vector<float> x(n);
    for (float& v : x) v = trial % 3 == 2 ? iterate(rng) : point(rng);  // some as Newton iterates may lie

    // The equations and the Jacobian summed from the enumerated terms, and the
    // magnitude of their summands.
    std::vector<long double> f(n), j(n * n, 0), fScale(n), jScale(n * n, 0);
    for (int i = 0; i < n; ++i) {
      f[i] = static_cast<long double>(signatures.items[i / 2].noOfMember()) * x[i];
      fScale[i] = std::fabs(f[i]);
      j[i * n + i] = jScale[i * n + i] = signatures.items[i / 2].noOfMember();
    }
    std::vector<float> prob;
    for (int g = 0; g < noOfGroup; ++g) {
      const equivalenceTuple& group = groups.eqTuple[g];
      if (possWorld_isAllHaveSameSig(group)) {  // no worlds: terms n(v)/N, when the members carry a signature
        if (group.sigNo[0] != -1)
          for (int v = 0; v < 2; ++v) {
            f[v + 2 * group.sigNo[0]] -= group.noOfEachSen[v];
            fScale[v + 2 * group.sigNo[0]] += group.noOfEachSen[v];
          }
        continue;
      }
      const closedFormShape shape = closedForm_shape(group, tupleMap);
      const int N = group.noOfMember(), c = group.noOfEachSen[1], H = static_cast<int>(shape.held.size());
      ASSERT_EQ(system.isClosedForm(g), c > 0 && c < N);
      if (!system.isClosedForm(g)) {  // one world: terms 1 and 0
        for (int h = 0; h < H; ++h) {
          f[(c > 0 ? 1 : 0) + 2 * shape.held[h]] -= shape.count[h];
          fScale[(c > 0 ? 1 : 0) + 2 * shape.held[h]] += shape.count[h];
        }
        continue;
      }
      ++closedGroups;
      const enumerated ref = enumerate(group, shape, x);
      for (int e = 0; e < 2 * H; ++e) {
        const int row = e % 2 + 2 * shape.held[e / 2];
        const long double m = shape.count[e / 2];
        f[row] -= m * ref.prob[e];
        fScale[row] += m * std::fabs(ref.prob[e]);
        for (int q = 0; q < 2 * H; ++q) {
          const int col = q % 2 + 2 * shape.held[q / 2];
          j[row * n + col] -= m * ref.derivative[e * 2 * H + q];
          jScale[row * n + col] += m * std::fabs(ref.derivative[e * 2 * H + q]);
        }
      }
      system.memberProbabilities(g, x.data(), prob);
      for (int p = 0; p < N; ++p)
        for (int v = 0; v < 2; ++v) {
          const int s = group.sigNo[p];
          const long double expected = s == -1 ? ref.unsignedProb[v] : ref.prob[2 * shape.heldIndex(s) + v];
          expectClose(expected, prob[2 * p + v], 1e-5, "trial " + std::to_string(trial) + " member probability");
        }
    }
    std::vector<float> fClosed(n), jClosed(n * n);
    system.evaluateJacobian(x.data(), jClosed.data());
    system.evaluateF(x.data(), fClosed.data());
    for (int i = 0; i < n; ++i) {
      EXPECT_LE(std::fabs(static_cast<double>(f[i]) - fClosed[i]), 1e-5 * static_cast<double>(fScale[i]))
          << "trial " << trial << " F" << i;
      for (int k = 0; k < n; ++k)
        EXPECT_LE(std::fabs(static_cast<double>(j[i * n + k]) - jClosed[i * n + k]),
                  1e-5 * static_cast<double>(jScale[i * n + k]))
            << "trial " << trial << " J" << i << "," << k;
    }
  }
  EXPECT_GT(closedGroups, 500);  // the trials do reach the closed form
}

// 20,000 members: 12,000 carry signature 0, 5,000 signature 1, 3,000 none,
// and 7,000 hold value 1, where the point puts the mean of the ones near
// 3,500: the coefficient of z^7000 lies about 67 standard deviations out, far
// below the range of double even after normalisation. The reference is the
// product of the members' factors expanded in long double (whose range holds
// it), without one factor of each kind.
TEST(ClosedForm, TwentyThousandMembersFarInATailAgainstLongDouble) {
  const int m0 = 12000, m1 = 5000, u = 3000, N = m0 + m1 + u, c = 7000;
  std::vector<int> sig, value;
  for (int p = 0; p < N; ++p) {
    sig.push_back(p < m0 ? 0 : p < m0 + m1 ? 1 : -1);
    value.push_back(p % 20 < 7 ? 1 : 0);
  }
  const equivalenceTuple g = makeGroup(sig, value);
  ASSERT_EQ(g.noOfEachSen[1], c);
  const std::vector<float> x = {0.9f, 0.1f, 0.6f, 0.2f};
  const long double q0 = static_cast<long double>(N - c) / N, q1 = static_cast<long double>(c) / N;

  // Coefficients c - 3 .. c of the product without one factor of each kind
  // (only those that can still reach them are kept at each step).
  std::vector<long double> coef(c + 1, 0);
  coef[0] = 1;
  int low = 0, high = 0;
  const int factors = N - 3;
  for (int k = 0; k < factors; ++k) {
    const long double a = k < m0 - 1 ? x[0] : k < m0 + m1 - 2 ? x[2] : q0;
    const long double b = k < m0 - 1 ? x[1] : k < m0 + m1 - 2 ? x[3] : q1;
    const int newHigh = std::min(c, high + 1), newLow = std::max(low, c - 3 - (factors - k - 1));
    for (int j = newHigh; j >= newLow; --j) coef[j] = (j <= high ? coef[j] * a : 0) + (j > low ? coef[j - 1] * b : 0);
    low = newLow, high = newHigh;
  }
  // Multiplies coefficients c - 3 .. c by (a + b z).
  auto times = [](std::vector<long double> w, long double a, long double b) {
    for (size_t j = w.size() - 1; j > 0; --j) w[j] = w[j] * a + w[j - 1] * b;
    w[0] = w[0] * a;  // lowest kept coefficient: its lower neighbour is not needed
    return w;
  };
  const std::vector<long double> base(coef.end() - 4, coef.end());  // c - 3 .. c
  const auto without0 = times(times(base, x[2], x[3]), q0, q1);
  const auto without1 = times(times(base, x[0], x[1]), q0, q1);
  const auto withoutU = times(times(base, x[0], x[1]), x[2], x[3]);
  const auto all = times(without0, x[0], x[1]);
  ASSERT_GT(all[3], 0.0L);
  ASSERT_LT(all[3] / (powl(x[0] + x[1], m0) * powl(x[2] + x[3], m1)), 1e-400L);  // beyond double
  const long double reference[] = {x[0] * without0[3] / all[3], x[1] * without0[2] / all[3],
                                   x[2] * without1[3] / all[3], x[3] * without1[2] / all[3]};
  const long double referenceU[] = {q0 * withoutU[3] / all[3], q1 * withoutU[2] / all[3]};

  const closedFormShape shape = closedForm_shape(g, sig);
  const closedFormValues cf = closedForm_evaluate(shape, x.data(), true);
  for (int e = 0; e < 4; ++e) expectClose(reference[e], cf.prob[e], 1e-9, std::string("P").append(std::to_string(e)));
  for (int v = 0; v < 2; ++v) expectClose(referenceU[v], cf.unsignedProb[v], 1e-9, "unsigned");

  // Every derivative is finite and matches a central difference of the closed form.
  for (int q = 0; q < 4; ++q) {
    std::vector<float> up = x, down = x;
    up[q] = x[q] * (1 + 1.0f / 65536);
    down[q] = x[q] * (1 - 1.0f / 65536);
    const closedFormValues a = closedForm_evaluate(shape, up.data(), false);
    const closedFormValues b = closedForm_evaluate(shape, down.data(), false);
    for (int e = 0; e < 4; ++e) {
      const double d = cf.derivative[e * 4 + q];
      ASSERT_TRUE(std::isfinite(d));
      const double difference = (a.prob[e] - b.prob[e]) / (static_cast<double>(up[q]) - down[q]);
      EXPECT_NEAR(d, difference, 1e-4 * std::fabs(d)) << "dP" << e << "/dx" << q;
    }
  }

  // The system takes the group in closed form on its own (its worlds are beyond the budget).
  equivalenceClass groups;
  groups.eqTuple.push_back(g);
  sigGroup signatures;
  signatures.items.resize(2);
  for (int p = 0; p < m0 + m1; ++p) signatures.items[sig[p]].member.push_back(p);
  compiledSystem system(groups, signatures, sig, 2, linkageBudget{linkageBudget::defaultLimit}, "test");
  ASSERT_TRUE(system.error().empty());
  EXPECT_EQ(system.closedFormGroups(), std::vector<int>{0});
  std::vector<float> f(4), j(16);
  system.evaluateJacobian(x.data(), j.data());
  system.evaluateF(x.data(), f.data());
  EXPECT_FLOAT_EQ(f[1], static_cast<float>(m0 * x[1] - m0 * reference[1]));
  for (float v : j) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
