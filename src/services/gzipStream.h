#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

// A write-only stream that compresses what is written to it and passes the
// compressed bytes on to `target` (a file or an in-memory stream), as one
// gzip member at `level` (zlib's levels: -1 its default, 1 fastest .. 9). Closing it (fclose) finishes the
// member; `target` stays open. A stream that received no byte adds nothing
// to `target`, not even an empty member.
//
// gzip members written one after another form one valid gzip file whose
// decompression is the concatenation of what each member received, so a
// listing compressed part by part decompresses to the listing itself.
FILE* openGzipMember(FILE* target, int level = -1);

// Decompresses gzip data of one or more members and writes the result to
// `to`; false when the data are not complete gzip members.
bool gunzipTo(const char* data, std::size_t size, FILE* to);

// The same for data that arrive in parts: feed() each part in order, then
// finish() says whether they were complete gzip members and all went out.
class gzipInflater {
 public:
  explicit gzipInflater(FILE* to);
  ~gzipInflater();
  gzipInflater(const gzipInflater&) = delete;
  gzipInflater& operator=(const gzipInflater&) = delete;
  bool feed(const char* data, std::size_t size);
  bool finish();

 private:
  struct state;
  FILE* to_;
  std::unique_ptr<state> state_;
};
