// Reading of the delimited text files the import tool takes: tables, hierarchy files and
// codebooks. Records follow RFC 4180 quoting: a field in double quotes may hold the
// delimiter, line breaks and doubled quotes. Line ends may be LF or CRLF; every field is
// trimmed of surrounding spaces and tabs (inside quotes too).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace microanon_import {

struct Record {
  int line;                         // 1-based line on which the record starts
  std::vector<std::string> fields;  // trimmed
};

struct RecordOptions {
  char delimiter = ';';
  long skipLines = 0;   // lines dropped at the start of the file, before anything is parsed
  std::string comment;  // a line whose first non-blank text is this is skipped; empty: none
};

// Reads every record of a file. A line holding only spaces, tabs or nothing is skipped (but
// counted for the line numbers), and so are the skipped leading lines and comment lines,
// which are only recognised where a record may start (not inside a quoted field). A UTF-8
// byte-order mark at the start is dropped. Returns false with a one-line message naming the
// file and the line when the file cannot be read or its quoting is malformed.
bool readRecords(const std::string& path, const RecordOptions& options, std::vector<Record>& records,
                 std::string& error);

// The first line of a file that holds more than blanks, without its line end (empty when
// there is none or the file cannot be read).
std::string firstTextLine(const std::string& path);

std::string trim(std::string_view text);

// A field as written by a record writer of the same convention: in double quotes (inner
// quotes doubled) when it holds the delimiter, a quote or a line break, as it is otherwise.
std::string quoteField(const std::string& field, char delimiter);

// "file:line: message", the form of every input error, kept to one line (see singleLine).
std::string atLine(const std::string& path, int line, const std::string& message);

// The text with its line breaks written as \n and \r, so that a message quoting a label or
// a column name that holds one (a quoted field may) stays one line.
std::string singleLine(std::string_view text);

// Quotes a label for messages: "label".
std::string quoteLabel(std::string_view label);

// The name of a delimiter in messages: ';', ',' or 'tab'.
std::string delimiterName(char delimiter);

}  // namespace microanon_import
