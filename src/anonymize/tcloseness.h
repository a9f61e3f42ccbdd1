#pragma once

#include <vector>

#include "model/equivalence.h"
#include "setup/config.h"
#include "setup/dataSet.h"
#include "setup/hierarchy.h"

// The t-closeness group test: the distance between a group's sensitive
// distribution and the table's must not exceed t.
//
// The distance, as built: both distributions are first brought to the same
// total (the smaller side's counts multiplied by the ratio of the totals,
// computed in double, and truncated toward zero); then mass is moved greedily
// from the lowest remaining value of one side to the lowest remaining value of
// the other, each unit costing the hierarchical ground distance of the two
// values (lifting steps to their common ancestor / (noOfLevel - 1), single
// precision). Each move's cost (count times ground distance) is a
// single-precision product added to a double sum; the result is that sum
// divided by the table size. Mass that truncation leaves unmatched costs
// nothing. This is a greedy transport, not the optimal one.

// Number of tuples with each sensitive value (the last attribute).
std::vector<int> tclose_getWholeDist(const dataSet& data);
// The same over a group's members, read from their rows.
std::vector<int> tclose_getDistFromEqTuple(const equivalenceTuple& eqTuple, const dataSet& data, int noOfSenValue);

// The distance of the greedy transport, each ground distance climbing the
// sensitive hierarchy (the last of `tables`, attribute noOfAttr - 1).
double tclose_getSimilarValue(const std::vector<genHierarchy>& tables, int noOfAttr, int noOfTuple, int noOfSenValue,
                              const std::vector<int>& wholeDist, const std::vector<int>& groupDist, int groupSize);

// The c x c ground distances of the sensitive hierarchy, row-major: entry
// i * c + j is the first result of calculateDistanceBetweenDimension on the
// cells (i, 0) and (j, 0), the same float the climb gives.
std::vector<float> tclose_groundDistanceTable(const genHierarchy& senHierarchy, int noOfSenValue);

// The same distance as tclose_getSimilarValue, with the ground distances read
// from a table of tclose_groundDistanceTable; bit-identical results.
// wholeCopy and groupCopy are scratch arrays of c entries.
double tclose_distanceWithTable(const std::vector<float>& ground, int noOfSenValue, int noOfTuple, const int* wholeDist,
                                const int* groupDist, int groupSize, int* wholeCopy, int* groupCopy);

// 1 when the group's distance is at most t (a distance equal to t passes).
int isSatisfyTCloseness_fromEqTuple(double t, const dataSet& data, const std::vector<int>& wholeDist,
                                    const equivalenceTuple& eqTuple, int noOfSenValue,
                                    const std::vector<genHierarchy>& tables, int noOfAttr, int noOfTuple);
// 1 when every group passes; the groups are tested in class order and the
// first failure ends the test.
int isSatisfyTCloseness(double t, const dataSet& data, const std::vector<int>& wholeDist,
                        const equivalenceClass& eqClass, int noOfSenValue, int noOfAttr, int noOfTuple,
                        const std::vector<genHierarchy>& tables);
