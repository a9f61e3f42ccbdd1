#pragma once

#include <cstdio>
#include <vector>

#include "setup/config.h"
#include "setup/dataSet.h"
#include "signature/signature.h"

// For every tuple, level and signature group of the level, the position of the
// signature that has the tuple as a member, or -1.
class globalDistribution {
 public:
  globalDistribution() = default;
  globalDistribution(const sigGroupGroupGroup& signatures, int noOfTuple);
  int at(int tuple, int level, int group) const {
    return table_[level][static_cast<size_t>(tuple) * width_[level] + group];
  }
  void set(int tuple, int level, int group, int position) {
    table_[level][static_cast<size_t>(tuple) * width_[level] + group] = position;
  }

 private:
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

// The signatures of the input table at the run's support threshold, with
// their global distribution (two sensitivity classes), as the drivers that
// report on them start: prints " Sample threshold = %d\n", "Generating
// signatures...\n", the statistics (to `statistics`, the others to standard
// output) and "Finding the global distributions...\n".
struct tableSignatures {
  sigGroupGroupGroup signatures;
  globalDistribution distribution;
};
tableSignatures sig_buildTableSignatures(const config& conf, const dataSet& data, int sampleThreshold,
                                         FILE* statistics);
