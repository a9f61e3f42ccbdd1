/*
 * Checks how well counting queries can be answered from published groups in place of the original
 * rows. The helpers turn small literal tables into data sets, queries and groups, with the
 * sensitive attribute in the last column. True counts, estimates and the average relative error
 * are first worked by hand and then compared with a direct row scan on random data. The last tests
 * cover how groups are formed from published sensitive values and split into a QID table and a
 * sensitive table.
 */
#include "evaluate/queryAnswering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "evaluate/queryWorkload.h"
#include "services/random.h"

namespace {

dataSet makeData(const std::vector<int>& domainSize, const std::vector<std::vector<int>>& rows) {
  dataSet d;
  d.noOfAttr = static_cast<int>(domainSize.size());
  d.domainSize = domainSize;
  for (const auto& r : rows) {
    std::vector<attrValue> row;
    for (int v : r) row.push_back({v, 0});
    d.tuple.push_back(row);
  }
  d.noOfTuple = static_cast<int>(rows.size());
  return d;
}

// A query from (attribute, values) pairs; the last pair is the sensitive one.
condition query(const std::vector<std::pair<int, std::vector<int>>>& predicates) {
  condition c = condition_new();
  for (const auto& [attr, values] : predicates) {
    predicate p = predicate_new();
    for (int v : values) predicate_insert(p, v);
    condition_insert(c, p, attr);
  }
  return c;
}

mechGroup groupOf(const dataSet& d, const std::vector<int>& members) {
  // The group keeps one counter per sensitive value, so it is sized by the last domain. The third
  // argument of mech_insert is the sensitive flag, which stays 0 here.
  mechGroup g = mechGroup_new(d.domainSize.back());
  for (int t : members) mech_insert(g, t, 0, d.tuple[t][d.noOfAttr - 1].value);
  return g;
}

TEST(QueryMatch, ComparesValuesOfTheAttributesBelowTheLimit) {
  const condition c = query({{0, {5, 2, 2}}, {2, {1}}});
  struct Case {
    const char* name;
    std::vector<attrValue> tuple;
    int limit;
    int expected;
  };
  // A predicate is considered only if its attribute number is below the limit. Limit 2 thus drops
  // the one on attribute 2, and limit 0 drops both, which makes any tuple match.
  const Case cases[] = {
      {"all predicates hold; levels are not compared", {{2, 3}, {0, 0}, {1, 2}}, 3, 1},
      {"sensitive value not admitted", {{2, 0}, {0, 0}, {0, 0}}, 3, 0},
      {"sensitive predicate ignored below its attribute", {{2, 0}, {0, 0}, {0, 0}}, 2, 1},
      {"QID value not admitted", {{3, 0}, {0, 0}, {1, 0}}, 3, 0},
      {"no predicate considered", {{3, 0}, {0, 0}, {0, 0}}, 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(isMatchCondition(k.tuple, c, k.limit), k.expected);
  }
}

TEST(QueryCounts, TrueCountAndEstimateOfTheWorkedGroup) {
  // A group of four, three of which match the QID predicate; sensitive value 1
  // once and 2 three times.
  const dataSet d = makeData({2, 3}, {{0, 1}, {0, 2}, {0, 2}, {1, 2}});
  mechAllGroup groups = mechAllGroup_new();
  mechAllGroup_insert(groups, groupOf(d, {0, 1, 2, 3}));

  // The estimate is matching members times admitted sensitive values over group size: 3 * 3 / 4 =
  // 2.25. Repeating a value in a predicate must not count it twice, as the next line checks.
  EXPECT_DOUBLE_EQ(calculateCountMechGroup(groups, query({{0, {0}}, {1, {2}}}), d, 1), 2.25);
  EXPECT_DOUBLE_EQ(calculateCountMechGroup(groups, query({{0, {0, 0}}, {1, {2, 2, 2}}}), d, 1), 2.25);
  // Every member matches and every sensitive value is admitted: the full size.
  EXPECT_DOUBLE_EQ(calculateCountMechGroup(groups, query({{0, {1, 0}}, {1, {2, 1}}}), d, 1), 4.0);

  // The true count needs both predicates to hold in the same row, which only tuples 1 and 2 do.
  EXPECT_DOUBLE_EQ(calculateCountDataSet(query({{0, {0}}, {1, {2}}}), d), 2.0);
  EXPECT_DOUBLE_EQ(calculateCountDataSet(query({{0, {0, 0}}, {1, {2, 2}}}), d), 2.0);
  EXPECT_DOUBLE_EQ(calculateCountDataSet(query({{1, {2}}}), d), 3.0);

  // Two groups add up in order; the second holds only tuple 3.
  mechAllGroup split = mechAllGroup_new();
  mechAllGroup_insert(split, groupOf(d, {0, 1, 2}));
  mechAllGroup_insert(split, groupOf(d, {3}));
  // The first group gives 3 * 2 / 3 = 2 and the second nothing, as tuple 3 fails the QID
  // predicate. Smaller groups thus bring the estimate from 2.25 to the true count.
  EXPECT_DOUBLE_EQ(calculateCountMechGroup(split, query({{0, {0}}, {1, {2}}}), d, 1), 2.0);
  EXPECT_DOUBLE_EQ(calculateCountMechGroup(split, query({{0, {1}}, {1, {2}}}), d, 1), 1.0);
}

TEST(QueryCounts, AverageRelativeError) {
  // Ten tuples (0, 0) and ten (1, 1), published as one group.
  std::vector<std::vector<int>> rows;
  for (int i = 0; i < 10; ++i) rows.push_back({0, 0});
  for (int i = 0; i < 10; ++i) rows.push_back({1, 1});
  const dataSet d = makeData({2, 2}, rows);
  mechAllGroup groups = mechAllGroup_new();
  std::vector<int> all;
  for (int i = 0; i < 20; ++i) all.push_back(i);
  mechAllGroup_insert(groups, groupOf(d, all));

  // True count 0 (adds nothing, still counts) and true count 10 with estimate
  // 10 * 10 / 20 = 5.
  allCondition workload = allCondition_new();
  allCondition_insert(workload, query({{0, {0}}, {1, {1}}}));
  allCondition_insert(workload, query({{0, {0}}, {1, {0}}}));
  // The second query errs by (10 - 5) / 10 = 0.5, and dividing by both queries gives 0.25.
  EXPECT_DOUBLE_EQ(calculateAvgRelativeError(groups, workload, d, 1), 0.25);

  // An empty workload gives 0 instead of a division by zero.
  EXPECT_EQ(calculateAvgRelativeError(groups, allCondition_new(), d, 1), 0.0);

  // An estimate above the true count: two tuples (0, 1) added, one group of
  // 22: true count 2, estimate 12 * 12 / 22.
  rows.push_back({0, 1});
  rows.push_back({0, 1});
  const dataSet d2 = makeData({2, 2}, rows);
  all.push_back(20);
  all.push_back(21);
  mechAllGroup groups2 = mechAllGroup_new();
  mechAllGroup_insert(groups2, groupOf(d2, all));
  allCondition one = allCondition_new();
  allCondition_insert(one, query({{0, {0}}, {1, {1}}}));
  // The estimate is about 6.55 against a true count of 2, an error of about 2.27, so a relative
  // error can exceed 1.
  EXPECT_DOUBLE_EQ(calculateAvgRelativeError(groups2, one, d2, 1), (12.0 * 12 / 22 - 2) / 2);
}

TEST(QueryCounts, FlagTablesAgreeWithTheValueScan) {
  // Random table and workload from a fixed generator; the counts must equal a
  // row-by-row evaluation with isMatchCondition.
  static unsigned state = 12345;
  randomSetSource([] {
    state = state * 1103515245u + 12345u;
    // The mask keeps the result between 0 and 32767, so the remainders taken below are valid,
    // non-negative values.
    return static_cast<int>((state >> 16) & 0x7fff);
  });
  const std::vector<int> domain = {6, 4, 9, 5};
  std::vector<std::vector<int>> rows;
  // The moduli must match the domain sizes above. Elements of a braced list are evaluated from
  // left to right, so the columns are drawn in a fixed order.
  for (int i = 0; i < 200; ++i)
    rows.push_back({randomNext() % 6, randomNext() % 4, randomNext() % 9, randomNext() % 5});
  const dataSet d = makeData(domain, rows);
  mechAllGroup groups = mechAllGroup_new();
  // Consecutive tuples form groups of seven. As 200 = 28 * 7 + 4, the last group has four members,
  // which also tests an uneven size.
  for (int start = 0; start < 200; start += 7) {
    std::vector<int> members;
    for (int t = start; t < start + 7 && t < 200; ++t) members.push_back(t);
    mechAllGroup_insert(groups, groupOf(d, members));
  }
  const allCondition workload = predicate_generateAllCondition(50, 2, 3, 0.3, domain);
  randomSetSource(nullptr);

  for (const condition& c : workload.conditionList) {
    int act = 0;
    for (const auto& row : d.tuple) act += isMatchCondition(row, c, d.noOfAttr);
    EXPECT_EQ(calculateCountDataSet(c, d), act);

    double est = 0;
    const std::vector<int>& sen = c.predicateList.back().valueList;
    for (const mechGroup& g : groups.mechGroupList) {
      int m = 0, t = 0;
      // Limit 3 leaves out the sensitive attribute, which enters through the counters of the group
      // instead.
      for (int id : g.member) m += isMatchCondition(d.tuple[id], c, 3);
      // Walking the domain rather than the predicate's list counts a value once even if the list
      // repeats it.
      for (int v = 0; v < 5; ++v)
        if (std::find(sen.begin(), sen.end(), v) != sen.end()) t += g.noOfEachSen[v];
      // The cast comes first, as integer division would cut the fractions off. Groups are added in
      // their stored order, since the sum is then compared exactly.
      est += static_cast<double>(m) * t / g.noOfMember();
    }
    EXPECT_EQ(calculateCountMechGroup(groups, c, d, 3), est);
  }

  // The workload's error from its own column pass equals the one from the
  // two counts, also when fewer attributes than noOfAttr - 1 count as QID.
  for (int noOfQID : {3, 2}) {
    double sum = 0;
    for (const condition& c : workload.conditionList) {
      const double act = calculateCountDataSet(c, d), est = calculateCountMechGroup(groups, c, d, noOfQID);
      if (act != 0) sum += act > est ? (act - est) / act : (est - act) / act;
    }
    EXPECT_GT(sum, 0.0);
    // Queries with a true count of 0 add nothing to the sum but remain in the divisor.
    EXPECT_EQ(calculateAvgRelativeError(groups, workload, d, noOfQID), sum / workload.noOfCondition());
  }
}

TEST(MechGroups, BuiltFromThePublishedSensitiveValues) {
  equivalenceClass cls;
  equivalenceTuple a;
  a.member = {4, 1, 3};
  a.senValue = {{0, 0}, {2, 0}, {2, 0}};
  a.newSenValue = {{1, 0}, {2, 0}, {1, 0}};
  a.value = {{9, 9}, {9, 9}};  // plays no part
  equivalenceTuple b;
  b.member = {0};
  b.senValue = b.newSenValue = {{0, 0}};
  cls.eqTuple = {a, b};

  // The counters follow newSenValue: the values 1, 2, 1 give {0, 2, 1}, whereas the values in
  // senValue would give {1, 0, 2}. The member order is kept and no member is flagged.
  const mechAllGroup groups = transformFromEqClassToMechAllGroup(cls, 3);
  ASSERT_EQ(groups.noOfMechGroup(), 2);
  const mechGroup& g = groups.mechGroupList[0];
  EXPECT_EQ(g.member, (std::vector<int>{4, 1, 3}));
  EXPECT_EQ(g.isSen, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(g.noOfSen, 0);
  EXPECT_EQ(g.noOfEachSen, (std::vector<int>{0, 2, 1}));
  EXPECT_EQ(groups.mechGroupList[1].noOfEachSen, (std::vector<int>{1, 0, 0}));

  mechGroup flagged = mechGroup_new(3);
  mech_insert(flagged, 7, 1, 2);
  // The value counter rises with or without the flag, while noOfSen counts only flagged members.
  mech_insert(flagged, 8, 0, 2);
  EXPECT_EQ(flagged.noOfSen, 1);
  EXPECT_EQ(flagged.noOfEachSen, (std::vector<int>{0, 0, 2}));
}

TEST(MechGroups, TwoTableForm) {
  dataSet d = makeData({3, 4, 5}, {{0, 1, 4}, {2, 3, 0}, {1, 0, 2}});
  // The groups receive only the value of a cell, so this level can reach the sensitive table only
  // if the cell is read from the data set.
  d.tuple[2][2].level = 1;
  mechAllGroup groups = mechAllGroup_new();
  mechAllGroup_insert(groups, groupOf(d, {2}));
  mechAllGroup_insert(groups, groupOf(d, {0, 1}));

  const twoTable t = generateTwoTableFromMechGroup(groups, d);
  // In the QID table the group number replaces the sensitive attribute, so the last domain is the
  // number of groups. In the sensitive table the group number comes first.
  EXPECT_EQ(t.qidTable.domainSize, (std::vector<int>{3, 4, 2}));
  EXPECT_EQ(t.senTable.domainSize, (std::vector<int>{2, 5}));
  EXPECT_EQ(t.senTable.noOfAttr, 2);
  // Rows follow the groups and their members, not the original table: tuple 2 comes first because
  // it forms group 0. The shared group number is what links the two tables.
  const std::vector<std::vector<attrValue>> qid = {
      {{1, 0}, {0, 0}, {0, 0}}, {{0, 0}, {1, 0}, {1, 0}}, {{2, 0}, {3, 0}, {1, 0}}};
  const std::vector<std::vector<attrValue>> sen = {{{0, 0}, {2, 1}}, {{1, 0}, {4, 0}}, {{1, 0}, {0, 0}}};
  EXPECT_EQ(t.qidTable.tuple, qid);
  EXPECT_EQ(t.senTable.tuple, sen);
}

}  // namespace
