// Hierarchy files: one line per leaf, "leaf;level 1;...;top", every line of the same depth
// and ending in the same top value. A label may have one parent only (a label is identified
// by its level and its text, so one text may stand at two levels).
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "coding.h"

namespace microanon_import {

struct HierarchyNode {
  std::string label;
  int line;                   // line of its first appearance
  int parent;                 // index at the next level, -1 at the top
  std::vector<int> children;  // indexes at the level below, in order of first appearance
};

struct Hierarchy {
  std::string path;
  std::vector<std::vector<HierarchyNode>> levels;  // levels[0] = leaves, levels.back() = {top}
  std::unordered_map<std::string, int> leafIndex;  // leaf label -> index in levels[0]
};

// Reads and checks a hierarchy file.
bool readHierarchy(const std::string& path, char delimiter, Hierarchy& hierarchy,
                   std::string& error);

// Index of a leaf by label, or -1.
int findHierarchyLeaf(const Hierarchy& hierarchy, const std::string& label);

// Numbers the hierarchy depth first from its top, children in order of first appearance,
// so that the values under one parent get consecutive codes at every level. Only leaves in
// `used` are kept (all leaves when `allLeaves`), with every value above them; a value with
// no kept leaf below disappears. With `missingChain`, a value "?" is added at every level
// below the top, after all other codes, with "?" as its parent (the top above the highest).
AttributeCoding codeHierarchy(const std::string& name, const Hierarchy& hierarchy,
                              const std::unordered_set<std::string>& used, bool allLeaves,
                              bool missingChain);

}  // namespace microanon_import
