#pragma once

#include <vector>

#include "model/equivalence.h"
#include "model/sensitiveSet.h"
#include "setup/config.h"
#include "setup/readData.h"
#include "setup/readGen.h"

// The linkage run: anonymize with the algorithm of the mode, recode the
// sensitive attribute to 0 (outside senLow .. senHigh) and 1 (inside), run
// the linkage analysis and report the tuples linked above 1/l. The sensitive
// sets were read and checked at start-up; the run only requires them.
void calViolationMain(dataSet& data, config& conf, const std::vector<genHierarchy>& tables,
                      const dimensionSetSet& sensitiveSets);

// Recoding of the sensitive values to 1 inside senLow .. senHigh, else 0.
void transformToBinary_forEqTuple(const config& conf, equivalenceTuple& eqTuple);
void transformToBinary_forTuple(const config& conf, std::vector<attrValue>& tuple, int noOfAttr);
void transformToBinaryData(const config& conf, equivalenceClass& eqClass, dataSet& data);
