/*
 * Checks symbolic differentiation of term trees in two ways: by the exact text of the derivative
 * tree, and by its value against a numerical derivative. Small builders make monomials, quotients
 * and scaled terms, handing ownership of each operand to the tree that holds it. The numerical
 * side evaluates the original tree in double precision with its own evaluator, while the symbolic
 * derivative goes through the float evaluator under test. A seeded generator then puts random
 * trees shaped like real equations through the same comparison.
 */
#include "linkage/reference/differentiation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <utility>
#include <vector>

namespace {

using termPtr = std::unique_ptr<term>;

// Monomial: an optional leading constant (omitted when c == 1) times variables with powers.
termPtr mono(float c, std::vector<std::pair<int, int>> factors) {
  // Operand order matters to the expected strings: the constant comes first, then the variables as
  // listed.
  std::vector<termPtr> operands;
  if (c != 1.0f) operands.push_back(makeConstant(c));
  for (auto [number, power] : factors) operands.push_back(makeVariable(number, power));
  // A lone operand is returned as a bare leaf, not as a product of one, so mono(1, {{0, 1}}) is
  // simply x0.
  if (operands.size() == 1) return std::move(operands[0]);
  return makeUniformOperation(std::move(operands), TERM_OP_MUL);
}

termPtr quotient(termPtr a, termPtr b) {
  return makeUniformOperation(termList(std::move(a), std::move(b)), TERM_OP_DIV);
}

// Nests t as the second operand instead of merging factors, so scaling a quotient gives the
// constant-times-quotient shape that has its own differentiation rule.
termPtr scaled(float c, termPtr t) {
  return makeUniformOperation(termList(makeConstant(c), std::move(t)), TERM_OP_MUL);
}

// The value of a tree in double precision, independent of the float evaluator,
// for finite differences.
double evalDouble(const term* t, const std::vector<double>& x) {
  // A leaf keeps either a constant or a variable's number in the same value field, hence the cast
  // to an index. The exponent is applied to variables only.
  if (t->lit) {
    if (t->lit->isConstant) return t->lit->value;
    return std::pow(x[static_cast<int>(t->lit->value)], t->lit->power);
  }
  // A node with neither a literal nor operands counts as zero.
  if (t->operand.empty()) return 0.0;
  // Folds strictly from left to right without operator precedence; op[i - 1] joins operand i to
  // what has been gathered so far. For 5 - x0 - x1 this gives (5 - x0) - x1.
  double acc = evalDouble(t->operand[0].get(), x);
  for (std::size_t i = 1; i < t->operand.size(); ++i) {
    const double b = evalDouble(t->operand[i].get(), x);
    switch (t->op[i - 1]) {
      case 1:
        acc += b;
        break;
      case 2:
        acc -= b;
        break;
      case 3:
        acc *= b;
        break;
      case 4:
        acc /= b;
        break;
      default:
        // Marks the test as failed but carries on, with this operand left out.
        ADD_FAILURE() << "unexpected code";
        break;
    }
  }
  // The exponent of an operation node applies to its whole result, as with the squared denominator
  // of the quotient rule.
  return std::pow(acc, t->power);
}

// Takes the point by value, so the shifts stay local. Double precision is needed for this step
// width: near 0.5 floats are about 6e-8 apart, which would blur a step of 1e-6 by several percent.
double centralDifference(const term* t, std::vector<double> x, int v) {
  const double h = 1e-6;
  x[v] += h;
  const double up = evalDouble(t, x);
  // x[v] already stands at +h, so going down by 2h reaches -h.
  x[v] -= 2 * h;
  const double down = evalDouble(t, x);
  return (up - down) / (2 * h);
}

// Derivative of t at x (float tree, null = 0) against the finite difference of t.
void expectMatchesFiniteDifference(const term* t, const std::vector<double>& x, int v) {
  // Differentiation must leave its input as it was, because callers differentiate the same tree
  // once for each variable.
  const std::string before = term_describe(t);
  auto d = term_differentiate(t, v);
  EXPECT_EQ(term_describe(t), before) << "input changed";
  std::vector<float> xf(x.begin(), x.end());
  const double got = d ? term_calculateValue(d.get(), xf.data()) : 0.0;
  const double want = centralDifference(t, x, v);
  // The tolerance is absolute for small derivatives and relative for large ones: 0.001 around 0,
  // and 0.101 around 100.
  EXPECT_NEAR(got, want, 1e-3 * (1 + std::fabs(want))) << "d/dx" << v << " of " << before;
}

// One differentiation rule: a function that builds a fresh tree, the variable to differentiate by,
// and the expected text of the result.
struct ShapeCase {
  const char* name;
  std::function<termPtr()> build;
  int variable;
  const char* derivative;  // term_describe of the result
};

TEST(Differentiation, RulesGiveTheseTrees) {
  // The expected texts also fix how far results are simplified. A leaf without the variable gives
  // null, while a product, sum or quotient without it gives the constant 0.
  const ShapeCase cases[] = {
      {"monomial w.r.t. squared variable",
       [] {
         // The exponent 2 is multiplied into the constant, 0.25 * 2 = 0.5, and x0^2 drops to x0.
         return mono(0.25f, {{0, 2}, {3, 1}});
       },
       0, "(0.5 * x0 * x3)"},
      {"monomial w.r.t. linear variable",
       [] {
         return mono(0.25f, {{0, 2}, {3, 1}});
       },
       3, "(0.25 * x0^2)"},
      {"monomial free of the variable",
       [] {
         return mono(0.25f, {{0, 2}, {3, 1}});
       },
       7, "0"},
      {"coefficient takes the exponent",
       [] {
         return mono(3, {{1, 2}, {0, 4}});
       },
       0, "(12 * x1^2 * x0^3)"},
      {"only the coefficient remains",
       [] {
         return mono(3, {{0, 1}});
       },
       0, "3"},
      {"no constant factor gives coefficient 1",
       [] {
         // With no constant to multiply into, the exponent 1 becomes a new leading constant, which
         // is kept even though it changes nothing.
         return mono(1, {{0, 1}, {1, 1}});
       },
       0, "(1 * x1)"},
      {"cube", [] { return makeVariable(2, 3); }, 2, "(3 * x2^2)"},
      {"cube, other variable", [] { return makeVariable(2, 3); }, 5, "null"},
      {"constant", [] { return makeConstant(7); }, 0, "null"},
      {"linear variable", [] { return makeVariable(2); }, 2, "1"},
      {"x1 + x2 + 7",
       [] { return makeUniformOperation(termList(makeVariable(1), makeVariable(2), makeConstant(7)), 1); }, 2, "1"},
      {"sum free of the variable",
       [] {
         return makeOperation(termList(mono(2, {{0, 1}}), makeConstant(7), makeVariable(1)), {2, 1});
       },
       3, "0"},
      {"one subtracted survivor", [] { return makeOperation(termList(makeConstant(5), makeVariable(0)), {2}); }, 0,
       "(0 - 1)"},
      {"first survivor subtracted, then two more",
       [] {
         // This is 5 - x0 - x0^2 + 4 * x0. The 5 vanishes, so the first surviving term is a
         // subtracted one; a leading 0 is put before it to hold its minus sign.
         return makeOperation(termList(makeConstant(5), makeVariable(0), makeVariable(0, 2), mono(4, {{0, 1}})),
                              {2, 2, 1});
       },
       0, "(0 - 1 - (2 * x0) + 4)"},
      {"survivors keep their signs",
       [] {
         // The middle term x1 vanishes, yet the cube keeps the minus sign that stood before it.
         return makeOperation(termList(mono(2, {{0, 1}}), makeVariable(1), makeVariable(0, 3)), {1, 2});
       },
       0, "(2 - (3 * x0^2))"},
      {"c * (A / B) free of the variable",
       [] {
         return scaled(3, quotient(mono(1, {{0, 1}, {1, 1}}),
                                   makeUniformOperation(termList(mono(1, {{0, 1}, {1, 1}}), mono(0.5f, {{1, 1}})), 1)));
       },
       2, "0"},
      {"quotient free of the variable",
       [] {
         return quotient(mono(1, {{0, 1}, {1, 1}}),
                         makeUniformOperation(termList(mono(1, {{0, 1}, {1, 1}}), mono(0.5f, {{1, 1}})), 1));
       },
       4, "0"},
      {"quotient rule",
       [] {
         // With A = x0 * x1 and B = x0 * x1 + 0.5 * x1, the text reads (B * A' - A * B') / B^2.
         // Here A' and B' are both 1 * x1, as the second term of B has no x0.
         return quotient(mono(1, {{0, 1}, {1, 1}}),
                         makeUniformOperation(termList(mono(1, {{0, 1}, {1, 1}}), mono(0.5f, {{1, 1}})), 1));
       },
       0, "(((((x0 * x1) + (0.5 * x1)) * (1 * x1)) - ((x0 * x1) * (1 * x1))) / ((x0 * x1) + (0.5 * x1))^2)"},
      {"c * (A / B)",
       [] {
         // The constant 2 stays outside as a factor and the quotient rule is applied to the rest.
         return scaled(2, quotient(mono(0.5f, {{0, 1}, {1, 1}}),
                                   makeUniformOperation(termList(mono(1, {{0, 1}, {1, 1}}), makeConstant(1)), 1)));
       },
       1, "(2 * (((((x0 * x1) + 1) * (0.5 * x0)) - ((0.5 * x0 * x1) * (1 * x0))) / ((x0 * x1) + 1)^2))"},
  };
  for (const auto& c : cases) {
    auto t = c.build();
    auto d = term_differentiate(t.get(), c.variable);
    EXPECT_EQ(term_describe(d.get()), c.derivative)
        << c.name << ": d/dx" << c.variable << " of " << term_describe(t.get());
  }
}

TEST(Differentiation, ShapeAndOccurrenceTests) {
  auto q = quotient(mono(1, {{0, 1}, {1, 1}}),
                    makeUniformOperation(termList(mono(1, {{0, 1}, {2, 1}}), makeConstant(1)), 1));
  // x2 occurs in the denominator only, so the search has to go beyond the first operand.
  EXPECT_EQ(term_isExist(q.get(), 2), 1);
  EXPECT_EQ(term_isExist(q.get(), 3), 0);
  EXPECT_EQ(term_isExist(makeConstant(2).get(), 2), 0);  // a constant equal to the number is no variable
  EXPECT_EQ(term_isExist(term_new().get(), 0), 0);

  // Both the constant first operand and the quotient second operand are required; the cases below
  // each lack one of them. q is cloned because the builder takes ownership and q is used again.
  EXPECT_EQ(term_isConstantMultiplyDivision(scaled(2, term_clone(q.get())).get()), 1);
  EXPECT_EQ(term_isConstantMultiplyDivision(q.get()), 0);
  EXPECT_EQ(term_isConstantMultiplyDivision(mono(2, {{0, 1}}).get()), 0);                     // c * x
  EXPECT_EQ(term_isConstantMultiplyDivision(scaled(2, mono(1, {{0, 1}, {1, 1}})).get()), 0);  // c * (x * y)
  auto variableTimesQuotient = makeUniformOperation(termList(makeVariable(0), term_clone(q.get())), TERM_OP_MUL);
  EXPECT_EQ(term_isConstantMultiplyDivision(variableTimesQuotient.get()), 0);
}

TEST(Differentiation, DifferenceWithQuotientKeepsTheMinusSign) {
  // (3 * x0) - T with T = (x1 * x2) / (x1 * x2 + 0.5 * x2) = x1 / (x1 + 0.5); only T depends on x1.
  auto t = makeOperation(
      termList(mono(3, {{0, 1}}),
               quotient(mono(1, {{1, 1}, {2, 1}}),
                        makeUniformOperation(termList(mono(1, {{1, 1}, {2, 1}}), mono(0.5f, {{2, 1}})), 1))),
      {2});
  // x2 cancels out of the quotient's value but must not be zero, or the denominator x2 * (x1 +
  // 0.5) would be zero too.
  const std::vector<double> x = {0.4, 0.7, 0.3};
  // dT/dx1 = 0.5 / (x1 + 0.5)^2 > 0, so the derivative must be negative.
  const double dT = 0.5 / (1.2 * 1.2);
  auto d = term_differentiate(t.get(), 1);
  std::vector<float> xf(x.begin(), x.end());
  EXPECT_NEAR(term_calculateValue(d.get(), xf.data()), -dT, 1e-5);
  expectMatchesFiniteDifference(t.get(), x, 1);
  // By x0 the quotient drops out and only the slope 3 of the first term remains.
  expectMatchesFiniteDifference(t.get(), x, 0);
}

TEST(Differentiation, QuotientMatchesFiniteDifferences) {
  auto t = quotient(mono(1, {{0, 1}, {1, 1}}),
                    makeUniformOperation(termList(mono(1, {{0, 1}, {1, 1}}), mono(0.5f, {{1, 1}})), 1));
  // x1 cancels from this quotient, leaving x0 / (x0 + 0.5), so the derivative by x1 must come out
  // as zero from two products that cancel. Each point has a nonzero x1, which keeps the
  // denominator away from zero.
  for (const auto& x : std::vector<std::vector<double>>{{0.3, 0.6}, {0.9, 0.2}, {0.05, 0.95}, {2.0, 1.5}}) {
    expectMatchesFiniteDifference(t.get(), x, 0);
    expectMatchesFiniteDifference(t.get(), x, 1);
  }
}

// Random expressions of the shapes an equation system is made of: an equation
// N * x - sum of group terms, each a constant, a quotient of sums of
// monomials, or a constant times such a quotient.
class ExpressionMaker {
 public:
  explicit ExpressionMaker(unsigned seed, int variables) : rng_(seed), variables_(variables) {}

  // Shuffling the numbers and taking the first few makes the variables of one monomial distinct.
  // Up to three are taken, so the maker needs at least three variables.
  termPtr monomial() {
    std::vector<int> numbers(variables_);
    for (int i = 0; i < variables_; ++i) numbers[i] = i;
    std::shuffle(numbers.begin(), numbers.end(), rng_);
    const int count = 1 + pick(3);
    std::vector<std::pair<int, int>> factors;
    for (int i = 0; i < count; ++i) factors.push_back({numbers[i], 1 + pick(3)});
    // Half of the monomials get the coefficient 1, which mono leaves out; the others get 1/6 to
    // 5/6.
    const float c = pick(2) ? 1.0f : static_cast<float>(1 + pick(5)) / 6.0f;
    return mono(c, factors);
  }

  // Has two to four monomials with positive coefficients, so at the positive points used here the
  // sum is above zero and can serve as a denominator.
  termPtr sumOfMonomials() {
    const int count = 2 + pick(3);
    std::vector<termPtr> operands;
    for (int i = 0; i < count; ++i) operands.push_back(monomial());
    return makeUniformOperation(std::move(operands), TERM_OP_ADD);
  }

  termPtr groupTerm() {
    switch (pick(3)) {
      case 0:
        return makeConstant(static_cast<float>(pick(4)) / 4.0f);
      case 1:
        return quotient(pick(2) ? monomial() : sumOfMonomials(), sumOfMonomials());
      default:
        return scaled(static_cast<float>(2 + pick(3)), quotient(sumOfMonomials(), sumOfMonomials()));
    }
  }

  // The leading term has a factor from 1 to 9, and every group term after it is subtracted, so a
  // lost minus sign would show in the comparison.
  termPtr equation() {
    std::vector<termPtr> operands;
    operands.push_back(mono(static_cast<float>(1 + pick(9)), {{pick(variables_), 1}}));
    const int groups = 1 + pick(4);
    for (int g = 0; g < groups; ++g) operands.push_back(groupTerm());
    return makeUniformOperation(std::move(operands), TERM_OP_SUB);
  }

  // Coordinates between 0.1 and 0.9 keep the denominators positive. Rounding them to float means
  // that the float and the double evaluation start from the same point.
  std::vector<double> point() {
    std::uniform_real_distribution<double> u(0.1, 0.9);
    std::vector<double> x(variables_ + 1);                // one more variable, which never occurs
    for (double& v : x) v = static_cast<float>(u(rng_));  // representable in float
    return x;
  }

 private:
  // Gives a number from 0 to n - 1; the distribution includes both bounds, so n must be at least
  // 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::mt19937 rng_;
  int variables_;
};

TEST(Differentiation, RandomSystemShapesMatchFiniteDifferences) {
  const int variables = 5;
  ExpressionMaker maker(20240611u, variables);
  for (int e = 0; e < 40; ++e) {
    std::vector<termPtr> shapes = termList(maker.sumOfMonomials(), maker.groupTerm(), maker.equation());
    for (const auto& t : shapes) {
      const auto x = maker.point();
      // The last index belongs to the variable that never occurs, whose derivative must be zero,
      // be it a null tree or a constant.
      for (int v = 0; v < variables + 1; ++v) expectMatchesFiniteDifference(t.get(), x, v);
    }
  }
}

}  // namespace
