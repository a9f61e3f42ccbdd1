#include "anonymize/topDown.h"

#include <cmath>
#include <cstdint>

#include "model/hierarchyLifts.h"

namespace {

using int64 = std::int64_t;

// trunc(x) as an int64, capped at +-top_kBeyondAnyTable (and 0 for a NaN).
int64 truncCapped(double x) {
  if (!(x > -top_kBeyondAnyTable)) return x != x ? 0 : -top_kBeyondAnyTable;
  if (!(x < top_kBeyondAnyTable)) return top_kBeyondAnyTable;
  return static_cast<int64>(x);
}

int capToInt(int64 v) {
  if (v > top_kBeyondAnyTable) return top_kBeyondAnyTable;
  if (v < -top_kBeyondAnyTable) return -top_kBeyondAnyTable;
  return static_cast<int>(v);
}

// trunc(alpha * m) for an int64 m.
int64 truncProduct(double alpha, int64 m) { return truncCapped(alpha * static_cast<double>(m)); }

// ceiling() of the group model, on the capped range.
int64 ceilingCapped(double x) {
  const int64 t = truncCapped(x);
  if (t == top_kBeyondAnyTable || t == -top_kBeyondAnyTable) return t;
  return (x - static_cast<double>(t) == 0) ? t : t + 1;
}

// The smallest m >= from for which `holds` is true, where holds is monotone
// (false up to some point, true from there on) and true at some m <=
// top_kBeyondAnyTable; what "m = from; while !holds(m): m += 1" returns.
template <class Pred>
int64 firstHoldingFrom(int64 from, Pred holds) {
  if (holds(from)) return from;
  int64 lo = from, step = 1, hi = from + 1;  // holds(lo) is false
  while (!holds(hi)) {
    lo = hi;
    if (hi >= top_kBeyondAnyTable) return top_kBeyondAnyTable;
    step *= 2;
    hi = from + step;
    if (hi > top_kBeyondAnyTable) hi = top_kBeyondAnyTable;
  }
  while (hi - lo > 1) {
    const int64 mid = lo + (hi - lo) / 2;
    if (holds(mid))
      hi = mid;
    else
      lo = mid;
  }
  return hi;
}

// The largest m <= from for which `holds` is true, where holds is true up to
// some point and false beyond it; what "m = from; while !holds(m): m -= 1"
// returns.
template <class Pred>
int64 lastHoldingFrom(int64 from, Pred holds) {
  if (holds(from)) return from;
  int64 hi = from, step = 1, lo = from - 1;  // holds(hi) is false
  while (!holds(lo)) {
    hi = lo;
    if (lo <= -top_kBeyondAnyTable) return -top_kBeyondAnyTable;
    step *= 2;
    lo = from - step;
    if (lo < -top_kBeyondAnyTable) lo = -top_kBeyondAnyTable;
  }
  while (hi - lo > 1) {
    const int64 mid = lo + (hi - lo) / 2;
    if (holds(mid))
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace

// ---------------------------------------------------------------- counts

bool top_isSatisfy(const equivalenceTuple& group, const config& conf) {
  const int n = group.noOfMember();
  if (n == 0) return false;
  return n >= conf.k && group.noOfSen <= truncProduct(conf.alpha, n);
}

// alpha * (n + b) grows with b, so "ceiling(alpha * (n + b)) >= s" is false up
// to some b and true from there on.
int top_findNoOfNonSenRequire(const equivalenceTuple& group, double alpha) {
  const int64 s = group.noOfSen, n = group.noOfMember();
  const int64 b = truncCapped(static_cast<double>(s) / alpha - static_cast<double>(n));
  return capToInt(firstHoldingFrom(b, [&](int64 m) { return ceilingCapped(alpha * static_cast<double>(n + m)) >= s; }));
}

// trunc(alpha * (n + r)) - r does not grow with r when alpha < 1, so
// "trunc(alpha * (n + r)) >= s + r" is true up to some r and false beyond.
int top_findNoOfSenRequire(const equivalenceTuple& group, const config& conf) {
  const double alpha = conf.alpha;
  if (alpha >= 1) return conf.noOfTuple;
  const int64 s = group.noOfSen, n = group.noOfMember();
  const int64 r = ceilingCapped((alpha * static_cast<double>(n) - static_cast<double>(s)) / (1 - alpha));
  return capToInt(lastHoldingFrom(r, [&](int64 m) { return truncProduct(alpha, n + m) >= s + m; }));
}

int top_findMinNoOfMemberSatisfyK(const equivalenceTuple& group, const config& conf) {
  const double alpha = conf.alpha;
  const int64 s = group.noOfSen;
  const int64 i0 = truncCapped(static_cast<double>(s - 1) / alpha);
  int64 i = firstHoldingFrom(i0, [&](int64 m) { return truncProduct(alpha, m) >= s; });
  if (i < conf.k) i = conf.k;
  return capToInt(i);
}

int top_findMinNoOfNonSen_forK(const equivalenceTuple& group, const config& conf) {
  const double alpha = conf.alpha;
  const int64 b = truncCapped((static_cast<double>(group.noOfSen) - alpha) / alpha - group.noOfMember());
  return capToInt(b > 1 ? b : 1);
}

// ---------------------------------------------------------------- member moves

void top_moveMemberSen_One(equivalenceTuple& from, equivalenceTuple& to, int index) {
  const int id = from.member[index];
  const int flag = from.isSen[index];
  from.member.erase(from.member.begin() + index);
  from.isSen.erase(from.isSen.begin() + index);
  to.member.push_back(id);
  to.isSen.push_back(flag);
  from.noOfSen -= flag;
  to.noOfSen += flag;
}

void top_moveMemberSen_All(equivalenceTuple& from, equivalenceTuple& to) {
  to.member.insert(to.member.end(), from.member.begin(), from.member.end());
  to.isSen.insert(to.isSen.end(), from.isSen.begin(), from.isSen.end());
  to.noOfSen += from.noOfSen;
  from.member.clear();
  from.isSen.clear();
  from.noOfSen = 0;
}

int top_moveMembersWithFlag(equivalenceTuple& parent, equivalenceTuple& branch, int amount, int flag) {
  if (amount <= 0) return 0;
  std::vector<int> selected;
  for (int i = 0; i < branch.noOfMember() && static_cast<int>(selected.size()) < amount; ++i)
    if (branch.isSen[i] == flag) selected.push_back(i);
  if (selected.empty()) return 0;
  // Moving from the last selected to the first appends them to the parent in
  // reverse selection order; removing them in one sweep keeps the others' order.
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    parent.member.push_back(branch.member[*it]);
    parent.isSen.push_back(flag);
  }
  size_t out = 0, next = 0;
  for (size_t i = 0; i < branch.member.size(); ++i) {
    if (next < selected.size() && static_cast<int>(i) == selected[next]) {
      ++next;
      continue;
    }
    branch.member[out] = branch.member[i];
    branch.isSen[out] = branch.isSen[i];
    ++out;
  }
  branch.member.resize(out);
  branch.isSen.resize(out);
  const int moved = static_cast<int>(selected.size());
  parent.noOfSen += flag * moved;
  branch.noOfSen -= flag * moved;
  return moved;
}

// ---------------------------------------------------------------- root and split

equivalenceClass top_generalize2TopLevel(const dataSet& data, const std::vector<genHierarchy>& tables,
                                         const config& conf) {
  equivalenceTuple root;
  root.member.reserve(data.noOfTuple);
  root.isSen.reserve(data.noOfTuple);
  for (int t = 0; t < data.noOfTuple; ++t) {
    const int flag = isInSensitiveRange(data.tuple[t][data.noOfAttr - 1].value, conf) ? 1 : 0;
    root.member.push_back(t);
    root.isSen.push_back(flag);
    root.noOfSen += flag;
  }
  for (int a = 0; a < data.noOfAttr; ++a) root.value.push_back(attrValue{0, tables[a].noOfLevel() - 1});
  equivalenceClass c;
  insertEqTupleIntoEqClass(c, std::move(root));
  return c;
}

top_ancestorTable::top_ancestorTable(const std::vector<genHierarchy>& tables, int noOfQID,
                                     const std::vector<int>& domainSize) {
  const hierarchyLifts lifts(tables, noOfQID, domainSize);
  for (int a = 0; a < noOfQID; ++a) {
    std::vector<std::vector<int>> perLevel;
    std::vector<int> codes(domainSize[a]);
    for (int v = 0; v < domainSize[a]; ++v) codes[v] = v;
    for (int level = 0; level < tables[a].noOfLevel(); ++level) {
      if (level > 0)
        for (int& v : codes) v = lifts.parent(a, level - 1, v);
      perLevel.push_back(codes);
    }
    ancestor_.push_back(std::move(perLevel));
  }
}

void specializeEqTupleSkip(top_split& split, int a, const dataSet& data, const std::vector<genHierarchy>& tables,
                           const top_ancestorTable& ancestors) {
  equivalenceTuple& parent = split.parent;
  split.branches.clear();
  split.isSatisfy.clear();
  const int h = parent.value[a].level;
  if (parent.noOfMember() == 0 || h == 0) return;
  const int c = h - 1;
  const int noOfBranch = tables[a].levelTable[c].noOfEntry();

  // Branch number of every member; the hierarchies are well formed (checked
  // at start-up), so every ancestor is a value 0 .. noOfBranch - 1 of level c.
  std::vector<int> slot(noOfBranch, -1);
  std::vector<int> branchOf(parent.noOfMember());
  for (int m = 0; m < parent.noOfMember(); ++m) {
    const int code = data.tuple[parent.member[m]][a].value;
    const int b = ancestors.at(a, c, code);
    branchOf[m] = b;
    slot[b] = 0;
  }
  int count = 0;
  for (int b = 0; b < noOfBranch; ++b)
    if (slot[b] == 0) {
      slot[b] = count++;
      equivalenceTuple branch;  // createBranch: the parent's value with value[a] = (b, c)
      branch.value = parent.value;
      branch.value[a] = attrValue{b, c};
      split.branches.push_back(std::move(branch));
    }
  for (int m = parent.noOfMember() - 1; m >= 0; --m) {
    equivalenceTuple& branch = split.branches[slot[branchOf[m]]];
    branch.member.push_back(parent.member[m]);
    branch.isSen.push_back(parent.isSen[m]);
    branch.noOfSen += parent.isSen[m];
  }
  parent.member.clear();
  parent.isSen.clear();
  parent.noOfSen = 0;
  split.isSatisfy.assign(split.branches.size(), 0);
}

void top_createSatisfyAndMoveBack(top_split& split, const config& conf) {
  for (size_t i = 0; i < split.branches.size(); ++i) {
    if (top_isSatisfy(split.branches[i], conf)) {
      split.isSatisfy[i] = 1;
    } else {
      top_moveMemberSen_All(split.branches[i], split.parent);
      split.isSatisfy[i] = 0;
    }
  }
}

// ---------------------------------------------------------------- repair

std::vector<top_contribution> top_nonSenContributions(const top_split& split, int need, const config& conf,
                                                      int64& total) {
  std::vector<top_contribution> out;
  total = 0;
  for (size_t i = 0; i < split.branches.size(); ++i) {
    if (!split.isSatisfy[i]) continue;
    const equivalenceTuple& b = split.branches[i];
    const int surplus = b.noOfMember() - top_findMinNoOfMemberSatisfyK(b, conf);
    if (surplus > 0) {
      total += surplus;
      out.push_back({static_cast<int>(i), surplus});
    }
    if (total >= need) break;
  }
  return out;
}

std::vector<top_contribution> top_senContributions(const top_split& split, int need, const config& conf, int64& total) {
  std::vector<top_contribution> out;
  total = 0;
  for (size_t i = 0; i < split.branches.size(); ++i) {
    if (!split.isSatisfy[i]) continue;
    const equivalenceTuple& b = split.branches[i];
    const int avail = findMin(b.noOfSen, b.noOfMember() - conf.k);
    if (avail > 0) {
      total += avail;
      out.push_back({static_cast<int>(i), avail});
    }
    if (total >= need) break;
  }
  return out;
}

int top_giveContributions(top_split& split, const std::vector<top_contribution>& contributors, int64 total, int flag) {
  int moved = 0;
  int64 given = 0;
  for (size_t c = 0; c < contributors.size(); ++c) {
    const bool last = c + 1 == contributors.size();
    const int64 amount = last ? total - given : contributors[c].amount;
    moved += top_moveMembersWithFlag(split.parent, split.branches[contributors[c].branch], capToInt(amount), flag);
    given += contributors[c].amount;
  }
  return moved;
}

void top_undoSplit(top_split& split) {
  for (size_t i = 0; i < split.branches.size(); ++i)
    if (split.isSatisfy[i]) {
      top_moveMemberSen_All(split.branches[i], split.parent);
      split.isSatisfy[i] = 0;
    }
}

bool top_remainderShortOfK(const top_split& split, const config& conf) { return split.parent.noOfMember() < conf.k; }
bool top_tooManySensitive(const equivalenceTuple& g, const config& conf) {
  return truncProduct(conf.alpha, g.noOfMember()) < g.noOfSen;
}

namespace {

// The repair. Every recursive call of the repair is its routine's last
// action, so the recursion is run as a loop: each step says whether
// top_processInsuffK comes next. A step that moves no member ends the repair
// (the state would repeat unchanged forever); the remainder stays as it is.
// (The recursion as written, kept as the tests' reference, is
// reference/topDownLiteral.cpp.)
enum class repairNext { done, processInsuffK };

repairNext moveNonSenUp(top_split& split, int need, const config& conf) {
  int64 total = 0;
  const std::vector<top_contribution> contributors = top_nonSenContributions(split, need, conf, total);
  if (total < need) {
    top_undoSplit(split);
    return repairNext::done;
  }
  const int moved = top_giveContributions(split, contributors, need, 0);
  if (moved == 0) return repairNext::done;
  return top_remainderShortOfK(split, conf) ? repairNext::processInsuffK : repairNext::done;
}

repairNext moveSenUp(top_split& split, int need, const config& conf) {
  int64 total = 0;
  const std::vector<top_contribution> contributors = top_senContributions(split, need, conf, total);
  if (total >= need) total = need;
  if (total != 0) {
    top_giveContributions(split, contributors, total, 1);  // moves at least one member
    return top_remainderShortOfK(split, conf) ? repairNext::processInsuffK : repairNext::done;
  }
  // After this the remainder has k members, the split is undone, or the
  // repair has ended; the check "fewer than k" that follows adds nothing.
  return moveNonSenUp(split, findMax(1, conf.k - split.parent.noOfMember()), conf);
}

repairNext processInsuffK(top_split& split, const config& conf) {
  equivalenceTuple& parent = split.parent;
  if (top_tooManySensitive(parent, conf))
    return moveNonSenUp(split, top_findNoOfNonSenRequire(parent, conf.alpha), conf);
  const int a = findMin(top_findNoOfSenRequire(parent, conf), conf.k - parent.noOfMember());
  if (a <= 0) {
    const int b = top_findMinNoOfNonSen_forK(parent, conf);
    return moveNonSenUp(split, findMin(b, conf.k - parent.noOfMember()), conf);
  }
  return moveSenUp(split, a, conf);
}

void repairMended(top_split& split, const config& conf) {
  equivalenceTuple& parent = split.parent;
  if (parent.noOfMember() == 0) return;
  repairNext next = repairNext::done;
  if (top_tooManySensitive(parent, conf))
    next = moveNonSenUp(split, top_findNoOfNonSenRequire(parent, conf.alpha), conf);
  else if (parent.noOfMember() < conf.k)
    next = repairNext::processInsuffK;
  while (next == repairNext::processInsuffK) next = processInsuffK(split, conf);
}

void expandWith(top_split& split, int a, const config& conf, const dataSet& data,
                const std::vector<genHierarchy>& tables, const top_ancestorTable& ancestors) {
  specializeEqTupleSkip(split, a, data, tables, ancestors);
  top_createSatisfyAndMoveBack(split, conf);
}

template <class Repair>
top_searchResult runTopDown(const dataSet& data, const config& conf, const std::vector<genHierarchy>& tables,
                            const Repair& repair) {
  const top_ancestorTable ancestors(tables, data.noOfAttr - 1, data.domainSize);
  const int noOfQID = data.noOfAttr - 1;
  top_searchResult result;
  equivalenceClass work = top_generalize2TopLevel(data, tables, conf);
  equivalenceClass& final = result.groups;

  // One pass per round. The groups of a pass are independent of each other,
  // so each is copied, split on every attribute and decided in turn; the
  // result is the same as copying all groups first, and at most one group's
  // copies exist at a time.
  while (!work.eqTuple.empty()) {
    equivalenceClass next;
    for (equivalenceTuple& g : work.eqTuple) {
      std::vector<top_split> splits(noOfQID);
      for (int a = 0; a < noOfQID; ++a) {
        splits[a].parent = a + 1 < noOfQID ? cloneEquivalenceTuple(g) : std::move(g);
        expandWith(splits[a], a, conf, data, tables, ancestors);
        if (!repair(splits[a], conf)) return top_searchResult{{}, false};
      }
      // top_processBestAttribute: the remainder of the chosen split is final,
      // its branches with members are split again in the next pass.
      const int best = top_findBestAttrbuteForSpecialization(splits);
      top_split& chosen = splits[best >= 0 ? best : 0];
      if (chosen.parent.noOfMember() > 0) insertEqTupleIntoEqClass(final, std::move(chosen.parent));
      if (best >= 0)
        for (equivalenceTuple& b : chosen.branches)
          if (b.noOfMember() > 0) insertEqTupleIntoEqClass(next, std::move(b));
    }
    work = std::move(next);
  }
  return result;
}

}  // namespace

void expandValidEqTuple(top_split& split, int a, const config& conf, const dataSet& data,
                        const std::vector<genHierarchy>& tables, const top_ancestorTable& ancestors) {
  expandWith(split, a, conf, data, tables, ancestors);
  repairMended(split, conf);
}

// ---------------------------------------------------------------- choice and main loop

void top_calculateNoOfSatisfyTupleAndNoOfSatisfyBranch(const top_split& split, int& noOfTuple, int& noOfBranch) {
  noOfTuple = 0;
  noOfBranch = 0;
  for (size_t i = 0; i < split.branches.size(); ++i)
    if (split.isSatisfy[i] && split.branches[i].noOfMember() > 0) {
      noOfTuple += split.branches[i].noOfMember();
      ++noOfBranch;
    }
}

int top_findBestAttrbuteForSpecialization(const std::vector<top_split>& splits) {
  std::vector<int> tuples(splits.size()), branches(splits.size());
  int maxT = 0;
  for (size_t a = 0; a < splits.size(); ++a) {
    top_calculateNoOfSatisfyTupleAndNoOfSatisfyBranch(splits[a], tuples[a], branches[a]);
    if (tuples[a] > maxT) maxT = tuples[a];
  }
  int best = -1, bestC = 0;
  for (size_t a = 0; a < splits.size(); ++a)
    if (tuples[a] == maxT && branches[a] > bestC) {
      best = static_cast<int>(a);
      bestC = branches[a];
    }
  return best;
}

equivalenceClass topDownAlpha_KAlphaAnonymity(const dataSet& data, const config& conf,
                                              const std::vector<genHierarchy>& tables) {
  const auto mended = [](top_split& split, const config& c) {
    repairMended(split, c);
    return true;
  };
  return runTopDown(data, conf, tables, mended).groups;
}

top_searchResult top_runWithRepair(const dataSet& data, const config& conf, const std::vector<genHierarchy>& tables,
                                   const top_repair& repair) {
  return runTopDown(data, conf, tables, repair);
}
