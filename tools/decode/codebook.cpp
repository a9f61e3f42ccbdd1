/*
 * Loads a codebook for decoding: readCsvRecord splits the text into records, the header is
 * compared, and each further row adds one label under its attribute, keyed by level and code. The
 * parent field is not used. The first bad row ends the load with its path and line in error, and
 * book then keeps what was read before it.
 */
#include "codebook.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "csv.h"

namespace {
bool toInt(const std::string& text, int& value) {
  if (text.empty()) return false;
  size_t used = 0;
  try {
    value = std::stoi(text, &used);
  } catch (...) {
    return false;
  }
  // used tells where stoi stopped, so "12x" (2 of 3 characters) is refused, and so is "-3".
  return used == text.size() && value >= 0;
}
}  // namespace

bool readCodebook(const std::string& path, codebook& book, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": cannot be opened";
    return false;
  }
  std::ostringstream content;
  content << file.rdbuf();
  std::string text = content.str();
  // A UTF-8 byte order mark would otherwise become part of the first field and make the header
  // comparison fail.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::istringstream in(text);
  book.attribute.clear();
  std::vector<std::string> f;
  int lineNo = 0;
  std::string problem;
  bool header = true;
  while (readCsvRecord(in, ';', f, lineNo, problem)) {
    const std::string where = path + ":" + std::to_string(lineNo) + ": ";
    if (header) {
      header = false;
      if (f != std::vector<std::string>{"attribute", "name", "level", "code", "label", "parent"}) {
        error = where + "expected the header attribute;name;level;code;label;parent";
        return false;
      }
      continue;
    }
    if (f.size() == 1 && f[0].empty()) continue;  // a blank line
    int attr = 0, level = 0, code = 0;
    if (f.size() != 6 || !toInt(f[0], attr) || !toInt(f[2], level) || !toInt(f[3], code)) {
      error = where + "expected attribute;name;level;code;label;parent with numbers";
      return false;
    }
    // Attributes are numbered without gaps: with 0 and 1 read, 2 opens the next one and 3 is
    // refused.
    if (attr > static_cast<int>(book.attribute.size())) {
      error =
          where + "attribute " + std::to_string(attr) + " before attribute " + std::to_string(book.attribute.size());
      return false;
    }
    if (attr == static_cast<int>(book.attribute.size())) book.attribute.push_back({f[1], {}, 0});
    codebookAttribute& a = book.attribute[attr];
    if (!a.label.emplace(std::make_pair(level, code), f[4]).second) {
      error = where + "code " + std::to_string(code) + " of level " + std::to_string(level) + " listed twice";
      return false;
    }
    if (level + 1 > a.noOfLevel) a.noOfLevel = level + 1;
  }
  // The loop ends both at the end of the input and at a malformed record; only the latter leaves
  // text in problem.
  if (!problem.empty()) {
    error = path + ":" + std::to_string(lineNo) + ": " + problem;
    return false;
  }
  if (book.attribute.size() < 2) {
    error = path + ": expected at least two attributes";
    return false;
  }
  return true;
}
