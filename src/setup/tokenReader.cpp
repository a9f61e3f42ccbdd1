/*
 * Splits a text held wholly in memory into white-space separated tokens. Each next call goes
 * through advance(), which leaves the token in last_ and its line in lastLine_, and then converts
 * that token. A token that fails to convert is consumed all the same, and the caller's variable
 * keeps its old value.
 */
#include "setup/tokenReader.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace {
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
}  // namespace

namespace {
std::map<std::string, std::string>& inputsInMemory() {
  static std::map<std::string, std::string> inputs;
  return inputs;
}
}  // namespace

void provideInputInMemory(const std::string& path, std::string content) { inputsInMemory()[path] = std::move(content); }

std::optional<tokenReader> tokenReader::open(const std::string& path) {
  const auto& memory = inputsInMemory();
  // Inputs held in memory win over a file of the same path; the reader gets its own copy, so one
  // input can be opened repeatedly.
  if (const auto it = memory.find(path); it != memory.end()) return tokenReader(it->second);
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return tokenReader(buffer.str());
}

tokenReader tokenReader::fromText(std::string text) { return tokenReader(std::move(text)); }

bool tokenReader::advance() {
  while (pos_ < text_.size() && isSpace(text_[pos_])) {
    if (text_[pos_] == '\n') ++line_;
    ++pos_;
  }
  last_.clear();
  if (pos_ >= text_.size()) return false;  // the line of the last token stays
  lastLine_ = line_;
  const size_t start = pos_;
  while (pos_ < text_.size() && !isSpace(text_[pos_])) ++pos_;
  last_.assign(text_, start, pos_ - start);
  return true;
}

tokenReader::status tokenReader::nextInt(int& out) {
  if (!advance()) return status::end;
  const char* s = last_.c_str();
  char* endp = nullptr;
  errno = 0;
  // long can be wider than int, so a value such as 3000000000 may convert without ERANGE and is
  // caught by the INT_MIN and INT_MAX limits.
  const long v = std::strtol(s, &endp, 10);
  // The whole token must convert (a NUL byte inside it ends the C string early).
  if (endp == s || endp != s + last_.size() || errno == ERANGE || v < INT_MIN || v > INT_MAX) return status::bad;
  // strtol skips leading white space, which a token cannot hold; it also
  // accepts a sign, as formatted input does.
  out = static_cast<int>(v);
  return status::ok;
}

tokenReader::status tokenReader::nextFloat(float& out) {
  if (!advance()) return status::end;
  const char* s = last_.c_str();
  char* endp = nullptr;
  const float v = std::strtof(s, &endp);
  if (endp == s || endp != s + last_.size()) return status::bad;
  out = v;
  return status::ok;
}

tokenReader::status tokenReader::nextWord(std::string& out) {
  if (!advance()) return status::end;
  out = last_;
  return status::ok;
}

std::string describeFound(tokenReader::status st, const tokenReader& reader) {
  // The status decides, because at the end of the file the last token is empty and would print as
  // "".
  if (st == tokenReader::status::end) return "the end of the file";
  return "\"" + reader.lastToken() + "\"";
}
