/*
 * Lowers the share of a sensitive set in each group's new sensitive values until it is at most
 * 1/l. Groups above the bound are picked once from the sorted proportions, then handled in turn:
 * draw a value of the set, replace it in a member that holds it, take the proportion again. Every
 * proportion is read from newNoOfEachSen, so a replacement has to update those counts for the loop
 * to progress. A group that no replacement can help stops the run with a message, and groups
 * handled before it stay changed.
 */
#include "anonymize/distortion.h"

#include <numeric>

#include "model/sensitiveValue.h"
#include "services/random.h"
#include "services/textFormat.h"
#include "setup/qsort.h"

// A value listed twice counts twice: for items {3, 3, 5}, two cells of 3 and one of 5 give 5, so a
// proportion can exceed 1.
int findRelatedSenInEqTuple(const equivalenceTuple& eqTuple, const dimensionSet& set) {
  int related = 0;
  for (const attrValue& cell : set.items) related += eqTuple.newNoOfEachSen[cell.value];
  return related;
}

std::vector<int> mech_findV(const config& conf, const std::vector<double>& sortedProportion,
                            const std::vector<int>& sortedId) {
  const double bound = 1.0 / conf.l;
  std::vector<int> v;
  // The test is strict: with l = 4, a group with 2 of 8 (0.25) is left alone and one with 3 of 8
  // (0.375) is picked.
  for (size_t i = 0; i < sortedProportion.size(); ++i)
    if (sortedProportion[i] > bound) v.push_back(sortedId[i]);
  return v;
}

namespace {

double proportionOf(const equivalenceTuple& g, const dimensionSet& set) {
  return static_cast<double>(findRelatedSenInEqTuple(g, set)) / g.noOfMember();
}

}  // namespace

std::vector<int> findDistributionAndAllEqClass(const config& conf, const equivalenceClass& eqClass,
                                               const dimensionSet& set, FILE* debug) {
  const int n = eqClass.noOfEqTuple();
  if (n == 0) return {};
  std::vector<double> proportion(n);
  std::vector<int> id(n);
  std::iota(id.begin(), id.end(), 0);
  for (int i = 0; i < n; ++i) proportion[i] = proportionOf(eqClass.eqTuple[i], set);
  quicksortAll(id, proportion);
  std::vector<int> v = mech_findV(conf, proportion, id);
  std::fprintf(debug, "%d\n", static_cast<int>(v.size()));
  std::fprintf(debug, "%d\n", 0);
  std::fprintf(debug, "equivalenceClass\n");
  // The first v.size() proportions belong to v only while the sort puts the largest first.
  for (size_t i = 0; i < v.size(); ++i) std::fprintf(debug, "%.6f\n", proportion[i]);
  std::fprintf(debug, "distribution\n");
  return v;
}

attrValue findRandSenValueInSensitiveSet(const dimensionSet& set) { return set.items[randomNext() % set.count()]; }

namespace {

// Whether no replacement can ever lower the group's count of the set. A
// replacement of a published value v by r changes the count by mult(r) -
// mult(v), mult being how often a value is listed in the set. With m the
// smallest mult over the replacement range, the count can still fall only
// while the group holds a value listed more than m times; when m is 0 (some
// replacement value lies outside the set) every held value qualifies.
std::string whyDistortionCannotEnd(const equivalenceTuple& g, const dimensionSet& set, int low, int high) {
  if (low > high) return formatText("the replacement range 0 .. senLow - 1 is empty (senLow = %d)", high + 1);
  int largest = 0;
  for (const attrValue& c : set.items) largest = c.value > largest ? c.value : largest;
  std::vector<int> mult(largest + 1, 0);
  for (const attrValue& c : set.items) ++mult[c.value];
  // A value above the largest listed one has multiplicity 0, so it can lower the count; returning
  // here also keeps the loop below inside mult.
  if (high > largest || low < 0) return {};
  int smallest = mult[low];
  for (int r = low + 1; r <= high; ++r) smallest = mult[r] < smallest ? mult[r] : smallest;
  if (smallest == 0) return {};
  int mostListed = 0;
  for (int v = 0; v <= largest; ++v) {
    // For set {0, 1, 1} and range 0 .. 1, smallest is 1: turning a 1 into 0 still lowers the
    // count, but a group holding only 0s is stuck.
    if (mult[v] > smallest && g.newNoOfEachSen[v] > 0) return {};
    mostListed = mult[v] > mostListed ? mult[v] : mostListed;
  }
  if (mostListed == 1)
    return formatText("every replacement value 0 .. %d lies in the set, so no replacement lowers its count", high);
  return formatText(
      "every replacement value 0 .. %d is listed in the set at least as often as any value the group "
      "holds, so no replacement lowers its count",
      high);
}

bool listsAValueTwice(const dimensionSet& set) {
  for (size_t i = 0; i < set.items.size(); ++i)
    for (size_t j = i + 1; j < set.items.size(); ++j)
      if (set.items[i].value == set.items[j].value) return true;
  return false;
}

}  // namespace

std::string performDistortionForDNonDisclosure(equivalenceClass& eqClass, const dimensionSet& set, int setIndex,
                                               const config& conf, int low, int high, FILE* debug) {
  const double bound = 1.0 / conf.l;
  const std::vector<int> above = findDistributionAndAllEqClass(conf, eqClass, set, debug);
  // Without duplicates each multiplicity is 0 or 1, so one check per group settles the matter.
  // With them, replacements can use up the values listed more often, so the check must follow
  // every change.
  const bool recheck = listsAValueTwice(set);
  for (int gi : above) {
    equivalenceTuple& g = eqClass.eqTuple[gi];
    double p = proportionOf(g, set);
    bool check = p > bound;
    while (p > bound) {
      if (check) {
        const std::string why = whyDistortionCannotEnd(g, set, low, high);
        if (!why.empty()) {
          return formatText(
              "Distortion cannot end: group %d (%d of its %d members in sensitive set %d) is above the bound 1/%d, "
              "and %s.\n",
              gi, findRelatedSenInEqTuple(g, set), g.noOfMember(), setIndex, conf.l, why.c_str());
        }
        check = false;
      }
      const attrValue cell = findRandSenValueInSensitiveSet(set);
      const int position = findTupleInEqTupleWithNewSenValue(g, cell);
      // No member holds the drawn value: p is unchanged, so draw again.
      if (position < 0) continue;
      changeNewSenValueToNonSenInTupleInEqTuple(g, position, low, high);
      p = proportionOf(g, set);
      check = recheck;
    }
  }
  return {};
}
