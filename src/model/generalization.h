#pragma once

#include <vector>

#include "model/equivalence.h"
#include "setup/config.h"
#include "setup/dataSet.h"
#include "setup/hierarchy.h"

// Lowest common generalization of two cells of one attribute: the lower cell
// is lifted to the other's level, then both are lifted together until their
// codes agree.
attrValue generalizeTwoDimension(const genHierarchy& h, attrValue a, attrValue b);

// The group's value: the first member's row, each QID attribute generalized
// with every further member in member order; a group without members gets
// (0, 0) everywhere.
void equivalenceTuple_generateGeneralizedValue(const dataSet& data, equivalenceTuple& eqTuple,
                                               const std::vector<genHierarchy>& tables, int noOfAttr);
void equivalenceClass_generateGeneralizedValue(equivalenceClass& eqClass, const dataSet& data,
                                               const std::vector<genHierarchy>& tables, int noOfAttr);

// Normalised number of lifting steps from a and from b to their common
// generalization (divided by noOfLevel - 1).
void calculateDistanceBetweenDimension(const genHierarchy& h, attrValue a, attrValue b, float& distA, float& distB);

// Cost of one lifting step, and of lifting from level 0 to the top.
float distanceMeasure(int level, int noOfLevel);
float distanceMeasureTotal(int noOfLevel);

// Generalization-height score of a class, by which the full-domain search
// ranks its candidates: sum over groups of noOfMember * sum over the QID
// attributes 0 .. noOfAttr - 2 of (height of the group's level / height of the
// hierarchy). A class whose every QID value is at the top scores
// noOfTuple * (noOfAttr - 1).
double calculateDistortion(const equivalenceClass& eqClass, const config& conf,
                           const std::vector<genHierarchy>& tables);
