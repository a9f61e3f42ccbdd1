// The delimited text files the tools read and write: tables, hierarchy files, codebooks and
// published tables. Records follow RFC 4180 quoting: a field in double quotes may hold the
// delimiter, line breaks and doubled quotes. Line ends may be LF or CRLF; every field is
// trimmed of surrounding spaces and tabs (inside quotes too).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace microanon_tools {

struct Record {
  int line;                         // 1-based line on which the record starts
  std::vector<std::string> fields;  // trimmed
};

struct RecordOptions {
  char delimiter = ';';
  long skipLines = 0;   // lines dropped at the start of the file, before anything is parsed
  std::string comment;  // a line whose first non-blank text is this is skipped; empty: none
};

// Parses every record of a text held in memory; `path` names it in messages. A line holding
// only spaces, tabs or nothing is skipped (but counted for the line numbers), and so are the
// skipped leading lines and comment lines, which are only recognised where a record may start
// (not inside a quoted field). A UTF-8 byte-order mark at the start is dropped. Returns false
// with a one-line message naming the file and the line when the quoting is malformed.
bool parseRecords(std::string_view content, const std::string& path, const RecordOptions& options,
                  std::vector<Record>& records, std::string& error);

// The same for a file; a file that cannot be read is an error naming it.
bool readRecords(const std::string& path, const RecordOptions& options, std::vector<Record>& records,
                 std::string& error);

// The whole content of a file; false with "PATH: cannot be opened for reading (why)" or
// "PATH: read error" in error.
bool readFileContent(const std::string& path, std::string& content, std::string& error);

// The first line of a file that holds more than blanks, without its line end (empty when
// there is none or the file cannot be read).
std::string firstTextLine(const std::string& path);

std::string trim(std::string_view text);

// A field as the reader above takes it back: in double quotes (inner quotes doubled) when it
// holds the delimiter, a quote or a line break, as it is otherwise.
std::string quoteField(const std::string& field, char delimiter);

// The fields joined by the delimiter, each quoted where it needs to be, without a line end.
std::string formatRecord(const std::vector<std::string>& fields, char delimiter);

}  // namespace microanon_tools
