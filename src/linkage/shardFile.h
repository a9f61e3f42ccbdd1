#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The part of a linkage analysis that one shard solved ("linkage-part.bin" in
// its folder), and what the merge reads back. The file is generic: per
// signature set, in set order, the lines the set printed, its records for
// the violation listing (one gzip member) and an opaque contribution that
// the analysis itself encodes (calViolation.cpp), so that anything a set
// adds to the run's totals travels with it.
//
// Layout: three text lines ("microanon linkage part 1", "shard K N",
// "digest HEX"), then per set 'S', its place among all sets (8 bytes), its
// signature size and index (4 bytes each) and three length-prefixed byte
// strings (8-byte lengths); at the end 'E', the number of sets written, the
// number of sets of the whole analysis (8 bytes each) and "end\n". Integers
// are little-endian. A part without the end was cut short: its shard did not
// finish.

constexpr const char* kShardPartName = "linkage-part.bin";

// Bytes in, bytes out, little-endian.
class byteWriter {
 public:
  void u8(std::uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
  void i32(std::int32_t v) { fixed(static_cast<std::uint32_t>(v), 4); }
  void i64(std::int64_t v) { fixed(static_cast<std::uint64_t>(v), 8); }
  void f32(float v);
  void f64(double v);
  void text(const std::string& v);  // length, then the bytes
  const std::string& bytes() const { return bytes_; }
  std::string take() { return std::move(bytes_); }

 private:
  void fixed(std::uint64_t v, int width);
  std::string bytes_;
};

class byteReader {
 public:
  byteReader(const char* data, std::size_t size) : p_(data), end_(data + size) {}
  explicit byteReader(const std::string& s) : byteReader(s.data(), s.size()) {}
  // Each returns 0 (or empty) once the bytes have run out; ok() then says so.
  std::uint8_t u8();
  std::int32_t i32() { return static_cast<std::int32_t>(fixed(4)); }
  std::int64_t i64() { return static_cast<std::int64_t>(fixed(8)); }
  float f32();
  double f64();
  std::string text();
  bool ok() const { return ok_; }
  bool atEnd() const { return p_ == end_; }

 private:
  std::uint64_t fixed(int width);
  const char* p_;
  const char* end_;
  bool ok_ = true;
};

// A digest (64-bit FNV-1a, as 16 hexadecimal digits) of the bytes of
// `files`, each with its length, and of `extra`. A file that cannot be read
// adds a mark of its own.
std::string shardFile_digest(const std::vector<std::string>& files, const std::string& extra);

// Writes a shard's part as the sets come, in set order.
class shardPartWriter {
 public:
  // `file`: open for writing (a result file of the run).
  shardPartWriter(FILE* file, int shard, int shards, const std::string& digest);
  void addSet(long long ordinal, int size, int index, const std::string& lines, const std::string& records,
              const std::string& contribution);
  // The end, with the number of sets of the whole analysis.
  void finish(long long totalSets);
  long long written() const { return written_; }

 private:
  FILE* file_;
  long long written_ = 0;
};

struct shardPartHeader {
  std::string path;
  int shard = 0, shards = 0;
  std::string digest;
  long long written = 0, totalSets = 0;
};

// The path of the part in a shard folder.
std::string shardFile_partPath(const std::string& folder);

// Reads a part's header and end. Empty when they are sound; otherwise the
// message line.
std::string shardFile_readHeader(const std::string& path, shardPartHeader& header);

// The merge's check of its parts at start-up: every folder holds a complete
// part made with `digest`, all of the same N, every shard 1 .. N exactly once,
// and together they hold every set. Empty when they do; otherwise the message
// line. On success `headers` holds the parts in shard order.
std::string shardFile_checkParts(const std::vector<std::string>& folders, const std::string& digest,
                                 std::vector<shardPartHeader>& headers);

struct shardSetEntry {
  long long ordinal = 0;
  int size = 0, index = 0;
  std::string lines, records, contribution;
};

// Reads a part's sets one after another.
class shardPartReader {
 public:
  shardPartReader() = default;
  ~shardPartReader();
  shardPartReader(const shardPartReader&) = delete;
  shardPartReader& operator=(const shardPartReader&) = delete;
  shardPartReader(shardPartReader&& other) noexcept;

  // Empty when the part opened and its header was read; otherwise the message.
  std::string open(const std::string& path);
  // The next set; false at the end or on a malformed entry.
  bool next(shardSetEntry& entry);

 private:
  FILE* file_ = nullptr;
};
