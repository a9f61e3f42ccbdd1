#pragma once

#include <vector>

#include "model/equivalence.h"
#include "setup/config.h"
#include "setup/dataSet.h"
#include "setup/hierarchy.h"
#include "setup/set.h"

// Anatomy: tuples are sorted into buckets by sensitive value; repeatedly the l
// largest buckets each give up their last tuple to form a group of l distinct
// values; the leftovers are placed by a residual pass.

// B buckets; bucket v holds the ids of the tuples of sensitive value v in
// ascending order.
std::vector<mySet> anatomy_hashTupleWithSenValue(const dataSet& data, int noOfBucket);

// The l bucket numbers holding the most tuples, largest first, in the order the
// descending quicksort leaves among equal sizes; empty when fewer than l
// buckets hold tuples (or there are fewer than l buckets).
std::vector<int> anatomy_getLLargestBucket(const std::vector<mySet>& buckets, int l);

int anatomy_isContainSenValue(const equivalenceTuple& eqTuple, int value);
// First group without a member of the value, or -1.
int anatomy_findEqTupleWithoutSenValue(const equivalenceClass& eqClass, int value);

// Spreads bucket 0 over buckets 2 .. l - 1 (used when l exceeds the number of
// sensitive values): share = size / (l - 1) ids each, taken from its end. With
// a share of 0 nothing moves and no bucket is added.
void anatomy_splitBucketZero(std::vector<mySet>& buckets, int l);

// The buckets of the linkage run's anatomy: one per sensitive value, or l when
// l is larger, but never more than the table can fill (noOfTuple + 1).
int anatomy_linkageBucketCount(const dataSet& data, int l);

// Selection rounds, then the residual pass over buckets 0 .. S - 1, then over
// the buckets S .. B - 1 that only a split fills (so no tuple is left out). A
// lone residual tuple joins the first group without its value (group 0 when
// every group holds it) or, while there is no group yet, forms one of its own.
equivalenceClass anatomy_bucketize(const dataSet& data, std::vector<mySet>& buckets, int l);

// Generalized values, sensitive cells and counts, and the two sensitivity-class
// counts of every group.
void anatomy_finishGroups(equivalenceClass& eqClass, const dataSet& data, const config& conf,
                          const std::vector<genHierarchy>& tables);

// The anonymizer of mode 41: S buckets, no split, bucketing and residual pass
// (the report finishes the groups).
equivalenceClass anatomy_anonymize(const dataSet& data, const config& conf);

// The anonymizer of the linkage analysis (mode 30): prints the run's sample
// threshold, uses max(l, S) buckets and the split of bucket 0 when l > S, and
// returns the finished class.
equivalenceClass anatomy_main_output(const dataSet& data, const config& conf, const std::vector<genHierarchy>& tables,
                                     int sampleThreshold);
