#include "linkage/calViolation.h"

#include <cmath>

#include "linkage/closedForm.h"
#include "setup/runtime.h"
#include "setup/textFormat.h"


void violateStatistics_update(violateStatistics& stats, const violateGroup& group) {
  const int c = group.noOfViolateTuple();
  if (c < 1) return;
  double total = 0;
  for (const violateRecord& r : group.violateTuple) total += r.prob;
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

std::vector<float> calViolation_getInitialVector(const equivalenceClass& groups, const sigGroup& signatures, int a,
                                                 std::vector<float>& trueProportion) {
  const int noOfSig = signatures.count();
  std::vector<float> estimate(static_cast<size_t>(noOfSig) * a, 0.0f);
  trueProportion.assign(static_cast<size_t>(noOfSig) * a, 0.0f);
  std::vector<int> count(noOfSig, 0);
  for (const equivalenceTuple& g : groups.eqTuple) {
    const int n = g.noOfMember();
    for (int p = 0; p < n; ++p) {
      const int s = g.sigNo[p];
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

float findProbMemberJLinkToSenValue(int position, int value, float totalWeight, const std::vector<float>& weights,
                                    const std::vector<possWorld>& worlds) {
  float sum = 0.0f;
  for (size_t k = 0; k < worlds.size(); ++k)
    if (worlds[k][position] == value) sum += weights[k];
  return sum / totalWeight;
}

void findViolationFromNoSignature(const config& conf, const sigGroup& signatures, violateGroup& records,
                                  const equivalenceClass& groups, int a, const compiledSystem& system,
                                  const std::vector<float>& solution, float threshold, std::vector<float>& maxProb) {
  std::vector<float> weights, closedFormProb;
  for (int g = 0; g < groups.noOfEqTuple(); ++g) {
    const std::vector<possWorld>& worlds = system.worlds(g);
    const equivalenceTuple& group = groups.eqTuple[g];
    const bool closedForm = system.isClosedForm(g);
    if (worlds.empty() && !closedForm) continue;
    float total = 0.0f;
    if (closedForm) {
      system.memberProbabilities(g, group, solution.data(), closedFormProb);
    } else {
      system.worldWeights(g, solution.data(), weights);
      for (float w : weights) total += w;
    }
    for (int p = 0; p < group.noOfMember(); ++p) {
      for (int v = 0; v < a; ++v) {
        if (v < conf.senLow || v > conf.senHigh) continue;
        const float prob = closedForm ? closedFormProb[p * 2 + v]
                                      : findProbMemberJLinkToSenValue(p, v, total, weights, worlds);
        if (!(prob > threshold)) continue;
        const int id = group.member[p];
        if (prob > maxProb[id]) maxProb[id] = prob;
        violateRecord r;
        r.id = id;
        r.senValue = v;
        r.prob = prob;
        r.eqID = g;
        if (group.sigNo[p] != -1) {
          const sig& s = signatures.items[group.sigNo[p]];
          r.dimNo = s.dimNo;
          r.value = s.content;
        }
        records.violateTuple.push_back(std::move(r));
      }
    }
  }
}

void violateTuple_print(FILE* stream, const violateTuple& record, const dataSet& data, const equivalenceClass& groups,
                        int a, const std::vector<float>& solution) {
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
  const equivalenceTuple& group = groups.eqTuple[record.eqID];
  for (int i = 0; i < group.noOfMember(); ++i) {
    const int t = group.member[i];
    const int g = group.sigNo[i];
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

void violateGroup_print(FILE* stream, const violateGroup& records, const dataSet& data, const equivalenceClass& groups,
                        int a, const std::vector<float>& solution) {
  std::printf("No. of violated tuples : %d\n", records.noOfViolateTuple());
  for (const violateRecord& r : records.violateTuple) violateTuple_print(stream, r, data, groups, a, solution);
}

namespace {
std::string setName(int size, int index, const sigGroup& signatures) {
  std::string name = formatText("size %d, attribute set %d (attributes", size, index);
  for (int a : signatures.items[0].dimNo) name += formatText(" %d", a);
  return name + ")";
}
}  // namespace

std::vector<float> calculateViolation(FILE* violateFile, const config& conf, const dataSet& data, int sampleSize, float threshold,
                        equivalenceClass& groups) {
  const int a = data.domainSize[data.noOfAttr - 1];
  const linkageBudget budget = linkageBudget::fromEnvironment();
  violateStatistics stats = violateStatistics_new();
  std::vector<float> maxProb(data.noOfTuple, 0.0f);
  sigGroupGroup level = sig_createRealSignatureForMultipleAttr(data, sampleSize);
  int size = 1;
  int solved = 0;
  double absoluteSum = 0, relativeSum = 0;
  std::vector<char> closedFormUsed(groups.noOfEqTuple(), 0);  // groups evaluated in closed form in some set
  while (level.count() >= 1) {
    std::printf(" ~~~~ Processing signature of size %d...\n", size);
    for (int index = 0; index < level.count(); ++index) {
      const sigGroup& signatures = level.items[index];
      if (signatures.count() == 0) continue;
      std::printf("Creating tuple map signature...\n");
      const std::vector<int> tupleMap = sig_createTupleMapSignature(signatures, data.noOfTuple);
      sig_createSigNoForAllEqClass(groups, tupleMap);
      std::printf("Finding inital vectors...\n");
      std::vector<float> trueProportion;
      const std::vector<float> initial = calViolation_getInitialVector(groups, signatures, a, trueProportion);
      std::printf("Creating expressions...\n");
      compiledSystem system(groups, signatures, tupleMap, a, budget, setName(size, index, signatures));
      if (!system.error().empty()) fatalMessage("%s", system.error().c_str());
      for (int g : system.closedFormGroups()) closedFormUsed[g] = 1;
      const std::optional<std::vector<float>> solution = compiledNewton(system, initial);
      if (!solution) continue;
      double relative = 0;
      absoluteSum += violate_calculateRealEstDiff(trueProportion, *solution, signatures.count(), a, relative);
      relativeSum += relative;
      ++solved;
      std::printf(" Finding Violated tuples from no signatures...");
      violateGroup records;
      findViolationFromNoSignature(conf, signatures, records, groups, a, system, *solution, threshold, maxProb);
      std::printf(" (no. of violated tuples = %d)\n", records.noOfViolateTuple());
      violateStatistics_update(stats, records);
      violateGroup_print(violateFile, records, data, groups, a, *solution);
    }
    sigGroupGroup next = sig_createSignatureGroupFromLowerLevel(level, sampleSize, data.noOfTuple);
    level = std::move(next);
    ++size;
  }
  std::vector<int> closedFormSizes;
  for (int g = 0; g < groups.noOfEqTuple(); ++g)
    if (closedFormUsed[g]) closedFormSizes.push_back(groups.eqTuple[g].noOfMember());
  if (!closedFormSizes.empty()) std::fprintf(stderr, "%s", closedForm_usageLine(closedFormSizes).c_str());
  const double absoluteAverage = solved == 0 ? 0.0 : absoluteSum / solved;
  const double relativeAverage = solved == 0 ? 0.0 : relativeSum / solved;
  FILE* statFile = openResultFile("violateStat.txt");
  violateStatistics_print(statFile, stats);
  std::fprintf(statFile, "\n");
  std::fprintf(statFile, "%.10f\n", absoluteAverage);
  std::fprintf(statFile, "%.10f\n", relativeAverage);
  closeResultFile(statFile);
  return maxProb;
}
