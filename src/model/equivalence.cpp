/*
 * Builds groups of tuples from a summary, and copies, generalizes and merges them. Grouping
 * compares each key only with the one before it, so equal keys must be adjacent:
 * generateEquivalenceClass relies on the order of the summary, while mergeEqClass sorts first.
 * Generalizing can make the keys of several groups equal, and they remain separate groups until
 * mergeEqClass is called.
 */
#include "model/equivalence.h"

#include <numeric>

void insertEqTupleIntoEqClass(equivalenceClass& eqClass, equivalenceTuple eqTuple) {
  eqClass.eqTuple.push_back(std::move(eqTuple));
}

equivalenceClass generateEquivalenceClass(const dataSet& data, const summary& s, const config& conf) {
  std::vector<int> qid(data.noOfAttr - 1);
  std::iota(qid.begin(), qid.end(), 0);
  const keyList keys = createListFromSummary(data, s, qid);
  const int senAttr = conf.senAttrList[0];

  equivalenceClass eqClass;
  for (int g = 0; g < s.noOfGroup(); ++g) {
    const summaryGroup& sg = s.group[g];
    // A key that differs from its predecessor opens a new group; the test for g == 0 comes first
    // so that no key before the first is read. Keys 7, 7, 4 give two groups, with ids 0 and 1.
    if (g == 0 || !keys.equal(g, g - 1)) {
      equivalenceTuple t;
      t.value = sg.value;
      t.id = eqClass.noOfEqTuple();
      eqClass.eqTuple.push_back(std::move(t));
    }
    equivalenceTuple& t = eqClass.eqTuple.back();
    // One test on the summary group's sensitive cell sets the flag for all its members.
    const int sensitive = isInSensitiveRange(sg.value[senAttr].value, conf) ? 1 : 0;
    for (int m : sg.member) {
      t.member.push_back(m);
      t.isSen.push_back(sensitive);
    }
    if (sensitive) t.noOfSen += sg.noOfMember();
  }
  return eqClass;
}

void equivalenceTuple_insertMember(equivalenceTuple& eqTuple, int tupleId, const dataSet& data, const config& conf) {
  const int code = data.tuple[tupleId][data.noOfAttr - 1].value;
  eqTuple.member.push_back(tupleId);
  eqTuple.senValue.push_back(attrValue{code, 0});
  eqTuple.isSen.push_back(isInSensitiveRange(code, conf) ? 1 : 0);
}

equivalenceTuple cloneEquivalenceTuple(const equivalenceTuple& eqTuple) { return eqTuple; }

equivalenceClass cloneEquivalenceClass(const equivalenceClass& eqClass) { return eqClass; }

void generalizeEquivalenceTuple(equivalenceTuple& eqTuple, int attr, const genTable& table) {
  generalizeDimension(eqTuple.value[attr], table);
}

void generalizeEqClass(equivalenceClass& eqClass, int attr, const std::vector<genHierarchy>& tables) {
  if (eqClass.eqTuple.empty()) return;
  // Level and table are fixed before the loop, because the loop lifts the first group too. The
  // groups are expected to share one level for this attribute.
  const int level = eqClass.eqTuple[0].value[attr].level;
  const genTable& table = tables[attr].levelTable[level];
  for (equivalenceTuple& t : eqClass.eqTuple) generalizeEquivalenceTuple(t, attr, table);
}

keyList createListFromEquivalenceClass(const dataSet& data, const equivalenceClass& eqClass,
                                       const std::vector<int>& chosenAttr) {
  keyList keys(data.domainSize, chosenAttr, eqClass.noOfEqTuple());
  for (int g = 0; g < eqClass.noOfEqTuple(); ++g) keys.set(g, eqClass.eqTuple[g].value);
  return keys;
}

void mergeEqClass(equivalenceClass& eqClass, const dataSet& data) {
  std::vector<int> qid(data.noOfAttr - 1);
  std::iota(qid.begin(), qid.end(), 0);
  keyList keys = createListFromEquivalenceClass(data, eqClass, qid);
  std::vector<int> order(eqClass.noOfEqTuple());
  std::iota(order.begin(), order.end(), 0);
  // Keys and order are rearranged together: afterwards position i of keys belongs to the old group
  // order[i].
  keys.sortDescending(order);

  equivalenceClass merged;
  for (int i = 0; i < static_cast<int>(order.size()); ++i) {
    equivalenceTuple& old = eqClass.eqTuple[order[i]];
    if (i == 0 || !keys.equal(i, i - 1)) {
      // A merged group takes id and cells from the first old group with its key, so ids need not
      // match positions. Only members, flags and noOfSen are carried over; senValue and the other
      // per-member arrays start empty and have to be filled again.
      equivalenceTuple t;
      t.id = old.id;
      t.value = old.value;
      merged.eqTuple.push_back(std::move(t));
    }
    equivalenceTuple& t = merged.eqTuple.back();
    t.member.insert(t.member.end(), old.member.begin(), old.member.end());
    t.isSen.insert(t.isSen.end(), old.isSen.begin(), old.isSen.end());
    t.noOfSen += old.noOfSen;
  }
  eqClass = std::move(merged);
}

equivalenceClass cloneEquivalenceClassWithProjection(const equivalenceClass& eqClass, int noOfAttr,
                                                     const mySet& keptAttr, const dataSet& data) {
  equivalenceClass copy = cloneEquivalenceClass(eqClass);
  // Equal cells in the dropped attributes leave only the kept ones to tell groups apart. If only
  // attribute 1 is kept, (3, 5) and (4, 5) both become (0, 5) and are merged.
  for (equivalenceTuple& t : copy.eqTuple)
    for (int a = 0; a < noOfAttr - 1; ++a)
      if (!mySet_isExist(keptAttr, a)) t.value[a] = attrValue{0, 0};
  mergeEqClass(copy, data);
  return copy;
}

int ceiling(double x) {
  // 2.3 truncates to 2 and gives 3, while 2.0 stays 2. The value must fit an int.
  const int t = static_cast<int>(x);
  return (x - t == 0) ? t : t + 1;
}
