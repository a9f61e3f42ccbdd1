#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// SHA-256 (FIPS 180-4): the fingerprint of a file, as `sha256sum` prints it,
// lower-case hexadecimal. Used to tie a coded table to the codebook of the
// import that coded it, and to record what a run read.
class sha256 {
 public:
  sha256();
  void update(const void* data, std::size_t size);
  // The digest of everything given; the object is then spent.
  std::array<std::uint8_t, 32> finish();

 private:
  void compress(const std::uint8_t* block);
  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> block_{};
  std::size_t used_ = 0;     // bytes in block_
  std::uint64_t total_ = 0;  // bytes given
};

// The 64 hexadecimal digits of a digest.
std::string sha256_hex(const std::array<std::uint8_t, 32>& digest);
// The fingerprint of a text.
std::string sha256_ofText(const std::string& text);
// The fingerprint of a file, read in pieces; false with the system's reason
// in `error` when it cannot be read.
bool sha256_ofFile(const std::string& path, std::string& hex, std::string& error);
