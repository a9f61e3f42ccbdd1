// microanon-decode: a table the harness published, back to the labels of the codebook of
// the import that coded its input.
#include <cstdio>
#include <string>
#include <vector>

#include "codebook.h"
#include "commandLine.h"
#include "decoder.h"
#include "records.h"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "microanon-decode: %s\n", message.c_str());
  return 1;
}

// Writes the whole text; false when the stream refuses it.
bool writeAll(std::FILE* file, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string codebookPath, tablePath, outPath;
  CLI::App app(
      "Turns a table the harness published back into the labels of the codebook of the import\n"
      "that coded its input.\n");
  microanon_tools::prepareCommandLine(app, "microanon-decode",
                                      "microanon-decode --codebook FILE --table FILE [--out FILE]");
  app.add_option("--codebook", codebookPath, "codebook.csv written by microanon-import")->type_name("FILE");
  app.add_option("--table", tablePath, "a published table (outputFile of conf.txt or its sensitive table)")
      ->type_name("FILE");
  app.add_option("--out", outPath, "where the labelled table goes (default: standard output)")->type_name("FILE");
  const int status = microanon_tools::parseCommandLine(app, argc, argv, {"--codebook", "--table"});
  if (status >= 0) return status;

  std::vector<microanon_tools::AttributeCoding> book;
  std::string error;
  if (!microanon_tools::readCodebook(codebookPath, book, error)) return fail(error);
  std::vector<microanon_tools::Record> table;
  if (!microanon_tools::readRecords(tablePath, microanon_tools::RecordOptions{',', 0, ""}, table, error))
    return fail(error);
  std::string decoded;
  if (!microanon_decode::decodeTable(book, table, tablePath, decoded, error)) return fail(error);

  if (outPath.empty()) return writeAll(stdout, decoded) ? 0 : fail("standard output cannot be written");
  // Under a temporary name, renamed when complete: no partial result.
  const std::string temporary = outPath + ".partial";
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  bool written = out != nullptr && writeAll(out, decoded);
  if (out != nullptr) written = std::fclose(out) == 0 && written;
  if (!written || std::rename(temporary.c_str(), outPath.c_str()) != 0) {
    std::remove(temporary.c_str());
    return fail(outPath + ": cannot be written");
  }
  return 0;
}
