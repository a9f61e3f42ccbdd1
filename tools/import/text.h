// Reading of the delimited text files the import tool takes: tables, hierarchy files and
// codebooks. Line ends may be LF or CRLF; fields are trimmed of surrounding spaces and tabs;
// quoted fields are not supported (a quote is an ordinary character).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace microanon_import {

struct TextLine {
  int number;        // 1-based line number in the file
  std::string text;  // without the line end
};

// Reads every non-blank line of a file (a line holding only spaces, tabs or nothing is
// skipped, but still counted for the line numbers). A UTF-8 byte-order mark at the start is
// dropped. Returns false with a one-line message when the file cannot be read.
bool readTextLines(const std::string& path, std::vector<TextLine>& lines, std::string& error);

std::string trim(std::string_view text);

// Splits a line at every delimiter and trims each field; "a;;b" gives three fields.
std::vector<std::string> splitFields(std::string_view line, char delimiter);

// "file:line: message", the form of every input error.
std::string atLine(const std::string& path, int line, const std::string& message);

// Quotes a label for messages: "label".
std::string quoteLabel(std::string_view label);

}  // namespace microanon_import
