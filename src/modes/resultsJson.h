#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "setup/codebookFingerprint.h"
#include "setup/config.h"
#include "setup/runOptions.h"

// How a run came about, for its results to be traced back and repeated: the
// command line, the study file (if any), the options in force, the worker
// threads, the seed, every input file with its SHA-256, and the wall and
// processor time of each phase of the run.
struct runProvenance {
  std::string commandLine;
  std::string study;  // the study file, or empty for a run of conf.txt
  runOptions options;
  int threads = 1;  // worker threads of the linkage analysis, as resolved
  std::vector<std::pair<std::string, std::string>> inputs;  // path, SHA-256
  struct phase {
    std::string name;
    double wallSeconds = 0;
    float userSeconds = 0;
    float systemSeconds = 0;
  };
  std::vector<phase> phases;
};

// results.json in the working folder, written at the end of a run that
// finished: the version, the mode, the configuration as read (before any
// frame changes it), the sample threshold of the signatures (for a mode that
// builds them), every figure the frames recorded (src/services/figures.h),
// dotted names as nested objects, and the run's provenance with the facts
// recorded about its course (recordRunFact) and the fingerprint of the
// codebook that coded the data, when the import left one beside the data file
// ("provenance.codebook": {"fingerprint_file", "sha256"}). Written under a temporary name and renamed,
// like the published table; a run that stops on an error writes none. A
// build without the JSON library writes none at all.
void writeResultsFile(const config& asRead, std::optional<int> sampleThreshold, const runProvenance& provenance,
                      const std::optional<codebookFingerprint>& codebook = std::nullopt);
