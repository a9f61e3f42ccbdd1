/*
 * Checks the Newton solver by its results and by the exact text it prints. One group of tests
 * hands equation trees to newton_main, which builds the system itself; another calls newton_solve
 * on a ready equationSystem, either built from trees or scripted by lambdas, to reach outcomes
 * that are hard to provoke with real equations. Both go through small helpers that capture
 * standard output around the call and return it beside the result. The last tests call the
 * convergence, validity and printing helpers directly.
 */
#include "linkage/newton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "linkage/reference/treeSystem.h"

namespace {

using termPtr = std::unique_ptr<term>;

// Builds c * x[variable] as one multiplication node, with the constant as its first operand.
termPtr product(float c, int variable) {
  return makeUniformOperation(termList(makeConstant(c), makeVariable(variable)), TERM_OP_MUL);
}

struct captured {
  std::optional<std::vector<float>> result;
  std::string output;
};

// The solver must run between the two capture calls, and its result is held in a local until the
// text is fetched. Captures cannot be nested, so a caller must end its own capture before calling
// this.
captured runMain(const std::vector<termPtr>& equations, const std::vector<float>& x0) {
  testing::internal::CaptureStdout();
  auto result = newton_main(equations, x0);
  return {std::move(result), testing::internal::GetCapturedStdout()};
}

TEST(Newton, SolvesALinearEquationWithTheseLines) {
  // 4 x - 2 = 0 from 0.1: the first step lands on 0.5, the second is zero.
  std::vector<termPtr> equations;
  // At 0.1 the equation gives 0.4 - 2 = -1.6 and its derivative is 4, so the step is 0.1 + 1.6 / 4
  // = 0.5.
  equations.push_back(makeOperation(termList(product(4, 0), makeConstant(2)), {TERM_OP_SUB}));
  const auto run = runMain(equations, {0.1f});
  EXPECT_EQ(run.output,
            "Creating the matrix expression...\n"
            "  For the 0-th expression (of 1 terms)...\n"
            "Iteration No. 1....    (0.5000)\n"
            "Iteration No. 2....    (0.5000)\n");
  ASSERT_TRUE(run.result.has_value());
  EXPECT_EQ(*run.result, (std::vector<float>{0.5f}));
}

TEST(Newton, SolvesANonlinearSystem) {
  // x0 * x1 - 0.5 = 0 and x0 - 2 x1 = 0: the solution is (1, 0.5).
  std::vector<termPtr> equations;
  equations.push_back(makeOperation(
      termList(makeUniformOperation(termList(makeVariable(0), makeVariable(1)), TERM_OP_MUL), makeConstant(0.5f)),
      {TERM_OP_SUB}));
  equations.push_back(makeOperation(termList(makeVariable(0), product(2, 1)), {TERM_OP_SUB}));

  // The constructor prints one line per equation, so it is captured apart from the solver run
  // below.
  testing::internal::CaptureStdout();
  treeEquationSystem system(equations);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "  For the 0-th expression (of 2 terms)...\n"
            "  For the 1-th expression (of 2 terms)...\n");
  // Row i holds the derivatives of equation i.
  const float x[] = {0.8f, 0.4f};
  // The Jacobian is stored row by row: at (0.8, 0.4) the first equation gives (x1, x0) = (0.4,
  // 0.8) and the second gives (1, -2).
  float j[4], f[2];
  system.evaluateJacobian(x, j);
  EXPECT_EQ(std::vector<float>(j, j + 4), (std::vector<float>{0.4f, 0.8f, 1.0f, -2.0f}));
  system.evaluateF(x, f);
  EXPECT_EQ(std::vector<float>(f, f + 2), (std::vector<float>{0.8f * 0.4f - 0.5f, 0.0f}));

  const auto run = runMain(equations, {0.8f, 0.4f});
  ASSERT_TRUE(run.result.has_value());
  EXPECT_NEAR((*run.result)[0], 1.0f, 1e-6f);
  EXPECT_NEAR((*run.result)[1], 0.5f, 1e-6f);
  // Only the last printed point is compared, which leaves the number of iterations and the points
  // between open.
  const std::string tail = "    (1.0000, 0.5000)\n";
  EXPECT_EQ(run.output.substr(run.output.size() - tail.size()), tail);
}

TEST(Newton, NegativeIteratesNeverConverge) {
  // x0 + 1 = 0 reaches -1 at once and then takes zero steps, which do not
  // count as convergence because the point is negative.
  std::vector<termPtr> equations;
  equations.push_back(makeOperation(termList(makeVariable(0), makeConstant(1)), {TERM_OP_ADD}));
  const auto run = runMain(equations, {0.5f});
  std::string expected = "Creating the matrix expression...\n  For the 0-th expression (of 1 terms)...\n";
  for (int i = 1; i <= 100; ++i) expected += "Iteration No. " + std::to_string(i) + "....    (-1.0000)\n";
  // The 101st iteration prints its heading but no point, and the run then ends without a result.
  expected += "Iteration No. 101....";
  EXPECT_EQ(run.output, expected);
  EXPECT_FALSE(run.result.has_value());
}

TEST(Newton, SingularFirstJacobianReturnsTheInitialPoint) {
  // x0 + x1 - 1 and 2 x0 + 2 x1 - 3 have proportional gradients.
  std::vector<termPtr> equations;
  // Operation codes 1 and 2 add and subtract, so this is x0 + x1 - 1. With the next equation the
  // Jacobian is (1, 1; 2, 2), whose determinant 1 * 2 - 1 * 2 is exactly zero.
  equations.push_back(makeOperation(termList(makeVariable(0), makeVariable(1), makeConstant(1)), {1, 2}));
  equations.push_back(makeOperation(termList(product(2, 0), product(2, 1), makeConstant(3)), {1, 2}));
  const auto run = runMain(equations, {0.25f, 0.75f});
  EXPECT_EQ(run.output,
            "Creating the matrix expression...\n"
            "  For the 0-th expression (of 2 terms)...\n"
            "  For the 1-th expression (of 2 terms)...\n"
            "Iteration No. 1....\n inverse_mR error - A determinant is Zero\n");
  ASSERT_TRUE(run.result.has_value());
  EXPECT_EQ(*run.result, (std::vector<float>{0.25f, 0.75f}));
}

// A one-variable system whose F and J are given by functions of the call count.
class scriptedSystem : public equationSystem {
 public:
  // Both receive the current x and the number of earlier calls, counted from 0. A test must set
  // both before solving, since calling an empty std::function throws.
  std::function<float(float, int)> f, jacobian;
  int size() const override { return 1; }
  void evaluateF(const float* x, float* out) override { out[0] = f(x[0], fCalls++); }
  void evaluateJacobian(const float* x, float* out) override { out[0] = jacobian(x[0], jCalls++); }
  // Advanced by the evaluations above; a test can read them afterwards to see how far an iteration
  // got.
  int fCalls = 0, jCalls = 0;
};

// Keeps the whole newtonResult, so that a test can check the outcome as well as the optional
// solution.
struct solved {
  newtonResult result;
  std::string output;
};

// Solves a system that already exists, so the captured text starts at the first iteration and has
// no lines about building the matrix.
solved runSolve(equationSystem& system, const std::vector<float>& x0) {
  testing::internal::CaptureStdout();
  auto result = newton_solve(system, x0);
  return {std::move(result), testing::internal::GetCapturedStdout()};
}

TEST(Newton, ARunawayIterationHasNoSolution) {
  // 1/x - 2 = 0 from 1.5: each step gives 2x - 2x^2, which runs off towards
  // minus infinity until the Jacobian -1/x^2 rounds to zero. The point where
  // the iteration stands then is no estimate of anything.
  std::vector<termPtr> equations;
  // From 1.5 the first step gives 2 * 1.5 - 2 * 2.25 = -1.5, and the next -3 - 4.5 = -7.5. From
  // there the size roughly doubles its exponent each time.
  equations.push_back(makeOperation(
      termList(makeUniformOperation(termList(makeConstant(1), makeVariable(0)), TERM_OP_DIV), makeConstant(2)),
      {TERM_OP_SUB}));
  testing::internal::CaptureStdout();
  treeEquationSystem system(equations);
  testing::internal::GetCapturedStdout();
  const auto run = runSolve(system, {1.5f});
  EXPECT_EQ(run.output,
            "Iteration No. 1....    (-1.5000)\n"
            "Iteration No. 2....    (-7.5000)\n"
            "Iteration No. 3....    (-127.4999)\n"
            "Iteration No. 4....    (-32767.4746)\n"
            "Iteration No. 5....    (-2147480320.0000)\n"
            "Iteration No. 6....    (-9223343449552453632.0000)\n"
            "Iteration No. 7....    (-170140128775169841844825258458817232896.0000)\n"
            "Iteration No. 8....\n inverse_mR error - A determinant is Zero\n");
  // At the eighth iteration x is about -1.7e38, whose square is beyond the float range, so the
  // Jacobian is zero. The point is far outside the unit interval and is refused.
  EXPECT_EQ(run.result.outcome, newtonOutcome::inverseFailedRefused);
  EXPECT_FALSE(run.result.solution.has_value());
}

TEST(Newton, ANonFiniteIterateEndsTheRunWithoutASolution) {
  scriptedSystem system;
  system.jacobian = [](float, int) { return 1.0f; };
  // The first call moves 0.125 to 0.125 + 0.375 = 0.5; the second returns NaN, which makes the
  // next iterate NaN.
  system.f = [](float x, int call) { return call == 0 ? x - 0.5f : std::nanf(""); };
  const auto run = runSolve(system, {0.125f});
  // The discarded iterate still prints its line, with the point kept.
  EXPECT_EQ(run.output, "Iteration No. 1....    (0.5000)\nIteration No. 2....    (0.5000)\n");
  EXPECT_EQ(run.result.outcome, newtonOutcome::diverged);
  EXPECT_FALSE(run.result.solution.has_value());
}

TEST(Newton, ALaterFailedInverseTakesTheCurrentPointOnlyWithinTheUnitInterval) {
  // The first step lands on `target`; the second Jacobian's inverse is
  // infinite, which fails silently.
  struct Case {
    // Where the first step lands: with a Jacobian of 1 it is x - (x - target).
    float target;
    newtonOutcome outcome;
    bool taken;
  } cases[] = {
      {0.5f, newtonOutcome::inverseFailedTaken, true},    {0.0f, newtonOutcome::inverseFailedTaken, true},
      {1.0f, newtonOutcome::inverseFailedTaken, true},    {-0.25f, newtonOutcome::inverseFailedRefused, false},
      {1.5f, newtonOutcome::inverseFailedRefused, false},
  };
  for (const Case& c : cases) {
    scriptedSystem system;
    // 1e-40f is a subnormal float, not zero, so no determinant message is printed. Its reciprocal,
    // 1e40, is above the largest float, about 3.4e38, and becomes infinite.
    system.jacobian = [](float, int call) { return call == 0 ? 1.0f : 1e-40f; };
    system.f = [&c](float x, int) { return x - c.target; };
    const auto run = runSolve(system, {0.125f});
    // The expected point is printed by vector_print itself, so this test does not depend on the
    // number format.
    testing::internal::CaptureStdout();
    vector_print(&c.target, 1);
    const std::string point = testing::internal::GetCapturedStdout();
    EXPECT_EQ(run.output, "Iteration No. 1....    " + point + "\nIteration No. 2....") << c.target;
    EXPECT_EQ(run.result.outcome, c.outcome) << c.target;
    // Stops the test on a mismatch, because the solution is dereferenced below.
    ASSERT_EQ(run.result.solution.has_value(), c.taken) << c.target;
    if (c.taken) {
      EXPECT_EQ(*run.result.solution, (std::vector<float>{c.target}));
    }
    // The second iteration fails at the inverse, before F is evaluated again.
    EXPECT_EQ(system.fCalls, 1);
  }
}

TEST(Newton, ConvergenceNeedsASmallStepBetweenNonNegativePoints) {
  const float step = 0.01f;  // 0.01f * 0.01f rounds to exactly the float nearest 0.0001
  const float below = std::nextafter(step, 0.0f);
  // Convergence needs a sum of squared differences below 0.0001 and no negative entry in either
  // point. For the two-variable case with steps of 0.008 the sum is 0.000064 + 0.000064 =
  // 0.000128, which is too large. Negative zero does not count as negative.
  struct Case {
    std::vector<float> oldPoint, newPoint;
    int converged;
  } cases[] = {
      {{0.5f}, {0.5f}, 1},
      {{0.0f}, {below}, 1},
      {{0.0f}, {step}, 0},                  // the bound is strict
      {{0.0f, 0.0f}, {0.008f, 0.008f}, 0},  // each square is below the bound, their sum is not
      {{-0.001f}, {-0.001f}, 0},
      {{0.2f, -1e-9f}, {0.2f, 0.0f}, 0},
      {{0.2f, 0.0f}, {0.2f, -1e-9f}, 0},
      {{-0.0f}, {0.0f}, 1},
  };
  for (const auto& c : cases) {
    const int n = static_cast<int>(c.oldPoint.size());
    EXPECT_EQ(newtow_isConvergence(c.oldPoint.data(), c.newPoint.data(), n), c.converged)
        << c.oldPoint.back() << " -> " << c.newPoint.back();
  }
}

TEST(Newton, VectorChecksAndPrinting) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::nanf("");
  // Both signs of infinity and NaN are tried; a single such entry makes the whole vector invalid.
  for (float bad : {inf, -inf, nan, -nan}) {
    const float v[] = {0.5f, bad};
    EXPECT_EQ(newton_isContainValid(v, 2), 0) << bad;
  }
  const float finite[] = {std::numeric_limits<float>::max(), -1.0f, 0.0f};
  EXPECT_EQ(newton_isContainValid(finite, 3), 1);
  EXPECT_EQ(isContainNegative(finite, 3), 1);
  // Looks at the last entry alone: zero is not negative.
  EXPECT_EQ(isContainNegative(finite + 2, 1), 0);

  const float v[] = {0.5f, -1.25f, 0.123456f, 2.0f / 3.0f};
  testing::internal::CaptureStdout();
  vector_print(v, 4);
  // An empty vector prints as a bare pair of parentheses. vector_print adds no line break, so the
  // two outputs join in the expected text.
  vector_print(v, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "(0.5000, -1.2500, 0.1235, 0.6667)()");
}

}  // namespace
