/*
 * Builds the pieces of the tools' messages; atLine passes the complete text, path included,
 * through singleLine, so quoteLabel can leave line breaks alone.
 */
#include "messages.h"

namespace microanon_tools {

std::string atLine(const std::string& path, int line, const std::string& message) {
  return singleLine(path + ":" + std::to_string(line) + ": " + message);
}

std::string singleLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\0')
      out += "\\0";
    else
      out.push_back(c);
  }
  return out;
}

std::string quoteLabel(std::string_view label) {
  std::string quoted(1, '"');
  quoted.append(label);
  quoted.push_back('"');
  return quoted;
}

std::string delimiterName(char delimiter) {
  // A tab between quotes would look like a blank, so it is spelled out.
  if (delimiter == '\t') return "tab";
  return std::string("'") + delimiter + "'";
}

}  // namespace microanon_tools
