#pragma once

#include <string>
#include <vector>

// Comma-separated values with the usual quoting: a field that holds a comma,
// a double quote or a line break is enclosed in double quotes, and a quote
// inside it is doubled.

// The fields of one line (without its line end). A quoted field may not
// span lines here: the published tables hold integers only. Returns false on
// an unterminated quote.
bool splitCsvLine(const std::string& line, std::vector<std::string>& fields);

// One field, quoted when it needs to be.
std::string quoteCsvField(const std::string& field);

// A whole row with its LF line end.
std::string csvRow(const std::vector<std::string>& fields);
