#include "evaluate/groupStatistics.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The share one member has of its own group, in single precision.
float ownShare(int n) { return n > 0 ? 1.0f / static_cast<float>(n) : std::numeric_limits<float>::infinity(); }

// The spread and the top of a group in every attribute set (sizes ascending,
// sets ascending within a size), read from the distinct rows of the
// distribution its members fall in: members of one row have the same
// signature in every set, so the largest and the smallest share over the rows
// are those over the members. A group of one QID class costs one row whatever
// its size.
class spreadEvaluator {
 public:
  spreadEvaluator(const sigGroupGroupGroup& signatures, const globalDistribution& dist, int x)
      : signatures_(signatures), dist_(dist) {
    for (const sigGroupGroup& level : signatures.items) {
      std::vector<size_t> offsets;
      for (const sigGroup& group : level.items) {
        offsets.push_back(shares_.size());
        for (const sig& s : group.items)
          shares_.push_back(x >= 0 && x < static_cast<int>(s.prob.size()) ? s.prob[x] : 0.0f);
      }
      offsets_.push_back(std::move(offsets));
      noOfSet_ += level.count();
    }
    shares_.push_back(0.0f);  // the own share, set per group
    seen_.assign(dist.noOfRow(), 0);
    spread_.resize(noOfSet_);
    top_.resize(noOfSet_);
    bottom_.resize(noOfSet_);
  }

  int noOfSet() const { return noOfSet_; }
  const std::vector<float>& spread() const { return spread_; }
  const std::vector<float>& top() const { return top_; }

  void evaluate(const equivalenceTuple& g) {
    ++stamp_;
    rows_.clear();
    for (int t : g.member) {
      const int r = dist_.rowOf(t);
      if (seen_[r] == stamp_) continue;
      seen_[r] = stamp_;
      rows_.push_back(r);
    }
    // The last share is the member's own share of its group.
    shares_.back() = ownShare(g.noOfMember());
    std::fill(top_.begin(), top_.end(), 0.0f);
    std::fill(bottom_.begin(), bottom_.end(), 1.0f);
    for (int r : rows_) {
      int q = 0;
      for (int s = 0; s < signatures_.count(); ++s) {
        const int width = signatures_.items[s].count();
        dist_.visitRow(r, s, [&](const auto* row, auto none) {
          const float* shares = shares_.data();
          const size_t* offsets = offsets_[s].data();
          const size_t own = shares_.size() - 1;
          float* top = top_.data() + q;
          float* bottom = bottom_.data() + q;
          for (int a = 0; a < width; ++a) {
            const auto k = row[a];
            const float p = shares[k == none ? own : offsets[a] + k];
            top[a] = p > top[a] ? p : top[a];
            bottom[a] = p < bottom[a] ? p : bottom[a];
          }
        });
        q += width;
      }
    }
    for (int q = 0; q < noOfSet_; ++q) spread_[q] = top_[q] - bottom_[q];
  }

  // The mean spread over the attribute sets.
  double average() const {
    double sum = 0;
    for (float d : spread_) sum += d;
    return noOfSet_ == 0 ? 0 : sum / noOfSet_;
  }

  // The required size of the group; once it exceeds `enough` the remaining
  // sets are not looked at (the size only grows), so a breach test passes n.
  int required(int n, int l, int noOfTuple, long long enough = std::numeric_limits<long long>::max()) const {
    int required = ass_calculateMinimumEqSizeForOneAttrSet(0, l, ownShare(n));
    for (int q = 0; q < noOfSet_ && required <= enough; ++q) {
      int b = ass_calculateMinimumEqSizeForOneAttrSet(spread_[q], l, top_[q]);
      if (b == -1) b = noOfTuple;
      if (b > required) required = b;
    }
    return required;
  }

 private:
  const sigGroupGroupGroup& signatures_;
  const globalDistribution& dist_;
  std::vector<float> shares_;                 // class-x share of every signature, set by set
  std::vector<std::vector<size_t>> offsets_;  // per size and set: its first share
  int noOfSet_ = 0;
  std::vector<long> seen_;  // per row: the stamp of the last group that had it
  long stamp_ = 0;
  std::vector<int> rows_;
  std::vector<float> spread_, top_, bottom_;
};

// The spreads of the groups that pass the test: their sum and number.
struct spreadSum {
  double sum = 0;
  int count = 0;
};

template <typename Test>
spreadSum sumSpreadOver(const equivalenceClass& eqClass, int x, const sigGroupGroupGroup& signatures,
                        const globalDistribution& dist, Test contains) {
  spreadSum total;
  spreadEvaluator spreads(signatures, dist, x);
  for (const equivalenceTuple& g : eqClass.eqTuple) {
    if (!contains(g)) continue;
    spreads.evaluate(g);
    total.sum += spreads.average();
    ++total.count;
  }
  return total;
}

// The sensitive averages are 0 over no group.
double averageOrZero(const spreadSum& s) { return s.count == 0 ? 0 : s.sum / s.count; }

}  // namespace

int ass_isContainSenIndex(const equivalenceTuple& eqTuple, int x) {
  if (x < 0 || x >= static_cast<int>(eqTuple.noOfEachSenIndex.size())) return 0;
  return eqTuple.noOfEachSenIndex[x] != 0 ? 1 : 0;
}

int ass_isContainSenIndex_considerNewSen(const equivalenceTuple& eqTuple, int x, const config& conf) {
  if (ass_isContainSenIndex(eqTuple, x)) return 1;
  int published = 0;
  for (int v = conf.senLow; v <= conf.senHigh; ++v)
    if (v >= 0 && v < static_cast<int>(eqTuple.newNoOfEachSen.size())) published += eqTuple.newNoOfEachSen[v];
  return published != 0 ? 1 : 0;
}

void ass_calculateFDistDiffForOneAttrSetInEqTuple(const equivalenceTuple& eqTuple, int s, int a, int x,
                                                  const sigGroup& group, const globalDistribution& dist, float& spread,
                                                  float& top) {
  const int n = eqTuple.noOfMember();
  top = 0;
  float bottom = 1;
  for (int t : eqTuple.member) {
    const int k = dist.at(t, s, a);
    float p;
    if (k == -1) {
      p = ownShare(n);
    } else {
      const std::vector<float>& prob = group.items[k].prob;
      p = x >= 0 && x < static_cast<int>(prob.size()) ? prob[x] : 0.0f;
    }
    if (p > top) top = p;
    if (p < bottom) bottom = p;
  }
  spread = top - bottom;
}

double ass_findAvgGlobalDistDiff_forOne(const equivalenceTuple& eqTuple, int x, const sigGroupGroupGroup& signatures,
                                        const globalDistribution& dist) {
  spreadEvaluator spreads(signatures, dist, x);
  spreads.evaluate(eqTuple);
  return spreads.average();
}

double ass_findAvgGlobalDistDiff(const equivalenceClass& eqClass, int x, const sigGroupGroupGroup& signatures,
                                 const globalDistribution& dist, int /*l*/) {
  // Over an empty class (the injector may suppress every seed) the quotient
  // is 0/0 as it stands: a NaN, printed "-nan".
  const spreadSum s = sumSpreadOver(eqClass, x, signatures, dist, [](const equivalenceTuple&) { return true; });
  return s.sum / s.count;
}

double ass_findAvgGlobalDistDiffSen(const equivalenceClass& eqClass, int x, const sigGroupGroupGroup& signatures,
                                    const globalDistribution& dist, int /*l*/) {
  return averageOrZero(sumSpreadOver(eqClass, x, signatures, dist,
                                     [x](const equivalenceTuple& g) { return ass_isContainSenIndex(g, x) == 1; }));
}

double ass_findAvgGlobalDistDiffSen_considerNewSen(const equivalenceClass& eqClass, int x,
                                                   const sigGroupGroupGroup& signatures, const globalDistribution& dist,
                                                   int /*l*/, const config& conf) {
  return averageOrZero(sumSpreadOver(eqClass, x, signatures, dist, [x, &conf](const equivalenceTuple& g) {
    return ass_isContainSenIndex_considerNewSen(g, x, conf) == 1;
  }));
}

// Over an empty class (the injector may suppress every seed) the quotient is
// 0/0 as it stands: a NaN, printed "-nan".
double ass_findAvgEqTupleSize(const equivalenceClass& eqClass) {
  double sum = 0;
  for (const equivalenceTuple& g : eqClass.eqTuple) sum += g.noOfMember();
  return sum / eqClass.noOfEqTuple();
}

double ass_findAvgSenEqTupleSize(const equivalenceClass& eqClass, int x) {
  double sum = 0;
  int count = 0;
  for (const equivalenceTuple& g : eqClass.eqTuple) {
    if (!ass_isContainSenIndex(g, x)) continue;
    sum += g.noOfMember();
    ++count;
  }
  return count == 0 ? 0 : sum / count;
}

int anatomy_findNoOfEqTupleWithSenIndex(const equivalenceClass& eqClass, int x) {
  int count = 0;
  for (const equivalenceTuple& g : eqClass.eqTuple) count += ass_isContainSenIndex(g, x);
  return count;
}

int anatomy_findNoOfEqTupleWithSenIndex_considerNewSen(const equivalenceClass& eqClass, int x, const config& conf) {
  int count = 0;
  for (const equivalenceTuple& g : eqClass.eqTuple) count += ass_isContainSenIndex_considerNewSen(g, x, conf);
  return count;
}

int ass_calculateMinimumEqSizeForOneAttrSet(float d, int l, float m) {
  if (d == m) return -1;
  const double dd = d;
  const double mm = m;
  const double q = (dd * (l - 1) * mm / (1 - mm) - dd + l * mm) / (mm - dd);
  // The range test comes first: converting a double outside the int range is
  // undefined.
  if (!std::isfinite(q) || q < static_cast<double>(INT_MIN) || q > static_cast<double>(INT_MAX)) return -2147483647;
  return ceiling(q);
}

int ass_calculateMinimumEqSizeForAllAttrSetInEqTuple(const equivalenceTuple& eqTuple, int x,
                                                     const sigGroupGroupGroup& signatures,
                                                     const globalDistribution& dist, int l, int noOfTuple) {
  spreadEvaluator spreads(signatures, dist, x);
  spreads.evaluate(eqTuple);
  return spreads.required(eqTuple.noOfMember(), l, noOfTuple);
}

int ass_isViolateGlobalDistBoundConditionInOneEqTuple(const equivalenceTuple& eqTuple, int x,
                                                      const sigGroupGroupGroup& signatures,
                                                      const globalDistribution& dist, int l, int noOfTuple) {
  return eqTuple.noOfMember() <
                 ass_calculateMinimumEqSizeForAllAttrSetInEqTuple(eqTuple, x, signatures, dist, l, noOfTuple)
             ? 1
             : 0;
}

int anatomy_findNoOfViolateEqTuple(const equivalenceClass& eqClass, int x, const sigGroupGroupGroup& signatures,
                                   const globalDistribution& dist, int l, int noOfTuple) {
  spreadEvaluator spreads(signatures, dist, x);
  int count = 0;
  for (const equivalenceTuple& g : eqClass.eqTuple) {
    if (!ass_isContainSenIndex(g, x)) continue;
    spreads.evaluate(g);
    if (g.noOfMember() < spreads.required(g.noOfMember(), l, noOfTuple, g.noOfMember())) ++count;
  }
  return count;
}

groupStatisticsFigures ass_findGroupStatistics(const equivalenceClass& eqClass, int x,
                                               const sigGroupGroupGroup& signatures, const globalDistribution& dist,
                                               int l, int noOfTuple, const config* considerNewSen) {
  groupStatisticsFigures f;
  spreadEvaluator spreads(signatures, dist, x);
  spreadSum all, sensitive;
  for (const equivalenceTuple& g : eqClass.eqTuple) {
    spreads.evaluate(g);
    const double average = spreads.average();
    all.sum += average;
    ++all.count;
    const bool contains = ass_isContainSenIndex(g, x) == 1;
    const bool containsForSpread =
        considerNewSen ? ass_isContainSenIndex_considerNewSen(g, x, *considerNewSen) == 1 : contains;
    if (containsForSpread) {
      sensitive.sum += average;
      ++sensitive.count;
    }
    if (contains && g.noOfMember() < spreads.required(g.noOfMember(), l, noOfTuple, g.noOfMember())) ++f.noOfBreach;
  }
  // Over an empty class the quotient is 0/0 as it stands (see
  // ass_findAvgGlobalDistDiff).
  f.avgGlobalDistDiff = all.sum / all.count;
  f.avgGlobalDistDiffSen = averageOrZero(sensitive);
  return f;
}
