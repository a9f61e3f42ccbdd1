#pragma once

#include <optional>
#include <string>
#include <vector>

#include "linkage/violationRun.h"
#include "model/anonymizer.h"
#include "setup/config.h"
#include "setup/dataSet.h"
#include "setup/hierarchy.h"
#include "setup/runOptions.h"

// The one table of run modes. A mode names what it reads and relies on, so
// that the entry checks all of it at start-up, before any result file is
// created, and how it runs: either an evaluating driver of its own, or a
// linkage variant that the violation run takes as its anonymizer.

// The inputs and parameters a mode depends on.
struct modeNeeds {
  bool signatures = false;     // epsilon and delta give the support threshold
  bool l = false;              // l >= 1
  bool workload = false;       // selectivity > 0, noOfQuery >= 0, queryDimension >= 0
  bool infoLoss = false;       // every attribute needs two or more leaf codes
  bool sensitiveSets = false;  // the sensitive-set file is read and checked
};

// A mode's own start-up check: empty when the inputs suit it, otherwise the
// message line to print.
using modeCheck = std::string (*)(const config&, const dataSet&, const std::vector<genHierarchy>&);

// What a mode publishes as its release (see publishedTable.h).
enum class releaseForm { none, bucketization, generalization };

struct modeInfo {
  int mode = 0;
  const char* description = "";
  // The result files the mode writes in the working folder besides
  // results.json and its release ("violate.txt" stands for the listing, which
  // --compress-violations writes as "violate.txt.gz").
  std::vector<const char*> files;
  releaseForm release = releaseForm::none;
  modeNeeds needs;
  modeCheck check = nullptr;
  // How the mode runs: a driver of its own, or the violation run with this
  // variant. A mode with neither is not available in this build.
  void (*run)(runContext&) = nullptr;
  linkageVariant (*linkage)() = nullptr;
  // false for a mode value the violation run knows but the entry does not
  // dispatch (the entry treats it as a mode outside the table).
  bool dispatched = true;
  // The mode publishes a release, whose measures --print-measures and
  // --risk-threshold concern.
  bool publishes = true;
  // The mode's anonymizer is the full-domain search, which --privacy-model sets.
  bool fullDomain = false;

  bool available() const { return run != nullptr || linkage != nullptr; }
};

// Every row of the table, dispatched or not, in mode order.
const std::vector<modeInfo>& modeTable();

// The row of a mode, or nullptr for a mode outside the table.
const modeInfo* findMode(int mode);

// What the start-up check of a mode's inputs finds.
struct inputCheck {
  // Empty when the inputs suit the mode; otherwise the message line to print.
  std::string problem;
  // For a mode that builds signatures and whose epsilon and delta are in
  // range, the support threshold: computed here once, then passed down.
  std::optional<int> sampleThreshold;
};
inputCheck checkModeInputs(const modeInfo& info, const config& conf, const dataSet& data,
                           const std::vector<genHierarchy>& tables);

// Empty when the command-line options suit the mode and its inputs;
// otherwise the message line to print: an option the mode does not use, or
// privacy models that not even the most general generalization satisfies.
std::string checkModeOptions(const modeInfo& info, const runOptions& options, const config& conf,
                             const dataSet& data, const std::vector<genHierarchy>& tables);

// Empty when nothing about the checked inputs deserves a warning; otherwise one
// line for standard error (a support threshold above the number of tuples).
std::string modeWarning(const config& conf, const dataSet& data, std::optional<int> sampleThreshold);

// Empty when the sensitive range senLow ... senHigh holds at least one code of
// the sensitive attribute; otherwise one warning line for standard error (a
// swapped or mistyped range would make every tuple non-sensitive).
std::string sensitiveRangeWarning(const config& conf, const dataSet& data);

// The numbers of the dispatched modes, "30, 31, ...", for messages.
std::string runModeList();
// The numbers of the dispatched linkage modes, "30, 51, ...".
std::string linkageModeList();

// Every result file a run of the mode writes in the working folder, the
// release aside.
std::vector<std::string> modeResultFiles(const modeInfo& info, const runOptions& options);

// Empty when every name the mode writes can take its result (nothing there,
// or a regular file the run replaces) and the release can be written where
// outputFile says; otherwise the message line for the start-up check.
std::string resultNamesProblem(const modeInfo& info, const config& conf, const runOptions& options);

// Runs an available mode on checked inputs.
void runMode(const modeInfo& info, runContext& context);
