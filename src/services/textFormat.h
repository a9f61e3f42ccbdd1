#pragma once

#include <string>

// printf-style formatting into a string sized to the text, for messages that
// may quote long paths or tokens: a message never loses its end of line.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The shortest text that reads back as the same float ("0.05", "1e-46"): how
// a real value read in single precision is written back (conf.txt, studies).
std::string shortestFloatText(float value);
