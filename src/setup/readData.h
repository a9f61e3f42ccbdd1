#pragma once

#include "setup/config.h"
#include "setup/dataSet.h"
#include "setup/readResult.h"

// Reads the domain and the data file named in the configuration. Opens the
// data file first, then the domain file ("File %s does not exist!\n" for the
// first that is missing). Checks every token: a domain size is an integer of
// at least 1, a cell an integer code within its attribute's domain, and both
// files hold enough values.
readResult<dataSet> readData(const config& conf);
