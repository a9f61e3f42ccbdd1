/*
 * Turns the level tables into plain arrays once, so that a lifting step is an index instead of a
 * search. The constructor works upwards level by level, because the radix of level l + 1 comes
 * from the parents linked at level l.
 */
#include "model/hierarchyLifts.h"

#include <algorithm>

hierarchyLifts::hierarchyLifts(const std::vector<genHierarchy>& tables, int noOfQID,
                               const std::vector<int>& domainSize) {
  parent_.resize(noOfQID);
  radix_.resize(noOfQID);
  for (int a = 0; a < noOfQID; ++a) {
    const genHierarchy& h = tables[a];
    radix_[a].assign(h.noOfLevel(), 1);
    radix_[a][0] = domainSize[a];
    parent_[a].resize(h.noOfLevel());
    for (int l = 0; l < h.noOfLevel(); ++l) {
      const genTable& t = h.levelTable[l];
      int width = l == 0 ? domainSize[a] : radix_[a][l];
      // Widening by the entries' own codes keeps e.value a valid index into up and seen.
      for (const genEntry& e : t.entry) width = std::max(width, e.value + 1);
      std::vector<int>& up = parent_[a][l];
      up.resize(width);
      // A code without a link stays its own parent.
      for (int v = 0; v < width; ++v) up[v] = v;
      // The first link of a value decides, as in generalizeDimension.
      std::vector<char> seen(width, 0);
      for (const genEntry& e : t.entry) {
        if (seen[e.value]) continue;
        seen[e.value] = 1;
        up[e.value] = e.parentValue;
        if (l + 1 < h.noOfLevel()) radix_[a][l + 1] = std::max(radix_[a][l + 1], e.parentValue + 1);
      }
    }
  }
}

int hierarchyLifts::parent(int attr, int level, int code) const {
  const std::vector<int>& up = parent_[attr][level];
  // A code past the table's width lifts to itself.
  return code < static_cast<int>(up.size()) ? up[code] : code;
}
