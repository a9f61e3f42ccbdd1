#pragma once

#include <string>
#include <vector>

// The harness's command-line options, as the run's subsystems see them. The
// defaults are a run without options. The command line is parsed in the
// composition layer (src/modes/options.cpp), which also describes each option.
struct runOptions {
  // The linkage run writes its violation listing gzip-compressed, as
  // "violate.txt.gz", instead of "violate.txt".
  bool compressViolations = false;
  // Worker threads of the linkage analysis: 0 for one per hardware thread,
  // 1 for solving the signature sets one after another on the main thread.
  int threads = 0;
  // Linkage runs: every group with two or more possible worlds is evaluated
  // in closed form, not only those beyond the work budget.
  bool closedForm = false;
  // Linkage runs: the work one signature set's system may take (world
  // entries, derivative pieces, Jacobian entries), from 1 to
  // maxLinkageBudget; --linkage-budget sets it, MICROANON_LINKAGE_BUDGET may
  // only raise it from the default, and the option wins over the variable.
  static constexpr long long defaultLinkageBudget = 50'000'000;
  static constexpr long long maxLinkageBudget = 1'000'000'000'000;
  long long linkageBudget = defaultLinkageBudget;
  // Linkage runs: every record of the violation listing leaves out the lines
  // of its group's members (a group of N members adds N lines to each of its
  // records, so the full listing grows with the square of the group size).
  bool omitMemberLines = false;
  // Linkage runs: the largest violation listing the run may write, in bytes,
  // as estimated before the analysis (0: no limit and no check of the free
  // space either).
  unsigned long long maxListingSize = 16ULL << 30;
  // The seed of the run's generator (the query workload, distortion): with
  // `seeded` false the unseeded sequence, which is that of seed 1.
  bool seeded = false;
  unsigned seed = 1;
  // The privacy models of the full-domain search (modes 44 and 52), each as
  // text ("k-anonymity:5"); empty for the greedy t-closeness of conf.t.
  std::vector<std::string> privacyModels;
  // The re-identification risk above which a published record counts as at
  // risk (1 / its class size > riskThreshold).
  double riskThreshold = 0.2;
  bool riskThresholdGiven = false;  // --risk-threshold was on the command line
  // The anonymizing modes print the release's measures on standard output.
  bool printMeasures = false;
  // Standard output keeps only the report's summary lines and the message of
  // a fatal stop (the composition layer begins quiet output; the drivers print
  // those lines to reportStream()).
  bool quiet = false;
  // Linkage runs: a signature set whose Newton iteration ends without a root
  // that meets the sign condition (iteration limit, divergence, a refused or
  // unsettled point, a converged point that breaks the condition) is solved
  // again by the second phase (linkage/completeSolve.h).
  bool completeSolve = false;
  // Linkage runs split over several processes: with --shard K/N the run
  // solves only shard K's signature sets (K from 1 to N) and writes them to
  // "linkage-part.bin" instead of the analysis's result files; 0 and 0 for
  // the whole analysis.
  int shardIndex = 0;
  int shardCount = 0;
  // microanon merge FOLDER...: the run takes every signature set from the
  // parts in these shard folders instead of solving it.
  std::vector<std::string> mergeFolders;
  // Set at start-up for a merge, once the parts are checked: the path of
  // every shard's part, in shard order.
  std::vector<std::string> mergeParts;
  // Set at start-up for a shard or a merge: a digest of the inputs and of
  // the options that shape the results, which a merge requires of its parts.
  std::string inputDigest;

  bool isShard() const { return shardCount > 0; }
  bool isMerge() const { return !mergeFolders.empty(); }
};
