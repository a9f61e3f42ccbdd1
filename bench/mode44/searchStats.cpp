// Runs the t-closeness search (or, with --model MODEL, repeatable, the search
// for those privacy models) on the input of the conf.txt in the working
// folder and prints what the benchmark quotes: the candidates tested, the
// levels chosen, the number of groups, the search's wall time (median of
// RUNS searches in this process) and, with --literal, whether the literal
// evaluation of every candidate gives the same trace and the same class;
// --groups lists the members of every group of the chosen class;
// --levels L0,L1,... lists the groups of that generalization instead, each
// with its size, the search's greedy transport distance and the optimal
// transport distance under the same hierarchical ground distance.
//
// Built by bench/mode44/run against the engine library.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "anonymize/fullSpace.h"
#include "anonymize/privacyModels.h"
#include "anonymize/tcloseness.h"
#include "setup/config.h"
#include "setup/readData.h"
#include "setup/readGen.h"
#include "setup/tupleGrouping.h"

namespace {

// The optimal transport distance for the ground distance (steps to the common
// ancestor) / (noOfLevel - 1) between leaves: a tree metric with edges of
// length 1 / (2 (noOfLevel - 1)), so the distance is the sum over the
// non-root values of |mass difference below the value| times that length.
double optimalDistance(const genHierarchy& h, const std::vector<int>& whole, const std::vector<int>& group, int N,
                       int n) {
  const int c = static_cast<int>(whole.size());
  std::vector<double> diff(c);
  for (int i = 0; i < c; ++i) diff[i] = static_cast<double>(group[i]) / n - static_cast<double>(whole[i]) / N;
  double total = 0;
  for (int l = 0; l + 1 < h.noOfLevel(); ++l) {
    total += [&] {
      double sum = 0;
      for (double d : diff) sum += std::abs(d);
      return sum;
    }();
    std::vector<double> up(c, 0);
    for (int v = 0; v < static_cast<int>(diff.size()); ++v) {
      int parent = v;
      for (const genEntry& e : h.levelTable[l].entry)
        if (e.value == v) {
          parent = e.parentValue;
          break;
        }
      up[parent] += diff[v];
    }
    diff = up;
  }
  return total / (2.0 * (h.noOfLevel() - 1));
}

}  // namespace

int main(int argc, char** argv) {
  bool literal = false;
  bool groups = false;
  const char* fixedLevels = nullptr;
  int runs = 5;
  std::vector<privacyModel> models;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--model") == 0 && i + 1 < argc) {
      privacyModel m;
      std::string problem;
      if (!parsePrivacyModel(argv[++i], m, problem)) return std::fprintf(stderr, "%s\n", problem.c_str()), 1;
      models.push_back(m);
    }
    if (std::strcmp(argv[i], "--literal") == 0) literal = true;
    if (std::strcmp(argv[i], "--groups") == 0) groups = true;
    if (std::strcmp(argv[i], "--levels") == 0 && i + 1 < argc) fixedLevels = argv[++i];
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
  }
  readResult<config> conf = readConfig("conf.txt");
  if (!conf.ok()) return std::fprintf(stderr, "%s", conf.error.c_str()), 1;
  readResult<dataSet> data = readData(*conf.value);
  if (!data.ok()) return std::fprintf(stderr, "%s", data.error.c_str()), 1;
  readResult<std::vector<genHierarchy>> tables = readGen(*conf.value, *data.value);
  if (!tables.ok()) return std::fprintf(stderr, "%s", tables.error.c_str()), 1;
  calculateCoverage(*tables.value, conf.value->noOfAttr);

  if (fixedLevels) {
    const dataSet& d = *data.value;
    const int noOfQID = d.noOfAttr - 1;
    GeneralizationDomain candidate;
    mySet all;
    for (const char* p = fixedLevels; *p;) {
      candidate.genLevel.push_back(std::atoi(p));
      while (*p && *p != ',') ++p;
      if (*p == ',') ++p;
    }
    for (int a = 0; a < noOfQID; ++a) all.items.push_back(a);
    equivalenceClass c = generateEquivalenceClass(d, createSummary(d), *conf.value);
    fullSpaceGeneralize(c, d, *tables.value, all, candidate);
    const std::vector<int> whole = tclose_getWholeDist(d);
    std::printf("%d groups at levels %s\n", c.noOfEqTuple(), fixedLevels);
    for (const equivalenceTuple& g : c.eqTuple) {
      const std::vector<int> dist = tclose_getDistFromEqTuple(g, d, d.domainSize[noOfQID]);
      std::printf("group");
      for (int a = 0; a < noOfQID; ++a) std::printf(" %d/%d", g.value[a].value, g.value[a].level);
      std::printf(" of %d: greedy distance %.6f, optimal %.6f\n", g.noOfMember(),
                  tclose_getSimilarValue(*tables.value, d.noOfAttr, d.noOfTuple, d.domainSize[noOfQID], whole, dist,
                                         g.noOfMember()),
                  optimalDistance((*tables.value)[noOfQID], whole, dist, d.noOfTuple, g.noOfMember()));
    }
    return 0;
  }

  const groupTest test =
      models.empty() ? tclosenessGroupTest(*data.value, *conf.value, *tables.value)
                     : combinedTest(models, tclose_getWholeDist(*data.value), (*tables.value)[data.value->noOfAttr - 1]);
  fullSpaceOptions options;
  options.keepTrace = literal;
  std::vector<double> seconds;
  fullSpaceOutcome outcome;
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    outcome = fullSpaceSearch(*data.value, *conf.value, *tables.value, test, options);
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("search median %.4f s over %d runs\n", seconds[seconds.size() / 2], runs);
  std::printf("levels chosen");
  for (int l : outcome.chosenLevel) std::printf(" %d", l);
  std::printf("\ncandidates tested %ld\n", outcome.noOfTested);
  std::printf("groups %d\n", outcome.eqClass ? outcome.eqClass->noOfEqTuple() : -1);
  if (groups && outcome.eqClass)
    for (const equivalenceTuple& g : outcome.eqClass->eqTuple) {
      std::printf("group");
      for (int m : g.member) std::printf(" %d", m);
      std::printf("\n");
    }
  if (literal) {
    fullSpaceOptions lit = options;
    lit.evaluation = candidateEvaluation::literal;
    const auto start = std::chrono::steady_clock::now();
    const fullSpaceOutcome reference = fullSpaceSearch(*data.value, *conf.value, *tables.value, test, lit);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bool same = reference.noOfTested == outcome.noOfTested && reference.scores == outcome.scores &&
                reference.chosenLevel == outcome.chosenLevel && reference.trace.size() == outcome.trace.size();
    for (size_t i = 0; same && i < reference.trace.size(); ++i)
      same = reference.trace[i].genLevel == outcome.trace[i].genLevel &&
             reference.trace[i].attrList == outcome.trace[i].attrList &&
             reference.trace[i].passed == outcome.trace[i].passed;
    for (int g = 0; same && outcome.eqClass && g < outcome.eqClass->noOfEqTuple(); ++g)
      same = outcome.eqClass->eqTuple[g].member == reference.eqClass->eqTuple[g].member;
    std::printf("literal search %.4f s, same result: %s\n", s, same ? "yes" : "NO");
  }
  return 0;
}
