#pragma once

#include "setup/runOptions.h"

// Parses the harness's command line into `options`. Returns -1 when the run
// goes ahead, otherwise the exit status to end with at once: 0 after printing
// the help (--help) or the version (--version), 1 after printing one line on
// an unknown option, a missing or malformed value or a stray argument.
int parseRunOptions(int argc, const char* const* argv, runOptions& options);
