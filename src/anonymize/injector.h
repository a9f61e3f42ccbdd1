#pragma once

#include <cstdio>
#include <vector>

#include "anonymize/injectorRules.h"
#include "model/equivalence.h"
#include "setup/config.h"
#include "setup/dataSet.h"
#include "setup/set.h"

// The injector: buckets of exactly l tuples such that the mined negative
// association rules cannot be used inside a group.
//
// The IVS of a tuple is the set of sensitive values that some rule excludes for
// it. Two tuples may share a group only when neither one's sensitive value is
// in the other's IVS, and never when they carry the same value inside the
// sensitive range. Groups grow greedily by NIT, the number of uncommitted
// tuples a group shuts out: the seed is the remaining tuple with the largest
// NIT of its own, each next member the compatible tuple that gives the group
// the smallest NIT; ties go to the first tuple of the remaining list. A seed
// whose group cannot be completed is suppressed.

// Per sensitive value y: the distinct IVS of the tuples with value y, in order
// of first occurrence by tuple id, and how many of them are uncommitted.
// Entries are equal when they hold the same values in the same order.
struct ivsCounter {
  int sen = 0;
  std::vector<mySet> ivsList;
  std::vector<int> ivsCount;
  int noOfIvs() const { return static_cast<int>(ivsList.size()); }
};

// The y of every rule whose X matches the row, in rule order, each once.
mySet injector_findIVSForTuple(const assocRuleTable& rules, const std::vector<attrValue>& row);
std::vector<mySet> injector_findIVSForAllTuple(const assocRuleTable& rules, const dataSet& data);
// Union of the members' IVS, in member order, without repeats.
mySet injector_findIVSForEqTuple(const equivalenceTuple& g, const std::vector<mySet>& ivs);
// SS(G): the distinct sensitive values of the members, in member order.
mySet injector_findSenSetForEqTuple(const equivalenceTuple& g);
// IS(G): SS(G), then the members' IVS appended without repeats.
mySet injector_findISForEqTuple(const equivalenceTuple& g, const std::vector<mySet>& ivs);

void injector_specialN_build_incrementIVS(ivsCounter& counter, const mySet& tupleIvs);
// noOfSenTuple and the counters from all tuples, in id order.
void injector_initializeDataStructure(std::vector<int>& noOfSenTuple, std::vector<ivsCounter>& counters,
                                      const dataSet& data, int noOfSenValue, const std::vector<mySet>& ivs);
void injector_incrementDataStructure(int y, int tupleId, const std::vector<mySet>& ivs, std::vector<int>& noOfSenTuple,
                                     std::vector<ivsCounter>& counters);
void injector_decrementDataStructure(int y, int tupleId, const std::vector<mySet>& ivs, std::vector<int>& noOfSenTuple,
                                     std::vector<ivsCounter>& counters);

// Sum of the counts of the entries whose IVS shares a value with the set.
int injector_computeNIT_withOverlapBetweenSenSetAndIVS(const ivsCounter& counter, const mySet& set);
// NIT(G): for every y, noOfSenTuple[y] when y is in IS(G), else the count of
// the entries of counter y whose IVS overlaps SS(G).
int injector_computeNIT_forEqTuple(const equivalenceTuple& g, const std::vector<mySet>& ivs,
                                   const std::vector<int>& noOfSenTuple, const std::vector<ivsCounter>& counters);
// NIT of a copy of the group with the tuple added.
int injector_computeNIT_forMergeEqTuple(const equivalenceTuple& g, int tupleId, const config& conf, const dataSet& data,
                                        const std::vector<mySet>& ivs, const std::vector<int>& noOfSenTuple,
                                        const std::vector<ivsCounter>& counters);

int injector_isTupleCompatibleWithTuple(const config& conf, int a, int b, const dataSet& data,
                                        const std::vector<mySet>& ivs);
// Compatible with every member.
int injector_isTupleCompatibleWithEqTuple(const config& conf, int tupleId, const equivalenceTuple& g,
                                          const dataSet& data, const std::vector<mySet>& ivs);

// The outcome of the bucketization.
struct injectorBuckets {
  equivalenceClass groups;  // full groups of l members, members in the order they were added
  mySet suppressed;         // suppressed seeds, in order
};

// The bucketization proper, on given IVS; progress lines
// " -------- Remaining elts: %d (tupldID = %d)\n" go to `progress`.
//
// A single-member group's NIT and a tuple's compatibility with a group depend
// only on the tuple's (sensitive value, IVS) pair, so the remaining tuples are
// kept in classes of equal pairs, each in remaining-list order, and the seed
// and every member are chosen over the classes with the same tie rule as over
// the tuples. The choices, and so the result, are those of evaluating every
// remaining tuple from scratch at every step.
injectorBuckets injector_bucketize(const std::vector<mySet>& ivs, const dataSet& data, int l, const config& conf,
                                   FILE* progress);

// The IVS from the rules, the bucketization with progress on standard output,
// then "injector.txt" with the number of suppressed tuples.
equivalenceClass injector_bucketization(const assocRuleTable& rules, const dataSet& data, int l, const config& conf);

// Mines the rules, prints their number and bucketizes.
equivalenceClass injector_main(const dataSet& data, int l, const config& conf);
