#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/equivalence.h"
#include "setup/config.h"
#include "setup/dataSet.h"
#include "setup/hierarchy.h"

// Top-down (alpha,k)-anonymity: start with one group holding every tuple at
// the top of every hierarchy and split groups one level down on one QID
// attribute at a time. A split keeps the branches that satisfy (alpha,k); the
// members of the other branches go back to the parent (the remainder), which
// is then topped up from the kept branches as far as they can spare members.
// Per group the attribute whose split puts the most tuples into kept branches
// wins. Kept branches are split again in the next pass; remainders and groups
// that cannot be split usefully are final.
//
// The groups carry value, member, isSen and noOfSen only; every other field
// stays empty.
//
// With k = config.k and alpha = config.alpha, a group satisfies when it has at
// least k members and noOfSen <= trunc(alpha * noOfMember). Every trunc() is a
// truncation toward zero; ceiling() is the one of the group model.

// A remainder's repair ends as soon as one of its steps moves no member (the
// state would repeat forever otherwise); the remainder is then final as it
// stands.
equivalenceClass topDownAlpha_KAlphaAnonymity(const dataSet& data, const config& conf,
                                              const std::vector<genHierarchy>& tables);

// The root: members 0 .. N - 1 in table order, isSen from the last attribute,
// every attribute (the sensitive one included) at (0, top level).
equivalenceClass top_generalize2TopLevel(const dataSet& data, const std::vector<genHierarchy>& tables,
                                         const config& conf);

bool top_isSatisfy(const equivalenceTuple& group, const config& conf);

// Counts used by the repair (s = noOfSen, n = noOfMember of the group). They
// compute exactly what their loops state, but reach the loops' end in a few
// steps whatever alpha is; amounts far beyond any table are capped at
// top_kBeyondAnyTable, which every caller treats like any other amount larger
// than the table.
constexpr int top_kBeyondAnyTable = 1 << 30;
// b = trunc(s / alpha - n); while ceiling(alpha * (n + b)) < s: b += 1.
int top_findNoOfNonSenRequire(const equivalenceTuple& group, double alpha);
// alpha >= 1: noOfTuple. Else r = ceiling((alpha * n - s) / (1 - alpha));
// while trunc(alpha * (n + r)) < s + r: r -= 1.
int top_findNoOfSenRequire(const equivalenceTuple& group, const config& conf);
// i = trunc((s - 1) / alpha); while trunc(alpha * i) < s: i += 1; at least k.
int top_findMinNoOfMemberSatisfyK(const equivalenceTuple& group, const config& conf);
// max(trunc((s - alpha) / alpha - n), 1).
int top_findMinNoOfNonSen_forK(const equivalenceTuple& group, const config& conf);
inline int findMax(int a, int b) { return a < b ? b : a; }

// Member moves; both keep the noOfSen counts right.
// Removes the member at index (the others keep their order) and appends it
// with its flag to `to`.
void top_moveMemberSen_One(equivalenceTuple& from, equivalenceTuple& to, int index);
// Appends all of from's members in order to `to`; from is left empty.
void top_moveMemberSen_All(equivalenceTuple& from, equivalenceTuple& to);
// Selects the first `amount` members of the branch whose isSen is `flag`
// (fewer when it has fewer) and moves them to the parent from the last
// selected to the first. Returns the number moved.
int top_moveMembersWithFlag(equivalenceTuple& parent, equivalenceTuple& branch, int amount, int flag);
inline int top_moveNonSenUp_One(equivalenceTuple& parent, equivalenceTuple& branch, int amount) {
  return top_moveMembersWithFlag(parent, branch, amount, 0);
}
inline int top_moveSenUp_One(equivalenceTuple& parent, equivalenceTuple& branch, int amount) {
  return top_moveMembersWithFlag(parent, branch, amount, 1);
}

// One split of one group on one attribute. Only branches that receive members
// are held, in branch order: an empty branch never satisfies and no step moves
// members into a branch, so the empty ones would change nothing.
struct top_split {
  equivalenceTuple parent;                 // the group's private copy; the remainder after the split
  std::vector<equivalenceTuple> branches;  // in branch order
  std::vector<int> isSatisfy;              // per branch
};

// Maps level-0 codes to their ancestors, per attribute and level, by lifting
// through the level tables (as generalizeDimension does).
class top_ancestorTable {
 public:
  // For the QID attributes 0 .. noOfQID - 1, by composing one-step lifts.
  top_ancestorTable(const std::vector<genHierarchy>& tables, int noOfQID, const std::vector<int>& domainSize);
  // The ancestor at `level` of level-0 code v of attribute a.
  int at(int a, int level, int v) const { return ancestor_[a][level][v]; }

 private:
  std::vector<std::vector<std::vector<int>>> ancestor_;
};

// Splits split.parent on attribute a one level down: members move into their
// branches from the last to the first (so each branch holds them reversed)
// and the parent is left empty. No branch when the parent has no member or
// stands at level 0 on a.
void specializeEqTupleSkip(top_split& split, int a, const dataSet& data, const std::vector<genHierarchy>& tables,
                           const top_ancestorTable& ancestors);
// Branches that do not satisfy give all their members back to the parent.
void top_createSatisfyAndMoveBack(top_split& split, const config& conf);
// The split, the move back and the repair of the remainder.
void expandValidEqTuple(top_split& split, int a, const config& conf, const dataSet& data,
                        const std::vector<genHierarchy>& tables, const top_ancestorTable& ancestors);

// The steps of a remainder's repair. Contributions of the kept branches come
// in branch order, the scan stopping as soon as their total reaches the need:
// the members a branch can spare without falling below what (alpha,k) needs
// of it (non-sensitive ones), or min(noOfSen, noOfMember - k) (sensitive ones).
struct top_contribution {
  int branch;
  int amount;
};
std::vector<top_contribution> top_nonSenContributions(const top_split& split, int need, const config& conf,
                                                      std::int64_t& total);
std::vector<top_contribution> top_senContributions(const top_split& split, int need, const config& conf,
                                                   std::int64_t& total);
// Every contributor gives its amount except the last, which gives what
// remains of `total` after the others. Returns the number of members moved.
int top_giveContributions(top_split& split, const std::vector<top_contribution>& contributors, std::int64_t total,
                          int flag);
// The kept branches give all their members back: the split is undone.
void top_undoSplit(top_split& split);
bool top_remainderShortOfK(const top_split& split, const config& conf);
// trunc(alpha * noOfMember) < noOfSen.
bool top_tooManySensitive(const equivalenceTuple& g, const config& conf);

// The search with every remainder (after the split and the move back)
// repaired by `repair`, which returns false when it did not end; the search
// then stops, with an empty class and `ended` false. topDownAlpha_KAlphaAnonymity
// is this search with the repair described above.
using top_repair = std::function<bool(top_split& split, const config& conf)>;
struct top_searchResult {
  equivalenceClass groups;
  bool ended = true;
};
top_searchResult top_runWithRepair(const dataSet& data, const config& conf, const std::vector<genHierarchy>& tables,
                                   const top_repair& repair);

// T: members of the kept branches that hold members; C: their number.
void top_calculateNoOfSatisfyTupleAndNoOfSatisfyBranch(const top_split& split, int& noOfTuple, int& noOfBranch);
// The attribute with the largest T, then the largest C, then the lowest
// number; -1 when no split kept a branch with members.
int top_findBestAttrbuteForSpecialization(const std::vector<top_split>& splits);
