/*
 * Serves as a slow oracle that builds groups of exactly l tuples greedily: a seed with the largest
 * NIT first, then compatible partners with the smallest. Tuples not yet in a group wait in one
 * ordered list; the search helpers return positions in it, so its order decides ties. The shared
 * counters change whenever a tuple joins a group or a group is broken up, so the next NIT sees the
 * current state.
 */
#pragma once

// The bucketization exactly as defined, for comparison with the fast one:
// every step forms the single-member groups of all remaining tuples or the
// group with every compatible candidate added, and computes each NIT from
// scratch with the per-value counters.

#include <cstdio>
#include <utility>
#include <vector>

#include "anonymize/injector.h"

struct literalBuckets {
  equivalenceClass groups;
  mySet suppressed;
  std::vector<std::pair<int, int>> progress;  // (remaining count, seed id) of every progress line
};

// Keeps the list order: group i holds remaining.items[i], so a group's index doubles as a position
// in the list.
inline equivalenceClass literal_transformDataToEqClass(const mySet& remaining, const dataSet& data,
                                                       const config& conf) {
  equivalenceClass c = new_equivalenceClass();
  for (int t : remaining.items) {
    equivalenceTuple g = equivalenceTuple_new();
    equivalenceTuple_insertMember(g, t, data, conf);
    insertEqTupleIntoEqClass(c, std::move(g));
  }
  return c;
}

inline int literal_findEqTupleIDWithMaxNIT(const equivalenceClass& c, const std::vector<mySet>& ivs,
                                           const std::vector<int>& noOfSenTuple,
                                           const std::vector<ivsCounter>& counters) {
  int best = -1, bestNit = 0;
  for (int i = 0; i < c.noOfEqTuple(); ++i) {
    const int nit = injector_computeNIT_forEqTuple(c.eqTuple[i], ivs, noOfSenTuple, counters);
    // The first group is taken even when its NIT is 0; after that the strict comparison keeps the
    // earliest on ties, so NITs 4, 7, 7 give index 1.
    if (best < 0 || nit > bestNit) {
      best = i;
      bestNit = nit;
    }
  }
  return best;
}

// Returns a position in remaining, not a tuple id, or -1 when no candidate is compatible. On equal
// NITs the earliest position wins.
inline int literal_findIndexCompatibleWithEqTupleAndWithMinNIT(const mySet& remaining, const equivalenceTuple& g,
                                                               const dataSet& data, const std::vector<mySet>& ivs,
                                                               const config& conf, const std::vector<int>& noOfSenTuple,
                                                               const std::vector<ivsCounter>& counters) {
  int best = -1, bestNit = 0;
  for (int i = 0; i < remaining.count(); ++i) {
    const int t = remaining.items[i];
    if (!injector_isTupleCompatibleWithEqTuple(conf, t, g, data, ivs)) continue;
    const int nit = injector_computeNIT_forMergeEqTuple(g, t, conf, data, ivs, noOfSenTuple, counters);
    if (best < 0 || nit < bestNit) {
      best = i;
      bestNit = nit;
    }
  }
  return best;
}

// Needs l >= 1. Each pass either stores a full group or suppresses one seed, so the list shrinks
// and the loop ends.
inline literalBuckets literal_bucketization(const std::vector<mySet>& ivs, const dataSet& data, int l,
                                            const config& conf) {
  const int s = data.domainSize[data.noOfAttr - 1];
  auto sen = [&](int t) { return data.tuple[t][data.noOfAttr - 1].value; };
  std::vector<int> noOfSenTuple;
  std::vector<ivsCounter> counters;
  injector_initializeDataStructure(noOfSenTuple, counters, data, s, ivs);
  mySet remaining = mySet_new();
  for (int t = 0; t < data.noOfTuple; ++t) mySet_insert(remaining, t);
  literalBuckets out;
  while (remaining.count() >= l) {
    const equivalenceClass singles = literal_transformDataToEqClass(remaining, data, conf);
    const int at = literal_findEqTupleIDWithMaxNIT(singles, ivs, noOfSenTuple, counters);
    const int seed = remaining.items[at];
    if (remaining.count() % 100 == 0) out.progress.emplace_back(remaining.count(), seed);
    equivalenceTuple g = equivalenceTuple_new();
    equivalenceTuple_insertMember(g, seed, data, conf);
    mySet_removeIndex(remaining, at);
    // The seed must leave the counters before partners are scored, because NIT counts uncommitted
    // tuples only.
    injector_decrementDataStructure(sen(seed), seed, ivs, noOfSenTuple, counters);
    bool givenUp = false;
    while (g.noOfMember() < l) {
      const int i =
          literal_findIndexCompatibleWithEqTupleAndWithMinNIT(remaining, g, data, ivs, conf, noOfSenTuple, counters);
      if (i < 0) {
        // Members go back in the order they joined, which changes later ties. Member 0 is the
        // seed; it is counted again like the others but not relisted, so it cannot be chosen
        // twice.
        for (int p = 0; p < g.noOfMember(); ++p) {
          const int t = g.member[p];
          injector_incrementDataStructure(sen(t), t, ivs, noOfSenTuple, counters);
          if (p == 0)
            mySet_insert(out.suppressed, t);
          else
            mySet_insert(remaining, t);
        }
        givenUp = true;
        break;
      }
      const int t = remaining.items[i];
      mySet_removeIndex(remaining, i);
      equivalenceTuple_insertMember(g, t, data, conf);
      injector_decrementDataStructure(sen(t), t, ivs, noOfSenTuple, counters);
    }
    if (!givenUp) insertEqTupleIntoEqClass(out.groups, std::move(g));
  }
  // Fewer than l tuples may remain here, and they are in neither result: 5 tuples forming two
  // groups with l = 2 leave one out.
  return out;
}
