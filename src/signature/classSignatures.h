#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "model/qidClasses.h"
#include "setup/config.h"
#include "setup/readData.h"
#include "signature/globalDistribution.h"

// The table's signatures for a positive threshold, found over its QID classes
// instead of its tuples: the same levels, attribute sets, signatures, order
// and shares (prob, two sensitivity classes) as sig_findAllSignature followed
// by sig_findGlobalDistributionFromOrgTable, and the same
// "  Generating signature of size %d...\n" lines, but no member lists.
//
// A tuple belongs to at most one signature per attribute set, and all tuples
// of a class to the same one, so a signature is a set of classes and its
// member count the sum of their sizes. Joining two attribute sets splits the
// classes of each signature of the first by their signature in the second,
// which takes one pass over the classes per attribute set. The work grows
// with the number of classes times the number of attribute sets, not with the
// number of tuples.
//
// The global distribution (per class and attribute set, the position of the
// class's signature) is not held whole, which would take an entry per class
// and attribute set: it is found again level by level, as the search found
// it, when the group statistics read it, two levels at a time.
class classDistribution {
 public:
  classDistribution(const config& conf, const dataSet& data, int threshold);

  int noOfClass() const { return classes_.noOfClass(); }
  int classOf(int tuple) const { return classes_.classOf[tuple]; }

  // Calls visit(level, columns) for every level of the signatures, size 1
  // first: columns[a][c] is the position of class c's signature in attribute
  // set a of the level, or -1. The columns live only during the call.
  using levelVisitor = std::function<void(int level, const std::vector<std::vector<int>>& columns)>;
  void forEachLevel(const levelVisitor& visit) const;

  // The whole distribution, one row per class.
  globalDistribution materialize() const;

 private:
  friend class classSignatureSearch;
  const dataSet* data_;
  int threshold_;
  qidClasses classes_;
  std::vector<long long> inside_;  // per class: tuples inside the sensitive range
};

// The signatures of the input table at the run's support threshold, with
// their global distribution (two sensitivity classes), as the drivers that
// report on them start: prints " Sample threshold = %d\n", "Generating
// signatures...\n", the statistics (to `statistics`, the others to standard
// output) and "Finding the global distributions...\n". With a positive threshold the
// signatures come from sig_findClassSignatures, without member lists, and the
// distribution is byClass; a threshold of 0 or below keeps every combination
// (also those no tuple has), found tuple by tuple with the distribution per
// tuple in `distribution`.
struct tableSignatures {
  sigGroupGroupGroup signatures;
  globalDistribution distribution;
  std::optional<classDistribution> byClass;
};

// The class search (threshold above 0): signatures and byClass.
tableSignatures sig_findClassSignatures(const config& conf, const dataSet& data, int threshold);
tableSignatures sig_buildTableSignatures(const config& conf, const dataSet& data, int sampleThreshold,
                                         FILE* statistics);
