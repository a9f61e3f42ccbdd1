// microanon-import: turns a labelled table and label-path hierarchies into the integer-coded
// input files of the harness (data, domain, generalization, sensitive-set, conf.txt) and a
// codebook that maps every code back to its label.
#include <cstdio>
#include <string>

#include "importCommandLine.h"
#include "importer.h"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "microanon-import: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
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
