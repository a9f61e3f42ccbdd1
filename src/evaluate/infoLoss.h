#pragma once

#include <vector>

#include "model/equivalence.h"
#include "setup/dataSet.h"
#include "setup/hierarchy.h"

// Coverage of a generalized cell: topCoverage at the top level, otherwise the
// coverage of the first entry of its level table with its value, or -1 when
// there is none (or the level is not one of the hierarchy's).
int mech_findCoverage_dim(attrValue cell, const genHierarchy& h);

// Coverage of the lowest common generalization of two cells of one attribute:
// both copies are lifted one step at a time, together, while their values
// differ (only values are compared, levels are not evened out first); the
// coverage of a's copy is returned. Should neither copy be able to move while
// their values still differ, the lifting stops there.
int mech_findParentCoverage_dim(const genHierarchy& h, attrValue a, attrValue b);

// The figures of one group over the QID attributes 0 .. noOfQID - 1 and the
// sensitive attribute noOfQID:
//   infoLoss     = n * sum_j (cov_j - 1) * (1 / noOfQID) / (top_j - 1)
//   distortion   = sum over members of (c_i - 1) / (top_sen - 1), c_i the
//                  coverage of the common generalization of the member's
//                  published and true sensitive cells
//   noOfSenChange = members with c_i != 1.
// The outputs are set, not added to.
void calculateQIDInfoLossAndSenDistortionInEqTuple(int noOfQID, const equivalenceTuple& eqTuple,
                                                   const std::vector<genHierarchy>& tables, double& infoLoss,
                                                   double& distortion, int& noOfSenChange);

// The group figures summed over the class in order; the information loss and
// the distortion are then divided by noOfTuple, the change count is not.
void calculateQIDInfoLossAndSenDistortion(int noOfQID, int noOfTuple, const equivalenceClass& eqClass,
                                          const std::vector<genHierarchy>& tables, double& infoLoss, double& distortion,
                                          int& noOfSenChange);
