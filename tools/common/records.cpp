/*
 * Reads delimited files into records that know their starting line, using libcsv, and formats
 * records back into text. readRecords loads the whole file and parseRecords feeds it to the parser
 * line by line; the callbacks gather fields in ParseState and move them into the result when a
 * record ends. Fields are trimmed on reading, so outer blanks do not survive a round trip even
 * when quoted.
 */
#include "records.h"

#include <csv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "messages.h"

namespace microanon_tools {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// What the parser's callbacks fill: the fields of the record being read, and the records.
struct ParseState {
  std::vector<Record>* records;
  std::vector<std::string> fields;
  int startLine = 0;
  bool recordOpen = false;  // a record has started and not yet ended
};

void onField(void* text, size_t length, void* data) {
  auto* state = static_cast<ParseState*>(data);
  state->fields.push_back(text == nullptr ? std::string() : trim(std::string_view(static_cast<char*>(text), length)));
}

// The clear() is needed because a moved-from vector has unspecified content. Resetting recordOpen
// lets the next line be tested as blank or comment again.
void onRecordEnd(int, void* data) {
  auto* state = static_cast<ParseState*>(data);
  state->records->push_back({state->startLine, std::move(state->fields)});
  state->fields.clear();
  state->recordOpen = false;
}

// Owns the parser for its lifetime.
class Parser {
 public:
  explicit Parser(char delimiter) {
    // CSV_STRICT turns stray quotes into errors, and CSV_STRICT_FINI makes csv_fini fail on a
    // quoted field left open.
    ok_ = csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI) == 0;
    if (ok_) csv_set_delim(&parser_, static_cast<unsigned char>(delimiter));
  }
  ~Parser() {
    if (ok_) csv_free(&parser_);
  }
  // A copy would make two destructors free the same parser buffer.
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  bool ok() const { return ok_; }
  csv_parser* get() { return &parser_; }

 private:
  csv_parser parser_{};
  bool ok_ = false;
};

constexpr const char* kQuoting =
    "; expected RFC 4180 quoting (a field that holds a quote is in quotes, its quotes doubled, "
    "and nothing but blanks follows its closing quote)";

}  // namespace

bool parseRecords(std::string_view content, const std::string& path, const RecordOptions& options,
                  std::vector<Record>& records, std::string& error) {
  records.clear();
  Parser parser(options.delimiter);
  if (!parser.ok()) {
    error = path + ": cannot set up the record reader";
    return false;
  }
  ParseState state{&records, {}, 0, false};
  // Left in place, the byte order mark would become part of the first field.
  size_t pos = content.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
  int line = 0;
  // The text is fed line by line, so that every record knows the line it starts on and a
  // parse error the line it occurs on.
  while (pos < content.size()) {
    const size_t newline = content.find('\n', pos);
    const size_t next = newline == std::string_view::npos ? content.size() : newline + 1;
    const std::string_view chunk = content.substr(pos, next - pos);
    pos = next;
    ++line;
    // Skipped lines are counted first, so reported numbers match the file.
    if (line <= options.skipLines) continue;
    // Inside an open quoted field, blank lines and comment look-alikes are data, so both tests
    // apply between records.
    if (!state.recordOpen) {
      // Also guards the comment test below: on a blank line its search could return npos, and
      // substr would throw.
      if (isBlank(chunk)) continue;
      if (!options.comment.empty() &&
          chunk.substr(chunk.find_first_not_of(" \t")).substr(0, options.comment.size()) == options.comment)
        continue;
      state.recordOpen = true;
      state.startLine = line;
    }
    // csv_parse returns the number of bytes it consumed; fewer than given means it stopped at an
    // error.
    if (csv_parse(parser.get(), chunk.data(), chunk.size(), onField, onRecordEnd, &state) != chunk.size()) {
      error = atLine(path, line,
                     csv_error(parser.get()) == CSV_EPARSE
                         ? std::string("malformed quoting") + kQuoting
                         : std::string("cannot be read (") + csv_strerror(csv_error(parser.get())) + ")");
      return false;
    }
  }
  // Completes a last record that lacks a final newline, through the same callbacks. An unclosed
  // quote may have swallowed many lines, so the error names the line where the record began.
  if (csv_fini(parser.get(), onField, onRecordEnd, &state) != 0) {
    error =
        atLine(path, state.startLine,
               "the quoted field begun in this record is not closed at the end of the file" + std::string(kQuoting));
    return false;
  }
  return true;
}

bool readRecords(const std::string& path, const RecordOptions& options, std::vector<Record>& records,
                 std::string& error) {
  records.clear();
  std::string content;
  return readFileContent(path, content, error) && parseRecords(content, path, options, records, error);
}

bool readFileContent(const std::string& path, std::string& content, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = path + ": cannot be opened for reading (" + std::strerror(errno) + ")";
    return false;
  }
  content.clear();
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
  // fread returns 0 both at the end and on an error, so ferror has to tell them apart before the
  // file is closed.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    error = path + ": read error";
    return false;
  }
  return true;
}

// An unreadable file and one without text both give an empty string. Comment lines count as text
// here, and blanks around the line are kept.
std::string firstTextLine(const std::string& path) {
  std::string content, error;
  if (!readFileContent(path, content, error)) return std::string();
  size_t pos = content.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0 ? kByteOrderMark.size() : 0;
  while (pos < content.size()) {
    size_t end = content.find('\n', pos);
    if (end == std::string::npos) end = content.size();
    std::string_view text(content.data() + pos, end - pos);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (!isBlank(text)) return std::string(text);
    pos = end + 1;
  }
  return std::string();
}

std::string trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// With ';' as delimiter, a;"b" becomes "a;""b""", while plain fields pass unchanged.
std::string quoteField(const std::string& field, char delimiter) {
  if (field.find_first_of(std::string("\"\r\n") + delimiter) == std::string::npos) return field;
  std::string quoted(1, '"');
  for (char c : field) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

// Adds no line break; the fields a and an empty one give a; with the delimiter kept.
std::string formatRecord(const std::vector<std::string>& fields, char delimiter) {
  std::string record;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) record.push_back(delimiter);
    record += quoteField(fields[i], delimiter);
  }
  return record;
}

}  // namespace microanon_tools
