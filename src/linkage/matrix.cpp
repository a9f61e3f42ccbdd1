#include "linkage/matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "services/runtime.h"

namespace {

void resizeLike(mR& dst, int rows, int cols) {
  dst.rows = rows;
  dst.cols = cols;
  dst.element.resize(static_cast<std::size_t>(rows) * cols);
}

}  // namespace

void copy_mR(const mR& A, mR& B) {
  resizeLike(B, A.rows, A.cols);
  B.element = A.element;
}

void sub_mR(const mR& A, const mR& B, mR& R) {
  resizeLike(R, A.rows, A.cols);
  for (std::size_t i = 0; i < A.element.size(); ++i) R.element[i] = A.element[i] - B.element[i];
}

void mul_mR(const mR& A, const mR& B, mR& R) {
  resizeLike(R, A.rows, B.cols);
  for (int i = 0; i < A.rows; ++i) {
    for (int j = 0; j < B.cols; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < A.cols; ++k) sum = sum + A.at(i, k) * B.at(k, j);
      R.at(i, j) = sum;
    }
  }
}

void transpose_mR(const mR& A, mR& B) {
  resizeLike(B, A.cols, A.rows);
  for (int i = 0; i < A.rows; ++i)
    for (int j = 0; j < A.cols; ++j) B.at(j, i) = A.at(i, j);
}

int m_isContainValid(const mR& A) {
  for (float e : A.element)
    if (std::isinf(e)) return 0;
  return 1;
}

int inverse_mR(const mR& A, mR& B) {
  const int n = A.rows;
  const std::size_t size = static_cast<std::size_t>(n) * n;
  std::vector<double> m(A.element.begin(), A.element.end());
  std::vector<double> inv(size, 0.0);
  for (int i = 0; i < n; ++i) inv[static_cast<std::size_t>(i) * n + i] = 1.0;
  auto row = [n](std::vector<double>& v, int r) { return v.data() + static_cast<std::size_t>(r) * n; };
  std::vector<int> nonZeroM, nonZeroI;

  for (int c = 0; c < n; ++c) {
    int pivotRow = c;
    double largest = std::fabs(row(m, c)[c]);
    for (int r = c + 1; r < n; ++r) {
      const double candidate = std::fabs(row(m, r)[c]);
      if (candidate > largest) {
        largest = candidate;
        pivotRow = r;
      }
    }
    if (largest == 0.0) {
      std::fprintf(progressStream(), "\n inverse_mR error - A determinant is Zero\n");
      return 0;
    }
    if (pivotRow != c) {
      std::swap_ranges(row(m, c), row(m, c) + n, row(m, pivotRow));
      std::swap_ranges(row(inv, c), row(inv, c) + n, row(inv, pivotRow));
    }
    double* mc = row(m, c);
    double* ic = row(inv, c);
    const double pivot = mc[c];
    for (int k = 0; k < n; ++k) {
      mc[k] = mc[k] / pivot;
      ic[k] = ic[k] / pivot;
    }
    // Columns where row c is zero leave the other rows' values unchanged
    // when the factor is finite (x - f * 0 is x; at most the sign of a
    // zero could differ, and the sign of a zero never reaches a non-zero
    // value of the inverse nor the product with it). They are skipped;
    // a non-finite factor takes every column, as it turns zeros into NaN.
    nonZeroM.clear();
    nonZeroI.clear();
    for (int k = 0; k < n; ++k) {
      if (mc[k] != 0.0) nonZeroM.push_back(k);
      if (ic[k] != 0.0) nonZeroI.push_back(k);
    }
    // When more than a quarter of the pivot row is non-zero, the rows are
    // updated over its whole span instead
    // (x - f * 0 again leaves a non-zero x as it is), in a loop that the
    // compiler vectorises.
    const bool denseM = nonZeroM.size() * 4 > static_cast<size_t>(n - c);
    const bool denseI = nonZeroI.size() * 4 > static_cast<size_t>(n);
    for (int i = 0; i < n; ++i) {
      if (i == c) continue;
      double* mi = row(m, i);
      double* ii = row(inv, i);
      const double f = mi[c];
      if (f == 0.0) continue;
      if (std::isfinite(f)) {
        if (denseM) {
          for (int k = c; k < n; ++k) mi[k] = mi[k] - f * mc[k];
        } else {
          for (int k : nonZeroM) mi[k] = mi[k] - f * mc[k];
        }
        if (denseI) {
          for (int k = 0; k < n; ++k) ii[k] = ii[k] - f * ic[k];
        } else {
          for (int k : nonZeroI) ii[k] = ii[k] - f * ic[k];
        }
        continue;
      }
      for (int k = 0; k < n; ++k) {
        mi[k] = mi[k] - f * mc[k];
        ii[k] = ii[k] - f * ic[k];
      }
    }
  }

  resizeLike(B, n, n);
  for (std::size_t i = 0; i < size; ++i) B.element[i] = static_cast<float>(inv[i]);
  return m_isContainValid(B);
}
