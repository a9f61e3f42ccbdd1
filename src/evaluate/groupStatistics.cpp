/*
 * Measures the groups of a class for one sensitive value x: how far the members' shares of x lie
 * apart, how large the groups are and how many are smaller than required. The base step takes one
 * group and one signature group (s, a), looks up each member's share through the global
 * distribution and yields the highest share and the spread. The averages build on the spread,
 * first within a group, then over the groups that pass a test. The size check turns spread and
 * highest share into a minimum size. The class is only read and no state is kept between calls.
 */
#include "evaluate/groupStatistics.h"

#include <climits>
#include <cmath>
#include <limits>

namespace {

// The share one member has of its own group, in single precision.
float ownShare(int n) { return n > 0 ? 1.0f / static_cast<float>(n) : std::numeric_limits<float>::infinity(); }

// The spreads of the groups that pass the test: their sum and number.
struct spreadSum {
  double sum = 0;
  int count = 0;
};

template <typename Test>
spreadSum sumSpreadOver(const equivalenceClass& eqClass, int x, const sigGroupGroupGroup& signatures,
                        const globalDistribution& dist, Test contains) {
  spreadSum total;
  for (const equivalenceTuple& g : eqClass.eqTuple) {
    // A group that fails the test adds to neither sum nor count, so a later quotient averages over
    // the passing groups alone.
    if (!contains(g)) continue;
    total.sum += ass_findAvgGlobalDistDiff_forOne(g, x, signatures, dist);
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
  double sum = 0;
  int count = 0;
  for (int s = 0; s < signatures.count(); ++s) {
    const sigGroupGroup& level = signatures.items[s];
    for (int a = 0; a < level.count(); ++a) {
      float spread = 0, top = 0;
      ass_calculateFDistDiffForOneAttrSetInEqTuple(eqTuple, s, a, x, level.items[a], dist, spread, top);
      sum += spread;
      // Each (s, a) weighs the same, whatever its level: spreads 0.2 in one level and 0.4 and 0.6
      // in another average to 0.4, not to the 0.35 of a mean per level.
      ++count;
    }
  }
  return count == 0 ? 0 : sum / count;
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
  // The starting requirement uses spread 0, where the quotient reduces to l * m / m = l for a
  // group of two or more. For a single member m is 1 and 0/0 gives the very low fallback value,
  // which leaves the maximum to the signature groups.
  int required = ass_calculateMinimumEqSizeForOneAttrSet(0, l, ownShare(eqTuple.noOfMember()));
  for (int s = 0; s < signatures.count(); ++s) {
    const sigGroupGroup& level = signatures.items[s];
    for (int a = 0; a < level.count(); ++a) {
      float spread = 0, top = 0;
      ass_calculateFDistDiffForOneAttrSetInEqTuple(eqTuple, s, a, x, level.items[a], dist, spread, top);
      int b = ass_calculateMinimumEqSizeForOneAttrSet(spread, l, top);
      // Without a finite size the requirement becomes noOfTuple, so a group with fewer members
      // than that counts as violating.
      if (b == -1) b = noOfTuple;
      if (b > required) required = b;
    }
  }
  return required;
}

int ass_isViolateGlobalDistBoundConditionInOneEqTuple(const equivalenceTuple& eqTuple, int x,
                                                      const sigGroupGroupGroup& signatures,
                                                      const globalDistribution& dist, int l, int noOfTuple) {
  return eqTuple.noOfMember() <
                 ass_calculateMinimumEqSizeForAllAttrSetInEqTuple(eqTuple, x, signatures, dist, l, noOfTuple)
             ? 1
             : 0;
}

// The containment test comes first, so the minimum size is worked out only for groups that hold x.
// A group of 4 whose largest requirement is 7 is counted; one of exactly 7 is not.
int anatomy_findNoOfViolateEqTuple(const equivalenceClass& eqClass, int x, const sigGroupGroupGroup& signatures,
                                   const globalDistribution& dist, int l, int noOfTuple) {
  int count = 0;
  for (const equivalenceTuple& g : eqClass.eqTuple)
    if (ass_isContainSenIndex(g, x) &&
        ass_isViolateGlobalDistBoundConditionInOneEqTuple(g, x, signatures, dist, l, noOfTuple))
      ++count;
  return count;
}
