#pragma once

#include <vector>

#include "setup/dataSet.h"

// Generalization hierarchies: per attribute, per level, each value with its
// link to the level above and the number of leaf codes it covers.

// One value of one level with its link upward.
struct genEntry {
  int value = 0;
  int coverage = 0;  // set by calculateCoverage; 1 at level 0
  int parentValue = 0;
  int parentLevel = 0;
};

// The links that start at one level, in file order.
struct genTable {
  std::vector<genEntry> entry;
  int noOfEntry() const { return static_cast<int>(entry.size()); }
};

// One attribute's hierarchy; level i at index i, the top level is noOfLevel - 1
// (its table is always empty).
struct genHierarchy {
  std::vector<genTable> levelTable;
  int topCoverage = 0;  // number of leaf codes
  int noOfLevel() const { return static_cast<int>(levelTable.size()); }
};

// Appends an entry to one level's table.
void insertGeneralizedLevelTable(genTable& table, int value, int parentLevel, int parentValue);

// Fills the coverage of every entry and topCoverage of every attribute.
void calculateCoverage(std::vector<genHierarchy>& tables, int noOfAttr);

// Lifts a cell one step with the table of its current level; a cell with no
// matching entry (for instance at the top level) is left unchanged.
void generalizeDimension(attrValue& cell, const genTable& table);
