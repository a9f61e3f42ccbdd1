// microanon-decode: a table the harness published, back to the labels of the codebook of
// the import that coded its input.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "codebook.h"
#include "commandLine.h"
#include "decoder.h"
#include "records.h"
#include "services/memoryLimits.h"
#include "services/safeFiles.h"
#include "services/sha256.h"

#ifdef MICROANON_HAVE_JSON
#include <fstream>
#include <nlohmann/json.hpp>
#endif

namespace {

namespace fs = std::filesystem;

int fail(const std::string& message) {
  std::fprintf(stderr, "microanon-decode: %s\n", message.c_str());
  return 1;
}

// Writes the whole text; false when the stream refuses it.
bool writeAll(std::FILE* file, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
}

// The codebook fingerprint that results.json of the run that published the
// table records: empty when the file records none. False with `error` when the
// file cannot be read as JSON.
bool recordedFingerprint(const std::string& resultsPath, std::string& sha256, std::string& error) {
#ifdef MICROANON_HAVE_JSON
  std::ifstream in(resultsPath, std::ios::binary);
  if (!in) {
    error = resultsPath + ": cannot be read (" + std::strerror(errno) + ")";
    return false;
  }
  const nlohmann::json results = nlohmann::json::parse(in, nullptr, false);
  if (results.is_discarded()) {
    error = resultsPath + ": not a results.json of the harness (not JSON)";
    return false;
  }
  try {
    const nlohmann::json::json_pointer at("/provenance/codebook/sha256");
    if (results.contains(at) && results[at].is_string()) sha256 = results[at].get<std::string>();
  } catch (const nlohmann::json::exception&) {
    // a results.json of another shape records no fingerprint
  }
  return true;
#else
  error = resultsPath + ": this build reads no results.json (it was built without the JSON library)";
  return false;
#endif
}

// Writes the decoded table to `outPath`: straight into a device or a FIFO,
// otherwise under a fresh temporary name renamed into place when complete, so
// that no partial result stands under the name and nothing is ever written
// through a link.
int writeOut(const std::string& outPath, const std::string& decoded) {
  const nameKind target = targetKindOf(outPath);
  if (target == nameKind::device || target == nameKind::fifo) {
    std::FILE* out = std::fopen(outPath.c_str(), "wb");
    const bool written = out != nullptr && writeAll(out, decoded);
    if (out != nullptr && std::fclose(out) != 0) return fail(outPath + ": cannot be written");
    return written ? 0 : fail(outPath + ": cannot be written");
  }
  const nameKind kind = nameKindOf(outPath);
  if (kind != nameKind::absent && kind != nameKind::regularFile)
    return fail(outPath + ": is " + nameKind_describe(kind) + "; the labelled table is written only as a regular file");
  std::string temporary;
  const int fd = createTemporaryBeside(outPath, temporary);
  std::FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (out == nullptr && fd >= 0) ::close(fd);
  bool written = out != nullptr && writeAll(out, decoded);
  if (out != nullptr) written = std::fclose(out) == 0 && written;
  if (!written || std::rename(temporary.c_str(), outPath.c_str()) != 0) {
    if (fd >= 0) std::remove(temporary.c_str());
    return fail(outPath + ": cannot be written");
  }
  return 0;
}

int decodeMain(int argc, char** argv) {
  std::string codebookPath, tablePath, outPath, resultsPath;
  bool force = false;
  CLI::App app(
      "Turns a table the harness published back into the labels of the codebook of the import\n"
      "that coded its input.\n");
  microanon_tools::prepareCommandLine(app, "microanon-decode",
                                      "microanon-decode --codebook FILE --table FILE [--out FILE]");
  app.add_option("--codebook", codebookPath, "codebook.csv written by microanon-import")->type_name("FILE");
  app.add_option("--table", tablePath, "a published table (outputFile of conf.txt or its sensitive table)")
      ->type_name("FILE");
  app.add_option("--out", outPath, "where the labelled table goes (default: standard output)")->type_name("FILE");
  app.add_option("--results", resultsPath,
                 "results.json of the run that published the table, whose codebook fingerprint the codebook must "
                 "match (default: results.json beside the table, when there is one)")
      ->type_name("FILE");
  app.add_flag("--force", force, "decode even with a codebook whose fingerprint differs from the recorded one");
  const int status = microanon_tools::parseCommandLine(app, argc, argv, {"--codebook", "--table"});
  if (status >= 0) return status;

  std::vector<microanon_tools::AttributeCoding> book;
  std::string error;
  if (!microanon_tools::readCodebook(codebookPath, book, error)) return fail(error);
  // The codebook must be the one that coded the run's data: the run records
  // its fingerprint in results.json.
  const fs::path beside = fs::path(tablePath).parent_path() / "results.json";
  std::error_code ec;
#ifdef MICROANON_HAVE_JSON
  const bool besideTable = fs::exists(beside, ec);
#else
  const bool besideTable = false;  // this build cannot read it: only --results is an error
#endif
  const std::string results = !resultsPath.empty() ? resultsPath : besideTable ? beside.string() : "";
  if (!results.empty()) {
    std::string recorded;
    if (!recordedFingerprint(results, recorded, error)) {
      if (!resultsPath.empty() || !force) return fail(error);
    } else if (recorded.empty() && !resultsPath.empty()) {
      return fail(results + ": records no codebook fingerprint (the run's data came from no import)");
    } else if (!recorded.empty()) {
      std::string actual;
      if (!sha256_ofFile(codebookPath, actual, error)) return fail(codebookPath + ": cannot be read (" + error + ")");
      if (actual != recorded && !force)
        return fail(codebookPath + ": not the codebook that coded the table's data: its SHA-256 fingerprint is " +
                    actual + ", " + results + " records " + recorded + " (--force decodes anyway)");
    }
  }
  std::vector<microanon_tools::Record> table;
  if (!microanon_tools::readRecords(tablePath, microanon_tools::RecordOptions{',', 0, ""}, table, error))
    return fail(error);
  std::string decoded;
  if (!microanon_decode::decodeTable(book, table, tablePath, decoded, error)) return fail(error);

  if (outPath.empty()) return writeAll(stdout, decoded) ? 0 : fail("standard output cannot be written");
  return writeOut(outPath, decoded);
}

}  // namespace

int main(int argc, char** argv) {
  // Running out of memory (a huge line under an address-space limit) is one
  // line like every other failure, and no output is left.
  try {
    return decodeMain(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("microanon-decode: ", stderr);
    std::fputs(memoryLimits_outOfMemoryLine("decoding the table"), stderr);
    return 1;
  }
}
