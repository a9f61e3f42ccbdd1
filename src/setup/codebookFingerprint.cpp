/*
 * Looks for the fingerprint file beside the data file and accepts it only if it starts with 64
 * hexadecimal digits. A missing file is silent, a malformed one sets the warning.
 */
#include "setup/codebookFingerprint.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "services/textFormat.h"

std::optional<codebookFingerprint> readCodebookFingerprint(const config& conf, std::string& warning) {
  const std::filesystem::path folder = std::filesystem::path(conf.dataFile).parent_path();
  const std::string file = (folder / "codebook.sha256").string();
  std::FILE* in = std::fopen(file.c_str(), "r");
  if (!in) return std::nullopt;
  char text[80] = {};
  const size_t n = std::fread(text, 1, sizeof text - 1, in);
  std::fclose(in);
  std::string digits(text, n < 64 ? n : 64);
  // The 65th character must be a blank or absent: 64 digits at the end of the file pass, 65 digits
  // in a row do not.
  bool valid = digits.size() == 64 && (n == 64 || std::isspace(static_cast<unsigned char>(text[64])));
  for (char& c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) valid = false;
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (!valid) {
    warning = formatText("Warning: %s holds no SHA-256 fingerprint; results.json records no codebook.\n", file.c_str());
    return std::nullopt;
  }
  return codebookFingerprint{file, digits};
}
