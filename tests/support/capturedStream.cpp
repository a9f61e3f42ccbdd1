/*
 * Ties a POSIX memory stream to the lifetime of its buffer.
 */
#include "support/capturedStream.h"

#include <cstdlib>
#include <stdexcept>

// buffer_ and size_ are declared before stream_, so their initial values cannot overwrite what
// open_memstream stores.
capturedStream::capturedStream() : stream_(open_memstream(&buffer_, &size_)) {
  if (!stream_) throw std::runtime_error("open_memstream failed");
}

capturedStream::~capturedStream() {
  // Closing may still write to buffer_, so it is freed afterwards.
  std::fclose(stream_);
  std::free(buffer_);
}

std::string capturedStream::text() {
  std::fflush(stream_);  // brings buffer_ and size_ up to date
  return std::string(buffer_, size_);
}
