#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "model/releaseView.h"

// The figures the field reports for any release, beside the harness's own:
// the re-identification risk of the published quasi-identifiers under the
// prosecutor model, the usual utility metrics of a partition, and the count
// of groups that miss the guarantee the release states. Pure functions of the
// release; docs/metrics.md gives every formula.
//
// A "class" is a set of published records with identical published QID
// values: a group's generalized cells for a generalization, each record's
// own codes for a bucketization (whose QID table is published as it is).
// Records the release leaves out (the injector's suppressed and left-over
// tuples) are in no class.

struct reidentificationRisk {
  long long publishedRecords = 0;
  long long classes = 0;
  double highest = 0;         // 1 / the smallest class
  double average = 0;         // mean over published records of 1 / their class size
  double threshold = 0;       // risk above which a record counts as at risk
  double recordsAtRisk = 0;   // share of published records whose risk exceeds the threshold
  long long sampleUniques = 0;  // published records alone in their class
};

struct releaseUtility {
  long long discernibility = 0;  // sum of squared group sizes, N per record left out
  double averageClassSize = 0;   // C_avg: (published records / groups) / k
  int averageClassSizeK = 1;     // the k of C_avg: the smallest group the guarantee asks for
  double nonUniformEntropy = 0;  // bits lost by the published QID cells
  double nonUniformEntropyNormalized = 0;  // the same over its value for a release of all-top cells
  double generalizationPrecision = 0;      // 1 - mean over records and QIDs of level / height
};

struct releaseMeasures {
  reidentificationRisk risk;
  releaseUtility utility;
};

// riskThreshold: a record is at risk when 1 / its class size exceeds it.
// smallestGroup: the k of C_avg.
releaseMeasures measureRelease(const releaseView& release, double riskThreshold, int smallestGroup);

// The groups, in class order, whose members' sensitive codes fail `holds`
// (called with the group's size, its members inside senLow .. senHigh and its
// count per sensitive code).
int countGroupsMissing(const releaseView& release, const std::function<bool(int, int, const int*)>& holds);

// Records the measures for results.json ("reidentification.*", "utility.*").
void recordReleaseMeasures(const releaseMeasures& m);
// The measures as lines of text.
void printReleaseMeasures(FILE* stream, const releaseMeasures& m);

// The guarantee's statement and the groups that miss it: recorded as
// "guarantee.statement" and "guarantee.failing_groups"; when some group misses
// it, one line on standard error says so.
void reportGuarantee(const std::string& statement, int failing, int noOfGroup);
// "Guarantee (STATEMENT): F of G groups miss it\n".
void printGuarantee(FILE* stream, const std::string& statement, int failing, int noOfGroup);
