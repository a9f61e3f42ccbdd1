#pragma once

#include <optional>
#include <string>

#include "setup/config.h"

// The fingerprint of the codebook that coded the run's data: the import writes
// "codebook.sha256" (as sha256sum prints it: 64 hexadecimal digits, two
// blanks, "codebook.csv") beside the data file and its codebook, and the run
// records it in results.json, so that a published table can be checked
// against the codebook it is decoded with.
struct codebookFingerprint {
  std::string file;    // the fingerprint file, as found
  std::string sha256;  // 64 lower-case hexadecimal digits
};

// The fingerprint beside conf.dataFile; none when there is no such file. A
// file that holds no fingerprint gives none and a warning line in `warning`.
std::optional<codebookFingerprint> readCodebookFingerprint(const config& conf, std::string& warning);
