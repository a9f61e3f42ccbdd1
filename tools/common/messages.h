// The pieces of the tools' messages: every input error is one line "FILE:LINE: what was
// wrong and what was expected".
#pragma once

#include <string>
#include <string_view>

namespace microanon_tools {

// "file:line: message", the form of every input error, kept to one line (see singleLine).
std::string atLine(const std::string& path, int line, const std::string& message);

// The text with its line breaks written as \n and \r and a NUL byte as \0, so that a
// message quoting a label or a column name that holds one (a quoted field may) stays one
// line and is printed whole.
std::string singleLine(std::string_view text);

// Quotes a label for messages: "label".
std::string quoteLabel(std::string_view label);

// The name of a delimiter in messages: ';', ',' or 'tab'.
std::string delimiterName(char delimiter);

}  // namespace microanon_tools
