#pragma once

#include <cstdio>
#include <vector>

#include "setup/config.h"
#include "setup/dataSet.h"
#include "signature/signature.h"

// For every tuple, level and signature group of the level, the position of the
// signature that has the tuple as a member, or -1.
//
// The entries are held per row: one row per tuple, or one row per QID class
// (model/qidClasses.h), which all tuples of the class share since their
// signatures are the same in every attribute set.
class globalDistribution {
 public:
  globalDistribution() = default;
  // One row per tuple, every entry -1.
  globalDistribution(const sigGroupGroupGroup& signatures, int noOfTuple);
  // Rows shared through rowOf (per tuple, its row), no level yet.
  globalDistribution(std::vector<int> rowOf, int noOfRow);

  int at(int tuple, int level, int group) const { return atRow(rowOf(tuple), level, group); }
  void set(int tuple, int level, int group, int position) { setRow(rowOf(tuple), level, group, position); }

  int rowOf(int tuple) const { return rowOf_.empty() ? tuple : rowOf_[tuple]; }
  int noOfRow() const { return noOfRow_; }
  int noOfLevel() const { return static_cast<int>(width_.size()); }
  int atRow(int r, int level, int group) const { return table_[level][static_cast<size_t>(r) * width_[level] + group]; }
  void setRow(int r, int level, int group, int position) {
    table_[level][static_cast<size_t>(r) * width_[level] + group] = position;
  }
  // A further level of `width` signature groups, every entry -1; its index.
  int appendLevel(int width);
  // A further level from its columns: columns[g][r] is the entry of row r in
  // group g.
  int appendLevel(const std::vector<std::vector<int>>& columns);

 private:
  std::vector<int> rowOf_;  // empty: row = tuple
  int noOfRow_ = 0;
  std::vector<int> width_;
  std::vector<std::vector<int>> table_;
};

// Fills prob of every signature (share of members per sensitivity class:
// class 1 inside senLow .. senHigh) and returns the tuple table. A signature
// without members gets shares of 0.
globalDistribution sig_findGlobalDistributionFromOrgTable(const config& conf, sigGroupGroupGroup& signatures,
                                                          const dataSet& data, int noOfClass);

void sig_printStatistics(FILE* stream, const sigGroupGroupGroup& signatures);
void sig_print(FILE* stream, const sig& s, int noOfClass);
void sig_printSignatureGroupGroupGroup(FILE* stream, const sigGroupGroupGroup& signatures, int noOfClass);
