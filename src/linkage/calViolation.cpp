#include "linkage/calViolation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "linkage/closedForm.h"
#include "linkage/helperPool.h"
#include "linkage/memoryStream.h"
#include "linkage/orderedPool.h"
#include "linkage/signatureSchedule.h"
#include "services/figures.h"
#include "services/progress.h"
#include "services/runtime.h"
#include "services/textFormat.h"

void linkageOutcomes::count(newtonOutcome outcome) {
  switch (outcome) {
    case newtonOutcome::converged:
      ++converged;
      break;
    case newtonOutcome::iterationLimit:
      ++iterationLimit;
      break;
    case newtonOutcome::diverged:
      ++diverged;
      break;
    case newtonOutcome::inverseFailedInitial:
      ++inverseFailedInitial;
      break;
    case newtonOutcome::inverseFailedTaken:
      ++inverseFailedTaken;
      break;
    case newtonOutcome::inverseFailedRefused:
      ++inverseFailedRefused;
      break;
  }
}

int linkageOutcomes::total() const {
  return converged + iterationLimit + diverged + inverseFailedInitial + inverseFailedTaken + inverseFailedRefused +
         noSignature;
}

int linkageOutcomes::solved() const { return converged + inverseFailedInitial + inverseFailedTaken; }

std::string linkageOutcomes_summary(const linkageOutcomes& o) {
  return formatText(
      "Signature sets: %d, solved %d; converged %d, iteration limit %d, diverged %d, inverse failed %d "
      "(initial point taken %d, current point taken %d, refused %d), no signature %d\n",
      o.total(), o.solved(), o.converged, o.iterationLimit, o.diverged,
      o.inverseFailedInitial + o.inverseFailedTaken + o.inverseFailedRefused, o.inverseFailedInitial,
      o.inverseFailedTaken, o.inverseFailedRefused, o.noSignature);
}

void violateStatistics_update(violateStatistics& stats, const std::vector<linkedTuple>& records) {
  double total = 0;
  for (const linkedTuple& r : records) total += r.prob;
  violateStatistics_add(stats, static_cast<int>(records.size()), total);
}

void violateStatistics_add(violateStatistics& stats, int c, double total) {
  if (c < 1) return;
  const float b = static_cast<float>(total / c);
  if (stats.avgAvgProb == -1.0f) {
    stats.maxNoOfViolateTuple = c;
    stats.totalNoOfViolateTuple = c;
    stats.minNoOfViolateTuple = c;
    stats.avgNoOfViolateTuple = static_cast<float>(c);
    stats.maxAvgProb = stats.avgAvgProb = stats.sumAvgProb = stats.minAvgProb = b;
    stats.noOfUpdate = 1;
    return;
  }
  stats.noOfUpdate += 1;
  stats.totalNoOfViolateTuple += c;
  stats.avgNoOfViolateTuple = static_cast<float>(stats.totalNoOfViolateTuple) / static_cast<float>(stats.noOfUpdate);
  if (c > stats.maxNoOfViolateTuple) stats.maxNoOfViolateTuple = c;
  if (c < stats.minNoOfViolateTuple) stats.minNoOfViolateTuple = c;
  stats.sumAvgProb = stats.sumAvgProb + b;
  stats.avgAvgProb = stats.sumAvgProb / static_cast<float>(stats.noOfUpdate);
  if (b > stats.maxAvgProb) stats.maxAvgProb = b;
  if (b < stats.minAvgProb) stats.minAvgProb = b;
}

void violateStatistics_print(FILE* stream, const violateStatistics& stats) {
  std::fprintf(stream, "%d\n", stats.maxNoOfViolateTuple);
  std::fprintf(stream, "%.10f\n", stats.avgNoOfViolateTuple);
  std::fprintf(stream, "%d\n", stats.totalNoOfViolateTuple);
  std::fprintf(stream, "%d\n", stats.minNoOfViolateTuple);
  std::fprintf(stream, "\n");
  std::fprintf(stream, "%.10f\n", stats.maxAvgProb);
  std::fprintf(stream, "%.10f\n", stats.avgAvgProb);
  std::fprintf(stream, "%.10f\n", stats.sumAvgProb);
  std::fprintf(stream, "%.10f\n", stats.minAvgProb);
  std::fprintf(stream, "\n");
  std::fprintf(stream, "%d\n", stats.noOfUpdate);
}

std::vector<float> calViolation_getInitialVector(const equivalenceClass& groups, const sigGroup& signatures,
                                                 const std::vector<int>& tupleMap, int a,
                                                 std::vector<float>& trueProportion) {
  const int noOfSig = signatures.count();
  std::vector<float> estimate(static_cast<size_t>(noOfSig) * a, 0.0f);
  trueProportion.assign(static_cast<size_t>(noOfSig) * a, 0.0f);
  std::vector<int> count(noOfSig, 0);
  for (const equivalenceTuple& g : groups.eqTuple) {
    const int n = g.noOfMember();
    for (int p = 0; p < n; ++p) {
      const int s = tupleMap[g.member[p]];
      if (s == -1) continue;
      for (int v = 0; v < a; ++v) estimate[v + a * s] += static_cast<float>(g.noOfEachSen[v]) / static_cast<float>(n);
      trueProportion[g.senValue[p].value + a * s] += 1.0f;
      count[s] += 1;
    }
  }
  for (int s = 0; s < noOfSig; ++s) {
    if (count[s] == 0) continue;  // a signature held by no group: both stay 0
    for (int v = 0; v < a; ++v) {
      estimate[v + a * s] = estimate[v + a * s] / static_cast<float>(count[s]);
      trueProportion[v + a * s] = trueProportion[v + a * s] / static_cast<float>(count[s]);
    }
  }
  return estimate;
}

double violate_calculateRealEstDiff(const std::vector<float>& trueProportion, const std::vector<float>& estimate, int S,
                                    int a, double& relative) {
  double absolute = 0;
  double relativeSum = 0;
  float blockDiff = 0, blockTrue = 0;
  for (int i = 0; i < S * a; ++i) {
    const float d = std::fabs(trueProportion[i] - estimate[i]);
    absolute += d;
    blockDiff += d;
    blockTrue += trueProportion[i];
    if (i % a == a - 1) {
      // A signature held by no group has no true proportion: it adds nothing.
      if (blockTrue != 0.0f) relativeSum += blockDiff / (blockTrue / static_cast<float>(a));
      blockDiff = 0;
      blockTrue = 0;
    }
  }
  relative = relativeSum / S / a;
  return absolute / S / a;
}

void findViolationFromNoSignature(const config& conf, const equivalenceClass& groups, int a,
                                  const compiledSystem& system, const std::vector<float>& solution, float threshold,
                                  std::vector<linkedTuple>& records) {
  std::vector<float> prob;
  for (int g = 0; g < groups.noOfEqTuple(); ++g) {
    if (!system.hasWorlds(g)) continue;
    const equivalenceTuple& group = groups.eqTuple[g];
    system.memberProbabilities(g, solution.data(), prob);
    for (int p = 0; p < group.noOfMember(); ++p) {
      for (int v = 0; v < a; ++v) {
        if (v < conf.senLow || v > conf.senHigh) continue;
        const float linked = prob[static_cast<size_t>(p) * a + v];
        if (linked > threshold) records.push_back(linkedTuple{group.member[p], v, linked, g});
      }
    }
  }
}

void violateRecord_fill(violateRecord& r, const linkedTuple& t, const sigGroup& signatures,
                        const std::vector<int>& tupleMap) {
  r.id = t.id;
  r.senValue = t.senValue;
  r.prob = t.prob;
  r.eqID = t.eqID;
  if (const int s = tupleMap[t.id]; s != -1) {
    r.dimNo = signatures.items[s].dimNo;
    r.value = signatures.items[s].content;
  } else {
    r.dimNo.clear();
    r.value.clear();
  }
}

void violateGroup_raiseMaxProb(const std::vector<linkedTuple>& records, std::vector<float>& maxProb) {
  for (const linkedTuple& r : records)
    if (r.prob > maxProb[r.id]) maxProb[r.id] = r.prob;
}

void violateTuple_printHeader(FILE* stream, const violateTuple& record, const dataSet& data) {
  std::fprintf(stream, " ----------------------------\n");
  std::fprintf(stream, "  id = %d  ", record.id);
  std::fprintf(stream, " (");
  for (int i = 0; i < data.noOfAttr; ++i) std::fprintf(stream, i ? ",%d" : "%d", data.tuple[record.id][i].value);
  std::fprintf(stream, ")\n");
  std::fprintf(stream, "  senValue = %d\n", record.senValue);
  std::fprintf(stream, "  prob. = %.10f\n", record.prob);
  std::fprintf(stream, "  eqID  = %d\n", record.eqID);
  std::fprintf(stream, "  no. of Attr = %d\n", record.noOfAttr());
  for (int i = 0; i < record.noOfAttr(); ++i)
    std::fprintf(stream, "    (dimNo=%d, value=%d) ", record.dimNo[i], record.value[i].value);
  std::fprintf(stream, "\n");
}

void violateTuple_printMembers(FILE* stream, const violateTuple& record, const dataSet& data,
                               const equivalenceClass& groups, const std::vector<int>& tupleMap, int a,
                               const std::vector<float>& solution) {
  const equivalenceTuple& group = groups.eqTuple[record.eqID];
  for (int i = 0; i < group.noOfMember(); ++i) {
    const int t = group.member[i];
    const int g = tupleMap[t];
    const float x = g == -1 ? -1.0f : solution[record.senValue + a * g];
    std::fprintf(stream, "    Member %d. id=%d  sigID=%d  prob=%.6f  ", i, t, g, x);
    std::fprintf(stream, "(");
    for (int k = 0; k < data.noOfAttr; ++k) std::fprintf(stream, k ? ", %d" : "%d", data.tuple[t][k].value);
    std::fprintf(stream, ")");
    if (g != -1) {
      std::fprintf(stream, "(");
      for (int j = 0; j < a; ++j) std::fprintf(stream, j ? ", %d=%.10f" : "%d=%.10f", j, solution[j + a * g]);
      std::fprintf(stream, ")");
    }
    std::fprintf(stream, "\n");
  }
}

namespace {

std::string setName(int size, int index, const sigGroup& signatures) {
  std::string name = formatText("size %d, attribute set %d (attributes", size, index);
  for (int a : signatures.items[0].dimNo) name += formatText(" %d", a);
  return name + ")";
}

// What one signature set contributes to the run, taken in set order.
struct setOutcome {
  bool hasSignature = false;
  newtonOutcome outcome = newtonOutcome::iterationLimit;
  std::string error;                  // the work budget was exceeded: the run stops here
  std::vector<int> closedFormGroups;  // the groups evaluated in closed form
  bool solved = false;
  double absolute = 0, relative = 0;
  std::vector<linkedTuple> records;  // as the totals take them: the listing is already written
};

// From this group size on, a run with member lines in its listing is warned.
constexpr int kLargeGroupForListing = 1000;

struct linkageInputs {
  const config& conf;
  const dataSet& data;
  const equivalenceClass& groups;
  int a;
  float threshold;
  linkageBudget budget;
  bool withMemberLines;
  helperPool* helpers;  // for the inverses of large systems; null serially
};

// Lists a solved set's records, each with its signature from the tuple map.
// Records of one group and value come one after another and share their
// member lines, which are formatted once for them.
void listRecords(FILE* stream, const linkageInputs& in, const sigGroup& signatures, const std::vector<int>& tupleMap,
                 const std::vector<float>& solution, const std::vector<linkedTuple>& records) {
  violateRecord r;
  memoryStream members;
  int membersOf = -1, membersFor = -1;  // the group and value of the lines in `members`
  for (const linkedTuple& t : records) {
    violateRecord_fill(r, t, signatures, tupleMap);
    violateTuple_printHeader(stream, r, in.data);
    if (!in.withMemberLines) continue;
    if (t.eqID != membersOf || t.senValue != membersFor) {
      if (!members.open()) fatalMessage("Out of memory while listing the linked tuples.\n");
      violateTuple_printMembers(members.stream(), r, in.data, in.groups, tupleMap, in.a, solution);
      members.finish();
      membersOf = t.eqID;
      membersFor = t.senValue;
    }
    members.copyTo(stream);
  }
}

// Solves one signature set over the groups (only read, so that sets can be
// solved side by side), writing the progress lines to the calling thread's
// progress stream and the records to `violateFile`.
setOutcome solveSignatureSet(const linkageInputs& in, scheduledSet& set, FILE* violateFile) {
  setOutcome result;
  const sigGroup& signatures = set.signatures;
  if (signatures.count() == 0) return result;
  result.hasSignature = true;
  FILE* out = progressStream();
  std::fprintf(out, "Creating tuple map signature...\n");
  // A member's signature in this set is read from the map (tuple id ->
  // signature): the groups themselves are shared by all sets.
  const std::vector<int> tupleMap = sig_createTupleMapSignature(signatures, in.data.noOfTuple);
  std::fprintf(out, "Finding inital vectors...\n");
  std::vector<float> trueProportion;
  const std::vector<float> initial =
      calViolation_getInitialVector(in.groups, signatures, tupleMap, in.a, trueProportion);
  std::fprintf(out, "Creating expressions...\n");
  compiledSystem system(in.groups, signatures, tupleMap, in.a, in.budget, setName(set.size, set.index, signatures));
  if (!system.error().empty()) {
    result.error = system.error();
    return result;
  }
  set.systemBuilt(system.footprint());
  runProgress().signatureSet(set.size, set.index + 1, set.count, system.size());
  result.closedFormGroups = system.closedFormGroups();
  const newtonResult newton = compiledNewton(system, initial, in.helpers);
  result.outcome = newton.outcome;
  if (!newton.solution) return result;
  const std::vector<float>& solution = *newton.solution;
  result.solved = true;
  result.absolute = violate_calculateRealEstDiff(trueProportion, solution, signatures.count(), in.a, result.relative);
  std::fprintf(out, " Finding Violated tuples from no signatures...");
  findViolationFromNoSignature(in.conf, in.groups, in.a, system, solution, in.threshold, result.records);
  const int found = static_cast<int>(result.records.size());
  std::fprintf(out, " (no. of violated tuples = %d)\n", found);
  std::fprintf(out, "No. of violated tuples : %d\n", found);
  listRecords(violateFile, in, signatures, tupleMap, solution, result.records);
  return result;
}

// The run's running totals, updated set by set in set order.
struct linkageTotals {
  violateStatistics stats = violateStatistics_new();
  double absoluteSum = 0, relativeSum = 0;
  violationResult result;
  std::vector<char> closedFormUsed;  // per group: evaluated in closed form in some set

  linkageTotals(int noOfTuple, int noOfGroup) : closedFormUsed(noOfGroup, 0) { result.maxProb.assign(noOfTuple, 0.0f); }

  void take(const setOutcome& set) {
    for (int g : set.closedFormGroups) closedFormUsed[g] = 1;
    if (!set.hasSignature) {
      ++result.outcomes.noSignature;
      return;
    }
    result.outcomes.count(set.outcome);
    if (!set.solved) return;
    absoluteSum += set.absolute;
    relativeSum += set.relative;
    violateStatistics_update(stats, set.records);
    violateGroup_raiseMaxProb(set.records, result.maxProb);
  }
};

// Every record lists the members of its group: with large groups the
// listing grows with the square of their size, so say so before it grows.
void warnOfLargeGroups(const linkageInputs& in) {
  int largest = 0;
  for (const equivalenceTuple& g : in.groups.eqTuple) largest = std::max(largest, g.noOfMember());
  if (in.withMemberLines && largest >= kLargeGroupForListing)
    std::fprintf(stderr,
                 "Linkage analysis: a group of %d members; each record of the violation listing lists all members "
                 "of its group, so the listing can grow to many gigabytes (--omit-member-lines leaves those lines "
                 "out).\n",
                 largest);
}

// The closed-form summary on standard error, "violateStat.txt" and the figures.
void reportTotals(const linkageTotals& totals, const equivalenceClass& groups) {
  std::vector<int> closedFormSizes;
  for (int g = 0; g < groups.noOfEqTuple(); ++g)
    if (totals.closedFormUsed[g]) closedFormSizes.push_back(groups.eqTuple[g].noOfMember());
  if (!closedFormSizes.empty()) std::fprintf(stderr, "%s", closedForm_usageLine(closedFormSizes).c_str());
  // A set is solved exactly when its outcome gives a solution, so the
  // outcome counts say how many sets the sums hold.
  const int solved = totals.result.outcomes.solved();
  const double absoluteAverage = solved == 0 ? 0.0 : totals.absoluteSum / solved;
  const double relativeAverage = solved == 0 ? 0.0 : totals.relativeSum / solved;
  FILE* statFile = openResultFile("violateStat.txt");
  violateStatistics_print(statFile, totals.stats);
  std::fprintf(statFile, "\n");
  std::fprintf(statFile, "%.10f\n", absoluteAverage);
  std::fprintf(statFile, "%.10f\n", relativeAverage);
  closeResultFile(statFile);
  const violateStatistics& stats = totals.stats;
  recordCount("signature_sets.with_linked_tuples", stats.noOfUpdate);
  recordCount("signature_sets.linked_tuples.max", stats.maxNoOfViolateTuple);
  recordMeasure("signature_sets.linked_tuples.average", stats.avgNoOfViolateTuple);
  recordCount("signature_sets.linked_tuples.total", stats.totalNoOfViolateTuple);
  recordCount("signature_sets.linked_tuples.min", stats.minNoOfViolateTuple);
  recordMeasure("signature_sets.average_probability.max", stats.maxAvgProb);
  recordMeasure("signature_sets.average_probability.average", stats.avgAvgProb);
  recordMeasure("signature_sets.average_probability.sum", stats.sumAvgProb);
  recordMeasure("signature_sets.average_probability.min", stats.minAvgProb);
  recordCount("signature_sets.solved", solved);
  recordMeasure("estimate_error.absolute", absoluteAverage);
  recordMeasure("estimate_error.relative", relativeAverage);
}

}  // namespace

violationResult calculateViolation(FILE* violateFile, const config& conf, const dataSet& data, int sampleSize,
                                   float threshold, const equivalenceClass& groups, const runOptions& options) {
  const int workers = orderedPool_threadCount(options.threads);
  // A few large sets can outlast all others: their inverses then share the
  // cores that the finished sets leave idle.
  helperPool helpers(workers > 1 ? workers - 1 : 0);
  const linkageInputs in{conf,
                         data,
                         groups,
                         data.domainSize[data.noOfAttr - 1],
                         threshold,
                         linkageBudget{options.linkageBudget, options.closedForm},
                         !options.omitMemberLines,
                         workers > 1 ? &helpers : nullptr};
  linkageTotals totals(data.noOfTuple, groups.noOfEqTuple());
  warnOfLargeGroups(in);
  const setSolver solve = [&in, &totals](scheduledSet& set, FILE* records) {
    setOutcome outcome = solveSignatureSet(in, set, records);
    setContribution contribution{outcome.error, {}};
    contribution.take = [&totals, outcome = std::move(outcome)] { totals.take(outcome); };
    return contribution;
  };
  const setLevelBuilder nextSize = [sampleSize, &data](const sigGroupGroup& level) {
    return sig_createSignatureGroupFromLowerLevel(level, sampleSize, data.noOfTuple);
  };
  const std::string error =
      signatureSchedule_run(sig_createRealSignatureForMultipleAttr(data, sampleSize), nextSize, solve, violateFile,
                            {workers, options.compressViolations});
  if (!error.empty()) fatalMessage("%s", error.c_str());
  runProgress().clear();
  reportTotals(totals, groups);
  return std::move(totals.result);
}
