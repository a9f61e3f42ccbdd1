/*
 * Computes risk and utility figures for a finished release and passes them on as records or as
 * text. measureRelease makes two independent passes over the groups: one merges records with equal
 * published cells into classes and derives the risk from the class sizes, the other sums what the
 * published cells lose against the original table. Both read cells through publishedCell, so they
 * agree on what a member shows. countGroupsMissing stands apart and tests each group's sensitive
 * codes with a predicate from the caller. Results travel in the returned structs; no state is kept
 * between calls.
 */
#include "evaluate/releaseMeasures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

#include "model/hierarchyLifts.h"
#include "services/figures.h"

namespace {

using layout = publicationVariant::layout;

// The published cell of one member: its group's generalized cell, or its own
// code in a bucketization (and where a group has no cell for the attribute).
attrValue publishedCell(const releaseView& r, int gNo, int member, int attr) {
  // groupValues, when set, takes precedence over the cells stored in the groups. The report sets
  // it when completion overwrites those cells, so reading the groups directly would then measure
  // cells other than the anonymizer's.
  if (r.form == layout::generalization) {
    const std::vector<attrValue>& value = r.groupValues ? (*r.groupValues)[gNo] : r.groups.eqTuple[gNo].value;
    if (attr < static_cast<int>(value.size())) return value[attr];
  }
  // Level 0 means not generalized, which the loss figures below count as zero bits.
  return attrValue{r.data.tuple[member][attr].value, 0};
}

// Counts the records of every class. A row of published cells is keyed as a
// mixed-radix integer (code and level per attribute) while the radix product
// fits 64 bits, and the keys are sorted to count them; beyond, as a list of
// codes and levels in a map.
class classCounter {
 public:
  classCounter(const releaseView& r, int noOfQID) : noOfQID_(noOfQID) {
    unsigned __int128 product = 1;
    for (int a = 0; a < noOfQID; ++a) {
      levels_.push_back(static_cast<uint64_t>(r.tables[a].noOfLevel()));
      // No level holds more values than level 0, so a code is below domainSize.
      const uint64_t radix = static_cast<uint64_t>(r.data.domainSize[a]) * levels_[a];
      radix_.push_back(radix);
      // The first product above 64 bits is always noticed: the one before it was at most
      // UINT64_MAX and a radix is below 2^64, so 128 bits hold the result. fits_ is not set back,
      // so a later wrap of product does no harm.
      product *= radix;
      if (product > UINT64_MAX) fits_ = false;
    }
  }
  void add(const attrValue* row, long long count) {
    if (fits_) {
      // One digit of code * levels + level per attribute. With domain sizes 5 and 2 and 3 levels
      // each, the radices are 15 and 6; the cells (4, 2) and (1, 0) give the digits 14 and 3, so
      // the key is 14 * 6 + 3 = 87. Different rows get different keys as long as each digit stays
      // below its radix.
      uint64_t key = 0;
      for (int a = 0; a < noOfQID_; ++a)
        key = key * radix_[a] + static_cast<uint64_t>(row[a].value) * levels_[a] + static_cast<uint64_t>(row[a].level);
      narrow_.emplace_back(key, count);
    } else {
      std::vector<int> key;
      key.reserve(2 * noOfQID_);
      for (int a = 0; a < noOfQID_; ++a) {
        key.push_back(row[a].value);
        key.push_back(row[a].level);
      }
      wide_count_[key] += count;
    }
  }
  // Calls f(size) once per class.
  template <class F>
  void forEachClass(F f) {
    // fits_ is settled in the constructor, so at most one of the two containers has entries.
    // Sorting brings equal keys together, and the counts of each run are summed into one class
    // size.
    std::sort(narrow_.begin(), narrow_.end());
    for (size_t i = 0; i < narrow_.size();) {
      long long size = 0;
      size_t j = i;
      for (; j < narrow_.size() && narrow_[j].first == narrow_[i].first; ++j) size += narrow_[j].second;
      f(size);
      i = j;
    }
    for (const auto& entry : wide_count_) f(entry.second);
  }

 private:
  int noOfQID_;
  bool fits_ = true;
  std::vector<uint64_t> levels_, radix_;
  std::vector<std::pair<uint64_t, long long>> narrow_;  // (key, records), sorted when counted
  std::map<std::vector<int>, long long> wide_count_;
};

// Groups with identical published cells fall into one class, so there can be fewer classes than
// groups. In a bucketization a group can also spread over several classes, because its members
// keep their own codes.
reidentificationRisk riskOf(const releaseView& r, int noOfQID, double threshold) {
  reidentificationRisk risk;
  risk.threshold = threshold;
  classCounter counter(r, noOfQID);
  std::vector<attrValue> row(noOfQID);
  for (int gNo = 0; gNo < r.groups.noOfEqTuple(); ++gNo) {
    const equivalenceTuple& g = r.groups.eqTuple[gNo];
    risk.publishedRecords += g.noOfMember();
    // An empty group has no member[0] to read the cells from.
    if (g.noOfMember() == 0) continue;
    if (r.form == layout::generalization) {
      // Every member of a group publishes the same cells.
      for (int a = 0; a < noOfQID; ++a) row[a] = publishedCell(r, gNo, g.member[0], a);
      counter.add(row.data(), g.noOfMember());
    } else {
      for (int t : g.member) {
        for (int a = 0; a < noOfQID; ++a) row[a] = publishedCell(r, gNo, t, a);
        counter.add(row.data(), 1);
      }
    }
  }
  long long smallest = std::numeric_limits<long long>::max(), atRisk = 0;
  counter.forEachClass([&](long long size) {
    ++risk.classes;
    smallest = std::min(smallest, size);
    // The comparison is strict: at threshold 0.2 a class of 5 is not at risk, while a class of 4
    // (risk 0.25) adds its 4 records.
    if (1.0 / static_cast<double>(size) > threshold) atRisk += size;
    if (size == 1) ++risk.sampleUniques;
  });
  const double published = static_cast<double>(risk.publishedRecords);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The risks 1 / s in a class of s records add up to 1, so their mean over the records is classes
  // / records: sizes 2 and 3 give 2 / 5 = 0.4. Without classes the figures are NaN, which also
  // keeps the starting value of smallest out of the result.
  risk.highest = risk.classes ? 1.0 / static_cast<double>(smallest) : nan;
  risk.average = risk.classes ? static_cast<double>(risk.classes) / published : nan;
  risk.recordsAtRisk = risk.classes ? static_cast<double>(atRisk) / published : nan;
  return risk;
}

releaseUtility utilityOf(const releaseView& r, int noOfQID, int smallestGroup) {
  releaseUtility u;
  const long long n = r.data.noOfTuple;
  long long published = 0;
  for (const equivalenceTuple& g : r.groups.eqTuple) {
    published += g.noOfMember();
    // For n = 10 and groups of 3 and 4 this sums to 9 + 16; the 3 tuples left out add 10 each
    // below, giving 55. The cast widens before the product, which could exceed int.
    u.discernibility += static_cast<long long>(g.noOfMember()) * g.noOfMember();
  }
  const long long leftOut = n - published;
  u.discernibility += leftOut * n;
  // Raised to at least 1 because the next statement divides by it; the raised value is also the k
  // that gets reported.
  u.averageClassSizeK = std::max(smallestGroup, 1);
  u.averageClassSize = r.groups.noOfEqTuple() == 0
                           ? std::numeric_limits<double>::quiet_NaN()
                           : static_cast<double>(published) / r.groups.noOfEqTuple() / u.averageClassSizeK;

  // Per attribute, how many tuples of the table hold each code of each
  // level, and the bits a leaf loses when published at a level: log2 of how
  // many tuples its cell there covers over how many share the leaf.
  const hierarchyLifts lifts(r.tables, noOfQID, r.data.domainSize);
  std::vector<std::vector<std::vector<double>>> loss(noOfQID);  // [attr][level][leaf]
  for (int a = 0; a < noOfQID; ++a) {
    const int levels = r.tables[a].noOfLevel();
    std::vector<std::vector<long long>> freq(levels);
    for (int h = 0; h < levels; ++h) freq[h].assign(lifts.radix(a, h), 0);
    for (const cellRow row : r.data.tuple) ++freq[0][row.value(a)];
    // Levels must go upwards, since freq[h] has to be complete before it is added into its
    // parents.
    for (int h = 0; h + 1 < levels; ++h)
      for (int code = 0; code < lifts.radix(a, h); ++code) freq[h + 1][lifts.parent(a, h, code)] += freq[h][code];
    loss[a].assign(levels, std::vector<double>(lifts.radix(a, 0), 0));
    for (int leaf = 0; leaf < lifts.radix(a, 0); ++leaf) {
      // A code that no tuple holds would divide by zero. Its entries stay 0 and are not read,
      // because the lookups below use values of actual tuples.
      if (freq[0][leaf] == 0) continue;
      int code = leaf;
      for (int h = 0; h < levels; ++h) {
        // A leaf held by 2 tuples under a node covering 8 loses log2(8 / 2) = 2 bits there. A node
        // covers at least the tuples of its leaf, so no loss is negative.
        loss[a][h][leaf] = std::log2(static_cast<double>(freq[h][code]) / static_cast<double>(freq[0][leaf]));
        if (h + 1 < levels) code = lifts.parent(a, h, code);
      }
    }
  }
  // Every record's loss, attribute by attribute; a record left out loses
  // what the top would. Summed in tuple order, like the all-top loss it is
  // normalized by, so an all-top release gives exactly 1.
  std::vector<double> bits(n, -1), height(n, 0);
  for (int gNo = 0; gNo < r.groups.noOfEqTuple(); ++gNo) {
    const equivalenceTuple& g = r.groups.eqTuple[gNo];
    for (int t : g.member) {
      bits[t] = 0;
      for (int a = 0; a < noOfQID; ++a) {
        const attrValue cell = publishedCell(r, gNo, t, a);
        // Only the level of the cell selects the loss; the ancestor is the one above the tuple's
        // own value, whatever code the cell carries.
        bits[t] += loss[a][cell.level][r.data.tuple[t][a].value];
        // With 4 levels, a cell at level 1 adds 1 / 3 and a top cell adds 1.
        height[t] += static_cast<double>(cell.level) / (r.tables[a].noOfLevel() - 1);
      }
    }
  }
  double entropy = 0, topEntropy = 0, heightSum = 0;
  for (long long t = 0; t < n; ++t) {
    double top = 0;
    for (int a = 0; a < noOfQID; ++a) top += loss[a].back()[r.data.tuple[t][a].value];
    topEntropy += top;
    // The initial -1 survives only for tuples in no group, as real losses are not negative.
    const bool published = bits[t] >= 0;
    entropy += published ? bits[t] : top;
    // A record left out counts as fully generalized, with height 1 for each QID.
    heightSum += published ? height[t] : noOfQID;
  }
  u.nonUniformEntropy = entropy;
  u.nonUniformEntropyNormalized = entropy / topEntropy;
  u.generalizationPrecision = 1 - heightSum / (static_cast<double>(n) * noOfQID);
  return u;
}

}  // namespace

releaseMeasures measureRelease(const releaseView& release, double riskThreshold, int smallestGroup) {
  // The last attribute is the sensitive one and is not part of the QIDs.
  const int noOfQID = release.data.noOfAttr - 1;
  return {riskOf(release, noOfQID, riskThreshold), utilityOf(release, noOfQID, smallestGroup)};
}

int countGroupsMissing(const releaseView& release, const std::function<bool(int, int, const int*)>& holds) {
  // One buffer serves all groups and is cleared for each, so holds must not keep the pointer after
  // it returns.
  std::vector<int> dist(release.noOfSenValue);
  int failing = 0;
  for (const equivalenceTuple& g : release.groups.eqTuple) {
    std::fill(dist.begin(), dist.end(), 0);
    int noOfSen = 0;
    for (int t : g.member) {
      const int code = release.sensitiveCodes[t];
      // The code is used as an index unchecked, so it must lie in 0 .. noOfSenValue - 1.
      ++dist[code];
      noOfSen += isInSensitiveRange(code, release.conf);
    }
    if (!holds(g.noOfMember(), noOfSen, dist.data())) ++failing;
  }
  return failing;
}

// The number of published records is not recorded here; it appears only in the printed text.
void recordReleaseMeasures(const releaseMeasures& m) {
  const reidentificationRisk& r = m.risk;
  recordCount("reidentification.classes", r.classes);
  recordMeasure("reidentification.highest_risk", r.highest);
  recordMeasure("reidentification.average_risk", r.average);
  recordMeasure("reidentification.risk_threshold", r.threshold);
  recordMeasure("reidentification.records_at_risk", r.recordsAtRisk);
  recordCount("reidentification.sample_uniques", r.sampleUniques);
  const releaseUtility& u = m.utility;
  recordCount("utility.discernibility", u.discernibility);
  recordMeasure("utility.average_class_size", u.averageClassSize);
  recordCount("utility.average_class_size_k", u.averageClassSizeK);
  recordMeasure("utility.non_uniform_entropy", u.nonUniformEntropy);
  recordMeasure("utility.non_uniform_entropy_normalized", u.nonUniformEntropyNormalized);
  recordMeasure("utility.generalization_precision", u.generalizationPrecision);
}

void printReleaseMeasures(FILE* stream, const releaseMeasures& m) {
  const reidentificationRisk& r = m.risk;
  const releaseUtility& u = m.utility;
  std::fprintf(stream, "Re-identification risk (prosecutor, published QIDs): %lld classes of %lld records\n", r.classes,
               r.publishedRecords);
  std::fprintf(stream, "  Highest risk = %.6f\n", r.highest);
  std::fprintf(stream, "  Average risk = %.6f\n", r.average);
  std::fprintf(stream, "  Records above risk %g = %.6f\n", r.threshold, r.recordsAtRisk);
  std::fprintf(stream, "  Sample uniques = %lld\n", r.sampleUniques);
  std::fprintf(stream, "Discernibility = %lld\n", u.discernibility);
  std::fprintf(stream, "C_avg = %.6f (k = %d)\n", u.averageClassSize, u.averageClassSizeK);
  std::fprintf(stream, "Non-uniform entropy = %.6f bits (%.6f of the all-top release)\n", u.nonUniformEntropy,
               u.nonUniformEntropyNormalized);
  std::fprintf(stream, "Generalization precision = %.6f\n", u.generalizationPrecision);
}

void reportGuarantee(const std::string& statement, int failing, int noOfGroup) {
  recordText("guarantee.statement", statement);
  recordCount("guarantee.failing_groups", failing);
  if (failing > 0)
    std::fprintf(stderr, "Guarantee not met: %d of %d groups miss \"%s\".\n", failing, noOfGroup, statement.c_str());
}

// Prints its line even when failing is 0, unlike the message in reportGuarantee.
void printGuarantee(FILE* stream, const std::string& statement, int failing, int noOfGroup) {
  std::fprintf(stream, "Guarantee (%s): %d of %d groups miss it\n", statement.c_str(), failing, noOfGroup);
}
