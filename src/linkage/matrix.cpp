#include "linkage/matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "linkage/helperPool.h"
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

int inverse_mR_bySweeps(const mR& A, mR& B) {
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

namespace {

// The two loops that carry the elimination's work, built for the processor's
// wider vector units where it has them (the same IEEE operations element by
// element: the floats cannot differ).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && defined(__linux__)
#define MICROANON_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define MICROANON_VECTOR_CLONES
#endif

// r[k] <- r[k] - m * u[k] for k in k0 .. k1 - 1.
MICROANON_VECTOR_CLONES
void subtractMultiple(double* __restrict r, const double* __restrict u, double m, int k0, int k1) {
  for (int k = k0; k < k1; ++k) r[k] = r[k] - m * u[k];
}

// Four steps at once: r[k] <- r[k] - m[0] * u0[k], then - m[1] * u1[k], and so
// on, each rounded, in that order: r is read and written once for the four.
MICROANON_VECTOR_CLONES
void subtractFourMultiples(double* __restrict r, const double* __restrict u0, const double* __restrict u1,
                           const double* __restrict u2, const double* __restrict u3, const double* m, int k0,
                           int k1) {
  const double m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3];
  for (int k = k0; k < k1; ++k) {
    double v = r[k] - m0 * u0[k];
    v = v - m1 * u1[k];
    v = v - m2 * u2[k];
    r[k] = v - m3 * u3[k];
  }
}

// Four rows at once, each taking four steps as subtractFourMultiples does
// (m[4 * row + step]): the pivot rows' values are read once for the four.
MICROANON_VECTOR_CLONES
void subtractFourByFour(double* __restrict r0, double* __restrict r1, double* __restrict r2, double* __restrict r3,
                        const double* __restrict u0, const double* __restrict u1, const double* __restrict u2,
                        const double* __restrict u3, const double* m, int k0, int k1) {
  const double a0 = m[0], a1 = m[1], a2 = m[2], a3 = m[3];
  const double b0 = m[4], b1 = m[5], b2 = m[6], b3 = m[7];
  const double c0 = m[8], c1 = m[9], c2 = m[10], c3 = m[11];
  const double d0 = m[12], d1 = m[13], d2 = m[14], d3 = m[15];
  for (int k = k0; k < k1; ++k) {
    const double x0 = u0[k], x1 = u1[k], x2 = u2[k], x3 = u3[k];
    double v = r0[k] - a0 * x0;
    v = v - a1 * x1;
    v = v - a2 * x2;
    r0[k] = v - a3 * x3;
    v = r1[k] - b0 * x0;
    v = v - b1 * x1;
    v = v - b2 * x2;
    r1[k] = v - b3 * x3;
    v = r2[k] - c0 * x0;
    v = v - c1 * x1;
    v = v - c2 * x2;
    r2[k] = v - c3 * x3;
    v = r3[k] - d0 * x0;
    v = v - d1 * x1;
    v = v - d2 * x2;
    r3[k] = v - d3 * x3;
  }
}

// r[k] <- r[k] / d for k in k0 .. k1 - 1.
MICROANON_VECTOR_CLONES
void divideBy(double* r, double d, int k0, int k1) {
  for (int k = k0; k < k1; ++k) r[k] = r[k] / d;
}

// The elimination of inverse_mR_bySweeps, column by column in the same
// order, with every element receiving the same operations on the same
// values in the same order, so that every finite result is the same double
// (up to the sign of a zero, which reaches no non-zero value). What differs
// is the order in which elements are visited:
//
// - In place: after step c, column c of the matrix is no longer needed (it
//   is 0 but in the pivot row, where it is 1), and the column of the inverse
//   that step c brings in is the identity column of the pivot row, which no
//   earlier step has touched. So column c of one n x n array holds the
//   matrix until step c and that column of the inverse from then on; the
//   inverse's columns are put back in their places at the end.
// - Blocked: the steps of a panel of columns are carried out on the panel
//   alone, keeping every row's multiplier (its value in the pivot column at
//   that step); the panel's pivot rows then take the panel's steps outside
//   the panel one after another, and every other row takes them all at once,
//   a few hundred columns at a time, so that the rows that hold the step stay
//   in the cache. The last pass splits into independent tasks by rows.
//
// A value that is not finite (an overflow, a non-finite input) makes the
// sweeps' results depend on which zero products they skip: the elimination
// then gives up and the caller runs the sweeps instead. Such a value never
// becomes finite again, so a last look at the array finds it.
class blockedInverse {
 public:
  blockedInverse(const mR& A, int panel, helperPool* helpers, inverseWorkspace& workspace)
      : n_(A.rows),
        panel_(panel),
        helpers_(helpers),
        w_(workspace.elements),
        multiplier_(workspace.multipliers),
        pivots_(workspace.pivots),
        column_(workspace.columns),
        rowOrigin_(workspace.rowOrigin),
        pivotRows_(workspace.pivotRows),
        panelBlock_(workspace.panelBlock) {
    w_.assign(A.element.begin(), A.element.end());
    multiplier_.assign(static_cast<std::size_t>(n_) * panel, 0.0);
    panelBlock_.resize(static_cast<std::size_t>(n_) * panel);
    pivots_.assign(n_, 0.0);
    column_.assign(n_, 0);
    rowOrigin_.resize(n_);
    for (int i = 0; i < n_; ++i) rowOrigin_[i] = i;
  }

  enum class result { inverted, singular, notFinite };

  result run(mR& B) {
    for (int c0 = 0; c0 < n_; c0 += panel_) {
      const int width = std::min(panel_, n_ - c0);
      if (const result r = factorPanel(c0, width); r != result::inverted) return r;
      solvePivotRows(c0, width);
      updateOtherRows(c0, width);
    }
    for (double v : w_)
      if (!std::isfinite(v)) return result::notFinite;
    B.rows = B.cols = n_;
    B.element.resize(w_.size());
    for (int i = 0; i < n_; ++i)
      for (int c = 0; c < n_; ++c) B.at(i, column_[c]) = static_cast<float>(at(i, c));
    return result::inverted;
  }

 private:
  double& at(int i, int k) { return w_[static_cast<std::size_t>(i) * n_ + k]; }
  double* row(int i) { return w_.data() + static_cast<std::size_t>(i) * n_; }
  double* multipliers(int i) { return multiplier_.data() + static_cast<std::size_t>(i) * panel_; }
  double* panelRow(int i) { return panelBlock_.data() + static_cast<std::size_t>(i) * panel_; }

  // The steps c0 .. c0 + width - 1 on the panel's columns, every row. The
  // columns are copied into a block of their own for the steps, row after
  // row, so that each step reads and writes them close together, and copied
  // back after; the rows' exchanges outside the panel are made then too.
  result factorPanel(int c0, int width) {
    const int end = c0 + width;
    for (int i = 0; i < n_; ++i) std::copy(row(i) + c0, row(i) + end, panelRow(i));
    exchanges_.clear();
    for (int c = c0; c < end; ++c) {
      const int j = c - c0;
      int pivotRow = c;
      double largest = std::fabs(panelRow(c)[j]);
      for (int r = c + 1; r < n_; ++r) {
        const double candidate = std::fabs(panelRow(r)[j]);
        if (candidate > largest) {
          largest = candidate;
          pivotRow = r;
        }
      }
      // The panel's columns are up to date, and a non-finite value in them
      // would have stopped an earlier step: the sweeps meet the same zero.
      if (largest == 0.0) {
        std::fprintf(progressStream(), "\n inverse_mR error - A determinant is Zero\n");
        return result::singular;
      }
      if (pivotRow != c) {
        std::swap_ranges(panelRow(c), panelRow(c) + width, panelRow(pivotRow));
        std::swap_ranges(multipliers(c), multipliers(c) + panel_, multipliers(pivotRow));
        std::swap(rowOrigin_[c], rowOrigin_[pivotRow]);
        exchanges_.emplace_back(c, pivotRow);
      }
      const double pivot = panelRow(c)[j];
      if (!std::isfinite(pivot)) return result::notFinite;
      pivots_[c] = pivot;
      column_[c] = rowOrigin_[c];
      for (int i = 0; i < n_; ++i) {
        const double f = i == c ? 0.0 : panelRow(i)[j];
        if (!std::isfinite(f)) return result::notFinite;
        multipliers(i)[j] = f;
      }
      // The pivot row: the matrix's columns and those of the inverse that
      // the panel has brought in are divided by the pivot; the inverse's new
      // column holds 1 / pivot.
      double* pc = panelRow(c);
      divideBy(pc, pivot, 0, j);
      pc[j] = 1.0 / pivot;
      divideBy(pc, pivot, j + 1, width);
      for (int i = 0; i < n_; ++i) {
        const double f = multipliers(i)[j];
        if (f == 0.0) continue;
        double* ri = panelRow(i);
        subtractMultiple(ri, pc, f, 0, j);
        ri[j] = 0.0 - f * pc[j];
        subtractMultiple(ri, pc, f, j + 1, width);
      }
    }
    for (const auto& [r1, r2] : exchanges_) std::swap_ranges(row(r1), row(r1) + n_, row(r2));
    for (int i = 0; i < n_; ++i) std::copy(panelRow(i), panelRow(i) + width, row(i) + c0);
    return result::inverted;
  }

  // Columns outside the panel: the inverse's columns so far, then the
  // matrix's columns after the panel.
  template <typename F>
  void forOutside(int c0, int width, int from, int to, F&& span) {
    const int end = c0 + width;
    if (from < c0) span(from, std::min(to, c0));
    if (to > end) span(std::max(from, end), to);
  }

  // Each pivot row, in order, outside the panel: the earlier steps of the
  // panel, then the division by its pivot. Independent by column.
  void solvePivotRows(int c0, int width) {
    const int tiles = (n_ + kTile - 1) / kTile;
    runTasks(tiles, [&](int tile) {
      const int from = tile * kTile, to = std::min(n_, from + kTile);
      forOutside(c0, width, from, to, [&](int k0, int k1) {
        for (int c = c0; c < c0 + width; ++c) {
          double* rc = row(c);
          const double* f = multipliers(c);
          for (int c2 = c0; c2 < c; ++c2) {
            const double m = f[c2 - c0];
            if (m == 0.0) continue;
            subtractMultiple(rc, row(c2), m, k0, k1);
          }
          divideBy(rc, pivots_[c], k0, k1);
        }
      });
    });
  }

  // Every row outside the panel takes the panel's steps, a pivot row those
  // after its own. Independent by row.
  void updateOtherRows(int c0, int width) {
    const int end = c0 + width;
    pivotRows_.assign(row(c0), row(c0) + static_cast<std::size_t>(width) * n_);
    const int chunks = (n_ + kRows - 1) / kRows;
    runTasks(chunks, [&](int chunk) {
      const int i0 = chunk * kRows, i1 = std::min(n_, i0 + kRows);
      for (int from = 0; from < n_; from += kTile) {
        const int to = std::min(n_, from + kTile);
        forOutside(c0, width, from, to, [&](int k0, int k1) {
          auto u = [&](int c) { return pivotRows_.data() + static_cast<std::size_t>(c - c0) * n_; };
          int i = i0;
          // Four rows outside the panel at a time, four steps at a time.
          for (; i + 4 <= i1 && (i + 4 <= c0 || i >= end); i += 4) {
            int c = c0;
            for (; c + 4 <= end; c += 4) {
              double m[16];
              bool any = false;
              for (int q = 0; q < 4; ++q)
                for (int t = 0; t < 4; ++t) {
                  m[4 * q + t] = multipliers(i + q)[c - c0 + t];
                  any = any || m[4 * q + t] != 0.0;
                }
              if (!any) continue;
              subtractFourByFour(row(i), row(i + 1), row(i + 2), row(i + 3), u(c), u(c + 1), u(c + 2), u(c + 3), m,
                                 k0, k1);
            }
            for (; c < end; ++c)
              for (int q = 0; q < 4; ++q)
                if (const double m = multipliers(i + q)[c - c0]; m != 0.0) subtractMultiple(row(i + q), u(c), m, k0, k1);
          }
          for (; i < i1; ++i) {
            double* ri = row(i);
            const double* f = multipliers(i);
            int c = (i >= c0 && i < end) ? i + 1 : c0;
            // With finite values a zero multiplier changes at most the sign
            // of a zero, so four steps go together whenever one of them has
            // a multiplier.
            for (; c + 4 <= end; c += 4) {
              const double* m = f + (c - c0);
              if (m[0] == 0.0 && m[1] == 0.0 && m[2] == 0.0 && m[3] == 0.0) continue;
              subtractFourMultiples(ri, u(c), u(c + 1), u(c + 2), u(c + 3), m, k0, k1);
            }
            for (; c < end; ++c)
              if (f[c - c0] != 0.0) subtractMultiple(ri, u(c), f[c - c0], k0, k1);
          }
        });
      }
    });
  }

  void runTasks(int count, const std::function<void(int)>& task) {
    if (helpers_) {
      helpers_->run(count, task);
    } else {
      for (int i = 0; i < count; ++i) task(i);
    }
  }

  static constexpr int kTile = 256;  // columns at a time
  static constexpr int kRows = 16;   // rows of one task

  int n_, panel_;
  helperPool* helpers_;
  std::vector<double>& w_;           // the matrix, then the inverse, column by column
  std::vector<double>& multiplier_;  // per row, its multiplier at each step of the panel
  std::vector<double>& pivots_;      // per step
  std::vector<int>& column_;         // per column of w_ once it holds the inverse: its column in the inverse
  std::vector<int>& rowOrigin_;      // per row: its row in the matrix as given
  std::vector<double>& pivotRows_;   // the panel's pivot rows as the panel's steps leave them
  std::vector<double>& panelBlock_;  // the panel's columns while its steps run, per row
  std::vector<std::pair<int, int>> exchanges_;  // the rows the panel's steps exchanged, in order
};

}  // namespace

std::size_t inverseWorkspace::bytesFor(int n) {
  const auto rows = static_cast<std::size_t>(n);
  return rows * rows * sizeof(double) + 3 * rows * kPanel * sizeof(double) + rows * (sizeof(double) + 2 * sizeof(int));
}

int inverse_mR_blocked(const mR& A, mR& B, int panel, helperPool* helpers, inverseWorkspace* workspace) {
  inverseWorkspace own;
  blockedInverse inverse(A, std::max(panel, 1), helpers, workspace ? *workspace : own);
  switch (inverse.run(B)) {
    case blockedInverse::result::inverted:
      return m_isContainValid(B);
    case blockedInverse::result::singular:
      return 0;
    case blockedInverse::result::notFinite:
      break;
  }
  return inverse_mR_bySweeps(A, B);
}

int inverse_mR(const mR& A, mR& B, helperPool* helpers, inverseWorkspace* workspace) {
  if (A.rows < kBlockedFrom) return inverse_mR_bySweeps(A, B);
  return inverse_mR_blocked(A, B, kPanel, A.rows >= kHelpedFrom ? helpers : nullptr, workspace);
}
