#include "evaluate/queryAnswering.h"

#include <algorithm>
#include <climits>
#include <cstddef>

namespace {

// A condition prepared for one query: for every predicate on an attribute
// below the limit, a flag per value telling whether the predicate admits it.
// Matching a row then costs one lookup per predicate instead of a scan of the
// value lists, with the same result as isMatchCondition.
class queryMatcher {
 public:
  queryMatcher(const condition& c, int attrLimit) {
    for (int i = 0; i < c.noOfPredicate(); ++i) {
      const int attr = c.attrList[i];
      if (attr >= attrLimit) continue;
      const std::vector<int>& values = c.predicateList[i].valueList;
      int size = 0;
      for (int v : values) size = std::max(size, v + 1);
      const std::size_t offset = flags_.size();
      flags_.resize(offset + size, 0);
      for (int v : values)
        if (v >= 0) flags_[offset + v] = 1;
      tests_.push_back({attr, offset, size});
    }
  }

  bool matches(const std::vector<attrValue>& row) const {
    for (const test& t : tests_) {
      if (t.attr < 0 || t.attr >= static_cast<int>(row.size())) return false;
      const int v = row[t.attr].value;
      if (v < 0 || v >= t.size || !flags_[t.offset + v]) return false;
    }
    return true;
  }

 private:
  struct test {
    int attr;
    std::size_t offset;
    int size;
  };
  std::vector<test> tests_;
  std::vector<unsigned char> flags_;
};

// The distinct values of a predicate, in first-seen order (negative values
// can index no counter and are left out).
std::vector<int> distinctValues(const predicate& p) {
  int size = 0;
  for (int v : p.valueList) size = std::max(size, v + 1);
  std::vector<unsigned char> seen(size, 0);
  std::vector<int> distinct;
  for (int v : p.valueList) {
    if (v < 0 || seen[v]) continue;
    seen[v] = 1;
    distinct.push_back(v);
  }
  return distinct;
}

}  // namespace

mechGroup mechGroup_new(int noOfSenValue) {
  mechGroup g;
  g.noOfEachSen.assign(noOfSenValue > 0 ? noOfSenValue : 0, 0);
  return g;
}

void mech_insert(mechGroup& g, int tupleId, int isSen, int senValue) {
  g.member.push_back(tupleId);
  g.isSen.push_back(isSen);
  if (isSen == 1) ++g.noOfSen;
  if (senValue >= 0 && senValue < static_cast<int>(g.noOfEachSen.size())) ++g.noOfEachSen[senValue];
}

mechGroup transformFromEqTupleToMechGroup(const equivalenceTuple& eqTuple, int noOfSenValue) {
  mechGroup g = mechGroup_new(noOfSenValue);
  g.member.reserve(eqTuple.member.size());
  g.isSen.reserve(eqTuple.member.size());
  for (int i = 0; i < eqTuple.noOfMember(); ++i) {
    // A member without a published cell is kept but counted under no value.
    const int code = i < static_cast<int>(eqTuple.newSenValue.size()) ? eqTuple.newSenValue[i].value : -1;
    mech_insert(g, eqTuple.member[i], 0, code);
  }
  return g;
}

mechAllGroup transformFromEqClassToMechAllGroup(const equivalenceClass& eqClass, int noOfSenValue) {
  mechAllGroup all = mechAllGroup_new();
  all.mechGroupList.reserve(eqClass.eqTuple.size());
  for (const equivalenceTuple& t : eqClass.eqTuple)
    mechAllGroup_insert(all, transformFromEqTupleToMechGroup(t, noOfSenValue));
  return all;
}

twoTable twoTable_new(const dataSet& data, int noOfMechGroup) {
  twoTable t;
  t.qidTable.noOfTuple = data.noOfTuple;
  t.qidTable.noOfAttr = data.noOfAttr;
  t.qidTable.domainSize = data.domainSize;
  if (!t.qidTable.domainSize.empty()) t.qidTable.domainSize.back() = noOfMechGroup;
  t.qidTable.tuple.assign(data.noOfTuple, std::vector<attrValue>(data.noOfAttr));

  t.senTable.noOfTuple = data.noOfTuple;
  t.senTable.noOfAttr = 2;
  t.senTable.domainSize = {noOfMechGroup, data.domainSize.empty() ? 0 : data.domainSize.back()};
  t.senTable.tuple.assign(data.noOfTuple, std::vector<attrValue>(2));
  return t;
}

namespace {
std::vector<attrValue>& rowOf(dataSet& table, int row) {
  if (row >= static_cast<int>(table.tuple.size())) {
    table.tuple.resize(row + 1, std::vector<attrValue>(table.noOfAttr));
    table.noOfTuple = row + 1;
  }
  return table.tuple[row];
}
}  // namespace

void insertToQIDTable(dataSet& qidTable, int row, int groupNo, const std::vector<attrValue>& tuple, int noOfAttr) {
  std::vector<attrValue>& cells = rowOf(qidTable, row);
  cells.assign(tuple.begin(), tuple.begin() + (noOfAttr - 1));
  cells.push_back(attrValue{groupNo, 0});
}

void insertToSenTable(dataSet& senTable, int row, int groupNo, const std::vector<attrValue>& tuple, int noOfAttr) {
  std::vector<attrValue>& cells = rowOf(senTable, row);
  cells = {attrValue{groupNo, 0}, tuple[noOfAttr - 1]};
}

twoTable generateTwoTableFromMechGroup(const mechAllGroup& groups, const dataSet& data) {
  twoTable t = twoTable_new(data, groups.noOfMechGroup());
  int row = 0;
  for (int j = 0; j < groups.noOfMechGroup(); ++j) {
    for (int id : groups.mechGroupList[j].member) {
      const std::vector<attrValue>& tuple = data.tuple[id];
      insertToQIDTable(t.qidTable, row, j, tuple, data.noOfAttr);
      insertToSenTable(t.senTable, row, j, tuple, data.noOfAttr);
      ++row;
    }
  }
  return t;
}

int isMatchCondition(const std::vector<attrValue>& tuple, const condition& c, int attrLimit) {
  for (int i = 0; i < c.noOfPredicate(); ++i) {
    const int attr = c.attrList[i];
    if (attr >= attrLimit) continue;
    if (attr < 0 || attr >= static_cast<int>(tuple.size())) return 0;
    const std::vector<int>& values = c.predicateList[i].valueList;
    if (std::find(values.begin(), values.end(), tuple[attr].value) == values.end()) return 0;
  }
  return 1;
}

double calculateCountDataSet(const condition& c, const dataSet& data) {
  const queryMatcher matcher(c, data.noOfAttr);
  long count = 0;
  for (int i = 0; i < data.noOfTuple; ++i)
    if (matcher.matches(data.tuple[i])) ++count;
  return static_cast<double>(count);
}

namespace {

// The estimate of one query: per group, m members accepted by memberMatches
// (the QID part of the query) and t members holding one of the distinct
// sensitive values of the last predicate contribute m * t / noOfMember.
template <typename MemberMatches>
double estimate(const mechAllGroup& groups, const condition& c, MemberMatches memberMatches) {
  std::vector<int> senValues;
  if (c.noOfPredicate() > 0) senValues = distinctValues(c.predicateList.back());
  double total = 0;
  for (const mechGroup& g : groups.mechGroupList) {
    const int n = g.noOfMember();
    if (n == 0) continue;
    int m = 0;
    for (int id : g.member)
      if (memberMatches(id)) ++m;
    int t = 0;
    for (int v : senValues)
      if (v < static_cast<int>(g.noOfEachSen.size())) t += g.noOfEachSen[v];
    total += static_cast<double>(m) * t / n;
  }
  return total;
}

// The codes of the table column by column, so that a query is evaluated one
// predicate at a time over a contiguous column.
class columnTable {
 public:
  explicit columnTable(const dataSet& data) : rows_(data.noOfTuple), cols_(data.noOfAttr) {
    values_.resize(static_cast<std::size_t>(rows_) * cols_);
    minValue_.assign(cols_, 0);
    maxValue_.assign(cols_, -1);
    for (int r = 0; r < rows_; ++r)
      for (int a = 0; a < cols_; ++a) {
        const int v = data.tuple[r][a].value;
        values_[static_cast<std::size_t>(a) * rows_ + r] = v;
        if (r == 0 || v < minValue_[a]) minValue_[a] = v;
        if (r == 0 || v > maxValue_[a]) maxValue_[a] = v;
      }
  }
  int rows() const { return rows_; }

  // Clears match[r] for every row that a predicate on an attribute in
  // [low, high) does not admit (as isMatchCondition: values only, and an
  // attribute the rows do not have admits nothing).
  void apply(const condition& c, int low, int high, std::vector<unsigned char>& match) const {
    std::vector<unsigned char> flags;
    for (int i = 0; i < c.noOfPredicate(); ++i) {
      const int attr = c.attrList[i];
      if (attr < low || attr >= high) continue;
      if (attr < 0 || attr >= cols_) {
        std::fill(match.begin(), match.end(), 0);
        continue;
      }
      const std::vector<int>& values = c.predicateList[i].valueList;
      int size = 0;
      for (int v : values) size = std::max(size, v + 1);
      flags.assign(size, 0);
      for (int v : values)
        if (v >= 0) flags[v] = 1;
      const int* column = values_.data() + static_cast<std::size_t>(attr) * rows_;
      if (minValue_[attr] >= 0) {
        // Every code of the column indexes the flags: no test per row.
        flags.resize(std::max(size, maxValue_[attr] + 1), 0);
        for (int r = 0; r < rows_; ++r) match[r] &= flags[column[r]];
      } else {
        for (int r = 0; r < rows_; ++r) {
          const int v = column[r];
          if (v < 0 || v >= size || !flags[v]) match[r] = 0;
        }
      }
    }
  }

 private:
  int rows_;
  int cols_;
  std::vector<int> values_;
  std::vector<int> minValue_, maxValue_;  // per column
};

}  // namespace

double calculateCountMechGroup(const mechAllGroup& groups, const condition& c, const dataSet& data, int noOfQID) {
  const queryMatcher qidPart(c, noOfQID);
  return estimate(groups, c, [&](int id) { return qidPart.matches(data.tuple[id]); });
}

double calculateAvgRelativeError(const mechAllGroup& groups, const allCondition& workload, const dataSet& data,
                                 int noOfQID) {
  if (workload.noOfCondition() == 0) return 0;
  // Per query, the QID part is evaluated once for every row; the true count
  // adds the predicates on the remaining attributes, and the estimate reads
  // the QID result of each member. The figures equal those of
  // calculateCountDataSet and calculateCountMechGroup.
  const bool fused = noOfQID <= data.noOfAttr;
  const columnTable columns(data);
  std::vector<unsigned char> qidMatch, fullMatch;
  double sum = 0;
  for (const condition& c : workload.conditionList) {
    double est, act;
    if (fused) {
      qidMatch.assign(columns.rows(), 1);
      columns.apply(c, INT_MIN, noOfQID, qidMatch);
      fullMatch = qidMatch;
      columns.apply(c, noOfQID, data.noOfAttr, fullMatch);
      est = estimate(groups, c, [&](int id) { return qidMatch[id] != 0; });
      long count = 0;
      for (unsigned char f : fullMatch) count += f;
      act = static_cast<double>(count);
    } else {
      est = calculateCountMechGroup(groups, c, data, noOfQID);
      act = calculateCountDataSet(c, data);
    }
    if (act == 0) continue;
    if (act > est)
      sum += (act - est) / act;
    else
      sum += (est - act) / act;
  }
  return sum / workload.noOfCondition();
}
