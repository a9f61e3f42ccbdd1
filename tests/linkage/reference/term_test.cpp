/*
 * Checks the evaluation, construction and copying of expression trees. A term is either a single
 * literal or a list of operands joined by operator codes, where 1 adds, 2 subtracts, 3 multiplies
 * and 4 divides. Evaluation folds the operands from left to right in float and then applies the
 * term's own power, while a variable literal looks up its index in the point and applies a
 * separate power. Expected values are mostly compared exactly, so a change in the order of
 * operations can break them.
 */
#include "linkage/reference/term.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

struct EvalCase {
  const char* name;
  // Terms are held by unique_ptr and cannot be copied, so a case stores a function that builds its
  // term when the loop reaches it.
  std::function<std::unique_ptr<term>()> build;
  float expected;
};

// x0 = 0.5, x1 = 2, x2 = -3.
const float kPoint[] = {0.5f, 2.0f, -3.0f};

TEST(Term, EvaluatesLeftToRightInSinglePrecision) {
  const EvalCase cases[] = {
      {"variable power 3", [] { return makeVariable(0, 3); }, 0.125f},
      {"variable power 0", [] { return makeVariable(2, 0); }, 1.0f},
      {"variable power -2", [] { return makeVariable(2, -2); }, 1.0f},
      {"constant ignores its power",
       [] {
         auto lit = literal_createLiteralFromConstant(7.0f);
         // The power is set on a constant literal, where it has no effect: the result is 7, not
         // 343.
         lit->power = 3;
         return term_createTermFromLiteral(std::move(lit));
       },
       7.0f},
      {"single literal ignores the term power",
       [] {
         auto t = makeVariable(1);
         // This sets the power of the term, not of the literal inside it, and x1 stays 2 instead
         // of becoming 8. The fold cases below add a constant 0 to get a real operation, on which
         // the term's power does count.
         t->power = 3;
         return t;
       },
       2.0f},
      {"no precedence: 1 + 2 * 3 = 9",
       [] {
         return makeOperation(termList(makeConstant(1), makeConstant(2), makeConstant(3)), {1, 3});
       },
       9.0f},
      {"(2 - 3) * 4",
       [] {
         return makeOperation(termList(makeConstant(2), makeConstant(3), makeConstant(4)), {2, 3});
       },
       -4.0f},
      {"division", [] { return makeOperation(termList(makeVariable(1), makeConstant(8)), {4}); }, 0.25f},
      {"fold -3 to power 2", [] { return makeOperation(termList(makeVariable(2), makeConstant(0)), {1}, 2); }, 9.0f},
      {"fold -3 to power 0", [] { return makeOperation(termList(makeVariable(2), makeConstant(0)), {1}, 0); }, 1.0f},
      {"unknown code gives -1 for that step",
       [] {
         // Code 9 discards 5 and 6 and leaves -1, and the fold carries on with -1 * 2 = -2.
         return makeOperation(termList(makeConstant(5), makeConstant(6), makeConstant(2)), {9, 3});
       },
       -2.0f},
      // In float, 1e8 + 1 rounds back to 1e8; any reordering would give 1.
      {"float rounding at every step",
       [] {
         return makeOperation(termList(makeConstant(1), makeConstant(1e8f), makeConstant(1e8f)), {1, 2});
       },
       0.0f},
      {"nested operands and powers",
       [] {
         // The literal's power applies before the sum and the term's power after it: 0.5 + 2^2 =
         // 4.5, squared 20.25, and doubled by the outer term 40.5.
         auto inner = makeOperation(termList(makeVariable(0), makeVariable(1, 2)), {1}, 2);  // (0.5 + 4)^2
         return makeOperation(termList(makeConstant(2), std::move(inner)), {3});
       },
       40.5f},
      {"empty term", [] { return term_new(); }, 0.0f},
      {"empty term to power 0",
       [] {
         auto t = term_new();
         // Without operands the fold result is 0, and raising it to power 0 gives 1.
         t->power = 0;
         return t;
       },
       1.0f},
      {"trailing spare operator code is dropped",
       [] {
         // Two operands need one code, so only 6 / 2 is computed. Using the second code would read
         // past the last operand.
         return makeOperation(termList(makeConstant(6), makeConstant(2)), {4, 4});
       },
       3.0f},
  };
  for (const auto& c : cases) {
    auto t = c.build();
    EXPECT_EQ(term_calculateValue(t.get(), kPoint), c.expected) << c.name << ": " << term_describe(t.get());
  }
}

TEST(Term, DivisionByZeroFollowsIeee) {
  const float zero[] = {0.0f};
  auto inf = makeOperation(termList(makeConstant(1), makeVariable(0)), {4});
  auto nan = makeOperation(termList(makeVariable(0), makeVariable(0)), {4});
  EXPECT_EQ(term_calculateValue(inf.get(), zero), std::numeric_limits<float>::infinity());
  // NaN is unequal even to itself, so an equality check could not succeed here.
  EXPECT_TRUE(std::isnan(term_calculateValue(nan.get(), zero)));
}

TEST(Term, ConstructorsSetTheDocumentedFields) {
  auto lit = literal_new();
  EXPECT_EQ(lit->isConstant, 0);
  EXPECT_EQ(lit->value, 0.0f);
  EXPECT_EQ(lit->power, 1);

  auto variable = makeVariable(5, 2);
  ASSERT_NE(term_getLiteral(variable.get()), nullptr);
  EXPECT_EQ(variable->noOfOperand(), 1);
  // For a variable, value holds the index into the point rather than a number to compute with.
  // makeVariable puts its power on the literal and leaves the term's power at 1.
  EXPECT_EQ(term_getLiteral(variable.get())->value, 5.0f);
  EXPECT_EQ(term_getLiteral(variable.get())->power, 2);
  EXPECT_EQ(variable->power, 1);

  auto empty = term_new();
  EXPECT_EQ(empty->noOfOperand(), 0);
  EXPECT_EQ(empty->power, 1);

  auto product = makeUniformOperation(termList(makeConstant(2), makeVariable(0), makeVariable(1)), TERM_OP_MUL);
  EXPECT_EQ(product->noOfOperand(), 3);
  EXPECT_EQ(term_getLiteral(product.get()), nullptr);
  // Three operands take two codes, one between each pair of neighbours.
  EXPECT_EQ(product->op, (std::vector<int>{3, 3}));
  EXPECT_EQ(term_describe(product.get()), "(2 * x0 * x1)");
}

TEST(Term, CopiesAreDeepAndIndependent) {
  // Builds ((0.25 * x0^2 * x1) - (x1 / x2)^2)^3, so that the copy has to carry nested operands,
  // different operators and powers on both literals and terms.
  auto source = makeOperation(
      termList(makeUniformOperation(termList(makeConstant(0.25f), makeVariable(0, 2), makeVariable(1)), TERM_OP_MUL),
               makeOperation(termList(makeVariable(1), makeVariable(2)), {4}, 2)),
      {2}, 3);
  const std::string shape = term_describe(source.get());
  const float points[][3] = {{0.5f, 2.0f, -3.0f}, {0.1f, 0.7f, 0.3f}, {1.5f, -0.25f, 4.0f}};
  float expected[3];
  // The values are taken before the source is altered, since they serve as the reference for the
  // clone afterwards.
  for (int p = 0; p < 3; ++p) expected[p] = term_calculateValue(source.get(), points[p]);

  auto clone = term_clone(source.get());
  EXPECT_EQ(term_describe(clone.get()), shape);
  EXPECT_EQ(clone->power, 3);
  // Changing the source does not reach the clone, and releasing the source leaves it intact.
  source->operand[1]->operand[0]->lit->value = 0;
  source->operand[0]->op[0] = TERM_OP_ADD;
  // The clone is evaluated after its source is gone, so any node still shared between them would
  // be freed memory.
  source.reset();
  for (int p = 0; p < 3; ++p) EXPECT_EQ(term_calculateValue(clone.get(), points[p]), expected[p]);
  EXPECT_EQ(term_describe(clone.get()), shape);

  auto single = makeVariable(4, 3);
  auto copy = term_new();
  // term_copySingle fills a term that already exists, whereas term_clone returns a new one. The
  // later change of the source's power must not show in the copy.
  term_copySingle(copy.get(), single.get());
  single->lit->power = 1;
  EXPECT_EQ(term_describe(copy.get()), "x4^3");
  EXPECT_EQ(term_clone(nullptr), nullptr);
}

}  // namespace
