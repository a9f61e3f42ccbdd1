#include "evaluate/queryAnswering.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "model/qidClasses.h"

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

  bool matches(cellRow row) const {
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
tupleTable::rowRef rowOf(dataSet& table, int row) {
  if (row >= static_cast<int>(table.tuple.size())) {
    table.tuple.resize(row + 1, std::vector<attrValue>(table.noOfAttr));
    table.noOfTuple = row + 1;
  }
  return table.tuple[row];
}
}  // namespace

// A row of a table keeps the table's width: noOfAttr cells for qidTable, 2
// for senTable.
void insertToQIDTable(dataSet& qidTable, int row, int groupNo, cellRow tuple, int noOfAttr) {
  const tupleTable::rowRef cells = rowOf(qidTable, row);
  for (int a = 0; a < noOfAttr - 1 && a < cells.size(); ++a) cells[a] = tuple[a];
  if (noOfAttr - 1 < cells.size()) cells[noOfAttr - 1] = attrValue{groupNo, 0};
}

void insertToSenTable(dataSet& senTable, int row, int groupNo, cellRow tuple, int noOfAttr) {
  const tupleTable::rowRef cells = rowOf(senTable, row);
  cells[0] = attrValue{groupNo, 0};
  cells[1] = tuple[noOfAttr - 1];
}

twoTable generateTwoTableFromMechGroup(const mechAllGroup& groups, const dataSet& data) {
  twoTable t = twoTable_new(data, groups.noOfMechGroup());
  int row = 0;
  for (int j = 0; j < groups.noOfMechGroup(); ++j) {
    for (int id : groups.mechGroupList[j].member) {
      const cellRow tuple = data.tuple[id];
      insertToQIDTable(t.qidTable, row, j, tuple, data.noOfAttr);
      insertToSenTable(t.senTable, row, j, tuple, data.noOfAttr);
      ++row;
    }
  }
  return t;
}

int isMatchCondition(cellRow tuple, const condition& c, int attrLimit) {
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

// The workload evaluated per QID class (model/qidClasses.h) instead of per
// tuple: a predicate on a QID attribute admits all tuples of a class or none,
// so each query tests every class once. The true count adds, over the
// admitted classes, the tuples whose sensitive code the predicates on the
// sensitive attribute admit (a class's tuples by sensitive code, held once);
// the estimate adds each admitted class's members group by group (every
// class lists the groups holding its tuples with their numbers) and then
// takes m * t / n for the groups reached, in group order. A group that no
// admitted class reaches has m = 0 and adds 0, so the sum is the one of
// calculateCountMechGroup. The work per query grows with the number of
// classes and of group entries reached, and the table is read only here.
class classWorkload {
 public:
  classWorkload(const mechAllGroup& groups, const dataSet& data, int noOfQID)
      : noOfAttr_(data.noOfAttr), noOfQID_(noOfQID), domainSize_(data.domainSize) {
    const qidClasses classes = buildQidClasses(data);
    noOfClass_ = classes.noOfClass();
    const int q = data.noOfAttr - 1;
    codes_.resize(static_cast<size_t>(q) * noOfClass_);
    for (int a = 0; a < q; ++a)
      for (int c = 0; c < noOfClass_; ++c)
        codes_[static_cast<size_t>(a) * noOfClass_ + c] = data.tuple[classes.firstTuple[c]][a].value;

    // Per class, its tuples' sensitive codes with their numbers.
    const int s = data.domainSize[data.noOfAttr - 1];
    std::vector<int> start(noOfClass_ + 1, 0);
    for (int c = 0; c < noOfClass_; ++c) start[c + 1] = start[c] + classes.size[c];
    std::vector<int> fill(start.begin(), start.end() - 1), codes(data.noOfTuple);
    for (int t = 0; t < data.noOfTuple; ++t) codes[fill[classes.classOf[t]]++] = data.tuple[t][data.noOfAttr - 1].value;
    std::vector<int> count(s, 0);
    senStart_.push_back(0);
    for (int c = 0; c < noOfClass_; ++c) {
      for (int i = start[c]; i < start[c + 1]; ++i) ++count[codes[i]];
      for (int i = start[c]; i < start[c + 1]; ++i) {
        int& k = count[codes[i]];
        if (k == 0) continue;
        senCode_.push_back(codes[i]);
        senCount_.push_back(k);
        k = 0;
      }
      senStart_.push_back(static_cast<int>(senCode_.size()));
    }

    // Per class, the groups holding its tuples (ascending) and how many.
    std::vector<int> entries(noOfClass_ + 1, 0);
    for (const mechGroup& g : groups.mechGroupList)
      for (int t : g.member) ++entries[classes.classOf[t] + 1];
    for (int c = 0; c < noOfClass_; ++c) entries[c + 1] += entries[c];
    std::vector<int> at(entries.begin(), entries.end() - 1), byClass(entries.back());
    for (int g = 0; g < groups.noOfMechGroup(); ++g)
      for (int t : groups.mechGroupList[g].member) byClass[at[classes.classOf[t]]++] = g;
    groupStart_.push_back(0);
    for (int c = 0; c < noOfClass_; ++c) {
      for (int i = entries[c]; i < entries[c + 1]; ++i) {
        if (i > entries[c] && byClass[i] == byClass[i - 1]) {
          ++groupCount_.back();
          continue;
        }
        group_.push_back(byClass[i]);
        groupCount_.push_back(1);
      }
      groupStart_.push_back(static_cast<int>(group_.size()));
    }
    // Per group, in one array read in group order by every query: its size,
    // the number of its non-zero published counts, and each code with its
    // count.
    for (const mechGroup& g : groups.mechGroupList) {
      pubStart_.push_back(static_cast<int>(published_.size()));
      maxGroupSize_ = std::max(maxGroupSize_, g.noOfMember());
      published_.push_back(g.noOfMember());
      published_.push_back(0);
      const size_t entries = published_.size() - 1;
      for (int v = 0; v < static_cast<int>(g.noOfEachSen.size()); ++v)
        if (g.noOfEachSen[v] != 0) {
          published_.push_back(v);
          published_.push_back(g.noOfEachSen[v]);
          ++published_[entries];
          noOfPublishedCode_ = std::max(noOfPublishedCode_, v + 1);
        }
    }
    qid_.resize(noOfClass_);
    full_.resize(noOfClass_);
    reached_.assign((groups.noOfMechGroup() + 63) / 64, 0);
  }

  // The true count and the estimate of one query.
  void evaluate(const condition& c, double& act, double& est) {
    std::fill(qid_.begin(), qid_.end(), 1);
    bool noneQid = false, noneFull = false;
    senFlags_.clear();
    bool senTest = false;
    // QID predicates first (attributes below noOfQID), then the others on
    // class attributes; predicates on the sensitive attribute test codes.
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) full_ = qid_;
      for (int i = 0; i < c.noOfPredicate(); ++i) {
        const int attr = c.attrList[i];
        if (attr >= noOfAttr_) continue;
        const bool qidPart = attr < noOfQID_;
        if (qidPart != (pass == 0)) continue;
        if (attr < 0) {
          // An attribute the rows do not have admits nothing.
          (pass == 0 ? noneQid : noneFull) = true;
          continue;
        }
        const std::vector<unsigned char> flags = flagsOf(c.predicateList[i]);
        if (attr == noOfAttr_ - 1) {
          if (!senTest)
            senFlags_ = flags;
          else
            for (size_t v = 0; v < senFlags_.size(); ++v) senFlags_[v] &= v < flags.size() ? flags[v] : 0;
          senTest = true;
          continue;
        }
        // Every code of the column indexes the widened flags: no test per
        // class.
        std::vector<unsigned char> wide = flags;
        if (static_cast<int>(wide.size()) < domainSize_[attr]) wide.resize(domainSize_[attr], 0);
        std::vector<unsigned char>& match = pass == 0 ? qid_ : full_;
        const int* column = codes_.data() + static_cast<size_t>(attr) * noOfClass_;
        const unsigned char* admits = wide.data();
        unsigned char* m = match.data();
        for (int k = 0; k < noOfClass_; ++k) m[k] &= admits[column[k]];
      }
    }
    long long count = 0;
    for (int k = 0; k < noOfClass_; ++k) {
      if (!full_[k]) continue;
      for (int i = senStart_[k]; i < senStart_[k + 1]; ++i) {
        const int v = senCode_[i];
        if (!senTest || (v < static_cast<int>(senFlags_.size()) && senFlags_[v])) count += senCount_[i];
      }
    }
    act = noneQid || noneFull ? 0 : static_cast<double>(count);
    if (noneQid) {
      est = 0;
      return;
    }
    // t counts each distinct value of the last predicate once.
    std::vector<unsigned char> admitted;
    if (c.noOfPredicate() > 0) admitted = flagsOf(c.predicateList.back());
    double total = 0;
    if (maxGroupSize_ <= UINT8_MAX)
      total = estimate(m8_, admitted);
    else if (maxGroupSize_ <= UINT16_MAX)
      total = estimate(m16_, admitted);
    else
      total = estimate(m32_, admitted);
    est = total;
  }

 private:
  // The estimate from the classes the QID part admits: their members added
  // group by group into m (counters as narrow as the largest group allows,
  // so that they stay in cache), then m * t / n in group order over the groups
  // reached.
  template <class Count>
  double estimate(std::vector<Count>& m, const std::vector<unsigned char>& admitted) {
    if (m.empty()) m.assign(pubStart_.size(), 0);
    // Flags for every published code, so that a code is tested with one load.
    admitted_ = admitted;
    if (static_cast<int>(admitted_.size()) < noOfPublishedCode_) admitted_.resize(noOfPublishedCode_, 0);
    const unsigned char* flags = admitted_.data();
    for (int k = 0; k < noOfClass_; ++k) {
      if (!qid_[k]) continue;
      for (int i = groupStart_[k]; i < groupStart_[k + 1]; ++i) {
        const int g = group_[i];
        reached_[g >> 6] |= uint64_t{1} << (g & 63);
        m[g] = static_cast<Count>(m[g] + groupCount_[i]);
      }
    }
    double total = 0;
    for (size_t w = 0; w < reached_.size(); ++w) {
      for (uint64_t bits = reached_[w]; bits != 0; bits &= bits - 1) {
        const int g = static_cast<int>(w * 64 + std::countr_zero(bits));
        const int* entry = published_.data() + pubStart_[g];
        const int size = entry[0], entries = entry[1];
        int t = 0;
        for (int i = 0; i < entries; ++i) t += flags[entry[2 + 2 * i]] ? entry[3 + 2 * i] : 0;
        total += static_cast<double>(m[g]) * t / size;
        m[g] = 0;
      }
      reached_[w] = 0;
    }
    return total;
  }

  static std::vector<unsigned char> flagsOf(const predicate& p) {
    int size = 0;
    for (int v : p.valueList) size = std::max(size, v + 1);
    std::vector<unsigned char> flags(size, 0);
    for (int v : p.valueList)
      if (v >= 0) flags[v] = 1;
    return flags;
  }

  const int noOfAttr_;
  const int noOfQID_;
  const std::vector<int> domainSize_;
  int noOfClass_ = 0;
  std::vector<int> codes_;  // per QID attribute, the code of every class
  std::vector<int> senStart_, senCode_, senCount_;
  std::vector<int> groupStart_, group_, groupCount_;
  std::vector<int> pubStart_, published_;
  int noOfPublishedCode_ = 0;
  std::vector<unsigned char> admitted_;
  std::vector<unsigned char> qid_, full_, senFlags_;
  int maxGroupSize_ = 0;
  std::vector<uint8_t> m8_;
  std::vector<uint16_t> m16_;
  std::vector<int> m32_;
  std::vector<uint64_t> reached_;
};
}  // namespace

double calculateCountMechGroup(const mechAllGroup& groups, const condition& c, const dataSet& data, int noOfQID) {
  const queryMatcher qidPart(c, noOfQID);
  return estimate(groups, c, [&](int id) { return qidPart.matches(data.tuple[id]); });
}

double calculateAvgRelativeError(const mechAllGroup& groups, const allCondition& workload, const dataSet& data,
                                 int noOfQID) {
  if (workload.noOfCondition() == 0) return 0;
  // The figures equal those of calculateCountDataSet and
  // calculateCountMechGroup; the class pass needs the QID part within the
  // class attributes.
  const bool byClass = noOfQID <= data.noOfAttr - 1 && data.noOfAttr >= 1;
  std::optional<classWorkload> classes;
  if (byClass) classes.emplace(groups, data, noOfQID);
  double sum = 0;
  for (const condition& c : workload.conditionList) {
    double est, act;
    if (byClass) {
      classes->evaluate(c, act, est);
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
