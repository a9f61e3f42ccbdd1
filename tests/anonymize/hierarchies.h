#pragma once

// Generalization hierarchies and tables for the search tests, built in memory.

#include <algorithm>
#include <random>
#include <vector>

#include "setup/config.h"
#include "setup/dataSet.h"
#include "setup/hierarchy.h"

// parents[l][v]: the parent (at level l + 1) of value v of level l; the level
// above the last list is the top, whose table is empty.
inline genHierarchy makeHierarchy(const std::vector<std::vector<int>>& parents) {
  genHierarchy h;
  for (size_t l = 0; l < parents.size(); ++l) {
    genTable t;
    for (size_t v = 0; v < parents[l].size(); ++v)
      t.entry.push_back(genEntry{static_cast<int>(v), 0, parents[l][v], static_cast<int>(l) + 1});
    h.levelTable.push_back(t);
  }
  h.levelTable.push_back(genTable{});
  return h;
}

// Every code directly under one top: two levels.
inline genHierarchy flatHierarchy(int noOfCode) { return makeHierarchy({std::vector<int>(noOfCode, 0)}); }

// A random well-formed hierarchy over noOfCode leaves with noOfLevel levels:
// each level has at most as many values as the one below, the top one value.
inline genHierarchy randomHierarchy(std::mt19937& rng, int noOfCode, int noOfLevel) {
  std::vector<std::vector<int>> parents;
  int width = noOfCode;
  for (int l = 0; l + 1 < noOfLevel; ++l) {
    const bool top = l + 2 == noOfLevel;
    const int above = top ? 1 : std::max(1, width - static_cast<int>(rng() % (width / 2 + 1)));
    std::vector<int> p(width);
    for (int v = 0; v < width; ++v) p[v] = v < above ? v : static_cast<int>(rng() % above);
    parents.push_back(p);
    width = above;
  }
  return makeHierarchy(parents);
}

// A configuration for a table of the given shape, the last attribute sensitive.
inline config searchConfig(int noOfTuple, int noOfAttr, int senLow, int senHigh) {
  config c;
  c.noOfTuple = noOfTuple;
  c.noOfAttr = noOfAttr;
  c.senAttrList = {noOfAttr - 1};
  c.senLow = senLow;
  c.senHigh = senHigh;
  return c;
}
