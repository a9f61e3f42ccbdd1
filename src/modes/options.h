#pragma once

#include <string>

#include "setup/runOptions.h"

// Parses the harness's command line into `options`. Returns -1 when the run
// goes ahead, otherwise the exit status to end with at once: 0 after printing
// the help (--help) or the version (--version), 1 after printing one line on
// an unknown option, a missing or malformed value or a stray argument, or a
// malformed MICROANON_LINKAGE_BUDGET.
int parseRunOptions(int argc, const char* const* argv, runOptions& options);

// The environment's linkage budget: `value` (null or empty: not set) must be
// a whole number from 1 to runOptions::maxLinkageBudget, digits only. It
// raises `budget` when it is larger and --linkage-budget was not given;
// a smaller value leaves it. Returns the message line for a malformed value,
// otherwise an empty text.
std::string applyLinkageBudgetVariable(const char* value, bool optionGiven, long long& budget);
