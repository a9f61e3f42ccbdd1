/*
 * Builds text from values: one function measures a printf-style message before writing it, the
 * other prints a float.
 */
#include "services/textFormat.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>

std::string formatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string formatted(n > 0 ? n : 0, '\0');
  std::vsnprintf(formatted.data(), formatted.size() + 1, format, again);
  va_end(again);
  return formatted;
}

std::string shortestFloatText(float value) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}
