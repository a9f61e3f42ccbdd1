#include "services/gzipStream.h"

#include <sys/types.h>
#include <zlib.h>

#include <algorithm>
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

// The stream's write function. On failure it returns 0, never a negative
// count: the C library adds what this function returns to its own counts, and
// a negative value makes it copy from beyond the caller's data. The stream is
// then marked in error, and every later write and the close fail as well.
ssize_t gzipWrite(void* cookie, const char* data, size_t size) {
  gzipMember& m = *static_cast<gzipMember*>(cookie);
  if (m.failed) return 0;
  if (size == 0) return 0;
  if (!m.started) {
    if (deflateInit2(&m.z, m.level, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      m.failed = true;
      return 0;
    }
    m.started = true;
  }
  // zlib counts its input in 32 bits: a larger write goes in parts.
  for (size_t done = 0; done < size;) {
    const size_t part = std::min(size - done, size_t{1} << 30);
    m.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + done));
    m.z.avail_in = static_cast<uInt>(part);
    if (!m.pump(Z_NO_FLUSH)) {
      m.failed = true;
      return 0;
    }
    done += part;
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

struct gzipInflater::state {
  z_stream z{};
  bool started = false;
  bool ok = true;
  bool ended = true;  // no member begun, or the last one complete
  unsigned char out[kChunk];
};

gzipInflater::gzipInflater(FILE* to) : to_(to), state_(std::make_unique<state>()) {}

gzipInflater::~gzipInflater() {
  if (state_->started) inflateEnd(&state_->z);
}

bool gzipInflater::feed(const char* data, std::size_t size) {
  state& st = *state_;
  if (!st.ok || size == 0) return st.ok;
  if (!st.started) {
    if (inflateInit2(&st.z, kGzipWindowBits) != Z_OK) return st.ok = false;
    st.started = true;
  }
  std::size_t left = size;
  st.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  st.z.avail_in = 0;
  while (st.ok) {
    if (st.z.avail_in == 0) {
      if (left == 0) break;
      const std::size_t take = std::min(left, std::size_t{1} << 30);
      st.z.avail_in = static_cast<uInt>(take);
      left -= take;
    }
    st.z.next_out = st.out;
    st.z.avail_out = kChunk;
    const int status = inflate(&st.z, Z_NO_FLUSH);
    const std::size_t produced = kChunk - st.z.avail_out;
    if (produced > 0 && std::fwrite(st.out, 1, produced, to_) != produced) st.ok = false;
    if (status == Z_STREAM_END) {
      st.ended = true;
      st.ok = st.ok && inflateReset(&st.z) == Z_OK;  // the next member starts right after this one
    } else if (status == Z_OK) {
      st.ended = false;  // inside a member until its end is seen
    } else {
      st.ok = false;
    }
  }
  return st.ok;
}

bool gzipInflater::finish() { return state_->ok && state_->ended; }

bool gunzipTo(const char* data, std::size_t size, FILE* to) {
  gzipInflater inflater(to);
  return inflater.feed(data, size) && inflater.finish();
}
