#pragma once

#include <set>
#include <string>

#include "setup/runOptions.h"

// What the command line asks for: a run of conf.txt in the working folder
// (the default) or of a study file (`microanon run STUDY`), the options of the
// run, and the two conversions between the two forms.
struct commandLine {
  runOptions options;
  std::set<std::string> given;  // the options the command line gives ("--threads", ...)
  std::string studyPath;        // run STUDY: the study file
  std::string writeConf;        // run STUDY --write-conf DIR: write conf.txt and its inputs to DIR
  std::string writeStudy;       // --write-study FILE: write the study of conf.txt to FILE
  std::string text;             // the command line as given, for results.json
};

// Parses the harness's command line. Returns -1 when the run goes ahead,
// otherwise the exit status to end with at once: 0 after printing the help
// (--help) or the version (--version), 1 after printing one line on an
// unknown option, a missing or malformed value or a stray argument, or a
// malformed MICROANON_LINKAGE_BUDGET.
int parseCommandLine(int argc, const char* const* argv, commandLine& line);

// The environment's linkage budget: `value` (null or empty: not set) must be
// a whole number from 1 to runOptions::maxLinkageBudget, digits only. It
// raises `budget` when it is larger and --linkage-budget was not given;
// a smaller value leaves it. Returns the message line for a malformed value,
// otherwise an empty text.
std::string applyLinkageBudgetVariable(const char* value, bool optionGiven, long long& budget);
