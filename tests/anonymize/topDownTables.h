#pragma once

// Small tables with hierarchies for the top-down tests.

#include <algorithm>
#include <random>
#include <vector>

#include "setup/config.h"
#include "setup/dataSet.h"
#include "setup/hierarchy.h"
#include "setup/tableBuilder.h"

// A hierarchy from the parents of every level: parents[L][v] is the parent
// (at level L + 1) of value v of level L. Coverage is filled.
inline genHierarchy hierarchyFromParents(const std::vector<std::vector<int>>& parents) {
  genHierarchy h;
  h.levelTable.resize(parents.size() + 1);
  for (size_t L = 0; L < parents.size(); ++L)
    for (size_t v = 0; v < parents[L].size(); ++v)
      insertGeneralizedLevelTable(h.levelTable[L], static_cast<int>(v), static_cast<int>(L) + 1, parents[L][v]);
  return h;
}

// Codes 0 .. n - 1 under one top value.
inline genHierarchy flatHierarchy(int n) { return hierarchyFromParents({std::vector<int>(n, 0)}); }

struct topDownTable {
  dataSet data;
  std::vector<genHierarchy> tables;
  config conf;
};

// A table whose last attribute is the sensitive one (codes 0 and 1, 1
// sensitive), QID codes and sensitive flags as given.
inline topDownTable makeTopDownTable(const std::vector<genHierarchy>& qid, const std::vector<std::vector<int>>& qidRows,
                                     const std::vector<int>& sensitive, int k, double alpha) {
  topDownTable t;
  std::vector<int> domain;
  for (const genHierarchy& h : qid) domain.push_back(h.levelTable[0].noOfEntry());
  domain.push_back(2);
  std::vector<std::vector<int>> rows;
  for (size_t i = 0; i < qidRows.size(); ++i) {
    std::vector<int> r = qidRows[i];
    r.push_back(sensitive[i]);
    rows.push_back(r);
  }
  t.data = makeTable(domain, rows);
  t.tables = qid;
  t.tables.push_back(flatHierarchy(2));
  calculateCoverage(t.tables, t.data.noOfAttr);
  t.conf.k = k;
  t.conf.alpha = alpha;
  t.conf.noOfTuple = t.data.noOfTuple;
  t.conf.noOfAttr = t.data.noOfAttr;
  t.conf.senAttrList = {t.data.noOfAttr - 1};
  t.conf.senLow = 1;
  t.conf.senHigh = 1;
  return t;
}

// A random hierarchy of 2 to 4 levels over 2 to 6 leaves; values of every
// level are numbered in order and every level above 0 is no larger than the
// one below.
inline genHierarchy randomHierarchy(std::mt19937& rng) {
  const int leaves = std::uniform_int_distribution<int>(2, 6)(rng);
  const int levels = std::uniform_int_distribution<int>(2, 4)(rng);
  std::vector<std::vector<int>> parents;
  int count = leaves;
  for (int L = 0; L + 1 < levels; ++L) {
    const bool top = L + 2 == levels;
    const int above = top ? 1 : std::uniform_int_distribution<int>(1, count)(rng);
    // Every value of the level above gets at least one child, in order.
    std::vector<int> p(count);
    std::vector<int> cuts;
    for (int i = 0; i < count; ++i) cuts.push_back(i);
    std::shuffle(cuts.begin() + 1, cuts.end(), rng);
    std::vector<int> starts(cuts.begin(), cuts.begin() + above);
    std::sort(starts.begin(), starts.end());
    int parent = -1;
    for (int i = 0, s = 0; i < count; ++i) {
      if (s < above && starts[s] == i) {
        ++parent;
        ++s;
      }
      p[i] = parent;
    }
    parents.push_back(p);
    count = above;
  }
  return hierarchyFromParents(parents);
}

inline topDownTable randomTopDownTable(std::mt19937& rng, int noOfQID, int noOfTuple, int k, double alpha,
                                       double senShare) {
  std::vector<genHierarchy> qid;
  for (int a = 0; a < noOfQID; ++a) qid.push_back(randomHierarchy(rng));
  std::vector<std::vector<int>> rows;
  std::vector<int> sensitive;
  std::bernoulli_distribution sen(senShare);
  for (int t = 0; t < noOfTuple; ++t) {
    std::vector<int> r;
    for (const genHierarchy& h : qid)
      r.push_back(std::uniform_int_distribution<int>(0, h.levelTable[0].noOfEntry() - 1)(rng));
    rows.push_back(r);
    sensitive.push_back(sen(rng) ? 1 : 0);
  }
  return makeTopDownTable(qid, rows, sensitive, k, alpha);
}
