#include "setup/hierarchy.h"

#include <algorithm>

void insertGeneralizedLevelTable(genTable& table, int value, int parentLevel, int parentValue) {
  genEntry e;
  e.value = value;
  e.parentValue = parentValue;
  e.parentLevel = parentLevel;
  if (table.indexable && table.indexed == table.entry.size() && value >= 0 && value < genTable::kIndexLimit) {
    if (value >= static_cast<int>(table.firstOf.size())) table.firstOf.resize(value + 1, -1);
    if (table.firstOf[value] < 0) table.firstOf[value] = table.noOfEntry();
    ++table.indexed;
  } else {
    table.indexable = false;
  }
  table.entry.push_back(e);
}

int genTable::find(int value) const {
  if (indexable && indexed == entry.size())
    return value >= 0 && value < static_cast<int>(firstOf.size()) ? firstOf[value] : -1;
  for (int i = 0; i < noOfEntry(); ++i)
    if (entry[i].value == value) return i;
  return -1;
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
      for (size_t k = 0; k < entries.size(); ++k) {
        entries[k].coverage = previous[k];
        current[entries[k].parentValue] += 1;
      }
    }
  }
}

void generalizeDimension(attrValue& cell, const genTable& table) {
  const int i = table.find(cell.value);
  if (i < 0) return;
  cell.value = table.entry[i].parentValue;
  cell.level = table.entry[i].parentLevel;
}
