/*
 * Stores the links of the generalization hierarchies, fills in coverage and lifts single cells
 * along a link. calculateCoverage needs complete tables, because it walks each attribute's levels
 * from the bottom up.
 */
#include "setup/hierarchy.h"

#include <algorithm>

void insertGeneralizedLevelTable(genTable& table, int value, int parentLevel, int parentValue) {
  genEntry e;
  e.value = value;
  e.parentValue = parentValue;
  e.parentLevel = parentLevel;
  table.entry.push_back(e);
}

void calculateCoverage(std::vector<genHierarchy>& tables, int noOfAttr) {
  for (int a = 0; a < noOfAttr; ++a) {
    genHierarchy& h = tables[a];
    if (h.noOfLevel() < 1) continue;
    const int leaves = h.levelTable[0].noOfEntry();
    h.topCoverage = leaves;
    // Parent values are below the number of leaves in a well-formed hierarchy.
    std::vector<int> current(leaves, 0);
    std::vector<int> previous(leaves, 0);
    for (genEntry& e : h.levelTable[0].entry) {
      e.coverage = 1;
      current[e.parentValue] += 1;
    }
    for (int level = 1; level < h.noOfLevel(); ++level) {
      previous = current;
      std::fill(current.begin(), current.end(), 0);
      std::vector<genEntry>& entries = h.levelTable[level].entry;
      // The counts are looked up by position, so above level 0 an entry's position must equal its
      // value; checkStructure enforces that order.
      for (size_t k = 0; k < entries.size(); ++k) {
        entries[k].coverage = previous[k];
        current[entries[k].parentValue] += 1;
      }
    }
  }
}

void generalizeDimension(attrValue& cell, const genTable& table) {
  for (const genEntry& e : table.entry) {
    if (e.value == cell.value) {
      cell.value = e.parentValue;
      cell.level = e.parentLevel;
      // Stopping here keeps the lift to one step: with links 3 to 1 and then 1 to 0, a cell of 3
      // would otherwise end at 0.
      return;
    }
  }
}
