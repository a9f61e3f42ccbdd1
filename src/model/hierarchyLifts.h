#pragma once

#include <vector>

#include "setup/hierarchy.h"

// One step up each attribute's hierarchy, as a lookup per level: the parent of
// a code (the first link of its level table, as generalizeDimension takes it),
// and the number of codes a level can hold (a mixed-radix digit).
class hierarchyLifts {
 public:
  hierarchyLifts(const std::vector<genHierarchy>& tables, int noOfQID, const std::vector<int>& domainSize);
  int parent(int attr, int level, int code) const;
  int radix(int attr, int level) const { return radix_[attr][level]; }

 private:
  std::vector<std::vector<std::vector<int>>> parent_;  // [attr][level][code]
  std::vector<std::vector<int>> radix_;                // [attr][level]
};
