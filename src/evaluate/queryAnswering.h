#pragma once

#include <vector>

#include "evaluate/queryWorkload.h"
#include "model/equivalence.h"
#include "setup/dataSet.h"

// One published group, reduced to what query answering needs.
struct mechGroup {
  int noOfSen = 0;               // members inserted with flag 1
  std::vector<int> member;       // tuple ids
  std::vector<int> isSen;        // parallel to member: the flag given at insertion
  std::vector<int> noOfEachSen;  // per sensitive value, the number of members holding it
  int noOfMember() const { return static_cast<int>(member.size()); }
};

// The groups, in the order of the equivalence class.
struct mechAllGroup {
  std::vector<mechGroup> mechGroupList;
  int noOfMechGroup() const { return static_cast<int>(mechGroupList.size()); }
};

// A group with noOfSenValue zeroed counters.
mechGroup mechGroup_new(int noOfSenValue);
// Appends a member; a sensitive value outside the counters is not counted.
void mech_insert(mechGroup& g, int tupleId, int isSen, int senValue);
inline mechAllGroup mechAllGroup_new() { return {}; }
inline void mechAllGroup_insert(mechAllGroup& all, mechGroup g) { all.mechGroupList.push_back(std::move(g)); }

// Members in member order, flag 0, histogram of the published (newSenValue)
// codes.
mechGroup transformFromEqTupleToMechGroup(const equivalenceTuple& eqTuple, int noOfSenValue);
mechAllGroup transformFromEqClassToMechAllGroup(const equivalenceClass& eqClass, int noOfSenValue);

// The groups in two-table form. qidTable: the QID cells of every member and
// its group number in place of the sensitive cell; its domain sizes are the
// data set's with the number of groups last. senTable: the group number and
// the member's sensitive cell; domain sizes [groups, sensitive values].
struct twoTable {
  dataSet qidTable;
  dataSet senTable;
};

// Tables of data.noOfTuple rows (qid rows of noOfAttr cells, sen rows of 2),
// cells (0, 0).
twoTable twoTable_new(const dataSet& data, int noOfMechGroup);
// Row `row` becomes the first noOfAttr - 1 cells of tuple, then (groupNo, 0).
void insertToQIDTable(dataSet& qidTable, int row, int groupNo, const std::vector<attrValue>& tuple, int noOfAttr);
// Row `row` becomes (groupNo, 0), then the tuple's sensitive cell (cell noOfAttr - 1).
void insertToSenTable(dataSet& senTable, int row, int groupNo, const std::vector<attrValue>& tuple, int noOfAttr);
// Rows filled group by group, members in order; the group number is the
// group's position.
twoTable generateTwoTableFromMechGroup(const mechAllGroup& groups, const dataSet& data);

// 1 when every predicate on an attribute below attrLimit admits the tuple's
// value of that attribute (values only, levels ignored); 1 also when no
// predicate is considered.
int isMatchCondition(const std::vector<attrValue>& tuple, const condition& c, int attrLimit);

// Rows of the table that match every predicate, the sensitive one included.
double calculateCountDataSet(const condition& c, const dataSet& data);

// Sum over the groups, in order, of m * t / noOfMember: m members whose rows
// match the QID predicates (attributes below noOfQID), t members holding one of
// the distinct values of the last (sensitive) predicate. A group without
// members contributes nothing.
double calculateCountMechGroup(const mechAllGroup& groups, const condition& c, const dataSet& data, int noOfQID);

// Mean over the workload of |actual - estimate| / actual; a query with actual
// count 0 adds nothing but still counts in the divisor. An empty workload
// gives 0.
double calculateAvgRelativeError(const mechAllGroup& groups, const allCondition& workload, const dataSet& data,
                                 int noOfQID);
