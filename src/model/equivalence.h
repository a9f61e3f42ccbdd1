#pragma once

#include <vector>

#include "setup/config.h"
#include "setup/dataSet.h"
#include "setup/hierarchy.h"
#include "setup/set.h"
#include "setup/tupleGrouping.h"

// One published group. Per-member arrays (member, isSen, senValue,
// newSenValue, sigNo) are parallel. An array that has not been computed yet is
// empty ("absent").
struct equivalenceTuple {
  std::vector<attrValue> value;  // generalized QID cells; the last slot copies one member's sensitive cell
  int noOfSen = 0;               // members inside senLow .. senHigh (set by generateEquivalenceClass)
  std::vector<int> member;       // tuple ids
  std::vector<int> isSen;        // per member: 1 inside senLow .. senHigh
  std::vector<attrValue> senValue;
  std::vector<attrValue> newSenValue;
  std::vector<int> noOfEachSen;
  std::vector<int> newNoOfEachSen;
  std::vector<int> noOfEachSenIndex;  // [outside, inside] the sensitive range
  int id = 0;
  std::vector<int> sigNo;  // per member: signature number in the current signature set, or -1

  int noOfMember() const { return static_cast<int>(member.size()); }
};

// An ordered list of groups; the order is the order in which every later step
// visits them.
struct equivalenceClass {
  std::vector<equivalenceTuple> eqTuple;
  int noOfEqTuple() const { return static_cast<int>(eqTuple.size()); }
};

inline equivalenceClass new_equivalenceClass() { return {}; }
inline equivalenceTuple equivalenceTuple_new() { return {}; }
void insertEqTupleIntoEqClass(equivalenceClass& eqClass, equivalenceTuple eqTuple);

// One group per distinct combination of QID codes, from the summary order
// (groups in decreasing QID key; inside a group, summary groups in decreasing
// sensitive code).
equivalenceClass generateEquivalenceClass(const dataSet& data, const summary& s, const config& conf);

// Appends a member with its sensitive cell and flag; noOfSen is left as it is.
void equivalenceTuple_insertMember(equivalenceTuple& eqTuple, int tupleId, const dataSet& data, const config& conf);

equivalenceTuple cloneEquivalenceTuple(const equivalenceTuple& eqTuple);
equivalenceClass cloneEquivalenceClass(const equivalenceClass& eqClass);

void generalizeEquivalenceTuple(equivalenceTuple& eqTuple, int attr, const genTable& table);
// Lifts attribute attr of every group one step with the table of the first
// group's level (full-domain generalization); groups are not merged here.
void generalizeEqClass(equivalenceClass& eqClass, int attr, const std::vector<genHierarchy>& tables);

keyList createListFromEquivalenceClass(const dataSet& data, const equivalenceClass& eqClass,
                                       const std::vector<int>& chosenAttr);

// One group per distinct combination of QID codes (levels ignored), in
// decreasing key order; members concatenated in sorted order.
void mergeEqClass(equivalenceClass& eqClass, const dataSet& data);

// Copy in which every QID attribute outside keptAttr holds (0, 0), merged.
equivalenceClass cloneEquivalenceClassWithProjection(const equivalenceClass& eqClass, int noOfAttr,
                                                     const mySet& keptAttr, const dataSet& data);

// Truncates toward zero and adds 1 when x is not integral.
int ceiling(double x);
inline int findMin(int a, int b) { return b < a ? b : a; }

// The two sensitivity classes: 0 for a sensitive code outside senLow ..
// senHigh, 1 inside.
constexpr int noOfSenClass = 2;

// Whether a sensitive code lies in senLow .. senHigh.
inline bool isInSensitiveRange(int code, const config& conf) { return code >= conf.senLow && code <= conf.senHigh; }
