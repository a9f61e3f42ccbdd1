#pragma once

#include <optional>
#include <string>

// Reads an input file as a stream of white-space separated tokens. Line breaks
// carry no meaning, only the order of the tokens does. A number must be a
// number as a whole: "12abc" is a bad token, not 12 followed by "abc".
class tokenReader {
 public:
  enum class status { ok, end, bad };

  // nullopt when the file cannot be opened for reading.
  static std::optional<tokenReader> open(const std::string& path);
  static tokenReader fromText(std::string text);

  status nextInt(int& out);
  status nextFloat(float& out);
  status nextWord(std::string& out);

  // The token the last call looked at (empty at the end of the file).
  const std::string& lastToken() const { return last_; }
  // Line (1-based) of the last token; after the end of the file, of the last
  // token there was (0 when there was none).
  int lastLine() const { return lastLine_; }

 private:
  explicit tokenReader(std::string text) : text_(std::move(text)) {}
  bool advance();

  std::string text_;
  size_t pos_ = 0;
  int line_ = 1;
  int lastLine_ = 0;
  std::string last_;
};

// Makes `path` an input held in memory: tokenReader::open gives `content` for
// it instead of reading the disk. A labelled table imported at start-up
// provides its coded files so, under names that no file of the run has. Set by
// the main thread before the first reader runs.
void provideInputInMemory(const std::string& path, std::string content);

// "the end of the file" or the token in double quotes, for messages.
std::string describeFound(tokenReader::status st, const tokenReader& reader);
