#include "linkage/matrix.h"

#include "linkage/helperPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

mR matrix(int rows, int cols, std::vector<float> elements) {
  mR m(rows, cols);
  m.element = std::move(elements);
  return m;
}

struct InverseCase {
  const char* name;
  mR a;
  int ok;
  std::vector<float> inverse;  // checked when ok
  std::string output;
};

TEST(Matrix, InverseCases) {
  const InverseCase cases[] = {
      {"2x2", matrix(2, 2, {2, 1, 1, 1}), 1, {1, -1, -1, 2}, ""},
      {"needs a row exchange", matrix(2, 2, {0, 1, 1, 0}), 1, {0, 1, 1, 0}, ""},
      {"1x1", matrix(1, 1, {4}), 1, {0.25f}, ""},
      {"3x3 with pivoting", matrix(3, 3, {1, 2, 3, 0, 1, 4, 5, 6, 0}), 1, {-24, 18, 5, 20, -15, -4, -5, 4, 1}, ""},
      {"singular", matrix(2, 2, {1, 2, 2, 4}), 0, {}, "\n inverse_mR error - A determinant is Zero\n"},
      {"zero column", matrix(2, 2, {0, 1, 0, 1}), 0, {}, "\n inverse_mR error - A determinant is Zero\n"},
      // Finite in double, beyond float once rounded: fails without a message.
      {"inverse overflows float", matrix(1, 1, {1e-40f}), 0, {}, ""},
  };
  for (const auto& c : cases) {
    mR b;
    testing::internal::CaptureStdout();
    const int ok = inverse_mR(c.a, b);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.name;
    ASSERT_EQ(ok, c.ok) << c.name;
    if (ok) {
      EXPECT_EQ(b.rows, c.a.rows) << c.name;
      EXPECT_EQ(b.cols, c.a.cols) << c.name;
      EXPECT_EQ(b.element, c.inverse) << c.name;
    }
  }
}

TEST(Matrix, InverseOfLargeSystemStaysAccurate) {
  // Elimination that scales rows by the pivot instead of dividing by it
  // overflows single precision on matrices like these from about 8 rows on.
  for (int n : {12, 40}) {
    std::mt19937 rng(7u + n);
    std::uniform_real_distribution<float> u(-10.0f, 10.0f);
    mR a(n, n);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) a.at(i, j) = u(rng);
      a.at(i, i) += 20.0f * n;  // diagonally dominant: well conditioned
    }
    mR b, product;
    ASSERT_EQ(inverse_mR(a, b), 1) << n;
    mul_mR(a, b, product);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        EXPECT_NEAR(product.at(i, j), i == j ? 1.0f : 0.0f, 1e-5f) << n << ": " << i << "," << j;
  }
}

// Gauss-Jordan with partial pivoting in double over every column, as written
// down: the inverse skips zero columns and sweeps dense rows whole, which may
// only change the sign of a zero.
std::vector<float> literalInverse(const mR& a) {
  const int n = a.rows;
  std::vector<double> m(a.element.begin(), a.element.end()), inv(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) inv[static_cast<size_t>(i) * n + i] = 1.0;
  for (int c = 0; c < n; ++c) {
    int p = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(m[r * n + c]) > std::fabs(m[p * n + c])) p = r;
    for (int k = 0; k < n; ++k) {
      std::swap(m[c * n + k], m[p * n + k]);
      std::swap(inv[c * n + k], inv[p * n + k]);
    }
    const double pivot = m[c * n + c];
    for (int k = 0; k < n; ++k) {
      m[c * n + k] /= pivot;
      inv[c * n + k] /= pivot;
    }
    for (int i = 0; i < n; ++i) {
      if (i == c) continue;
      const double f = m[i * n + c];
      for (int k = 0; k < n; ++k) {
        m[i * n + k] = m[i * n + k] - f * m[c * n + k];
        inv[i * n + k] = inv[i * n + k] - f * inv[c * n + k];
      }
    }
  }
  return std::vector<float>(inv.begin(), inv.end());
}

TEST(Matrix, InverseEqualsTheLiteralEliminationOnSparseAndDenseMatrices) {
  std::mt19937 rng(4242);
  std::uniform_real_distribution<float> value(-3.0f, 3.0f), share(0.0f, 1.0f);
  int compared = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 1 + trial % 40;
    // From almost empty (blocks of a Jacobian) to full, with negative pivots.
    const float density = 0.05f + 0.95f * static_cast<float>(trial % 7) / 6.0f;
    mR a(n, n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        a.at(i, j) = i == j ? value(rng) + (value(rng) < 0 ? -4.0f : 4.0f) : share(rng) < density ? value(rng) : 0.0f;
    mR b;
    testing::internal::CaptureStdout();
    const int ok = inverse_mR(a, b);
    testing::internal::GetCapturedStdout();
    if (!ok) continue;
    const std::vector<float> expected = literalInverse(a);
    for (int k = 0; k < n * n; ++k)
      ASSERT_EQ(b.element[k], expected[k]) << "trial " << trial << " element " << k;  // 0.0 == -0.0
    ++compared;
  }
  EXPECT_GT(compared, 250);
}

TEST(Matrix, InverseOfNaNPassesOn) {
  mR b;
  ASSERT_EQ(inverse_mR(matrix(1, 1, {std::nanf("")}), b), 1);
  EXPECT_TRUE(std::isnan(b.element[0]));
}

TEST(Matrix, ProductAccumulatesInFloatInOrder) {
  // 1 + 1e8 rounds to 1e8 in float, so the in-order sum is 0; in double, or
  // summed from the other end, it would be 1.
  mR r;
  mul_mR(matrix(1, 3, {1, 1e8f, -1e8f}), matrix(3, 1, {1, 1, 1}), r);
  EXPECT_EQ(r.rows, 1);
  EXPECT_EQ(r.cols, 1);
  EXPECT_EQ(r.element, (std::vector<float>{0}));

  mul_mR(matrix(2, 3, {1, 2, 3, 4, 5, 6}), matrix(3, 2, {7, 8, 9, 10, 11, 12}), r);
  EXPECT_EQ(r.element, (std::vector<float>{58, 64, 139, 154}));
}

TEST(Matrix, CopySubtractTranspose) {
  const mR a = matrix(2, 3, {1, 2, 3, 4, 5, 6});
  mR t, c, d;
  transpose_mR(a, t);
  EXPECT_EQ(t.rows, 3);
  EXPECT_EQ(t.cols, 2);
  EXPECT_EQ(t.element, (std::vector<float>{1, 4, 2, 5, 3, 6}));
  copy_mR(a, c);
  EXPECT_EQ(c.element, a.element);
  EXPECT_EQ(c.rows, 2);
  sub_mR(a, matrix(2, 3, {0.5f, 2, 4, 0, 0, 7}), d);
  EXPECT_EQ(d.element, (std::vector<float>{0.5f, 0, -1, 4, 5, -1}));
}

TEST(Matrix, ValidityRejectsOnlyInfinities) {
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(m_isContainValid(matrix(1, 2, {1, inf})), 0);
  EXPECT_EQ(m_isContainValid(matrix(1, 2, {-inf, 1})), 0);
  EXPECT_EQ(m_isContainValid(matrix(1, 2, {std::nanf(""), std::numeric_limits<float>::max()})), 1);
}

// Random test matrices: from almost empty (blocks of a Jacobian) to full,
// with pivots of either sign and, on request, exact zeros and repeated rows
// that make some of them singular.
mR randomMatrix(std::mt19937& rng, int n, float density, bool singularRows) {
  std::uniform_real_distribution<float> value(-3.0f, 3.0f), share(0.0f, 1.0f);
  mR a(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      a.at(i, j) = share(rng) < density ? value(rng) : 0.0f;
  for (int i = 0; i < n; ++i)
    if (share(rng) < 0.5f) a.at(i, i) += value(rng) < 0 ? -4.0f : 4.0f;
  if (singularRows && n > 2)
    for (int j = 0; j < n; ++j) a.at(n - 1, j) = 2.0f * a.at(0, j);
  return a;
}

bool sameFloats(const std::vector<float>& x, const std::vector<float>& y) {
  if (x.size() != y.size()) return false;
  for (size_t k = 0; k < x.size(); ++k)
    if (!(x[k] == y[k] || (std::isnan(x[k]) && std::isnan(y[k])))) return false;  // 0.0 == -0.0
  return true;
}

TEST(Matrix, BlockedInverseGivesTheSweepsFloatsWithAnyPanelAndHelpers) {
  std::mt19937 rng(99);
  helperPool three(3);
  int inverted = 0, singular = 0;
  for (int trial = 0; trial < 240; ++trial) {
    const int n = 1 + (trial * 7) % 90;
    const float density = 0.03f + 0.97f * static_cast<float>(trial % 5) / 4.0f;
    const mR a = randomMatrix(rng, n, density, trial % 6 == 5);
    mR expected;
    testing::internal::CaptureStdout();
    const int expectedOk = inverse_mR_bySweeps(a, expected);
    const std::string expectedOut = testing::internal::GetCapturedStdout();
    for (int panel : {1, 3, 16, 64}) {
      for (helperPool* helpers : {static_cast<helperPool*>(nullptr), &three}) {
        mR b;
        testing::internal::CaptureStdout();
        const int ok = inverse_mR_blocked(a, b, panel, helpers);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expectedOut) << "trial " << trial << " panel " << panel;
        ASSERT_EQ(ok, expectedOk) << "trial " << trial << " panel " << panel;
        if (ok) {
          ASSERT_TRUE(sameFloats(b.element, expected.element)) << "trial " << trial << " panel " << panel;
        }
      }
    }
    (expectedOk ? inverted : singular) += 1;
  }
  EXPECT_GT(inverted, 150);
  EXPECT_GT(singular, 20);
}

TEST(Matrix, BlockedInverseOfNonFiniteValuesIsTheSweeps) {
  // Where a value is not finite the sweeps' skipped zero products decide
  // between infinity and NaN: the blocked elimination hands over to them.
  std::mt19937 rng(5);
  const float specials[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::nanf(""), 3e38f};
  for (int trial = 0; trial < 40; ++trial) {
    const int n = 5 + trial % 30;
    mR a = randomMatrix(rng, n, trial % 2 ? 0.2f : 1.0f, false);
    a.at(static_cast<int>(rng() % n), static_cast<int>(rng() % n)) = specials[trial % 4];
    if (trial % 4 == 3)  // finite, but its products overflow
      for (int j = 0; j < n; ++j) a.at(1, j) = 3e38f;
    mR expected, b;
    testing::internal::CaptureStdout();
    const int expectedOk = inverse_mR_bySweeps(a, expected);
    const int ok = inverse_mR_blocked(a, b, 4, nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(ok, expectedOk) << trial;
    if (ok) {
      ASSERT_TRUE(sameFloats(b.element, expected.element)) << trial;
    }
  }
}

TEST(Matrix, LargeInverseIsBlockedAndInverts) {
  // From kBlockedFrom rows on, inverse_mR takes the panels: the product with
  // the matrix is the identity, and the floats are the sweeps'.
  std::mt19937 rng(11);
  const int n = kBlockedFrom + 37;
  mR a = randomMatrix(rng, n, 0.3f, false);
  for (int i = 0; i < n; ++i) a.at(i, i) += 10.0f * (i % 2 ? 1.0f : -1.0f);
  helperPool helpers(2);
  mR b, expected, product;
  ASSERT_EQ(inverse_mR(a, b, &helpers), 1);
  ASSERT_EQ(inverse_mR_bySweeps(a, expected), 1);
  EXPECT_TRUE(sameFloats(b.element, expected.element));
  mul_mR(a, b, product);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) ASSERT_NEAR(product.at(i, j), i == j ? 1.0f : 0.0f, 1e-4f) << i << "," << j;
}

}  // namespace
