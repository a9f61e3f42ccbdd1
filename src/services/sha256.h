#pragma once

#include <string>
#include <string_view>

// SHA-256 (FIPS 180-4) as 64 lower-case hexadecimal digits, the form sha256sum
// prints: of bytes in memory, and of a file's content (empty when the file
// cannot be read). Used to record which inputs a result came from.
std::string sha256HexOfBytes(std::string_view bytes);
std::string sha256Hex(const std::string& path);
