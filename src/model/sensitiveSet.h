#pragma once

#include <string>
#include <vector>

#include "setup/config.h"
#include "setup/dataSet.h"
#include "setup/readResult.h"

// An ordered list of sensitive cells.
struct dimensionSet {
  std::vector<attrValue> items;
  int count() const { return static_cast<int>(items.size()); }
};

// The sensitive sets, in file order.
struct dimensionSetSet {
  std::vector<dimensionSet> items;
  int count() const { return static_cast<int>(items.size()); }
};

inline dimensionSet dimensionSet_new() { return {}; }
inline void dimensionSet_insert(dimensionSet& set, attrValue cell) { set.items.push_back(cell); }
// 1 when some element has the same code and the same level.
int dimensionSet_isContain(const dimensionSet& set, attrValue cell);
inline dimensionSetSet dimensionSetSet_new() { return {}; }
inline void dimensionSetSet_insert(dimensionSetSet& list, dimensionSet set) { list.items.push_back(std::move(set)); }

// Reads config.senSetFile: the number of sets, then per set its size and its
// codes. "File %s cannot be opened!\n" when it is missing; a negative count, a
// code outside 0 .. noOfSenValue - 1 or a file that ends early is rejected
// with a message naming the file and the set.
readResult<dimensionSetSet> readSensitiveSet(const config& conf, int noOfSenValue);
