// Hierarchy files: one line per leaf, "leaf;level 1;...;top", every line of the same depth
// and ending in the same top value. A label may have one parent only (a label is identified
// by its level and its text, so one text may stand at two levels).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "codebook.h"

namespace microanon_import {

using microanon_tools::AttributeCoding;

// The label given to a missing value (a "?" or empty field) kept with --keep-missing.
inline constexpr std::string_view kMissingLabel = "?";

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
bool readHierarchy(const std::string& path, char delimiter, Hierarchy& hierarchy, std::string& error);

// The delimiter of a hierarchy file: ';' unless its first line holds none, then the first of
// ',', tab and '|' that the line holds (';' when it holds none of them).
char detectHierarchyDelimiter(const std::string& path);

// Index of a leaf by label, or -1.
int findHierarchyLeaf(const Hierarchy& hierarchy, const std::string& label);

// Numbers the hierarchy depth first from its top, children in order of first appearance,
// so that the values under one parent get consecutive codes at every level. Only leaves in
// `used` are kept (all leaves when `allLeaves`), with every value above them; a value with
// no kept leaf below disappears. With `missingChain`, a value "?" is added at every level
// below the top, after all other codes, with "?" as its parent (the top above the highest).
AttributeCoding codeHierarchy(const std::string& name, const Hierarchy& hierarchy,
                              const std::unordered_set<std::string>& used, bool allLeaves, bool missingChain);

// Extends the coding of a codebook's attribute, keeping every code it has: each leaf of
// `newLeaves` (indexes into the hierarchy's leaves, in this order) gets the next leaf code,
// and each value above it that the attribute lacks at that level (by label) the next code of
// its level, so the new codes follow all existing ones. With `missingChain`, a value "?" is
// added the same way at every level below the top where it is lacking. Fails, naming the
// hierarchy line, when the hierarchy's depth or top value differs from the attribute's, or
// when a value's parent in the hierarchy is not its parent in the codebook (or, naming the
// codebook line, when a "?" of the codebook is not part of the chain of missing values).
// `hierarchy` may be empty when `newLeaves` is.
bool extendCoding(AttributeCoding& coding, const Hierarchy& hierarchy, const std::vector<int>& newLeaves,
                  bool missingChain, const std::string& codebookPath, std::string& error);

}  // namespace microanon_import
