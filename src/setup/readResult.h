#pragma once

#include <optional>
#include <string>
#include <utility>

// What a reader returns: the value, or the one-line message (ending in "\n")
// that the entry prints before it stops the run.
template <class T>
struct readResult {
  std::optional<T> value;
  std::string error;

  static readResult success(T v) { return readResult{std::move(v), {}}; }
  static readResult failure(std::string message) { return readResult{std::nullopt, std::move(message)}; }
  bool ok() const { return value.has_value(); }
};
