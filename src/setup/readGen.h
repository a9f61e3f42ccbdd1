#pragma once

#include <vector>

#include "setup/config.h"
#include "setup/dataSet.h"
#include "setup/hierarchy.h"
#include "setup/readResult.h"

// Reads the generalization file. Each link is checked as it is read, in the
// classic order (bottom level below top level, attribute number in range, top
// level below the attribute's number of levels); the first failure gives its
// two message lines. Once the whole file is read, the hierarchies must be well
// formed, because every later step relies on it: no negative numbers, at least
// two levels per attribute, level 0 holding exactly the codes of the domain
// once each, every link going exactly one level up, the values of every level
// above 0 numbered 0 .. count - 1 in position order, every parent a value of
// the level above, a single top value, no level larger than level 0.
readResult<std::vector<genHierarchy>> readGen(const config& conf, const dataSet& data);
