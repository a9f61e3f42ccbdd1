#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

// The codebook an import writes (codebook.csv): a header line, then
// "attribute;name;level;code;label;parent" per code of every level of every
// attribute. Only what decoding needs is kept: the name of every attribute
// and the label of every (level, code).
struct codebookAttribute {
  std::string name;
  std::map<std::pair<int, int>, std::string> label;  // (level, code) -> label
  int noOfLevel = 0;
};

struct codebook {
  std::vector<codebookAttribute> attribute;  // the sensitive attribute last
};

// Reads the file; on an error returns false with "FILE:LINE: what" in error.
bool readCodebook(const std::string& path, codebook& book, std::string& error);
