/*
 * Stores the signature sets solved by one shard in a binary part file and reads them back for a
 * merge. The writer puts out a text header, then one tagged entry per set, then a trailer with
 * counts. Before merging, the check reads just the header and trailer of each part and compares
 * digests, shard numbers and set counts. The reader then streams the entries in the order they
 * were written. The writer, the reader and the trailer size have to agree on every field's width
 * and order, so a change to one needs the same change in the others.
 */
#include "linkage/shardFile.h"

#include <cstring>
#include <map>

#include "services/textFormat.h"

namespace {

constexpr const char* kMagic = "microanon linkage part 1\n";
constexpr char kSetTag = 'S';
constexpr char kEndTag = 'E';
constexpr const char* kEndMark = "end\n";
// Tag, two 8-byte counts and the 4-byte end mark make 21 bytes, the exact output of finish(). The
// header check seeks back by this amount.
constexpr long kTrailerSize = 1 + 8 + 8 + 4;

// Takes the running hash and returns the new one, so data fed in several calls hashes the same as
// in one. The unsigned cast keeps bytes from 0x80 up from being sign-extended into the high bits.
std::uint64_t fnv(std::uint64_t h, const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) h = (h ^ static_cast<unsigned char>(data[i])) * 1099511628211ull;
  return h;
}

std::uint64_t fnvLength(std::uint64_t h, std::uint64_t length) {
  char bytes[8];
  // The bytes are taken by shifting, so the digest does not depend on the machine's byte order.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((length >> (8 * i)) & 0xffu);
  return fnv(h, bytes, 8);
}

bool readExactly(FILE* f, std::string& out, std::uint64_t length) {
  // Guards against a length that no part can hold before allocating for it.
  if (length > (1ull << 40)) return false;
  out.resize(static_cast<std::size_t>(length));
  // A zero length succeeds without reading. A short read fails but leaves out at its full
  // requested size, so its content counts only on true.
  return length == 0 || std::fread(out.data(), 1, out.size(), f) == out.size();
}

// Width may be at most 8, the size of the buffer. On a short read v keeps its old value.
bool readFixed(FILE* f, std::uint64_t& v, int width) {
  unsigned char b[8];
  if (std::fread(b, 1, width, f) != static_cast<std::size_t>(width)) return false;
  v = 0;
  // Starts at the last byte, the most significant: bytes 01 02 with width 2 give 0x0201 = 513.
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | b[i];
  return true;
}

// The newline stays in the line, which the comparison with kMagic relies on. A last line without a
// newline counts as a failure.
bool readLine(FILE* f, std::string& line) {
  line.clear();
  for (int c; (c = std::fgetc(f)) != EOF;) {
    line.push_back(static_cast<char>(c));
    if (c == '\n') return true;
    // Stops early on a binary file that has no newline near its start.
    if (line.size() > 200) return false;
  }
  return false;
}

// Reads the three header lines; empty when they are sound.
std::string readHeaderLines(FILE* f, const std::string& path, shardPartHeader& h) {
  std::string line;
  if (!readLine(f, line) || line != kMagic) return formatText("%s: not a linkage part of microanon", path.c_str());
  char digest[64] = {0}, rest = 0;
  // The %c picks up the character right after N. "shard 2 4" and a newline pass, while "shard 2
  // 4x" leaves 'x' in rest and is rejected.
  if (!readLine(f, line) || std::sscanf(line.c_str(), "shard %d %d%c", &h.shard, &h.shards, &rest) != 3 ||
      rest != '\n' || h.shards < 1 || h.shard < 1 || h.shard > h.shards)
    return formatText("%s: malformed shard line", path.c_str());
  // The width 63 leaves room for the terminating zero in digest.
  if (!readLine(f, line) || std::sscanf(line.c_str(), "digest %63s", digest) != 1)
    return formatText("%s: malformed digest line", path.c_str());
  h.digest = digest;
  return {};
}

}  // namespace

void byteWriter::fixed(std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i) bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
}

void byteWriter::f32(float v) {
  std::uint32_t bits;
  // Copies the bit pattern, so the value read back is bit for bit the one written, with no decimal
  // rounding.
  std::memcpy(&bits, &v, sizeof bits);
  fixed(bits, 4);
}

void byteWriter::f64(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  fixed(bits, 8);
}

void byteWriter::text(const std::string& v) {
  i64(static_cast<std::int64_t>(v.size()));
  bytes_ += v;
}

std::uint64_t byteReader::fixed(int width) {
  // The failure is sticky: once ok_ is false, later reads return 0 without moving p_. A caller can
  // therefore decode a whole record and test ok() once at the end.
  if (!ok_ || end_ - p_ < width) {
    ok_ = false;
    return 0;
  }
  std::uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p_[i]);
  p_ += width;
  return v;
}

std::uint8_t byteReader::u8() { return static_cast<std::uint8_t>(fixed(1)); }

float byteReader::f32() {
  const auto bits = static_cast<std::uint32_t>(fixed(4));
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

double byteReader::f64() {
  const std::uint64_t bits = fixed(8);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::string byteReader::text() {
  const std::uint64_t length = fixed(8);
  // The length is compared with the bytes left before the string is built, so a corrupt huge
  // length fails instead of allocating.
  if (!ok_ || static_cast<std::uint64_t>(end_ - p_) < length) {
    ok_ = false;
    return {};
  }
  std::string v(p_, static_cast<std::size_t>(length));
  p_ += length;
  return v;
}

std::string shardFile_digest(const std::vector<std::string>& files, const std::string& extra) {
  std::uint64_t h = 1469598103934665603ull;
  std::vector<char> buffer(1 << 16);
  for (const std::string& path : files) {
    h = fnv(h, path.empty() ? "" : "file", 4);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
      h = fnv(h, "unreadable", 10);
      continue;
    }
    std::uint64_t length = 0;
    // The chunk size has no effect on the hash, since fnv continues from the previous state.
    for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0; length += got)
      h = fnv(h, buffer.data(), got);
    std::fclose(f);
    // The length marks where each file ends, so moving bytes from one file to the next changes the
    // digest.
    h = fnvLength(h, length);
  }
  h = fnv(h, extra.data(), extra.size());
  // Zero padding keeps the text at 16 digits, so digests can be compared as strings.
  return formatText("%016llx", static_cast<unsigned long long>(h));
}

shardPartWriter::shardPartWriter(FILE* file, int shard, int shards, const std::string& digest) : file_(file) {
  std::fprintf(file_, "%s", kMagic);
  std::fprintf(file_, "shard %d %d\n", shard, shards);
  std::fprintf(file_, "digest %s\n", digest.c_str());
}

void shardPartWriter::addSet(long long ordinal, int size, int index, const std::string& lines,
                             const std::string& records, const std::string& contribution) {
  // The entry is assembled in memory and written in one call. The field order must match
  // shardPartReader::next.
  byteWriter w;
  w.u8(kSetTag);
  w.i64(ordinal);
  w.i32(size);
  w.i32(index);
  w.text(lines);
  w.text(records);
  w.text(contribution);
  std::fwrite(w.bytes().data(), 1, w.bytes().size(), file_);
  ++written_;
}

// Call once, after the last addSet. The trailer is located from the end of the file, so nothing
// may be written behind it.
void shardPartWriter::finish(long long totalSets) {
  byteWriter w;
  w.u8(kEndTag);
  w.i64(written_);
  w.i64(totalSets);
  std::fwrite(w.bytes().data(), 1, w.bytes().size(), file_);
  std::fputs(kEndMark, file_);
}

std::string shardFile_partPath(const std::string& folder) {
  if (folder.empty()) return kShardPartName;
  // "out" and "out/" both give "out/linkage-part.bin".
  return folder + (folder.back() == '/' ? "" : "/") + kShardPartName;
}

std::string shardFile_readHeader(const std::string& path, shardPartHeader& h) {
  h.path = path;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return formatText("%s cannot be opened: no shard part there", path.c_str());
  std::string error = readHeaderLines(f, path, h);
  if (error.empty()) {
    std::uint64_t written = 0, total = 0;
    std::string end;
    // A file shorter than the trailer makes the seek fail and is reported as incomplete. An 'E'
    // can occur by chance at this position in a truncated part, so the end mark is checked as
    // well.
    const int tag = std::fseek(f, -kTrailerSize, SEEK_END) == 0 ? std::fgetc(f) : EOF;
    if (tag != kEndTag || !readFixed(f, written, 8) || !readFixed(f, total, 8) || !readExactly(f, end, 4) ||
        end != kEndMark)
      error = formatText("%s: the part is incomplete (its shard did not finish)", path.c_str());
    h.written = static_cast<long long>(written);
    h.totalSets = static_cast<long long>(total);
  }
  std::fclose(f);
  return error;
}

std::string shardFile_checkParts(const std::vector<std::string>& folders, const std::string& digest,
                                 std::vector<shardPartHeader>& headers) {
  std::map<int, shardPartHeader> byShard;
  const shardPartHeader* first = nullptr;
  shardPartHeader firstHeader;
  for (const std::string& folder : folders) {
    shardPartHeader h;
    if (std::string error = shardFile_readHeader(shardFile_partPath(folder), h); !error.empty()) return error;
    if (h.digest != digest)
      return formatText("%s: shard %d/%d was run on other inputs or with other options than this run",
                        h.path.c_str(), h.shard, h.shards);
    if (!first) {
      // Keeps a copy because h is gone after this pass, while later parts are still compared with
      // the first.
      firstHeader = h;
      first = &firstHeader;
    } else if (h.shards != first->shards || h.totalSets != first->totalSets) {
      return formatText("%s is shard %d/%d, but %s is shard %d/%d", h.path.c_str(), h.shard, h.shards,
                        first->path.c_str(), first->shard, first->shards);
    }
    if (auto it = byShard.find(h.shard); it != byShard.end())
      return formatText("shard %d/%d is given twice: %s and %s", h.shard, h.shards, it->second.path.c_str(),
                        h.path.c_str());
    byShard[h.shard] = h;
  }
  long long written = 0;
  // Each shard number is within 1 to N and duplicates were refused, so this walk finds the gaps
  // and appends the headers in shard order. It does not clear headers first, so the caller passes
  // an empty vector.
  for (int k = 1; k <= first->shards; ++k) {
    auto it = byShard.find(k);
    if (it == byShard.end()) return formatText("shard %d/%d is missing", k, first->shards);
    written += it->second.written;
    headers.push_back(it->second);
  }
  // Two parts holding 5 and 4 sets pass only if the total is 9.
  if (written != first->totalSets)
    return formatText("the parts hold %lld signature sets of %lld", written, first->totalSets);
  return {};
}

shardPartReader::~shardPartReader() {
  if (file_) std::fclose(file_);
}

// Clearing the source leaves one owner, so the file is closed once.
shardPartReader::shardPartReader(shardPartReader&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }

std::string shardPartReader::open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return formatText("%s cannot be opened", path.c_str());
  shardPartHeader h;
  // The file is left positioned at the first entry, where next() goes on. The header values
  // themselves are discarded.
  return readHeaderLines(file_, path, h);
}

bool shardPartReader::next(shardSetEntry& e) {
  // The end tag, the end of the file and an unknown tag all return false alike. Telling a finished
  // part from a truncated one is left to shardFile_readHeader.
  if (!file_ || std::fgetc(file_) != kSetTag) return false;
  std::uint64_t ordinal, size, index, length;
  if (!readFixed(file_, ordinal, 8) || !readFixed(file_, size, 4) || !readFixed(file_, index, 4)) return false;
  e.ordinal = static_cast<long long>(ordinal);
  e.size = static_cast<int>(size);
  e.index = static_cast<int>(index);
  // The three strings follow in the order addSet wrote them. A failure midway leaves the entry
  // partly filled, so use it only after true.
  for (std::string* s : {&e.lines, &e.records, &e.contribution})
    if (!readFixed(file_, length, 8) || !readExactly(file_, *s, length)) return false;
  return true;
}
