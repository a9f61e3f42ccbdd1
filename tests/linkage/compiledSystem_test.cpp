/*
 * Holds compiledSystem to the reference equation trees: both are built from the same seeded random
 * groups, then compared on F, the Jacobian, member probabilities and a whole Newton run with its
 * printed text. Agreement is by bit pattern or exact equality, so the order of float additions
 * matters as much as the formulas. Two hand-built groups of 40 members then cover sizes too large
 * to enumerate, one solved in closed form and one refused with an error text.
 */
#include "linkage/compiledSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <random>

#include "linkage/reference/possWorldTerms.h"
#include "linkage/reference/treeSystem.h"

namespace {

// tupleMap[id] is the signature number of member id, or -1 for none; signatures.items[s].member is
// the same relation read the other way, so the two must be filled together.
struct randomSystem {
  equivalenceClass groups;
  sigGroup signatures;
  std::vector<int> tupleMap;
};

// Groups of 1 to 6 members with values 0 .. a-1 and random signatures (some
// members without one); signature member counts as the tuple map gives them.
randomSystem makeRandomSystem(std::mt19937& rng, int noOfSig, int a = 2) {
  randomSystem r;
  std::uniform_int_distribution<int> size(1, 6), value(0, a - 1), sig(-1, noOfSig - 1);
  const int noOfGroup = std::uniform_int_distribution<int>(1, 7)(rng);
  // Ids run on across the groups without gaps, and tupleMap grows by one entry with each, so an id
  // is also its index there.
  int id = 0;
  for (int g = 0; g < noOfGroup; ++g) {
    equivalenceTuple t;
    t.noOfEachSen.assign(a + 1, 0);  // one entry more than a, as the violation run sizes it
    const int n = size(rng);
    for (int i = 0; i < n; ++i) {
      const int v = value(rng);
      t.member.push_back(id++);
      t.senValue.push_back(attrValue{v, 0});
      ++t.noOfEachSen[v];
      const int s = sig(rng);
      t.sigNo.push_back(s);
      r.tupleMap.push_back(s);
    }
    r.groups.eqTuple.push_back(std::move(t));
  }
  // A signature that no member drew still gets its item, with an empty member list, so signature
  // numbers stay valid indexes.
  r.signatures.items.resize(noOfSig);
  for (int t = 0; t < static_cast<int>(r.tupleMap.size()); ++t)
    if (r.tupleMap[t] >= 0) r.signatures.items[r.tupleMap[t]].member.push_back(t);
  return r;
}

// Unlike ==, this tells 0.0 from -0.0 and accepts two NaNs, provided their bits agree.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The flat evaluator must give the very floats of the equation trees and of
// their symbolically differentiated Jacobian.
TEST(CompiledSystem, MatchesTheTreesBitForBitOnRandomSystems) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> point(-0.2f, 1.2f);
  int compared = 0;
  for (int trial = 0; trial < 300; ++trial) {
    // Every third trial has three values while the signature count cycles through 1 to 4, so 12
    // trials meet each pairing once.
    const int a = trial % 3 == 2 ? 3 : 2;
    randomSystem r = makeRandomSystem(rng, 1 + trial % 4, a);
    std::vector<groupWorlds> worlds;
    const auto equations = possWorld_createExpressionForAllVariable(worlds, a, r.groups, r.signatures, r.tupleMap);
    testing::internal::CaptureStdout();
    treeEquationSystem trees(equations);
    testing::internal::GetCapturedStdout();
    compiledSystem flat(r.groups, r.signatures, r.tupleMap, a, linkageBudget{linkageBudget::defaultLimit}, "test");
    ASSERT_TRUE(flat.error().empty());
    const int n = trees.size();
    ASSERT_EQ(flat.size(), n);
    for (int p = 0; p < 5; ++p) {
      std::vector<float> x(n);
      for (float& v : x) v = point(rng);
      if (p == 0) std::fill(x.begin(), x.end(), 0.5f);
      if (p == 1 && n > 0) x[0] = 0.0f;  // zero denominators give infinities and NaN alike
      std::vector<float> f1(n), f2(n), j1(n * n), j2(n * n);
      trees.evaluateF(x.data(), f1.data());
      flat.evaluateF(x.data(), f2.data());
      trees.evaluateJacobian(x.data(), j1.data());
      flat.evaluateJacobian(x.data(), j2.data());
      for (int i = 0; i < n; ++i)
        ASSERT_TRUE(sameBits(f1[i], f2[i])) << "trial " << trial << " F" << i << ": " << f1[i] << " vs " << f2[i];
      // The Jacobian is stored row by row: with n = 4, element 6 is reported as J1,2.
      for (int i = 0; i < n * n; ++i)
        ASSERT_TRUE(sameBits(j1[i], j2[i]))
            << "trial " << trial << " J" << i / n << "," << i % n << ": " << j1[i] << " vs " << j2[i];
      // Member probabilities as the violation search takes them: the weights
      // of the worlds giving v to p over all weights, both summed from 0 in
      // world order.
      for (int g = 0; g < r.groups.noOfEqTuple(); ++g) {
        // World k gives member p the value ws[k][p] and has the weight possWorldTerm[k], so both
        // lists share one index.
        const std::vector<possWorld>& ws = worlds[g].allPossWorld;
        ASSERT_EQ(flat.hasWorlds(g), !ws.empty());
        if (ws.empty()) continue;
        std::vector<float> prob;
        // prob holds a entries per member: with a = 3, member 2 and value 1 are at 2 * 3 + 1 = 7.
        flat.memberProbabilities(g, x.data(), prob);
        const int size = r.groups.eqTuple[g].noOfMember();
        ASSERT_EQ(prob.size(), static_cast<size_t>(size) * a);
        float total = 0.0f;
        for (const auto& t : worlds[g].possWorldTerm) total += term_calculateValue(t.get(), x.data());
        for (int p = 0; p < size; ++p)
          for (int v = 0; v < a; ++v) {
            float sum = 0.0f;
            for (size_t k = 0; k < ws.size(); ++k)
              if (ws[k][p] == v) sum += term_calculateValue(worlds[g].possWorldTerm[k].get(), x.data());
            ASSERT_TRUE(sameBits(prob[p * a + v], sum / total)) << "trial " << trial << " group " << g;
          }
      }
      ++compared;
    }
  }
  EXPECT_EQ(compared, 1500);
}

TEST(CompiledSystem, PrintsTheSameProgressAndSolutionAsTheTrees) {
  std::mt19937 rng(7);
  randomSystem r = makeRandomSystem(rng, 3);
  std::vector<groupWorlds> worlds;
  const auto equations = possWorld_createExpressionForAllVariable(worlds, 2, r.groups, r.signatures, r.tupleMap);
  std::vector<float> x0(equations.size(), 0.4f);
  testing::internal::CaptureStdout();
  const auto a = newton_main(equations, x0);
  const std::string treeOut = testing::internal::GetCapturedStdout();
  compiledSystem flat(r.groups, r.signatures, r.tupleMap, 2, linkageBudget{linkageBudget::defaultLimit}, "test");
  testing::internal::CaptureStdout();
  const auto b = compiledNewton(flat, x0).solution;
  const std::string flatOut = testing::internal::GetCapturedStdout();
  EXPECT_EQ(treeOut, flatOut);
  // Both runs may end without a solution; then only this and the printed text are compared.
  ASSERT_EQ(a.has_value(), b.has_value());
  if (a) {
    EXPECT_EQ(*a, *b);
  }
}

// One group of 40 members with two signatures, values as given.
randomSystem fortyMembers(const std::vector<int>& counts) {
  randomSystem r;
  equivalenceTuple g;
  g.noOfEachSen = counts;
  // v moves on once the members so far fill the counts up to it: {14, 13, 13} gives 0 to members
  // 0-13, 1 to 14-26 and 2 to 27-39. The counts must add up to 40, or the sum would read past
  // their end.
  for (int i = 0, v = 0; i < 40; ++i) {
    while (g.senValue.size() == static_cast<size_t>(std::accumulate(counts.begin(), counts.begin() + v + 1, 0))) ++v;
    g.member.push_back(i);
    g.senValue.push_back(attrValue{v, 0});
    g.sigNo.push_back(i % 2);
    r.tupleMap.push_back(i % 2);
  }
  r.groups.eqTuple.push_back(g);
  r.signatures.items.resize(2);
  for (int i = 0; i < 40; ++i) r.signatures.items[i % 2].member.push_back(i);
  return r;
}

TEST(CompiledSystem, TakesAGroupBeyondTheBudgetInClosedFormWithTwoValues) {
  // 20 of each value: C(40, 20) worlds.
  randomSystem r = fortyMembers({20, 20});
  compiledSystem flat(r.groups, r.signatures, r.tupleMap, 2, linkageBudget{linkageBudget::defaultLimit}, "test");
  ASSERT_TRUE(flat.error().empty());
  EXPECT_EQ(flat.closedFormGroups(), std::vector<int>{0});
  // By symmetry each signature's members hold either value with probability 1/2.
  const std::vector<float> x = {0.5f, 0.5f, 0.5f, 0.5f};
  // One equation for each of the two signatures and two values.
  std::vector<float> f(4);
  flat.evaluateF(x.data(), f.data());
  for (float v : f) EXPECT_FLOAT_EQ(v, 0.0f);
  std::vector<float> prob;
  flat.memberProbabilities(0, x.data(), prob);
  ASSERT_EQ(prob.size(), 80u);
  for (float p : prob) EXPECT_FLOAT_EQ(p, 0.5f);
}

TEST(CompiledSystem, StopsBeforeEnumeratingAGroupBeyondTheBudgetWithThreeValues) {
  randomSystem r = fortyMembers({14, 13, 13});
  compiledSystem flat(r.groups, r.signatures, r.tupleMap, 3, linkageBudget{linkageBudget::defaultLimit},
                      "size 1, attribute set 0");
  // 40!/(14! 13! 13!) is 241365994493904000; the expected number is 32 higher, one step between
  // doubles of this size, so the text pins the rounding of the count too.
  EXPECT_EQ(
      flat.error(),
      "Linkage analysis stopped: signature set size 1, attribute set 0, group 0 (40 members, value counts 14 and 13 "
      "and 13) has 241365994493904032 possible worlds, beyond the work budget of 50000000 "
      "(MICROANON_LINKAGE_BUDGET raises it).\n");
}

}  // namespace
