#include "services/gzipStream.h"

#include <sys/types.h>
#include <zlib.h>

#include <cstring>
#include <memory>

namespace {

constexpr int kGzipWindowBits = 15 + 16;  // the largest window, with a gzip header and trailer
constexpr std::size_t kChunk = 1 << 16;

struct gzipMember {
  FILE* target = nullptr;
  int level = Z_DEFAULT_COMPRESSION;
  z_stream z{};
  bool started = false;
  bool failed = false;
  unsigned char out[kChunk];

  // Deflates the pending input with `flush`, passing every output chunk on.
  bool pump(int flush) {
    for (;;) {
      z.next_out = out;
      z.avail_out = kChunk;
      const int status = deflate(&z, flush);
      if (status == Z_STREAM_ERROR) return false;
      const std::size_t produced = kChunk - z.avail_out;
      if (produced > 0 && std::fwrite(out, 1, produced, target) != produced) return false;
      if (flush == Z_FINISH ? status == Z_STREAM_END : z.avail_out != 0) return true;
    }
  }
};

ssize_t gzipWrite(void* cookie, const char* data, size_t size) {
  gzipMember& m = *static_cast<gzipMember*>(cookie);
  if (m.failed) return -1;
  if (size == 0) return 0;
  if (!m.started) {
    if (deflateInit2(&m.z, m.level, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      m.failed = true;
      return -1;
    }
    m.started = true;
  }
  m.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  m.z.avail_in = static_cast<uInt>(size);
  if (!m.pump(Z_NO_FLUSH)) {
    m.failed = true;
    return -1;
  }
  return static_cast<ssize_t>(size);
}

int gzipClose(void* cookie) {
  std::unique_ptr<gzipMember> m(static_cast<gzipMember*>(cookie));
  if (!m->started) return m->failed ? -1 : 0;
  m->z.next_in = nullptr;
  m->z.avail_in = 0;
  const bool ok = !m->failed && m->pump(Z_FINISH);
  deflateEnd(&m->z);
  return ok ? 0 : -1;
}

}  // namespace

FILE* openGzipMember(FILE* target, int level) {
  auto member = std::make_unique<gzipMember>();
  member->target = target;
  member->level = level;
  cookie_io_functions_t functions{};
  functions.write = gzipWrite;
  functions.close = gzipClose;
  FILE* stream = fopencookie(member.get(), "w", functions);
  if (stream) member.release();
  return stream;
}

bool gunzipTo(const char* data, std::size_t size, FILE* to) {
  if (size == 0) return true;
  z_stream z{};
  if (inflateInit2(&z, kGzipWindowBits) != Z_OK) return false;
  std::unique_ptr<unsigned char[]> out(new unsigned char[kChunk]);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  std::size_t left = size;
  bool ok = true, ended = false;
  while (ok) {
    if (z.avail_in == 0) {
      if (left == 0) break;
      const std::size_t take = left < (std::size_t{1} << 30) ? left : (std::size_t{1} << 30);
      z.avail_in = static_cast<uInt>(take);
      left -= take;
    }
    z.next_out = out.get();
    z.avail_out = kChunk;
    const int status = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = kChunk - z.avail_out;
    if (produced > 0 && std::fwrite(out.get(), 1, produced, to) != produced) ok = false;
    if (status == Z_STREAM_END) {
      ended = true;
      if (z.avail_in == 0 && left == 0) break;
      ok = ok && inflateReset(&z) == Z_OK;  // the next member starts right after this one
      ended = false;
    } else if (status != Z_OK) {
      ok = false;
    }
  }
  inflateEnd(&z);
  return ok && ended;
}
