#pragma once

#include <cstdio>

#include "model/equivalence.h"

// The largest groups of a class, for the report of the top-down anonymizer:
// the largest group, the group with the most sensitive members and the group
// with the largest binomial coefficient C(size, sensitive members). The
// sensitive members of a group are those whose isSen flag is 1. Every
// comparison is strict, so among equal candidates the first group in class
// order wins; all six figures start at 0, the coefficient too.
struct largestGroups {
  int maxSize = 0, maxSizeSen = 0;      // largest size and its sensitive count
  int maxSenSize = 0, maxSen = 0;       // size of the group with the most sensitive members, that count
  int maxCombSize = 0, maxCombSen = 0;  // size and sensitive count of the largest coefficient
};

largestGroups calculateMaxEqClassAndMaxNoOfSenTuple(const equivalenceClass& eqClass);

// error.txt lines after the breach count: three empty lines, the six figures
// ("%d\n" each) and the three coefficients recomputed from them ("%f\n").
void writeLargestGroups(FILE* file, const largestGroups& figures);
