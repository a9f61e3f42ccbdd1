#pragma once

#include <cstdio>
#include <string>

// An in-memory FILE* for code that writes to a stream it is given: text()
// returns everything written so far and may be called more than once.
class capturedStream {
 public:
  capturedStream();
  ~capturedStream();
  capturedStream(const capturedStream&) = delete;
  capturedStream& operator=(const capturedStream&) = delete;

  FILE* stream() const { return stream_; }
  std::string text();

 private:
  char* buffer_ = nullptr;
  size_t size_ = 0;
  FILE* stream_ = nullptr;
};

// What `write` prints to the stream it is handed.
template <class Writer>
std::string printedBy(Writer&& write) {
  capturedStream s;
  write(s.stream());
  return s.text();
}
