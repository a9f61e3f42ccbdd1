// The coding of the attributes of an import and its file, the codebook: the labels of every
// level of each attribute's generalization hierarchy, numbered 0..count-1 per level, each
// with the code of its parent one level up. Level 0 holds the codes of the data file; the
// last level holds the single top value. The import writes the codebook and may code with
// one; the decoding tool reads one to turn codes back into labels.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace microanon_tools {

struct CodeNode {
  std::string label;
  int parent;    // code at the next level up; -1 at the top level
  int line = 0;  // line of the codebook that defines it; 0 when it comes from elsewhere
};

class AttributeCoding {
 public:
  std::string name;
  std::vector<std::vector<CodeNode>> levels;  // levels[0] = leaves, levels.back() = {top}

  int levelCount() const { return static_cast<int>(levels.size()); }
  int domainSize() const { return static_cast<int>(levels[0].size()); }

  // Builds the label index used by findLeaf; call once the levels are complete.
  void indexLeaves();
  // Code of a leaf label, or -1.
  int findLeaf(std::string_view label) const;

  // The leaves below a value: the smallest and largest leaf code under (level, code), and
  // whether they form a run of consecutive codes with nothing else between them.
  struct LeafRange {
    int low;
    int high;
    bool consecutive;
  };
  LeafRange leavesUnder(int level, int code) const;

 private:
  std::unordered_map<std::string, int> leafIndex_;
};

// The codebook: a header line "attribute;name;level;code;label;parent", then one line per
// code of every level of every attribute in that order; the parent is empty at the top.
// A name or label holding a ';', a quote or a line break is written in quotes.
std::string formatCodebook(const std::vector<AttributeCoding>& attributes);

// Reads a codebook written by formatCodebook (or by hand in the same form) and checks that
// it describes well-formed hierarchies: attributes, levels and codes numbered from 0 without
// gaps, at least two attributes (quasi-identifiers, then the sensitive one), at least two
// levels each, one top value, parents that exist, every value above level 0 with at least
// one child, labels unique within a level. An error names the offending line.
bool readCodebook(const std::string& path, std::vector<AttributeCoding>& attributes, std::string& error);

}  // namespace microanon_tools
