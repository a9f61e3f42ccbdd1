/*
 * Writes the coding as text in two passes, one for the level counts and the link total, one for
 * the links, because the total has to stand before them.
 */
#include "generalizationFile.h"

namespace microanon_import {

using microanon_tools::AttributeCoding;
using microanon_tools::CodeNode;

std::string formatGeneralizationFile(const std::vector<AttributeCoding>& attributes) {
  std::string text;
  long links = 0;
  for (const AttributeCoding& attribute : attributes) {
    text += std::to_string(attribute.levelCount()) + "\n";
    // The top has no parent and gives no link: levels of 4, 2 and 1 values make 6 links. The loop
    // that writes the links must keep this bound, or the total no longer matches.
    for (int level = 0; level + 1 < attribute.levelCount(); ++level)
      links += static_cast<long>(attribute.levels[level].size());
  }
  text += "\n" + std::to_string(links) + "\n";
  for (size_t attr = 0; attr < attributes.size(); ++attr) {
    const AttributeCoding& attribute = attributes[attr];
    for (int level = 0; level + 1 < attribute.levelCount(); ++level) {
      const std::vector<CodeNode>& nodes = attribute.levels[level];
      for (size_t code = 0; code < nodes.size(); ++code) {
        text += std::to_string(attr) + " " + std::to_string(level) + " " + std::to_string(code) + " " +
                std::to_string(level + 1) + " " + std::to_string(nodes[code].parent) + "\n";
      }
    }
  }
  return text;
}

}  // namespace microanon_import
