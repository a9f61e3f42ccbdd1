#pragma once

#include <string>

// One field of a delimited record as RFC 4180 writes it: as it stands, or in
// double quotes (inner quotes doubled) when it holds the delimiter, a quote or
// a line break. Shared by the tools that write delimited tables.
inline std::string quoteCsvField(const std::string& field, char delimiter) {
  if (field.find_first_of(std::string("\"\r\n") + delimiter) == std::string::npos) return field;
  std::string quoted(1, '"');
  for (char c : field) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}
