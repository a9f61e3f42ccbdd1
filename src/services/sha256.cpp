/*
 * Computes SHA-256 digests of bytes in memory or of a file, as 64 lower-case hexadecimal digits.
 * Both entry points feed one local state object, which collects input into 64-byte blocks, folds
 * each full block into eight running words, and pads the last block when finished. A state serves
 * one digest only, because finishing runs the padding through the same path as the data.
 */
#include "services/sha256.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr std::array<uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie between 1 and 31, since a shift by 32 is undefined; the calls here use 2 to 25.
uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// The hash state over a stream of bytes, fed in pieces of any size.
class sha256State {
 public:
  // On return used_ is below 64, because a full block is compressed at once. Adding 100 bytes to
  // an empty state compresses the first 64 and leaves 36 waiting in block_.
  void add(const unsigned char* data, size_t size) {
    length_ += size;
    while (size > 0) {
      const size_t take = std::min(size, block_.size() - used_);
      std::copy(data, data + take, block_.begin() + used_);
      used_ += take;
      data += take;
      size -= take;
      if (used_ == block_.size()) {
        compress();
        used_ = 0;
      }
    }
  }

  std::string finish() {
    // Taken before the padding, because add() counts padding bytes in length_ too.
    const uint64_t bits = static_cast<uint64_t>(length_) * 8;
    const unsigned char one = 0x80, zero = 0;
    // The 0x80 byte and zeros bring the block to 56 bytes, leaving 8 for the length. Three bytes
    // of input take 52 zeros and end in one block; 60 bytes pass the 56 mark, so the zeros
    // complete that block and run on into a second.
    add(&one, 1);
    while (used_ != 56) add(&zero, 1);
    unsigned char tail[8];
    // Most significant byte first: a length of 24 bits puts 24 in tail[7] and zeros before it.
    // These 8 bytes fill the block, so add() compresses it and hash_ is final.
    for (int i = 0; i < 8; ++i) tail[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    add(tail, 8);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint32_t word : hash_)
      for (int shift = 28; shift >= 0; shift -= 4) hex += digits[(word >> shift) & 0xf];
    return hex;
  }

 private:
  // Reads block_ as 16 big-endian words, whatever the machine's byte order, and stretches them to
  // 64, one per round. Sums wrap modulo 2^32, as the algorithm requires.
  void compress() {
    uint32_t w[64];
    for (int t = 0; t < 16; ++t)
      w[t] = static_cast<uint32_t>(block_[4 * t]) << 24 | static_cast<uint32_t>(block_[4 * t + 1]) << 16 |
             static_cast<uint32_t>(block_[4 * t + 2]) << 8 | static_cast<uint32_t>(block_[4 * t + 3]);
    for (int t = 16; t < 64; ++t) {
      const uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
      const uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t a = hash_[0], b = hash_[1], c = hash_[2], d = hash_[3], e = hash_[4], f = hash_[5], g = hash_[6],
             h = hash_[7];
    for (int t = 0; t < 64; ++t) {
      const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[t] + w[t];
      const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // The shift runs from h down to a, so that each variable is copied before it is overwritten.
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // Adding to the old words, rather than replacing them, chains this block to those before it.
    hash_[0] += a;
    hash_[1] += b;
    hash_[2] += c;
    hash_[3] += d;
    hash_[4] += e;
    hash_[5] += f;
    hash_[6] += g;
    hash_[7] += h;
  }

  std::array<uint32_t, 8> hash_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<unsigned char, 64> block_{};
  size_t used_ = 0;
  uint64_t length_ = 0;
};

}  // namespace

std::string sha256HexOfBytes(std::string_view bytes) {
  sha256State state;
  state.add(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return state.finish();
}

std::string sha256Hex(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // An empty result means the file could not be opened or read. An empty file still gives a full
  // digest, so the two cannot be confused.
  if (file == nullptr) return {};
  sha256State state;
  std::vector<unsigned char> buffer(1 << 16);
  size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) state.add(buffer.data(), n);
  // fread returns 0 at the end of the file and on an error alike, so the stream is asked which it
  // was, before fclose ends its use. A partial read thus never yields a digest.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return {};
  return state.finish();
}
