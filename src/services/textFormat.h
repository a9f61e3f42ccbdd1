#pragma once

#include <string>

// printf-style formatting into a string sized to the text, for messages that
// may quote long paths or tokens: a message never loses its end of line.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
