#pragma once

#include <string>
#include <vector>

// Comma-separated values with the usual quoting: a field that holds a comma,
// a double quote or a line break is enclosed in double quotes, and a quote
// inside it is doubled.

#include <istream>

// Reads the next record (RFC 4180, with the given delimiter): a quoted field
// may hold the delimiter, quotes (doubled) and line breaks; LF and CRLF line
// ends. lineNo is the number of the record's first line and advances past
// it. Returns false at the end of the input; a malformed record (a quote
// inside an unquoted field, text after a closing quote, an unterminated
// quote) sets error to what was wrong and also returns false.
bool readCsvRecord(std::istream& in, char delimiter, std::vector<std::string>& fields, int& lineNo, std::string& error);

// A whole row, its fields quoted where they need to be, with its LF line end.
std::string csvRow(const std::vector<std::string>& fields);
