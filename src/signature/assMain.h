#pragma once

#include <vector>

#include "setup/config.h"
#include "setup/readData.h"
#include "setup/readGen.h"

// Run mode 31: the signatures of the input table, their statistics on standard
// output, the global distribution, and the full listing in "sig.txt".
void ass_main(const config& conf, const dataSet& data, const std::vector<genHierarchy>& tables, int sampleThreshold);
