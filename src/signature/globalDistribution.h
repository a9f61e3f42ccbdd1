#pragma once

#include <cstdint>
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
  // Rows shared through rowOf (per tuple, its row), no level yet. When no
  // signature group will hold more than maxPosition + 1 signatures and
  // maxPosition is below 65535, the entries take two bytes each.
  globalDistribution(std::vector<int> rowOf, int noOfRow, long long maxPosition);

  int at(int tuple, int level, int group) const { return atRow(rowOf(tuple), level, group); }
  void set(int tuple, int level, int group, int position) { setRow(rowOf(tuple), level, group, position); }

  int rowOf(int tuple) const { return rowOf_.empty() ? tuple : rowOf_[tuple]; }
  int noOfRow() const { return noOfRow_; }
  int noOfLevel() const { return static_cast<int>(width_.size()); }
  int width(int level) const { return width_[level]; }
  int atRow(int r, int level, int group) const {
    const size_t i = static_cast<size_t>(r) * width_[level] + group;
    if (!narrow_) return wide_[level][i];
    const uint16_t v = narrowTable_[level][i];
    return v == kNarrowNone ? -1 : v;
  }
  void setRow(int r, int level, int group, int position) {
    const size_t i = static_cast<size_t>(r) * width_[level] + group;
    if (narrow_)
      narrowTable_[level][i] = position < 0 ? kNarrowNone : static_cast<uint16_t>(position);
    else
      wide_[level][i] = position;
  }
  // Calls f(entries, none) with the entries of one row in one level, a
  // position per signature group, as a pointer to int or to uint16_t, and the
  // entry that stands for "no signature".
  template <class F>
  void visitRow(int r, int level, F f) const {
    const size_t i = static_cast<size_t>(r) * width_[level];
    if (narrow_)
      f(narrowTable_[level].data() + i, kNarrowNone);
    else
      f(wide_[level].data() + i, -1);
  }
  // A further level of `width` signature groups, every entry -1; its index.
  int appendLevel(int width);
  // A further level from its columns: columns[g][r] is the entry of row r in
  // group g.
  int appendLevel(const std::vector<std::vector<int>>& columns);

 private:
  static constexpr uint16_t kNarrowNone = 0xFFFF;
  std::vector<int> rowOf_;  // empty: row = tuple
  int noOfRow_ = 0;
  std::vector<int> width_;
  bool narrow_ = false;  // the levels are in narrowTable_, else in wide_
  std::vector<std::vector<int>> wide_;
  std::vector<std::vector<uint16_t>> narrowTable_;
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
