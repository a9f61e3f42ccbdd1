#include "evaluate/groupStatistics.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The share one member has of its own group, in single precision.
float ownShare(int n) { return n > 0 ? 1.0f / static_cast<float>(n) : std::numeric_limits<float>::infinity(); }

// The class-x shares of the signatures of one attribute set.
std::vector<float> sharesOf(const sigGroup& set, int x) {
  std::vector<float> shares;
  shares.reserve(set.count());
  for (const sig& s : set.items) shares.push_back(x >= 0 && x < static_cast<int>(s.prob.size()) ? s.prob[x] : 0.0f);
  return shares;
}

// The spreads of every group of a class over the attribute sets, fed one set
// at a time, sizes ascending and sets ascending within a size: per group the
// sum of its spreads (in that order) and, for the groups whose required size
// is asked for, that size up to `cap` (beyond it the remaining sets are not
// looked at, since the size only grows).
//
// A group is read through the distinct rows of the distribution its members
// fall in (tuples, or QID classes): members of one row have the same
// signature in every set, so the largest and the smallest share over the rows
// are those over the members, and a group of one QID class costs one row
// whatever its size.
class groupSpreads {
 public:
  template <class RowOf>
  groupSpreads(const equivalenceClass& eqClass, int noOfRow, RowOf rowOf, int l, int noOfTuple,
               std::vector<long long> cap)
      : l_(l), noOfTuple_(noOfTuple), cap_(std::move(cap)) {
    const int n = eqClass.noOfEqTuple();
    std::vector<int> seen(noOfRow, -1);
    start_.push_back(0);
    for (int g = 0; g < n; ++g) {
      const equivalenceTuple& e = eqClass.eqTuple[g];
      for (int t : e.member) {
        const int r = rowOf(t);
        if (seen[r] == g) continue;
        seen[r] = g;
        rows_.push_back(r);
      }
      start_.push_back(static_cast<int>(rows_.size()));
      size_.push_back(e.noOfMember());
      own_.push_back(ownShare(e.noOfMember()));
      sum_.push_back(0);
      required_.push_back(ass_calculateMinimumEqSizeForOneAttrSet(0, l, own_.back()));
    }
  }

  // One attribute set: position(r) is the position of row r's signature in
  // the set, or -1.
  template <class Position>
  void addSet(const std::vector<float>& shares, Position position) {
    for (size_t g = 0; g < size_.size(); ++g) {
      float top = 0, bottom = 1;
      for (int i = start_[g]; i < start_[g + 1]; ++i) {
        const int k = position(rows_[i]);
        const float p = k == -1 ? own_[g] : shares[k];
        top = p > top ? p : top;
        bottom = p < bottom ? p : bottom;
      }
      const float spread = top - bottom;
      sum_[g] += spread;
      if (required_[g] <= cap_[g]) {
        int b = ass_calculateMinimumEqSizeForOneAttrSet(spread, l_, top);
        if (b == -1) b = noOfTuple_;
        if (b > required_[g]) required_[g] = b;
      }
    }
    ++noOfSet_;
  }

  // The mean spread of group g over the attribute sets, 0 without any.
  double average(int g) const { return noOfSet_ == 0 ? 0 : sum_[g] / noOfSet_; }
  int required(int g) const { return required_[g]; }

 private:
  int l_, noOfTuple_;
  std::vector<long long> cap_;
  std::vector<int> start_, rows_, size_;
  std::vector<float> own_;
  std::vector<double> sum_;
  std::vector<int> required_;
  int noOfSet_ = 0;
};

// Every attribute set of a distribution held whole.
groupSpreads spreadsOver(const equivalenceClass& eqClass, int x, const sigGroupGroupGroup& signatures,
                         const globalDistribution& dist, int l, int noOfTuple, std::vector<long long> cap) {
  groupSpreads spreads(
      eqClass, dist.noOfRow(), [&](int t) { return dist.rowOf(t); }, l, noOfTuple, std::move(cap));
  for (int s = 0; s < signatures.count(); ++s)
    for (int a = 0; a < signatures.items[s].count(); ++a)
      spreads.addSet(sharesOf(signatures.items[s].items[a], x), [&](int r) { return dist.atRow(r, s, a); });
  return spreads;
}

// No cap: the whole required size of every group.
std::vector<long long> uncapped(const equivalenceClass& eqClass) {
  return std::vector<long long>(eqClass.noOfEqTuple(), std::numeric_limits<long long>::max());
}

// The spreads alone: no required size.
std::vector<long long> spreadsOnly(const equivalenceClass& eqClass) {
  return std::vector<long long>(eqClass.noOfEqTuple(), std::numeric_limits<long long>::min());
}

// The class of one group.
equivalenceClass only(const equivalenceTuple& eqTuple) {
  equivalenceClass c;
  c.eqTuple.push_back(eqTuple);
  return c;
}

// Over the groups that pass the test: the sum of their mean spreads, in class
// order, and their number.
struct spreadSum {
  double sum = 0;
  int count = 0;
};

template <typename Test>
spreadSum sumSpreadOver(const equivalenceClass& eqClass, const groupSpreads& spreads, Test contains) {
  spreadSum total;
  for (int g = 0; g < eqClass.noOfEqTuple(); ++g) {
    if (!contains(eqClass.eqTuple[g])) continue;
    total.sum += spreads.average(g);
    ++total.count;
  }
  return total;
}

// The sensitive averages are 0 over no group.
double averageOrZero(const spreadSum& s) { return s.count == 0 ? 0 : s.sum / s.count; }

// The breach test needs a group's required size only while it does not exceed
// the group's size, and only for the groups that contain x.
std::vector<long long> breachCaps(const equivalenceClass& eqClass, int x) {
  std::vector<long long> cap;
  for (const equivalenceTuple& g : eqClass.eqTuple)
    cap.push_back(ass_isContainSenIndex(g, x) ? g.noOfMember() : std::numeric_limits<long long>::min());
  return cap;
}

groupStatisticsFigures figuresOf(const equivalenceClass& eqClass, int x, const groupSpreads& spreads,
                                 const config* considerNewSen) {
  groupStatisticsFigures f;
  const spreadSum all = sumSpreadOver(eqClass, spreads, [](const equivalenceTuple&) { return true; });
  const spreadSum sensitive = sumSpreadOver(eqClass, spreads, [&](const equivalenceTuple& g) {
    return (considerNewSen ? ass_isContainSenIndex_considerNewSen(g, x, *considerNewSen)
                           : ass_isContainSenIndex(g, x)) == 1;
  });
  // Over an empty class the quotient is 0/0 as it stands (see
  // ass_findAvgGlobalDistDiff).
  f.avgGlobalDistDiff = all.sum / all.count;
  f.avgGlobalDistDiffSen = averageOrZero(sensitive);
  for (int g = 0; g < eqClass.noOfEqTuple(); ++g) {
    const equivalenceTuple& e = eqClass.eqTuple[g];
    if (ass_isContainSenIndex(e, x) && e.noOfMember() < spreads.required(g)) ++f.noOfBreach;
  }
  return f;
}

}  // namespace

int ass_isContainSenIndex(const equivalenceTuple& eqTuple, int x) {
  if (x < 0 || x >= static_cast<int>(eqTuple.noOfEachSenIndex.size())) return 0;
  return eqTuple.noOfEachSenIndex[x] != 0 ? 1 : 0;
}

// The fallback does not look at x: a non-zero total of new counts over senLow to senHigh makes the
// group count as containing whichever x was asked for. Values outside the count vector are
// skipped.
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
  // Shares lie between 0 and 1, so these opposite starts let the first member set both ends.
  // Shares 0.5 and 0.2 give top 0.5 and spread 0.3.
  float bottom = 1;
  for (int t : eqTuple.member) {
    const int k = dist.at(t, s, a);
    float p;
    // -1 means the member has no signature group here, so it falls back to 1/n of its own group.
    if (k == -1) {
      p = ownShare(n);
    } else {
      const std::vector<float>& prob = group.items[k].prob;
      // A value x outside the stored probabilities counts as share 0, which pulls bottom to 0 and
      // makes the spread equal top.
      p = x >= 0 && x < static_cast<int>(prob.size()) ? prob[x] : 0.0f;
    }
    if (p > top) top = p;
    if (p < bottom) bottom = p;
  }
  spread = top - bottom;
}

double ass_findAvgGlobalDistDiff_forOne(const equivalenceTuple& eqTuple, int x, const sigGroupGroupGroup& signatures,
                                        const globalDistribution& dist) {
  const equivalenceClass one = only(eqTuple);
  return spreadsOver(one, x, signatures, dist, 0, 0, spreadsOnly(one)).average(0);
}

double ass_findAvgGlobalDistDiff(const equivalenceClass& eqClass, int x, const sigGroupGroupGroup& signatures,
                                 const globalDistribution& dist, int /*l*/) {
  // Over an empty class (the injector may suppress every seed) the quotient
  // is 0/0 as it stands: a NaN, printed "-nan".
  const groupSpreads spreads = spreadsOver(eqClass, x, signatures, dist, 0, 0, spreadsOnly(eqClass));
  const spreadSum s = sumSpreadOver(eqClass, spreads, [](const equivalenceTuple&) { return true; });
  return s.sum / s.count;
}

double ass_findAvgGlobalDistDiffSen(const equivalenceClass& eqClass, int x, const sigGroupGroupGroup& signatures,
                                    const globalDistribution& dist, int /*l*/) {
  const groupSpreads spreads = spreadsOver(eqClass, x, signatures, dist, 0, 0, spreadsOnly(eqClass));
  return averageOrZero(
      sumSpreadOver(eqClass, spreads, [x](const equivalenceTuple& g) { return ass_isContainSenIndex(g, x) == 1; }));
}

double ass_findAvgGlobalDistDiffSen_considerNewSen(const equivalenceClass& eqClass, int x,
                                                   const sigGroupGroupGroup& signatures, const globalDistribution& dist,
                                                   int /*l*/, const config& conf) {
  const groupSpreads spreads = spreadsOver(eqClass, x, signatures, dist, 0, 0, spreadsOnly(eqClass));
  return averageOrZero(sumSpreadOver(eqClass, spreads, [x, &conf](const equivalenceTuple& g) {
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
  // Exact equality is what a lowest share of 0 produces, since spread is then top itself. It must
  // be caught before the division by m - d; -1 tells the caller that no finite size comes out.
  if (d == m) return -1;
  const double dd = d;
  const double mm = m;
  // With d = 0.25, l = 3 and m = 0.5 this is (0.5 - 0.25 + 1.5) / 0.25 = 7. The closer d comes to
  // m, the smaller the divisor and the larger the size.
  const double q = (dd * (l - 1) * mm / (1 - mm) - dd + l * mm) / (mm - dd);
  // The range test comes first: converting a double outside the int range is
  // undefined.
  if (!std::isfinite(q) || q < static_cast<double>(INT_MIN) || q > static_cast<double>(INT_MAX)) return -2147483647;
  return ceiling(q);
}

int ass_calculateMinimumEqSizeForAllAttrSetInEqTuple(const equivalenceTuple& eqTuple, int x,
                                                     const sigGroupGroupGroup& signatures,
                                                     const globalDistribution& dist, int l, int noOfTuple) {
  const equivalenceClass one = only(eqTuple);
  return spreadsOver(one, x, signatures, dist, l, noOfTuple, uncapped(one)).required(0);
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
  return figuresOf(eqClass, x, spreadsOver(eqClass, x, signatures, dist, l, noOfTuple, breachCaps(eqClass, x)), nullptr)
      .noOfBreach;
}

groupStatisticsFigures ass_findGroupStatistics(const equivalenceClass& eqClass, int x,
                                               const sigGroupGroupGroup& signatures, const globalDistribution& dist,
                                               int l, int noOfTuple, const config* considerNewSen) {
  return figuresOf(eqClass, x, spreadsOver(eqClass, x, signatures, dist, l, noOfTuple, breachCaps(eqClass, x)),
                   considerNewSen);
}

groupStatisticsFigures ass_findGroupStatistics(const equivalenceClass& eqClass, int x,
                                               const sigGroupGroupGroup& signatures, const classDistribution& dist,
                                               int l, int noOfTuple, const config* considerNewSen) {
  groupSpreads spreads(
      eqClass, dist.noOfClass(), [&](int t) { return dist.classOf(t); }, l, noOfTuple, breachCaps(eqClass, x));
  dist.forEachLevel([&](int s, const std::vector<std::vector<int>>& columns) {
    for (int a = 0; a < signatures.items[s].count(); ++a) {
      const int* column = columns[a].data();
      spreads.addSet(sharesOf(signatures.items[s].items[a], x), [column](int r) { return column[r]; });
    }
  });
  return figuresOf(eqClass, x, spreads, considerNewSen);
}
