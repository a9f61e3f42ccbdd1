/*
 * Collects stdio output in a growing heap buffer that the object owns and frees.
 */
#include "linkage/memoryStream.h"

#include <cstdlib>

bool memoryStream::open() {
  reset();
  stream_ = open_memstream(&buffer_, &length_);
  return stream_ != nullptr;
}

void memoryStream::reset() {
  // fclose may still write to the buffer, so it precedes free.
  finish();
  std::free(buffer_);
  buffer_ = nullptr;
  length_ = 0;
}

void memoryStream::finish() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
}

void memoryStream::copyTo(FILE* to) const {
  if (length_ > 0) std::fwrite(buffer_, 1, length_, to);
}
