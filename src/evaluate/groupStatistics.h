#pragma once

#include "model/equivalence.h"
#include "setup/config.h"
#include "signature/classSignatures.h"
#include "signature/globalDistribution.h"
#include "signature/signature.h"

// Group figures against the signatures of the input table and their global
// distribution. x is a sensitivity class (0: sensitive code outside senLow ..
// senHigh, 1: inside); "a group contains x" means its noOfEachSenIndex[x] is
// non-zero. Proportions and spreads are single precision, sums and averages
// double.

// 1 when the group's noOfEachSenIndex[x] is non-zero, else 0.
int ass_isContainSenIndex(const equivalenceTuple& eqTuple, int x);
// Also 1 when the published counts newNoOfEachSen hold a member inside
// senLow .. senHigh (whatever x is).
int ass_isContainSenIndex_considerNewSen(const equivalenceTuple& eqTuple, int x, const config& conf);

// Spread (top - bottom) and top of the members' class-x proportions for one
// attribute set (size position s, attribute set a, whose signatures are
// `group`). A member that matches no signature of the set counts as 1/n.
void ass_calculateFDistDiffForOneAttrSetInEqTuple(const equivalenceTuple& eqTuple, int s, int a, int x,
                                                  const sigGroup& group, const globalDistribution& dist, float& spread,
                                                  float& top);

// Mean spread of the group over every attribute set of the signatures (sets
// without signatures included), 0 when there is no attribute set.
double ass_findAvgGlobalDistDiff_forOne(const equivalenceTuple& eqTuple, int x, const sigGroupGroupGroup& signatures,
                                        const globalDistribution& dist);
// Mean of the groups' mean spreads over all groups (l is not used).
double ass_findAvgGlobalDistDiff(const equivalenceClass& eqClass, int x, const sigGroupGroupGroup& signatures,
                                 const globalDistribution& dist, int l);
// The same over the groups that contain x; 0 when none does.
double ass_findAvgGlobalDistDiffSen(const equivalenceClass& eqClass, int x, const sigGroupGroupGroup& signatures,
                                    const globalDistribution& dist, int l);
// The same with ass_isContainSenIndex_considerNewSen as the test.
double ass_findAvgGlobalDistDiffSen_considerNewSen(const equivalenceClass& eqClass, int x,
                                                   const sigGroupGroupGroup& signatures, const globalDistribution& dist,
                                                   int l, const config& conf);

// Mean group size over all groups.
double ass_findAvgEqTupleSize(const equivalenceClass& eqClass);
// Mean size of the groups that contain x; 0 when none does.
double ass_findAvgSenEqTupleSize(const equivalenceClass& eqClass, int x);
int anatomy_findNoOfEqTupleWithSenIndex(const equivalenceClass& eqClass, int x);
int anatomy_findNoOfEqTupleWithSenIndex_considerNewSen(const equivalenceClass& eqClass, int x, const config& conf);

// Required group size for one attribute set of spread d and top m:
// -1 when d == m; otherwise Q = (d (l - 1) m / (1 - m) - d + l m) / (m - d) in
// double, and ceiling(Q), or -2147483647 when Q is not finite or lies outside
// the int range (such a set never marks a breach).
int ass_calculateMinimumEqSizeForOneAttrSet(float d, int l, float m);
// Required size of a group: the largest of the start value (required size for
// spread 0 and top 1/n) and every attribute set's required size, where -1
// stands for noOfTuple.
int ass_calculateMinimumEqSizeForAllAttrSetInEqTuple(const equivalenceTuple& eqTuple, int x,
                                                     const sigGroupGroupGroup& signatures,
                                                     const globalDistribution& dist, int l, int noOfTuple);
// 1 when the group has fewer members than its required size.
int ass_isViolateGlobalDistBoundConditionInOneEqTuple(const equivalenceTuple& eqTuple, int x,
                                                      const sigGroupGroupGroup& signatures,
                                                      const globalDistribution& dist, int l, int noOfTuple);
// Groups that contain x and are in breach.
int anatomy_findNoOfViolateEqTuple(const equivalenceClass& eqClass, int x, const sigGroupGroupGroup& signatures,
                                   const globalDistribution& dist, int l, int noOfTuple);

// The three figures of the report that compare groups with the global
// distribution, each group's spreads computed once: the mean spread over all
// groups (ass_findAvgGlobalDistDiff), the mean over the groups that contain x
// (ass_findAvgGlobalDistDiffSen, or its considerNewSen variant when
// considerNewSen is given) and the number of groups that contain x and are in
// breach (anatomy_findNoOfViolateEqTuple).
struct groupStatisticsFigures {
  double avgGlobalDistDiff = 0;
  double avgGlobalDistDiffSen = 0;
  int noOfBreach = 0;
};
groupStatisticsFigures ass_findGroupStatistics(const equivalenceClass& eqClass, int x,
                                               const sigGroupGroupGroup& signatures, const globalDistribution& dist,
                                               int l, int noOfTuple, const config* considerNewSen);
// The same with the distribution of the class search, read level by level.
groupStatisticsFigures ass_findGroupStatistics(const equivalenceClass& eqClass, int x,
                                               const sigGroupGroupGroup& signatures, const classDistribution& dist,
                                               int l, int noOfTuple, const config* considerNewSen);
