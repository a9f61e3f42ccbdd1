/*
 * Reads a hierarchy file into a tree held level by level, and turns such a tree into integer codes
 * or adds leaves of it to an existing coding. Nodes refer to each other by index within their
 * level, so nodes are only appended, and parents go in before their children. Reading guarantees
 * one depth, one top and one parent per label, and the coding functions lean on that without
 * checking again. Fresh coding numbers the tree depth first, while extension appends after the
 * existing codes.
 */
#include "hierarchy.h"

#include <unordered_map>

#include "messages.h"
#include "records.h"

namespace microanon_import {

using microanon_tools::atLine;
using microanon_tools::CodeNode;
using microanon_tools::delimiterName;
using microanon_tools::firstTextLine;
using microanon_tools::quoteLabel;
using microanon_tools::readRecords;
using microanon_tools::Record;
using microanon_tools::RecordOptions;

bool readHierarchy(const std::string& path, char delimiter, Hierarchy& hierarchy, std::string& error) {
  // Whatever an earlier read left is dropped first. On failure the object may hold part of the new
  // file.
  hierarchy.path = path;
  hierarchy.levels.clear();
  hierarchy.leafIndex.clear();
  std::vector<Record> lines;
  if (!readRecords(path, RecordOptions{delimiter, 0, ""}, lines, error)) return false;
  if (lines.empty()) {
    error = atLine(path, 1, "expected a line leaf;...;top, found an empty file");
    return false;
  }
  // One map per level, from label to index in that level, so the same text at two levels makes two
  // separate nodes.
  std::vector<std::unordered_map<std::string, int>> index;
  size_t depth = 0;
  int depthLine = 0;
  for (const Record& line : lines) {
    const std::vector<std::string>& fields = line.fields;
    // Depth 0 means that no record has been seen yet; the first one sets the depth that all later
    // ones must have.
    if (depth == 0) {
      if (fields.size() < 2) {
        error = atLine(path, line.line,
                       "1 field; expected a leaf and at least one level above it, separated by " +
                           delimiterName(delimiter) + " (--hierarchy-delimiter sets another)");
        return false;
      }
      depth = fields.size();
      depthLine = line.line;
      hierarchy.levels.resize(depth);
      index.resize(depth);
    } else if (fields.size() != depth) {
      error = atLine(path, line.line,
                     std::to_string(fields.size()) + " fields; expected " + std::to_string(depth) + " as on line " +
                         std::to_string(depthLine));
      return false;
    }
    for (size_t level = 0; level < depth; ++level) {
      if (fields[level].empty()) {
        error = atLine(path, line.line, "field " + std::to_string(level + 1) + " is empty; expected a label");
        return false;
      }
    }
    // Walk from the top down, so that each new label is appended to its parent's children
    // in order of first appearance.
    int parent = -1;
    for (size_t level = depth; level-- > 0;) {
      std::vector<HierarchyNode>& nodes = hierarchy.levels[level];
      // emplace inserts only a label new to its level, and the index offered is the current node
      // count, so map and vector stay in step. After "a;X;*", the line "b;X;*" finds * and X at
      // index 0, gives b index 1 and adds it to X's children. A repeated line finds every label
      // and changes nothing.
      const auto [slot, fresh] = index[level].emplace(fields[level], static_cast<int>(nodes.size()));
      if (fresh) {
        // A second label at the last level would be a second root. Refusing it leaves one node
        // there, which later code reads as index 0.
        if (level + 1 == depth && !nodes.empty()) {
          error = atLine(path, line.line,
                         "top value " + quoteLabel(fields[level]) + " differs from " + quoteLabel(nodes[0].label) +
                             " on line " + std::to_string(nodes[0].line) + "; expected a single top value");
          return false;
        }
        nodes.push_back({fields[level], line.line, parent, {}});
        if (parent >= 0) hierarchy.levels[level + 1][parent].children.push_back(slot->second);
      } else if (nodes[slot->second].parent != parent) {
        // This is never reached at the top, where both parents are -1, so level + 1 is a valid
        // index here.
        const HierarchyNode& known = nodes[slot->second];
        error = atLine(path, line.line,
                       "label " + quoteLabel(fields[level]) + " has the parent " + quoteLabel(fields[level + 1]) +
                           " here and " + quoteLabel(hierarchy.levels[level + 1][known.parent].label) + " on line " +
                           std::to_string(known.line) + "; expected one parent per label");
        return false;
      }
      parent = slot->second;
    }
  }
  hierarchy.leafIndex = index[0];
  return true;
}

char detectHierarchyDelimiter(const std::string& path) {
  const std::string line = firstTextLine(path);
  if (line.find(';') != std::string::npos) return ';';
  // The order of the candidates decides, not their position in the line: "a|b,c" gives the comma.
  for (char candidate : {',', '\t', '|'})
    if (line.find(candidate) != std::string::npos) return candidate;
  return ';';
}

int findHierarchyLeaf(const Hierarchy& hierarchy, const std::string& label) {
  const auto found = hierarchy.leafIndex.find(label);
  return found == hierarchy.leafIndex.end() ? -1 : found->second;
}

namespace {

// Marks, per level, the nodes that have a kept leaf below them.
std::vector<std::vector<bool>> keptNodes(const Hierarchy& hierarchy, const std::unordered_set<std::string>& used,
                                         bool allLeaves) {
  std::vector<std::vector<bool>> kept(hierarchy.levels.size());
  for (size_t level = 0; level < hierarchy.levels.size(); ++level)
    kept[level].assign(hierarchy.levels[level].size(), false);
  for (size_t leaf = 0; leaf < hierarchy.levels[0].size(); ++leaf) {
    if (!allLeaves && used.count(hierarchy.levels[0][leaf].label) == 0) continue;
    int node = static_cast<int>(leaf);
    // The climb stops at a node already marked, because an earlier climb marked everything above
    // it. Each node is thus marked once, however many leaves share it.
    for (size_t level = 0; level < hierarchy.levels.size() && !kept[level][node]; ++level) {
      kept[level][node] = true;
      node = hierarchy.levels[level][node].parent;
      if (node < 0) break;
    }
  }
  return kept;
}

// A node's code is the size its level has reached, and it is pushed before its children so that
// they can name it as parent. With X over a and b, and Y over c, X and Y get 0 and 1, and a, b and
// c get 0, 1 and 2; if b is not kept, c gets 1.
void numberDepthFirst(const Hierarchy& hierarchy, const std::vector<std::vector<bool>>& kept, int level, int node,
                      int parentCode, AttributeCoding& coding) {
  const int code = static_cast<int>(coding.levels[level].size());
  coding.levels[level].push_back({hierarchy.levels[level][node].label, parentCode});
  if (level == 0) return;
  for (int child : hierarchy.levels[level][node].children)
    if (kept[level - 1][child]) numberDepthFirst(hierarchy, kept, level - 1, child, code, coding);
}

}  // namespace

AttributeCoding codeHierarchy(const std::string& name, const Hierarchy& hierarchy,
                              const std::unordered_set<std::string>& used, bool allLeaves, bool missingChain) {
  AttributeCoding coding;
  coding.name = name;
  // The hierarchy must have been read successfully: an empty one has no top to index. Labels in
  // `used` that it lacks are passed over silently.
  const int top = static_cast<int>(hierarchy.levels.size()) - 1;
  coding.levels.resize(hierarchy.levels.size());
  const std::vector<std::vector<bool>> kept = keptNodes(hierarchy, used, allLeaves);
  // Without a kept leaf the top is not marked either. It is still added, so the coding has its
  // single top and the missing chain has a parent to hang on.
  if (kept[top][0]) {
    numberDepthFirst(hierarchy, kept, top, 0, -1, coding);
  } else {
    coding.levels[top].push_back({hierarchy.levels[top][0].label, -1});
  }
  if (missingChain) {
    for (int level = top - 1; level >= 0; --level) {
      // Going down, the last node of the level above is the "?" just added, hence size - 1. If
      // level 1 of three levels holds X and Y, its "?" gets code 2 under the top, and the leaf "?"
      // gets parent 2.
      const int parent = level + 1 == top ? 0 : static_cast<int>(coding.levels[level + 1].size()) - 1;
      coding.levels[level].push_back({std::string(kMissingLabel), parent});
    }
  }
  coding.indexLeaves();
  return coding;
}

// Chains are placed directly in `coding`, so a failure can leave earlier chains, or the upper part
// of the failing one, in it. The caller must not go on using it after false.
bool extendCoding(AttributeCoding& coding, const Hierarchy& hierarchy, const std::vector<int>& newLeaves,
                  bool missingChain, const std::string& codebookPath, std::string& error) {
  const int top = coding.levelCount() - 1;
  // Finds the code of a label at a level; `place` adds each new value here too, so later leaves
  // share it.
  std::vector<std::unordered_map<std::string, int>> codeOf(coding.levels.size());
  for (size_t level = 0; level < coding.levels.size(); ++level)
    for (size_t code = 0; code < coding.levels[level].size(); ++code)
      codeOf[level].emplace(coding.levels[level][code].label, static_cast<int>(code));
  // Places the chain labels[0..top-1] under the top, reusing the values the attribute holds.
  auto place = [&](const std::vector<std::string>& labels, int line) {
    // Starts from the top's code 0 and goes down, so the parent's code is known at each level. If
    // the attribute has X over a and b, the chain c, Y adds Y as code 1 under the top and c as
    // leaf 2 under Y. A later d under X becomes leaf 3, so siblings need not have consecutive
    // codes after an extension.
    int parent = 0;
    for (int level = top - 1; level >= 0; --level) {
      const auto found = codeOf[level].find(labels[level]);
      if (found == codeOf[level].end()) {
        const int code = static_cast<int>(coding.levels[level].size());
        coding.levels[level].push_back({labels[level], parent});
        codeOf[level].emplace(labels[level], code);
        parent = code;
        continue;
      }
      const int known = coding.levels[level][found->second].parent;
      if (known != parent && line == 0) {
        error = atLine(codebookPath, coding.levels[level][found->second].line,
                       "the label ? of " + coding.name + " at level " + std::to_string(level) + " stands under " +
                           quoteLabel(coding.levels[level + 1][known].label) +
                           "; expected the chain of missing values, each ? under the ? above");
        return false;
      }
      if (known != parent) {
        error = atLine(hierarchy.path, line,
                       "label " + quoteLabel(labels[level]) + " of " + coding.name + " has the parent " +
                           quoteLabel(coding.levels[level + 1][parent].label) + " here and " +
                           quoteLabel(coding.levels[level + 1][known].label) +
                           " in the codebook; expected the codebook's hierarchy");
        return false;
      }
      parent = found->second;
    }
    return true;
  };
  if (!newLeaves.empty()) {
    // Checked only when there are leaves to add, as the hierarchy may otherwise be empty. Equal
    // depth also makes each chain of labels fit the levels that `place` walks.
    if (hierarchy.levels.size() != coding.levels.size()) {
      error = atLine(hierarchy.path, hierarchy.levels[0][0].line,
                     std::to_string(hierarchy.levels.size()) + " levels; the codebook gives " + coding.name + " " +
                         std::to_string(coding.levels.size()) + ", expected the same");
      return false;
    }
    const HierarchyNode& hierarchyTop = hierarchy.levels.back()[0];
    // `place` takes the top for granted and never compares its label, so a different top has to be
    // caught here.
    if (hierarchyTop.label != coding.levels.back()[0].label) {
      error = atLine(hierarchy.path, hierarchyTop.line,
                     "top value " + quoteLabel(hierarchyTop.label) + " differs from the top " +
                         quoteLabel(coding.levels.back()[0].label) + " of " + coding.name + " in the codebook");
      return false;
    }
  }
  for (int leaf : newLeaves) {
    std::vector<std::string> labels;
    int node = leaf;
    // Collects labels from the leaf up to just below the top, so labels[level] belongs to that
    // level.
    for (int level = 0; level < top; ++level) {
      labels.push_back(hierarchy.levels[level][node].label);
      node = hierarchy.levels[level][node].parent;
    }
    if (!place(labels, hierarchy.levels[0][leaf].line)) return false;
  }
  // A leaf "?" already there, from the codebook or from the new leaves, means nothing is added. If
  // only upper levels have one, `place` reuses it and adds what is lacking below.
  if (missingChain && codeOf[0].count(std::string(kMissingLabel)) == 0) {
    // "?" at every level below the top, each under the "?" of the level above.
    if (!place(std::vector<std::string>(top, std::string(kMissingLabel)), 0)) return false;
  }
  // Leaves are indexed last, once the new ones have their codes.
  coding.indexLeaves();
  return true;
}

}  // namespace microanon_import
