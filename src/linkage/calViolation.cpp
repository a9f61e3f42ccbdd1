#include "linkage/calViolation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "linkage/closedForm.h"
#include "linkage/completeSolve.h"
#include "linkage/helperPool.h"
#include "linkage/memoryStream.h"
#include "linkage/orderedPool.h"
#include "linkage/shardFile.h"
#include "linkage/shardPlan.h"
#include "linkage/signatureSchedule.h"
#include "services/figures.h"
#include "services/gzipStream.h"
#include "services/memoryLimits.h"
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

int linkageOutcomes::solved() const {
  if (secondPhase) return total() - noSignature - unsolved();
  return converged + inverseFailedInitial + inverseFailedTaken;
}

int linkageOutcomes::withoutSolution() const { return total() - noSignature - solved(); }

int linkageOutcomes::solvedBySecondPhase() const {
  int n = 0;
  for (int k : solvedAfter) n += k;
  return n;
}

int linkageOutcomes::unsolved() const {
  int n = 0;
  for (int k : unsolvedAfter) n += k;
  return n;
}

std::string linkageOutcomes_summary(const linkageOutcomes& o) {
  if (!o.secondPhase) {
    std::string line = formatText(
        "Signature sets: %d, solved %d; converged %d, iteration limit %d, diverged %d, inverse failed %d "
        "(initial point taken %d, current point taken %d, refused %d), no signature %d",
        o.total(), o.solved(), o.converged, o.iterationLimit, o.diverged,
        o.inverseFailedInitial + o.inverseFailedTaken + o.inverseFailedRefused, o.inverseFailedInitial,
        o.inverseFailedTaken, o.inverseFailedRefused, o.noSignature);
    // A warning only: the sets keep their points.
    if (o.signConditionBroken > 0)
      line += formatText("; warning: %d converged %s the sign condition (not the likelihood's optimum)",
                         o.signConditionBroken, o.signConditionBroken == 1 ? "point breaks" : "points break");
    if (const int without = o.withoutSolution(); without > 0)
      line += formatText("; %d %s without a solution (--complete-solve solves %s with a second phase)", without,
                         without == 1 ? "set" : "sets", without == 1 ? "it" : "them");
    return line + "\n";
  }
  auto solvedAt = [&o](newtonOutcome k) { return o.solvedAfter[static_cast<int>(k)]; };
  auto unsolvedAt = [&o](newtonOutcome k) { return o.unsolvedAfter[static_cast<int>(k)]; };
  struct row {
    const char* name;
    int sets, solved, unsolved;
  };
  using k = newtonOutcome;
  const row rows[] = {
      {"converged, sign condition met", o.converged - o.signConditionBroken, 0, 0},
      {"converged, sign condition broken", o.signConditionBroken, solvedAt(k::converged), unsolvedAt(k::converged)},
      {"iteration limit", o.iterationLimit, solvedAt(k::iterationLimit), unsolvedAt(k::iterationLimit)},
      {"diverged", o.diverged, solvedAt(k::diverged), unsolvedAt(k::diverged)},
      {"inverse failed, point taken", o.inverseFailedInitial + o.inverseFailedTaken,
       solvedAt(k::inverseFailedInitial) + solvedAt(k::inverseFailedTaken),
       unsolvedAt(k::inverseFailedInitial) + unsolvedAt(k::inverseFailedTaken)},
      {"inverse failed, point refused", o.inverseFailedRefused, solvedAt(k::inverseFailedRefused),
       unsolvedAt(k::inverseFailedRefused)},
  };
  std::string text = formatText("Signature sets: %d, solved %d (second phase %d), unsolved %d, no signature %d\n",
                                o.total(), o.solved(), o.solvedBySecondPhase(), o.unsolved(), o.noSignature);
  text += formatText("  %-34s %6s %6s %13s %9s\n", "first-phase outcome", "sets", "kept", "second phase", "unsolved");
  for (const row& r : rows)
    text +=
        formatText("  %-34s %6d %6d %13d %9d\n", r.name, r.sets, r.sets - r.solved - r.unsolved, r.solved, r.unsolved);
  return text;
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
  int iterations = 0;
  // The first phase's point is a root meeting the sign condition.
  bool firstPhaseSound = false;
  // The set went to the second phase, and how that ended.
  bool secondPhase = false;
  completeSolveResult second;
  double residual = 0;  // max |F(s, v)| / N(s) at the set's final point, in double precision
  bool signCondition = false;
  std::vector<double> point;            // the final point (the last one reached when unsolved)
  std::vector<double> firstPhasePoint;  // the first phase's point, when the second phase replaced it
  std::string error;                    // the work budget was exceeded: the run stops here
  std::vector<int> closedFormGroups;    // the groups evaluated in closed form
  bool solved = false;
  double absolute = 0, relative = 0;
  std::vector<linkedTuple> records;  // as the totals take them: the listing is already written
  int size = 0;
  std::string attributes;  // the set's attributes, e.g. "0,3"
};

// A set's outcome as a shard's part carries it to the merge (shardFile.h):
// everything the run's totals take from the set. A field added to setOutcome
// is added here and in decodeOutcome.
std::string encodeOutcome(const setOutcome& o) {
  byteWriter w;
  auto doubles = [&w](const std::vector<double>& v) {
    w.i64(static_cast<long long>(v.size()));
    for (double d : v) w.f64(d);
  };
  w.u8(o.hasSignature ? 1 : 0);
  w.i32(static_cast<int>(o.outcome));
  w.i32(o.iterations);
  w.u8(o.firstPhaseSound ? 1 : 0);
  w.u8(o.secondPhase ? 1 : 0);
  w.u8(o.second.solved ? 1 : 0);
  doubles(o.second.point);
  w.f64(o.second.residual);
  w.u8(o.second.signCondition ? 1 : 0);
  w.i32(o.second.rounds);
  w.i32(o.second.jacobianSolves);
  w.f64(o.residual);
  w.u8(o.signCondition ? 1 : 0);
  doubles(o.point);
  doubles(o.firstPhasePoint);
  w.i64(static_cast<long long>(o.closedFormGroups.size()));
  for (int g : o.closedFormGroups) w.i32(g);
  w.u8(o.solved ? 1 : 0);
  w.f64(o.absolute);
  w.f64(o.relative);
  w.i64(static_cast<long long>(o.records.size()));
  for (const linkedTuple& r : o.records) {
    w.i32(r.id);
    w.i32(r.senValue);
    w.f32(r.prob);
    w.i32(r.eqID);
  }
  w.i32(o.size);
  w.text(o.attributes);
  return w.take();
}

// The outcome back from a part; false when the bytes are not one, or name
// a tuple or a group that this run does not have.
bool decodeOutcome(const std::string& bytes, int noOfTuple, int noOfGroup, setOutcome& o) {
  byteReader r(bytes);
  // A count is bounded by the bytes left, so that a malformed one allocates nothing large.
  auto count = [&r, &bytes](long long& n) {
    n = r.i64();
    return r.ok() && n >= 0 && n <= static_cast<long long>(bytes.size());
  };
  auto doubles = [&](std::vector<double>& v) {
    long long n;
    if (!count(n)) return false;
    v.resize(static_cast<size_t>(n));
    for (double& d : v) d = r.f64();
    return r.ok();
  };
  o.hasSignature = r.u8() != 0;
  const int outcome = r.i32();
  if (outcome < static_cast<int>(newtonOutcome::converged) ||
      outcome > static_cast<int>(newtonOutcome::inverseFailedRefused))
    return false;
  o.outcome = static_cast<newtonOutcome>(outcome);
  o.iterations = r.i32();
  o.firstPhaseSound = r.u8() != 0;
  o.secondPhase = r.u8() != 0;
  o.second.solved = r.u8() != 0;
  if (!doubles(o.second.point)) return false;
  o.second.residual = r.f64();
  o.second.signCondition = r.u8() != 0;
  o.second.rounds = r.i32();
  o.second.jacobianSolves = r.i32();
  o.residual = r.f64();
  o.signCondition = r.u8() != 0;
  if (!doubles(o.point) || !doubles(o.firstPhasePoint)) return false;
  long long groups;
  if (!count(groups) || groups > noOfGroup) return false;
  o.closedFormGroups.resize(static_cast<size_t>(groups));
  for (int& g : o.closedFormGroups) {
    g = r.i32();
    if (g < 0 || g >= noOfGroup) return false;
  }
  o.solved = r.u8() != 0;
  o.absolute = r.f64();
  o.relative = r.f64();
  long long records;
  if (!count(records)) return false;
  o.records.resize(static_cast<size_t>(records));
  for (linkedTuple& t : o.records) {
    t.id = r.i32();
    t.senValue = r.i32();
    t.prob = r.f32();
    t.eqID = r.i32();
    if (t.id < 0 || t.id >= noOfTuple || t.eqID < 0 || t.eqID >= noOfGroup) return false;
  }
  o.size = r.i32();
  o.attributes = r.text();
  return r.ok() && r.atEnd();
}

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
  bool secondPhase;     // --complete-solve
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
      // Thrown rather than stopped here: a set may be solved on a worker thread,
      // which hands the failure on to its turn.
      if (!members.open()) throw std::bad_alloc();
      violateTuple_printMembers(members.stream(), r, in.data, in.groups, tupleMap, in.a, solution);
      // A block that could not grow would list part of the members.
      if (std::ferror(members.stream())) throw std::bad_alloc();
      members.finish();
      membersOf = t.eqID;
      membersFor = t.senValue;
    }
    members.copyTo(stream);
  }
}

double residualAt(likelihoodSystem& system, const std::vector<float>& point) {
  const std::vector<double> x(point.begin(), point.end());
  std::vector<double> f(x.size());
  if (!system.evaluate(x.data(), f.data(), nullptr)) return std::numeric_limits<double>::quiet_NaN();
  return system.residual(f.data());
}

// Solves one signature set over the groups (only read, so that sets can be
// solved side by side), writing the progress lines to the calling thread's
// progress stream and the records to `violateFile`.
setOutcome solveSignatureSet(const linkageInputs& in, scheduledSet& set, FILE* violateFile) {
  setOutcome result;
  const sigGroup& signatures = set.signatures;
  if (signatures.count() == 0) return result;
  result.hasSignature = true;
  result.size = set.size;
  for (int a : signatures.items[0].dimNo) {
    if (!result.attributes.empty()) result.attributes += ',';
    result.attributes += std::to_string(a);
  }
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
  // The solver's matrices grow with the square of the equations: at census
  // scale they outweigh the system.
  set.systemBuilt(system.footprint() + newton_workspaceBytes(system.size()));
  runProgress().signatureSet(set.size, set.index + 1, set.count, system.size());
  result.closedFormGroups = system.closedFormGroups();
  const newtonResult newton = compiledNewton(system, initial, in.helpers);
  result.outcome = newton.outcome;
  result.iterations = newton.iterations;
  // The first phase's point checked in double precision: is it a root, and
  // the likelihood's optimum? The double-precision system is built when needed.
  std::optional<likelihoodSystem> likelihood;
  auto doublePrecision = [&]() -> likelihoodSystem& {
    if (!likelihood) likelihood.emplace(in.groups, signatures, tupleMap);
    return *likelihood;
  };
  if (newton.solution) {
    const bool clear = newton.outcome == newtonOutcome::converged && completeSolve_clearOfBoundary(*newton.solution);
    result.firstPhaseSound = clear || completeSolve_checkPoint(doublePrecision(), *newton.solution).signCondition;
    result.signCondition = result.firstPhaseSound;
    if (in.secondPhase) result.residual = residualAt(doublePrecision(), *newton.solution);
    result.point.assign(newton.solution->begin(), newton.solution->end());
  }
  std::vector<float> solution;
  if (in.secondPhase && !result.firstPhaseSound) {
    result.secondPhase = true;
    result.second = completeSolve_solve(doublePrecision(), initial);
    result.residual = result.second.residual;
    result.signCondition = result.second.signCondition;
    result.firstPhasePoint = std::move(result.point);
    result.point = result.second.point;
    if (!result.second.solved) return result;
    solution.assign(result.second.point.begin(), result.second.point.end());
  } else {
    if (!newton.solution) return result;
    solution = *newton.solution;
  }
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

const char* outcomeName(newtonOutcome outcome) {
  switch (outcome) {
    case newtonOutcome::converged:
      return "converged";
    case newtonOutcome::iterationLimit:
      return "iteration_limit";
    case newtonOutcome::diverged:
      return "diverged";
    case newtonOutcome::inverseFailedInitial:
      return "inverse_failed_initial";
    case newtonOutcome::inverseFailedTaken:
      return "inverse_failed_taken";
    case newtonOutcome::inverseFailedRefused:
      return "inverse_failed_refused";
  }
  return "";
}

// A set's entry in the list of results.json.
figureEntry listEntry(const setOutcome& set) {
  figureEntry e;
  e.emplace_back("size", static_cast<long long>(set.size));
  e.emplace_back("attributes", set.attributes);
  e.emplace_back("first_phase", std::string(outcomeName(set.outcome)));
  e.emplace_back("iterations", static_cast<long long>(set.iterations));
  e.emplace_back("outcome", std::string(!set.secondPhase ? "first_phase" : set.solved ? "second_phase" : "unsolved"));
  if (set.secondPhase) {
    e.emplace_back("rounds", static_cast<long long>(set.second.rounds));
    e.emplace_back("jacobian_solves", static_cast<long long>(set.second.jacobianSolves));
  }
  e.emplace_back("residual", set.residual);
  e.emplace_back("sign_condition", set.signCondition);
  e.emplace_back("records", static_cast<long long>(set.records.size()));
  e.emplace_back("point", set.point);
  if (!set.firstPhasePoint.empty()) e.emplace_back("first_phase_point", set.firstPhasePoint);
  return e;
}

// The run's running totals, updated set by set in set order.
struct linkageTotals {
  violateStatistics stats = violateStatistics_new();
  double absoluteSum = 0, relativeSum = 0;
  violationResult result;
  std::vector<char> closedFormUsed;  // per group: evaluated in closed form in some set

  figureList sets;  // with the second phase: one entry per set with signatures

  linkageTotals(int noOfTuple, int noOfGroup, bool secondPhase) : closedFormUsed(noOfGroup, 0) {
    result.maxProb.assign(noOfTuple, 0.0f);
    result.outcomes.secondPhase = secondPhase;
  }

  void take(const setOutcome& set) {
    runProgress().signatureSetDone();
    for (int g : set.closedFormGroups) closedFormUsed[g] = 1;
    if (!set.hasSignature) {
      ++result.outcomes.noSignature;
      return;
    }
    linkageOutcomes& o = result.outcomes;
    o.count(set.outcome);
    if (set.outcome == newtonOutcome::converged && !set.firstPhaseSound) ++o.signConditionBroken;
    if (set.secondPhase) ++(set.solved ? o.solvedAfter : o.unsolvedAfter)[static_cast<int>(set.outcome)];
    if (o.secondPhase) sets.push_back(listEntry(set));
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

// The outcome counts for results.json.
void recordOutcomes(const linkageOutcomes& o) {
  const std::string at = "signature_sets.outcomes.";
  recordCount(at + "converged", o.converged);
  recordCount(at + "iteration_limit", o.iterationLimit);
  recordCount(at + "diverged", o.diverged);
  recordCount(at + "inverse_failed_initial", o.inverseFailedInitial);
  recordCount(at + "inverse_failed_taken", o.inverseFailedTaken);
  recordCount(at + "inverse_failed_refused", o.inverseFailedRefused);
  recordCount(at + "no_signature", o.noSignature);
  recordCount(at + "sign_condition_broken", o.signConditionBroken);
  if (o.secondPhase) {
    recordCount(at + "kept", o.solved() - o.solvedBySecondPhase());
    recordCount(at + "second_phase", o.solvedBySecondPhase());
    for (newtonOutcome k : {newtonOutcome::converged, newtonOutcome::iterationLimit, newtonOutcome::diverged,
                            newtonOutcome::inverseFailedInitial, newtonOutcome::inverseFailedTaken,
                            newtonOutcome::inverseFailedRefused}) {
      const std::string name = k == newtonOutcome::converged ? "sign_condition_broken" : outcomeName(k);
      recordCount(at + "second_phase_after_" + name, o.solvedAfter[static_cast<int>(k)]);
    }
  }
  recordCount(at + "unsolved", o.secondPhase ? o.unsolved() : o.withoutSolution());
}

// The closed-form summary on standard error, "violateStat.txt" and the figures.
void reportTotals(linkageTotals& totals, const equivalenceClass& groups) {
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
  recordOutcomes(totals.result.outcomes);
}

}  // namespace

namespace {

// A shard solves its own sets and hands each, in set order, to its part:
// the lines it printed (which also go to the shard's own output), its records
// as one gzip member and its outcome. The other shards' sets print nothing.
setSolver shardSolver(const linkageInputs& in, const runOptions& options, const shardPlan& plan,
                      shardPartWriter& part) {
  return [&in, &plan, &part, shard = options.shardIndex](scheduledSet& set, FILE*) -> setContribution {
    if (plan.owner(set.size, set.index) != shard) return {};
    memoryStream lines, records;
    FILE* member = lines.open() && records.open() ? openGzipMember(records.stream(), 1) : nullptr;
    if (!member) return {memoryLimits_outOfMemoryLine("buffering the output of a signature set"), {}};
    setOutcome outcome;
    {
      progressRedirect redirect(lines.stream());
      outcome = solveSignatureSet(in, set, member);
    }
    // A buffer that could not grow would leave the part with a cut set.
    const bool written = std::fclose(member) == 0 && !std::ferror(lines.stream()) && !std::ferror(records.stream());
    if (!written && outcome.error.empty())
      outcome.error = memoryLimits_outOfMemoryLine("buffering the output of a signature set");
    lines.finish();
    records.finish();
    lines.copyTo(progressStream());
    if (!outcome.error.empty()) return {outcome.error, {}};
    setContribution contribution;
    contribution.take = [&part, ordinal = plan.ordinal(set.size, set.index), size = set.size, index = set.index,
                         text = std::string(lines.data(), lines.length()),
                         listed = std::string(records.data(), records.length()),
                         encoded = encodeOutcome(outcome)] { part.addSet(ordinal, size, index, text, listed, encoded); };
    return contribution;
  };
}

// The merge takes every set from the part of its shard, in set order: its
// lines, its records and its outcome, as if it had solved it.
setSolver mergeSolver(const linkageInputs& in, const shardPlan& plan, std::vector<shardPartReader>& parts,
                      const std::vector<std::string>& paths, linkageTotals& totals) {
  return [&in, &plan, &parts, &paths, &totals](scheduledSet& set, FILE* records) -> setContribution {
    const int shard = plan.owner(set.size, set.index);
    const std::string& path = paths[shard - 1];
    shardSetEntry entry;
    if (!parts[shard - 1].next(entry) || entry.ordinal != plan.ordinal(set.size, set.index) ||
        entry.size != set.size || entry.index != set.index)
      return {formatText("microanon merge: %s does not hold signature set %d of size %d where its shard should "
                         "have written it.\n",
                         path.c_str(), set.index, set.size),
              {}};
    setOutcome outcome;
    if (!decodeOutcome(entry.contribution, in.data.noOfTuple, in.groups.noOfEqTuple(), outcome))
      return {formatText("microanon merge: %s: the outcome of signature set %d of size %d is malformed.\n",
                         path.c_str(), set.index, set.size),
              {}};
    std::fwrite(entry.lines.data(), 1, entry.lines.size(), progressStream());
    if (!gunzipTo(entry.records.data(), entry.records.size(), records))
      return {formatText("microanon merge: %s: the records of signature set %d of size %d are malformed.\n",
                         path.c_str(), set.index, set.size),
              {}};
    setContribution contribution;
    contribution.take = [&totals, outcome = std::move(outcome)] { totals.take(outcome); };
    return contribution;
  };
}

// Where a run's sets come from and where their listing goes: a plain run
// solves every set into the listing; a shard solves its own sets into its part
// (its listing is held in memory and dropped); a merge reads every set from
// the parts. Shards and merge plan the sets alike, size by size as they are
// built. The solver refers to the members, so the source stays in place.
class setSource {
 public:
  setSource(const linkageInputs& in, const runOptions& options, linkageTotals& totals, FILE* violateFile)
      : options_(options), listing_(violateFile) {
    if (options.isShard()) {
      plan_.emplace(options.shardCount, in.a);
      partFile_ = openResultFile(kShardPartName);
      part_.emplace(partFile_, options.shardIndex, options.shardCount, options.inputDigest);
      if (!sink_.open()) fatalMessage("%s", memoryLimits_outOfMemoryLine("buffering the violation listing"));
      listing_ = sink_.stream();
      solve_ = shardSolver(in, options, *plan_, *part_);
    } else if (options.isMerge()) {
      plan_.emplace(static_cast<int>(options.mergeFolders.size()), in.a);
      // The parts were checked at start-up; each is read in set order.
      for (const std::string& path : options.mergeParts) {
        parts_.emplace_back();
        if (std::string error = parts_.back().open(path); !error.empty())
          fatalMessage("microanon merge: %s\n", error.c_str());
      }
      solve_ = mergeSolver(in, *plan_, parts_, options.mergeParts, totals);
    } else {
      solve_ = [&in, &totals](scheduledSet& set, FILE* records) {
        setOutcome outcome = solveSignatureSet(in, set, records);
        setContribution contribution{outcome.error, {}};
        contribution.take = [&totals, outcome = std::move(outcome)] { totals.take(outcome); };
        return contribution;
      };
    }
  }
  setSource(const setSource&) = delete;
  setSource& operator=(const setSource&) = delete;

  const setSolver& solve() const { return solve_; }
  FILE* listing() const { return listing_; }
  void addLevel(const sigGroupGroup& level) {
    if (plan_) plan_->addLevel(level);
  }
  // A shard's part is complete once every set has passed.
  void finishShard() {
    part_->finish(plan_->setCount());
    closeResultFile(partFile_);
    std::fprintf(reportStream(), "Shard %d/%d: %lld of %lld signature sets written to %s\n", options_.shardIndex,
                 options_.shardCount, part_->written(), plan_->setCount(), kShardPartName);
  }

 private:
  const runOptions& options_;
  FILE* listing_;
  std::optional<shardPlan> plan_;
  FILE* partFile_ = nullptr;
  std::optional<shardPartWriter> part_;
  std::vector<shardPartReader> parts_;
  memoryStream sink_;
  setSolver solve_;
};

}  // namespace

violationResult calculateViolation(FILE* violateFile, const config& conf, const dataSet& data, int sampleSize,
                                   float threshold, const equivalenceClass& groups, const runOptions& options) {
  // A merge takes its sets one after another from the parts; it solves none.
  const int workers = options.isMerge() ? 1 : orderedPool_threadCount(options.threads);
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
                         options.completeSolve,
                         workers > 1 ? &helpers : nullptr};
  linkageTotals totals(data.noOfTuple, groups.noOfEqTuple(), options.completeSolve);
  warnOfLargeGroups(in);
  setSource source(in, options, totals, violateFile);
  const setLevelBuilder nextSize = [sampleSize, &data, &source](const sigGroupGroup& level) {
    sigGroupGroup next = sig_createSignatureGroupFromLowerLevel(level, sampleSize, data.noOfTuple);
    source.addLevel(next);
    return next;
  };
  sigGroupGroup first = sig_createRealSignatureForMultipleAttr(data, sampleSize);
  source.addLevel(first);
  // The live line shows the share of all sets done, so it counts them first
  // (building every size once more), only when it is shown.
  if (runProgress().shown())
    runProgress().signatureSetsTotal(
        static_cast<int>(std::min<long long>(sig_countSignatureSets(first, sampleSize, data.noOfTuple), INT_MAX)));
  const std::string error = signatureSchedule_run(std::move(first), nextSize, source.solve(), source.listing(),
                                                  {workers, options.compressViolations});
  if (!error.empty()) fatalMessage("%s", error.c_str());
  runProgress().clear();
  if (options.isShard()) {
    source.finishShard();
    return std::move(totals.result);
  }
  reportTotals(totals, groups);
  if (options.completeSolve) recordList("signature_sets.list", std::move(totals.sets));
  return std::move(totals.result);
}
