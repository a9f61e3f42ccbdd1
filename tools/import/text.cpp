/*
 * Loads a whole file into memory, cuts it into numbered non-blank lines, and cuts a line into
 * trimmed fields. The functions share no state: reading reports failure through its return value
 * and error text, while the other helpers only build new strings from their arguments.
 */
#include "text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace microanon_import {

namespace {

bool isBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

bool readTextLines(const std::string& path, std::vector<TextLine>& lines, std::string& error) {
  lines.clear();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = path + ": cannot be opened for reading (" + std::strerror(errno) + ")";
    return false;
  }
  std::string content;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
  // fread returns 0 both at end of file and on error, so the flag must be taken before fclose ends
  // the stream.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    error = path + ": read error";
    return false;
  }
  size_t pos = 0;
  if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  int number = 0;
  while (pos < content.size()) {
    size_t end = content.find('\n', pos);
    if (end == std::string::npos) end = content.size();
    size_t stop = end;
    if (stop > pos && content[stop - 1] == '\r') --stop;
    // Counted before the blank test, so numbers still match the file when blank lines are dropped.
    ++number;
    std::string text = content.substr(pos, stop - pos);
    if (!isBlank(text)) lines.push_back({number, std::move(text)});
    // For a last line without a newline this is size + 1, which also ends the loop.
    pos = end + 1;
  }
  return true;
}

std::string trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> splitFields(std::string_view line, char delimiter) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t end = line.find(delimiter, start);
    if (end == std::string_view::npos) {
      // The rest is kept even when empty: "a;;b;" split at ';' gives "a", "", "b", "", and an
      // empty line gives one empty field.
      fields.push_back(trim(line.substr(start)));
      break;
    }
    fields.push_back(trim(line.substr(start, end - start)));
    start = end + 1;
  }
  return fields;
}

std::string atLine(const std::string& path, int line, const std::string& message) {
  return path + ":" + std::to_string(line) + ": " + message;
}

std::string quoteLabel(std::string_view label) {
  std::string quoted(1, '"');
  quoted.append(label);
  quoted.push_back('"');
  return quoted;
}

}  // namespace microanon_import
