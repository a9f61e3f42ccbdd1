#pragma once

#include <cstdio>
#include <vector>

#include "linkage/compiledSystem.h"
#include "model/equivalence.h"
#include "setup/config.h"
#include "setup/readData.h"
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

// The records of one signature set, in insertion order.
struct violateGroup {
  std::vector<violateRecord> violateTuple;
  int noOfViolateTuple() const { return static_cast<int>(violateTuple.size()); }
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

inline violateStatistics violateStatistics_new() { return {}; }
void violateStatistics_update(violateStatistics& stats, const violateGroup& group);
void violateStatistics_print(FILE* stream, const violateStatistics& stats);

// The initial point (average group share of every value over the tuples with a
// signature) and the true proportions, S * a floats each, index v + a*s. A
// signature without members in any group gets 0 for both.
std::vector<float> calViolation_getInitialVector(const equivalenceClass& groups, const sigGroup& signatures, int a,
                                                 std::vector<float>& trueProportion);
// Returns the absolute difference; the relative one goes to `relative`.
double violate_calculateRealEstDiff(const std::vector<float>& trueProportion, const std::vector<float>& estimate, int S,
                                    int a, double& relative);
float findProbMemberJLinkToSenValue(int position, int value, float totalWeight, const std::vector<float>& weights,
                                    const std::vector<possWorld>& worlds);
// Appends the records of one signature set and raises each recorded tuple's
// highest probability in maxProb.
void findViolationFromNoSignature(const config& conf, const sigGroup& signatures, violateGroup& records,
                                  const equivalenceClass& groups, int a, const compiledSystem& system,
                                  const std::vector<float>& solution, float threshold, std::vector<float>& maxProb);
void violateGroup_print(FILE* stream, const violateGroup& records, const dataSet& data, const equivalenceClass& groups,
                        int a, const std::vector<float>& solution);
void violateTuple_print(FILE* stream, const violateTuple& record, const dataSet& data, const equivalenceClass& groups,
                        int a, const std::vector<float>& solution);

// The linkage attack over every signature set, size 1 upwards; writes the
// records to `violateFile` and the statistics to "violateStat.txt", and
// returns per tuple its highest recorded linkage probability (0 when none).
// Stops the run with a message when a set's system exceeds the work budget.
std::vector<float> calculateViolation(FILE* violateFile, const config& conf, const dataSet& data, int sampleSize, float threshold,
                        equivalenceClass& groups);
