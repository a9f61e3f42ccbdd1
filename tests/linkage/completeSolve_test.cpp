#include "linkage/completeSolve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "linkage/calViolation.h"
#include "linkage/compiledSystem.h"

namespace {

struct setFixture {
  equivalenceClass groups;
  sigGroup signatures;
  std::vector<int> tupleMap;
};

// Groups given as per-member signatures (-1 for none) and a count of value 1;
// the first `ones` members hold 1.
setFixture makeSet(const std::vector<std::pair<std::vector<int>, int>>& layout, int noOfSig) {
  setFixture r;
  int id = 0;
  for (const auto& [sigs, ones] : layout) {
    equivalenceTuple t;
    t.noOfEachSen.assign(3, 0);
    for (size_t i = 0; i < sigs.size(); ++i) {
      const int v = static_cast<int>(i) < ones ? 1 : 0;
      t.member.push_back(id++);
      t.senValue.push_back(attrValue{v, 0});
      ++t.noOfEachSen[v];
      t.sigNo.push_back(sigs[i]);
      r.tupleMap.push_back(sigs[i]);
    }
    r.groups.eqTuple.push_back(std::move(t));
  }
  r.signatures.items.resize(noOfSig);
  for (int t = 0; t < static_cast<int>(r.tupleMap.size()); ++t)
    if (r.tupleMap[t] >= 0) r.signatures.items[r.tupleMap[t]].member.push_back(t);
  return r;
}

// Groups of 1 to 6 members, and now and then one of 17 to 40 (closed form
// here), over up to four signatures, every signature held by some member.
setFixture makeRandomSet(std::mt19937& rng, int noOfSig, bool withLarge = true) {
  std::vector<std::pair<std::vector<int>, int>> layout;
  std::uniform_int_distribution<int> sig(-1, noOfSig - 1);
  const int noOfGroup = std::uniform_int_distribution<int>(1, 7)(rng);
  for (int g = 0; g < noOfGroup; ++g) {
    const bool large = withLarge && rng() % 6 == 0;
    const int n =
        large ? std::uniform_int_distribution<int>(17, 40)(rng) : std::uniform_int_distribution<int>(1, 6)(rng);
    std::vector<int> sigs(n);
    for (int& s : sigs) s = sig(rng);
    layout.emplace_back(sigs, std::uniform_int_distribution<int>(0, n)(rng));
  }
  for (int s = 0; s < noOfSig; ++s) layout.emplace_back(std::vector<int>{s, -1}, 1);
  return makeSet(layout, noOfSig);
}

double relativeGap(double a, double b) { return std::fabs(a - b) / std::max(1.0, std::fabs(b)); }

// The double-precision system is the harness's system: the same equations
// and Jacobian as the single-precision evaluator (to its rounding), and a
// Jacobian that is the derivative of its own F. Every other trial compares
// with the enumerated worlds (small groups only: float sums over the worlds
// of a large group drift by 1e-4), the others with the closed form for
// every group.
TEST(LikelihoodSystem, MatchesTheHarnessSystemAndItsOwnDerivative) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> point(0.05, 0.95);
  for (int trial = 0; trial < 80; ++trial) {
    const bool closed = trial % 2 == 1;
    setFixture r = makeRandomSet(rng, 1 + trial % 4, closed);
    linkageBudget budget{linkageBudget::defaultLimit};
    budget.closedFormForAll = closed;
    compiledSystem single(r.groups, r.signatures, r.tupleMap, 2, budget, "test");
    ASSERT_TRUE(single.error().empty());
    likelihoodSystem system(r.groups, r.signatures, r.tupleMap);
    const int n = system.size();
    ASSERT_EQ(single.size(), n);
    std::vector<double> x(n), f(n), j(n * n);
    std::vector<float> xf(n), ff(n), jf(n * n);
    for (int i = 0; i < n; ++i) xf[i] = static_cast<float>(point(rng));
    for (int i = 0; i < n; ++i) x[i] = xf[i];
    single.evaluateJacobian(xf.data(), jf.data());
    single.evaluateF(xf.data(), ff.data());
    ASSERT_TRUE(system.evaluate(x.data(), f.data(), j.data()));
    std::vector<double> fAlone(n);  // without the Jacobian, F takes a shorter path
    ASSERT_TRUE(system.evaluate(x.data(), fAlone.data(), nullptr));
    for (int i = 0; i < n; ++i) EXPECT_LT(relativeGap(fAlone[i], f[i]), 1e-12) << "trial " << trial << " F" << i;
    for (int i = 0; i < n; ++i) EXPECT_LT(relativeGap(f[i], ff[i]), 2e-5) << "trial " << trial << " F" << i;
    for (int i = 0; i < n * n; ++i) EXPECT_LT(relativeGap(j[i], jf[i]), 2e-4) << "trial " << trial << " J" << i;
    const double h = 1e-6;
    for (int col = 0; col < n; ++col) {
      std::vector<double> up = x, down = x, fu(n), fd(n);
      up[col] += h;
      down[col] -= h;
      ASSERT_TRUE(system.evaluate(up.data(), fu.data(), nullptr));
      ASSERT_TRUE(system.evaluate(down.data(), fd.data(), nullptr));
      for (int row = 0; row < n; ++row)
        EXPECT_LT(relativeGap((fu[row] - fd[row]) / (2 * h), j[row * n + col]), 1e-5)
            << "trial " << trial << " J" << row << "," << col;
    }
  }
}

// The EM step keeps every component within [0, 1] and each signature's
// components adding up to the share of its members that are in groups.
TEST(LikelihoodSystem, EmStepStaysInTheBoxWithEachSignaturesTotal) {
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> point(0.0, 1.0);
  for (int trial = 0; trial < 40; ++trial) {
    setFixture r = makeRandomSet(rng, 1 + trial % 4);
    // A signature member outside every group (as the injector leaves them).
    r.signatures.items[0].member.push_back(static_cast<int>(r.tupleMap.size()));
    r.tupleMap.push_back(0);
    likelihoodSystem system(r.groups, r.signatures, r.tupleMap);
    const int n = system.size();
    std::vector<double> x(n), y(n);
    for (double& v : x) v = point(rng);
    ASSERT_TRUE(system.emStep(x.data(), y.data()));
    for (int s = 0; s < n / 2; ++s) {
      const double noOfMember = static_cast<double>(r.signatures.items[s].member.size());
      const double inGroups = noOfMember - (s == 0 ? 1 : 0);
      EXPECT_NEAR(y[2 * s] + y[2 * s + 1], inGroups / noOfMember, 1e-12);
      for (int v = 0; v < 2; ++v) {
        EXPECT_GE(y[2 * s + v], 0.0);
        EXPECT_LE(y[2 * s + v], 1.0);
      }
    }
  }
}

// Two signatures in four groups. Newton's method from the groups' shares
// lands on the vertex (1, 0, 0, 1), a root at which the likelihood would rise
// with x(0, 1); the optimum is (8/9, 1/9, 0, 1) (an independent model finds
// both). The first group holds a member without a signature, the third one
// value only, the last two members of signature 0.
setFixture spuriousRootSet() { return makeSet({{{1, -1}, 1}, {{0, 1}, 1}, {{1, -1, 1}, 3}, {{0, 0, -1}, 1}}, 2); }

TEST(CompleteSolve, TellsTheSpuriousVertexRootFromTheOptimum) {
  setFixture r = spuriousRootSet();
  likelihoodSystem system(r.groups, r.signatures, r.tupleMap);
  const completeSolveResult vertex = completeSolve_checkPoint(system, {1.0f, 0.0f, 0.0f, 1.0f});
  EXPECT_TRUE(vertex.solved);  // a root ...
  EXPECT_LT(vertex.residual, completeSolve::kTolerance);
  EXPECT_FALSE(vertex.signCondition);  // ... but not the optimum

  std::vector<float> trueShare;
  const std::vector<float> start = calViolation_getInitialVector(r.groups, r.signatures, r.tupleMap, 2, trueShare);
  const completeSolveResult best = completeSolve_solve(system, start);
  ASSERT_TRUE(best.solved);
  EXPECT_TRUE(best.signCondition);
  EXPECT_LT(best.residual, completeSolve::kTolerance);
  const double expected[] = {8.0 / 9, 1.0 / 9, 0.0, 1.0};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(best.point[i], expected[i], 1e-8) << i;
  // The optimum is a fixed point of the EM map, and the checker agrees.
  std::vector<double> next(4);
  ASSERT_TRUE(system.emStep(best.point.data(), next.data()));
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(next[i], best.point[i], 1e-8) << i;
  std::vector<float> asFloat(best.point.begin(), best.point.end());
  EXPECT_TRUE(completeSolve_checkPoint(system, asFloat).signCondition);
}

// A point far from any root is no root, and a set whose only signature sits
// in groups of one value is solved by its constants.
TEST(CompleteSolve, RefusesAPointFarFromARootAndSolvesConstantSets) {
  setFixture r = spuriousRootSet();
  likelihoodSystem system(r.groups, r.signatures, r.tupleMap);
  EXPECT_FALSE(completeSolve_checkPoint(system, {0.5f, 0.5f, 0.5f, 0.5f}).solved);

  setFixture constant = makeSet({{{0, 0}, 1}, {{0, -1}, 0}}, 1);
  likelihoodSystem fixed(constant.groups, constant.signatures, constant.tupleMap);
  const completeSolveResult result = completeSolve_solve(fixed, {0.5f, 0.5f});
  ASSERT_TRUE(result.solved);
  EXPECT_NEAR(result.point[0], 2.0 / 3, 1e-12);
  EXPECT_NEAR(result.point[1], 1.0 / 3, 1e-12);
}

TEST(LinkageOutcomes, SummaryNamesTheOptionOrGivesTheTable) {
  linkageOutcomes o;
  o.converged = 5;
  o.iterationLimit = 3;
  o.diverged = 1;
  o.noSignature = 1;
  o.signConditionBroken = 2;
  EXPECT_EQ(linkageOutcomes_summary(o),
            "Signature sets: 10, solved 5; converged 5, iteration limit 3, diverged 1, inverse failed 0 (initial point "
            "taken 0, current point taken 0, refused 0), no signature 1; warning: 2 converged points break the sign "
            "condition (not the likelihood's optimum); 4 sets without a solution (--complete-solve solves them with "
            "a second phase)\n");
  o.secondPhase = true;
  o.solvedAfter[static_cast<int>(newtonOutcome::converged)] = 2;
  o.solvedAfter[static_cast<int>(newtonOutcome::iterationLimit)] = 3;
  o.unsolvedAfter[static_cast<int>(newtonOutcome::diverged)] = 1;
  EXPECT_EQ(o.solved(), 8);
  EXPECT_EQ(linkageOutcomes_summary(o),
            "Signature sets: 10, solved 8 (second phase 5), unsolved 1, no signature 1\n"
            "  first-phase outcome                  sets   kept  second phase  unsolved\n"
            "  converged, sign condition met           3      3             0         0\n"
            "  converged, sign condition broken        2      0             2         0\n"
            "  iteration limit                         3      0             3         0\n"
            "  diverged                                1      0             0         1\n"
            "  inverse failed, point taken             0      0             0         0\n"
            "  inverse failed, point refused           0      0             0         0\n");
}

}  // namespace
