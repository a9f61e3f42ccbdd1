#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "setup/config.h"
#include "setup/dataSet.h"
#include "setup/readResult.h"
#include "setup/runOptions.h"

// A study file: one run described by named keys (TOML) in place of the
// positional conf.txt. It names the algorithm and whether the linkage analysis
// follows (together the run mode), the data (the integer-coded files of
// conf.txt, or a labelled table with its hierarchies, imported in memory), every
// parameter by its conf.txt name, the published table and the run's options.
// Paths of inputs are relative to the study file's folder; the result files go
// to the working folder, as with conf.txt.

// A labelled table and how to code it: what the import tool's options say.
struct labelledTableSource {
  std::string file;
  char delimiter = ';';
  std::vector<std::string> columns;  // the table's column names when it has no header
  long skipLines = 0;
  std::string comment;
  std::vector<std::pair<std::string, std::string>> stripSuffixes;  // column, suffix
  std::vector<std::string> qid;
  std::string sensitive;
  std::vector<std::pair<std::string, std::string>> hierarchies;  // column, file
  bool hierarchyDelimiterGiven = false;
  char hierarchyDelimiter = ';';
  std::string codebook;
  bool extendCodebook = false;
  bool keepMissing = false;
  bool allLeaves = false;
  long sample = -1;
  std::string sensitiveGroup;
};

// The run options a study may set; those the command line gives win.
struct studyOptions {
  std::optional<int> threads;
  std::optional<bool> closedForm;
  std::optional<bool> omitMemberLines;
  std::optional<bool> compressViolations;
  std::optional<long long> linkageBudget;
  std::optional<unsigned> seed;
  std::optional<std::vector<std::string>> privacyModels;
  std::optional<double> riskThreshold;
  std::optional<bool> printMeasures;
  std::optional<bool> quiet;
};

struct study {
  std::string path;  // the study file as given
  std::string algorithm;
  bool linkage = false;
  // The configuration: every parameter given or its default, the mode of the
  // algorithm, the input paths resolved against the study's folder. For a
  // labelled table the coded files' names, the counts and (unless given) the
  // sensitive range and the query dimension are filled in by the import.
  config conf;
  bool labelled = false;
  labelledTableSource table;
  studyOptions options;
  std::set<std::string> given;  // the parameter keys the file holds
  std::vector<std::string> inputFiles;  // every file the study reads, the study file first
};

// The run mode of an algorithm with or without the linkage analysis; 0 when
// there is none (signatures with the linkage analysis).
int studyMode(const std::string& algorithm, bool linkage);
// The algorithm names, "anatomy, injector, ...", for messages.
std::string studyAlgorithmList();

// Reads and checks a study file: TOML syntax, every key known, of its type and
// within its range, the data given once ([data] or [table]), the algorithm
// known. Each message names the file, the line and the key. Cross-field checks
// that need the data come after it is read (studyCrossCheck).
readResult<study> readStudy(const std::string& path);
readResult<study> parseStudy(const std::string& text, const std::string& path);

// For coded data: the number of tuples and attributes the data and domain
// files hold, checked against noOfTuple and noOfAttr when the study gives
// them, and filled in when it does not. Empty, or the message line.
std::string studyCountCodedInputs(study& s);

// The checks across keys, on the data read: senLow <= senHigh, both codes of
// the sensitive attribute, l not above the number of distinct sensitive values
// in the table (for the modes that use l). Empty, or the message line.
std::string studyCrossCheck(const study& s, const dataSet& data, bool modeUsesL);

// The run options: the study's, except those the command line gave.
void studyMergeOptions(const study& s, const std::set<std::string>& givenOnCommandLine, runOptions& options);

// The study file of a configuration and its options: every parameter written
// out, input paths made relative to `studyFolder` (the folder the study will
// be in; the configuration's paths are relative to the working folder), the
// options that differ from a run without options. The mode must be a run mode.
std::string formatStudy(const config& conf, const runOptions& options, const std::string& studyFolder);
