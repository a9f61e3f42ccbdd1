#pragma once

#include <cstddef>
#include <cstdio>

// An in-memory stream (open_memstream), released with its buffer. The
// parallel solve opens one per set in the job that writes it, so that only
// the sets being solved or waiting to be emitted hold buffers; the listing
// formats a group's member lines into one once for all its records.
class memoryStream {
 public:
  memoryStream() = default;
  ~memoryStream() { reset(); }
  memoryStream(const memoryStream&) = delete;
  memoryStream& operator=(const memoryStream&) = delete;

  // Opens the stream (after reset() when one is open); false when out of memory.
  bool open();
  // Back to no stream and no buffer.
  void reset();
  // Closes the stream; data() and length() then hold everything written.
  void finish();
  // Writes everything written so far (after finish()) to `to`.
  void copyTo(FILE* to) const;

  FILE* stream() const { return stream_; }
  const char* data() const { return buffer_; }
  std::size_t length() const { return length_; }

 private:
  char* buffer_ = nullptr;
  std::size_t length_ = 0;
  FILE* stream_ = nullptr;
};
