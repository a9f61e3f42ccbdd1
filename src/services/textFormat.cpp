#include "services/textFormat.h"

#include <cstdarg>
#include <cstdio>

std::string formatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string formatted(n > 0 ? n : 0, '\0');
  std::vsnprintf(formatted.data(), formatted.size() + 1, format, again);
  va_end(again);
  return formatted;
}
