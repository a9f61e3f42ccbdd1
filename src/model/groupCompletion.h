#pragma once

#include <vector>

#include "model/equivalence.h"
#include "setup/config.h"
#include "setup/dataSet.h"
#include "setup/hierarchy.h"

// Completes groups formed from tuple ids: every group's generalized value
// becomes the generalization that covers its members, its sensitive cells and
// per-code counts are rebuilt from the table (noOfSenValue codes), and its two
// sensitivity-class counts are filled.
void completeGroups(equivalenceClass& eqClass, const dataSet& data, const config& conf,
                    const std::vector<genHierarchy>& tables, int noOfSenValue);
