#pragma once

#include <cstdio>
#include <vector>

#include "setup/config.h"
#include "setup/readData.h"
#include "signature/signature.h"

// For every tuple, level and signature group of the level, the position of the
// signature that has the tuple as a member, or -1.
//
// The entries are held per row: one row per tuple, or, for the table's own
// signatures, one row per QID class (model/qidClasses.h), which all tuples of
// the class share since their signatures are the same in every attribute set.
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
  int width(int level) const { return width_[level]; }
  // The entries of one row in one level, a position per signature group.
  const int* row(int r, int level) const { return table_[level].data() + static_cast<size_t>(r) * width_[level]; }
  int atRow(int r, int level, int group) const { return row(r, level)[group]; }
  void setRow(int r, int level, int group, int position) {
    table_[level][static_cast<size_t>(r) * width_[level] + group] = position;
  }
  // A further level of `width` signature groups, every entry -1; its index.
  int appendLevel(int width);

 private:
  std::vector<int> rowOf_;  // empty: row = tuple
  int noOfRow_ = 0;
  std::vector<std::vector<int>> table_;
  std::vector<int> width_;
};

// Fills prob of every signature (share of members per sensitivity class:
// class 1 inside senLow .. senHigh) and returns the tuple table. A signature
// without members gets shares of 0.
globalDistribution sig_findGlobalDistributionFromOrgTable(const config& conf, sigGroupGroupGroup& signatures,
                                                          const dataSet& data, int noOfClass);

void sig_printStatistics(FILE* stream, const sigGroupGroupGroup& signatures);
void sig_print(FILE* stream, const sig& s, int noOfClass);
void sig_printSignatureGroupGroupGroup(FILE* stream, const sigGroupGroupGroup& signatures, int noOfClass);

// The signatures of the input table with their global distribution (two
// sensitivity classes), as the drivers that report on them start: prints
// " Sample threshold = %d\n", "Generating signatures...\n", the statistics and
// "Finding the global distributions...\n".
//
// With a positive threshold the signatures are found over the QID classes of
// the table (signature/classSignatures.h): they keep their attribute sets,
// codes and shares but no member lists, and the distribution has one row per
// class. Whoever needs a signature's tuples reads them through the
// distribution.
struct tableSignatures {
  sigGroupGroupGroup signatures;
  globalDistribution distribution;
};
tableSignatures sig_buildTableSignatures(const config& conf, const dataSet& data);
