// The import tool's command line.
#pragma once

#include "importOptions.h"

namespace microanon_import {

// Parses the command line into `options`. Returns -1 when the import goes ahead, otherwise
// the exit status to end with at once: 0 after printing the help (--help) or the version
// (--version), 1 after printing one line on an unknown option, a missing or malformed value,
// a missing --table or --out, or --sensitive-range with --sensitive-group.
int parseImportCommandLine(int argc, const char* const* argv, ImportOptions& options);

}  // namespace microanon_import
