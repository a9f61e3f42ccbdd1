#include "codebook.h"

#include <fstream>
#include <sstream>

namespace {
bool toInt(const std::string& text, int& value) {
  if (text.empty()) return false;
  size_t used = 0;
  try {
    value = std::stoi(text, &used);
  } catch (...) {
    return false;
  }
  return used == text.size() && value >= 0;
}
}  // namespace

bool readCodebook(const std::string& path, codebook& book, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be opened";
    return false;
  }
  std::string line;
  int lineNo = 0;
  book.attribute.clear();
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (lineNo == 1) {
      if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
      if (line != "attribute;name;level;code;label;parent") {
        error = path + ":1: expected the header attribute;name;level;code;label;parent";
        return false;
      }
      continue;
    }
    if (line.empty()) continue;
    std::vector<std::string> f;
    std::stringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ';')) f.push_back(field);
    if (!line.empty() && line.back() == ';') f.push_back("");
    int attr = 0, level = 0, code = 0;
    if (f.size() != 6 || !toInt(f[0], attr) || !toInt(f[2], level) || !toInt(f[3], code)) {
      error = path + ":" + std::to_string(lineNo) + ": expected attribute;name;level;code;label;parent with numbers";
      return false;
    }
    if (attr > static_cast<int>(book.attribute.size())) {
      error = path + ":" + std::to_string(lineNo) + ": attribute " + std::to_string(attr) + " before attribute " +
              std::to_string(book.attribute.size());
      return false;
    }
    if (attr == static_cast<int>(book.attribute.size())) book.attribute.push_back({f[1], {}, 0});
    codebookAttribute& a = book.attribute[attr];
    if (!a.label.emplace(std::make_pair(level, code), f[4]).second) {
      error = path + ":" + std::to_string(lineNo) + ": code " + std::to_string(code) + " of level " +
              std::to_string(level) + " listed twice";
      return false;
    }
    if (level + 1 > a.noOfLevel) a.noOfLevel = level + 1;
  }
  if (book.attribute.size() < 2) {
    error = path + ": expected at least two attributes";
    return false;
  }
  return true;
}
