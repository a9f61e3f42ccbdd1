/*
 * Turns attribute hierarchies into codebook text and back, and looks up leaves in them.
 * readCodebook appends each record to the last level of the last attribute, so a code is its
 * position in the vector and the order of the lines carries the numbering. An attribute is checked
 * as a whole once the next one opens or the input ends. The label indexes behind findLeaf are
 * built after everything has passed, while leavesUnder works from the parent codes alone.
 */
#include "codebook.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <unordered_set>

#include "messages.h"
#include "records.h"

namespace microanon_tools {

// emplace keeps an existing entry, so of two leaves with the same label the lower code wins. The
// index holds copies of the labels: after a change to levels[0], findLeaf answers from the old
// ones until this runs again.
void AttributeCoding::indexLeaves() {
  leafIndex_.clear();
  for (size_t code = 0; code < levels[0].size(); ++code)
    leafIndex_.emplace(levels[0][code].label, static_cast<int>(code));
}

int AttributeCoding::findLeaf(std::string_view label) const {
  const auto found = leafIndex_.find(std::string(label));
  return found == leafIndex_.end() ? -1 : found->second;
}

// Climbs `level` parent links from every leaf and keeps the leaves that arrive at `code`. With
// leaf parents 0, 1, 0 the call (1, 0) finds leaves 0 and 2: two hits over a span of three, so the
// range is 0 to 2 and not consecutive. Level 0 climbs nothing and yields the code itself; a code
// without leaves yields -1, -1, false. The links are followed unchecked, so parents must be valid
// codes.
AttributeCoding::LeafRange AttributeCoding::leavesUnder(int level, int code) const {
  LeafRange range{-1, -1, true};
  int count = 0;
  for (int leaf = 0; leaf < domainSize(); ++leaf) {
    int value = leaf;
    for (int at = 0; at < level; ++at) value = levels[at][value].parent;
    if (value != code) continue;
    if (range.low < 0) range.low = leaf;
    range.high = leaf;
    ++count;
  }
  range.consecutive = count > 0 && count == range.high - range.low + 1;
  return range;
}

namespace {

constexpr const char* kCodebookHeader = "attribute;name;level;code;label;parent";

// The digit test comes first because strtol would also accept leading blanks and a sign. On
// failure `value` is left as it was.
bool parseIndex(const std::string& field, int& value) {
  if (field.empty() || field.find_first_not_of("0123456789") != std::string::npos) return false;
  // strtol sets errno on overflow but does not clear it on success, so a leftover value would pass
  // for an error.
  errno = 0;
  const long parsed = std::strtol(field.c_str(), nullptr, 10);
  if (errno != 0 || parsed > INT_MAX) return false;
  value = static_cast<int>(parsed);
  return true;
}

}  // namespace

// A top value ends its line with a bare semicolon, as in 0;age;2;0;*; and readCodebook turns that
// empty field back into parent -1.
std::string formatCodebook(const std::vector<AttributeCoding>& attributes) {
  std::string text = std::string(kCodebookHeader) + "\n";
  for (size_t attr = 0; attr < attributes.size(); ++attr) {
    const AttributeCoding& attribute = attributes[attr];
    const std::string name = quoteField(attribute.name, ';');
    for (int level = 0; level < attribute.levelCount(); ++level) {
      const std::vector<CodeNode>& nodes = attribute.levels[level];
      for (size_t code = 0; code < nodes.size(); ++code) {
        text += std::to_string(attr) + ";" + name + ";" + std::to_string(level) + ";" + std::to_string(code) + ";" +
                quoteField(nodes[code].label, ';') + ";" +
                (nodes[code].parent < 0 ? std::string() : std::to_string(nodes[code].parent)) + "\n";
      }
    }
  }
  return text;
}

namespace {

// Checks one attribute once all its lines are read: a top level with one value, parents
// that exist, no childless value above the leaves, unique labels per level. Each error
// names the line of the code at fault.
bool checkAttribute(const std::string& path, const AttributeCoding& attribute, std::string& error) {
  const std::string what = "attribute " + quoteLabel(attribute.name);
  // Taking the last code needs non-empty levels: readCodebook adds a level and its code 0 from the
  // same line, or stops with an error.
  const CodeNode& last = attribute.levels.back().back();
  if (attribute.levelCount() < 2) {
    error = atLine(path, last.line, what + " has one level; expected at least two (leaves and a top)");
    return false;
  }
  const std::vector<CodeNode>& top = attribute.levels.back();
  if (top.size() != 1 || top[0].parent != -1) {
    // With several top values the second is the first one too many; a single one is at fault for
    // having a parent.
    const CodeNode& wrong = top.size() != 1 ? top[1] : top[0];
    error = atLine(path, wrong.line, what + " does not end in a single top value with an empty parent");
    return false;
  }
  for (int level = 0; level < attribute.levelCount(); ++level) {
    std::unordered_set<std::string> seen;
    for (const CodeNode& node : attribute.levels[level]) {
      if (!seen.insert(node.label).second) {
        error = atLine(path, node.line,
                       what + " has the label " + quoteLabel(node.label) + " twice at level " + std::to_string(level) +
                           "; expected unique labels per level");
        return false;
      }
    }
    if (level + 1 == attribute.levelCount()) break;
    // Sized by the level above, so it also gives the limit for parent codes, which are tested
    // before they index it. Parents 0, 0, 2 under three codes leave entry 1 false, and the error
    // names the line of that childless code.
    std::vector<bool> hasChild(attribute.levels[level + 1].size(), false);
    for (const CodeNode& node : attribute.levels[level]) {
      if (node.parent < 0 || node.parent >= static_cast<int>(hasChild.size())) {
        error = atLine(path, node.line,
                       what + ": label " + quoteLabel(node.label) + " at level " + std::to_string(level) +
                           " has parent code " + std::to_string(node.parent) + ", expected a code of level " +
                           std::to_string(level + 1));
        return false;
      }
      hasChild[node.parent] = true;
    }
    for (size_t code = 0; code < hasChild.size(); ++code) {
      if (!hasChild[code]) {
        error = atLine(path, attribute.levels[level + 1][code].line,
                       what + ": code " + std::to_string(code) + " of level " + std::to_string(level + 1) +
                           " has no child at level " + std::to_string(level));
        return false;
      }
    }
  }
  return true;
}

}  // namespace

bool readCodebook(const std::string& path, std::vector<AttributeCoding>& attributes, std::string& error) {
  attributes.clear();
  std::vector<Record> lines;
  if (!readRecords(path, RecordOptions{';', 0, ""}, lines, error)) return false;
  // The header is compared after being split and joined again, so blanks around its column names
  // do not matter.
  if (lines.empty() || formatRecord(lines[0].fields, ';') != kCodebookHeader) {
    error =
        atLine(path, lines.empty() ? 1 : lines[0].line, std::string("expected the codebook header ") + kCodebookHeader);
    return false;
  }
  for (size_t i = 1; i < lines.size(); ++i) {
    const Record& line = lines[i];
    const std::vector<std::string>& fields = line.fields;
    if (fields.size() != 6) {
      error = atLine(path, line.line,
                     std::to_string(fields.size()) + " fields; expected 6 (attribute;name;level;code;label;parent)");
      return false;
    }
    // parent starts at -1 and keeps that value when its field is empty, which marks a top value.
    int attr, level, code, parent = -1;
    if (!parseIndex(fields[0], attr) || !parseIndex(fields[2], level) || !parseIndex(fields[3], code) ||
        (!fields[5].empty() && !parseIndex(fields[5], parent))) {
      error = atLine(path, line.line, "expected non-negative integers for attribute, level, code and parent");
      return false;
    }
    if (fields[1].empty() || fields[4].empty()) {
      error = atLine(path, line.line, "expected a non-empty name and label");
      return false;
    }
    const int nextAttr = static_cast<int>(attributes.size());
    if (attr == nextAttr) {
      // The first line of a new attribute is the sign that the previous one is complete, so its
      // check runs here.
      if (!attributes.empty() && !checkAttribute(path, attributes.back(), error)) return false;
      attributes.emplace_back();
      attributes.back().name = fields[1];
    } else if (attr != nextAttr - 1) {
      error =
          atLine(path, line.line,
                 "attribute " + fields[0] + " out of order; expected " +
                     (nextAttr > 0 ? std::to_string(nextAttr - 1) + " or " : std::string()) + std::to_string(nextAttr));
      return false;
    }
    AttributeCoding& attribute = attributes.back();
    if (fields[1] != attribute.name) {
      error = atLine(path, line.line,
                     "attribute " + fields[0] + " is named " + quoteLabel(fields[1]) + " here and " +
                         quoteLabel(attribute.name) + " before");
      return false;
    }
    const int levelCount = attribute.levelCount();
    // A code with an empty parent closes its attribute, and the next line must open another. The
    // count test keeps back() off the empty levels of an attribute just opened.
    if (levelCount > 0 && attribute.levels.back().back().parent == -1) {
      error = atLine(
          path, line.line,
          "attribute " + quoteLabel(attribute.name) + " continues after its top value (the code with an empty parent)");
      return false;
    }
    if (level == levelCount) {
      attribute.levels.emplace_back();
    } else if (level != levelCount - 1) {
      error = atLine(path, line.line,
                     "level " + fields[2] + " out of order; expected " +
                         (levelCount > 0 ? std::to_string(levelCount - 1) + " or " : std::string()) +
                         std::to_string(levelCount));
      return false;
    }
    std::vector<CodeNode>& nodes = attribute.levels.back();
    // Parents refer to codes by vector position, so a gap or a repeat would shift the meaning of
    // every later code in the level.
    if (code != static_cast<int>(nodes.size())) {
      error = atLine(path, line.line, "code " + fields[3] + " out of order; expected " + std::to_string(nodes.size()));
      return false;
    }
    nodes.push_back({fields[4], parent, line.line});
  }
  if (attributes.empty()) {
    error = atLine(path, lines[0].line, "expected at least one code line after the header");
    return false;
  }
  // No further attribute follows to trigger the check of the last one.
  if (!checkAttribute(path, attributes.back(), error)) return false;
  if (attributes.size() < 2) {
    error = path + ": holds 1 attribute; expected at least one quasi-identifier and the sensitive attribute";
    return false;
  }
  for (AttributeCoding& attribute : attributes) attribute.indexLeaves();
  return true;
}

}  // namespace microanon_tools
