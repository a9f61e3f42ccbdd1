#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "linkage/compiledSystem.h"
#include "model/equivalence.h"
#include "setup/config.h"
#include "setup/dataSet.h"
#include "setup/runOptions.h"
#include "signature/signature.h"

// One violating (tuple, sensitive value) pair found in one signature set.
struct violateTuple {
  int id = 0;
  std::vector<int> dimNo;        // the tuple's signature: attribute numbers (empty when none)
  std::vector<attrValue> value;  // and values
  int senValue = 0;
  float prob = 0;
  int eqID = 0;  // index of the tuple's group in the class
  int noOfAttr() const { return static_cast<int>(dimNo.size()); }
};

using violateRecord = violateTuple;

// A record as the run keeps it until it is listed and counted: the tuple,
// value, probability and group (the signature follows from the tuple).
struct linkedTuple {
  int id;
  int senValue;
  float prob;
  int eqID;
};

// Running statistics over the signature sets with at least one record.
struct violateStatistics {
  int maxNoOfViolateTuple = -1;
  float avgNoOfViolateTuple = -1.0f;
  int totalNoOfViolateTuple = -1;
  int minNoOfViolateTuple = -1;
  float maxAvgProb = -1.0f;
  float avgAvgProb = -1.0f;
  float sumAvgProb = -1.0f;
  float minAvgProb = -1.0f;
  int noOfUpdate = 0;
};

// The signature sets of one linkage run by how they ended: the solver's
// outcome, or no signature at all (the set is skipped).
struct linkageOutcomes {
  int converged = 0;
  int iterationLimit = 0;
  int diverged = 0;
  int inverseFailedInitial = 0;
  int inverseFailedTaken = 0;
  int inverseFailedRefused = 0;
  int noSignature = 0;
  // Converged points that break the sign condition (completeSolve.h): roots
  // that are not the likelihood's optimum.
  int signConditionBroken = 0;
  // With the second phase (--complete-solve): per first-phase outcome
  // (indexed by newtonOutcome; under converged the points that broke the sign
  // condition) the sets it solved and those it left without a solution.
  bool secondPhase = false;
  int solvedAfter[6] = {0, 0, 0, 0, 0, 0};
  int unsolvedAfter[6] = {0, 0, 0, 0, 0, 0};

  void count(newtonOutcome outcome);
  int total() const;
  // The sets with a solution. Without the second phase: converged, or a
  // point taken after a failed inverse.
  int solved() const;
  // The sets without one.
  int withoutSolution() const;
  int solvedBySecondPhase() const;
  int unsolved() const;  // with the second phase
};

// The summary for standard error, with its line break: one line without the
// second phase (which names the option when sets ended without a solution),
// a table by first-phase outcome with it.
std::string linkageOutcomes_summary(const linkageOutcomes& outcomes);

// What the linkage attack leaves for the run's report.
struct violationResult {
  std::vector<float> maxProb;  // per tuple, its highest recorded linkage probability (0 when none)
  linkageOutcomes outcomes;
};

inline violateStatistics violateStatistics_new() { return {}; }
// One signature set's records, in record order.
void violateStatistics_update(violateStatistics& stats, const std::vector<linkedTuple>& records);
// The same update for a set of c records whose probabilities, added up in
// record order in double precision, come to `total`.
void violateStatistics_add(violateStatistics& stats, int c, double total);
void violateStatistics_print(FILE* stream, const violateStatistics& stats);

// The initial point (average group share of every value over the tuples with a
// signature) and the true proportions, S * a floats each, index v + a*s. A
// signature without members in any group gets 0 for both.
// tupleMap: per tuple id its signature in the set, or -1.
std::vector<float> calViolation_getInitialVector(const equivalenceClass& groups, const sigGroup& signatures,
                                                 const std::vector<int>& tupleMap, int a,
                                                 std::vector<float>& trueProportion);
// Returns the absolute difference; the relative one goes to `relative`.
double violate_calculateRealEstDiff(const std::vector<float>& trueProportion, const std::vector<float>& estimate, int S,
                                    int a, double& relative);
// Appends the records of one signature set: per group with worlds, per member
// and value inside senLow .. senHigh, in that order, every probability above
// the threshold.
void findViolationFromNoSignature(const config& conf, const equivalenceClass& groups, int a,
                                  const compiledSystem& system, const std::vector<float>& solution, float threshold,
                                  std::vector<linkedTuple>& records);
// The record as the listing prints it, with its tuple's signature (none for a
// tuple without one) from the set's signatures and tuple map.
void violateRecord_fill(violateRecord& r, const linkedTuple& t, const sigGroup& signatures,
                        const std::vector<int>& tupleMap);
// maxProb[id] <- prob for every record, in record order, whose prob exceeds it.
void violateGroup_raiseMaxProb(const std::vector<linkedTuple>& records, std::vector<float>& maxProb);
// A record's own lines, and the lines of its group's members.
void violateTuple_printHeader(FILE* stream, const violateTuple& record, const dataSet& data);
void violateTuple_printMembers(FILE* stream, const violateTuple& record, const dataSet& data,
                               const equivalenceClass& groups, const std::vector<int>& tupleMap, int a,
                               const std::vector<float>& solution);

// The linkage attack over every signature set, size 1 upwards; writes the
// records to `violateFile` and the statistics to "violateStat.txt", and
// returns per tuple its highest recorded linkage probability (0 when none)
// and how the sets ended. Stops the run with a message when a set's system
// exceeds the work budget (options.linkageBudget).
//
// The sets are independent systems, run in set order by the signature
// schedule (signatureSchedule.h): with options.threads other than 1 on that
// many worker threads (0: one per hardware thread) under the memory gate,
// with every output byte for byte the serial run's; with 1 one after another
// on the calling thread. With options.compressViolations the records of every
// set go to `violateFile` as one gzip member (none for a set without records).
//
// A shard (options.isShard()) solves only its own sets (shardPlan.h) and
// writes them to its part, "linkage-part.bin" (shardFile.h), instead of the
// records, the statistics and the totals; `violateFile` is then not used. A
// merge (options.isMerge()) takes every set from the parts
// (options.mergeParts) instead of solving it, one after another, and
// otherwise runs as the whole analysis does, so that every output is the
// single run's.
violationResult calculateViolation(FILE* violateFile, const config& conf, const dataSet& data, int sampleSize,
                                   float threshold, const equivalenceClass& groups, const runOptions& options);
