#pragma once

#include <vector>

#include "model/equivalence.h"
#include "setup/config.h"
#include "setup/dataSet.h"

// Recoding of the sensitive attribute to two values: 1 inside senLow ..
// senHigh, else 0. The linkage run recodes before its analysis, the t-closeness
// report before its group statistics.

// Every member's senValue.
void transformToBinary_forEqTuple(const config& conf, equivalenceTuple& eqTuple);
// The tuple's last attribute, in place.
void transformToBinary_forTuple(const config& conf, std::vector<attrValue>& tuple, int noOfAttr);
// Every group of the class, then every tuple of the table.
void transformToBinaryData(const config& conf, equivalenceClass& eqClass, dataSet& data);
