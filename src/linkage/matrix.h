#pragma once

// Small dense single-precision matrices for the Newton solver.

#include <vector>

struct mR {
  int rows = 0;
  int cols = 0;
  std::vector<float> element;  // row-major: (i, j) at i * cols + j

  mR() = default;
  mR(int rows, int cols) : rows(rows), cols(cols), element(static_cast<std::size_t>(rows) * cols, 0.0f) {}

  float& at(int i, int j) { return element[static_cast<std::size_t>(i) * cols + j]; }
  float at(int i, int j) const { return element[static_cast<std::size_t>(i) * cols + j]; }
};

// Every operation gives the destination its size; the destination must not
// be one of the sources, except for sub_mR, which works element by element.

// B <- A.
void copy_mR(const mR& A, mR& B);
// R <- A - B, element by element in float.
void sub_mR(const mR& A, const mR& B, mR& R);
// R <- A * B: each R(i, j) starts at 0 and accumulates A(i, k) * B(k, j) for
// k in order, rounded to float at every step.
void mul_mR(const mR& A, const mR& B, mR& R);
// B(j, i) <- A(i, j).
void transpose_mR(const mR& A, mR& B);
// 0 when an element is +inf or -inf, else 1 (NaN passes).
int m_isContainValid(const mR& A);

class helperPool;

// The blocked elimination's scratch, kept by a caller that inverts one
// matrix after another so that each inverse does not map and fault in its
// arrays anew.
struct inverseWorkspace {
  std::vector<double> elements, multipliers, pivots, pivotRows, panelBlock;
  std::vector<int> columns, rowOrigin;
  // The bytes an n x n inverse uses.
  static std::size_t bytesFor(int n);
};

// B <- A^-1 for a square A; returns 1 on success, 0 on failure.
// Gauss-Jordan elimination in double precision with partial pivoting (the
// first row with the largest magnitude in the column). When that magnitude
// is exactly 0.0 it prints "\n inverse_mR error - A determinant is Zero\n" and
// fails. The result is rounded to float; if it then holds an infinity the
// call fails without a message (NaN passes on to the caller's checks).
//
// Matrices from kBlockedFrom rows on are eliminated in panels
// (inverse_mR_blocked), those from kHelpedFrom rows on with the work of each
// panel split over `helpers` when given (below that, handing out the work
// would cost more than it saves); the smaller ones by sweeps over the whole
// matrix (inverse_mR_bySweeps). All give the same floats.
int inverse_mR(const mR& A, mR& B, helperPool* helpers = nullptr, inverseWorkspace* workspace = nullptr);

constexpr int kBlockedFrom = 128;
constexpr int kHelpedFrom = 512;
constexpr int kPanel = 64;

// The elimination as sweeps: for each column, pivot, divide the pivot row,
// subtract it from every other row (skipping the products with a zero).
int inverse_mR_bySweeps(const mR& A, mR& B);
// The same elimination in panels of `panel` columns, in place, with the
// inverse's columns taking the places of the eliminated ones. Every element
// takes the sweeps' operations in their order, so the result is theirs; when
// a value is not finite (where skipping a zero product could matter) it
// falls back to the sweeps.
int inverse_mR_blocked(const mR& A, mR& B, int panel, helperPool* helpers, inverseWorkspace* workspace = nullptr);
