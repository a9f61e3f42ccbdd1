// microanon-import: turns a labelled table and label-path hierarchies into the integer-coded
// input files of the harness (data, domain, generalization, sensitive-set, conf.txt) and a
// codebook that maps every code back to its label.
#include <cstdio>
#include <new>
#include <string>

#include "importCommandLine.h"
#include "importer.h"
#include "services/memoryLimits.h"

namespace {

// Returns the exit status, so that main can report an error and leave in one statement.
int fail(const std::string& message) {
  std::fprintf(stderr, "microanon-import: %s\n", message.c_str());
  return 1;
}

int importMain(int argc, char** argv) {
  microanon_import::ImportOptions options;
  const int status = microanon_import::parseImportCommandLine(argc, argv, options);
  if (status >= 0) return status;

  microanon_import::ImportResult result;
  std::string error;
  if (!microanon_import::runImport(options, result, error)) return fail(error);
  for (const std::string& warning : result.warnings)
    std::fprintf(stderr, "microanon-import: warning: %s\n", warning.c_str());
  if (!microanon_import::writeOutputs(options.outDir, result.files, error)) return fail(error);
  std::printf("%s\n", result.summary.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Running out of memory (a huge field under an address-space limit) is one
  // line like every other failure; nothing has been written by then, or the
  // replacement has been rolled back.
  try {
    return importMain(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("microanon-import: ", stderr);
    std::fputs(memoryLimits_outOfMemoryLine("importing the table"), stderr);
    return 1;
  }
}
