/*
 * Feeds arbitrary bytes to the readers of configuration, study, table, hierarchies and sensitive
 * sets, and checks an accepted result against what later steps build on. Where a reader depends on
 * earlier ones, the parameter line supplies the counts or domain sizes they would have delivered,
 * and a line that does not fit ends the target before the reader runs. A rejection is a normal
 * outcome as long as its message has the expected number of lines. After an acceptance fuzzRequire
 * aborts at the first broken property, so the order of checks matters: later ones index with
 * values that earlier ones have bounded.
 */
#include <climits>
#include <string>

#include "model/sensitiveSet.h"
#include "modes/study.h"
#include "setup/config.h"
#include "setup/readData.h"
#include "setup/readGen.h"
#include "setup/tupleGrouping.h"
#include "signature/signature.h"
#include "targets/fuzzSupport.h"
#include "targets/targets.h"

namespace {

std::string decimal(int v) { return std::to_string(v); }

}  // namespace

int fuzzConfig(const uint8_t* data, size_t size) {
  const char* target = "config";
  const std::string path = fuzzFile("conf.txt", std::string_view(reinterpret_cast<const char*>(data), size));
  // The whole input is the file, without a parameter line, since this reader depends on no earlier
  // one.
  const readResult<config> r = readConfig(path);
  if (!r.ok()) {
    fuzzNote(target, r.error);
    fuzzRequire(isMessageOfLines(r.error, 1), target, "rejection is not one line: " + r.error);
    return 0;
  }
  const config& c = *r.value;
  // At least two attributes leave one quasi-identifier beside the last attribute; the other
  // targets start from these same minimum counts.
  fuzzRequire(c.noOfTuple >= 1 && c.noOfAttr >= 2 && c.noOfSenAttr() >= 1, target, "counts out of range accepted");
  for (int attr : c.senAttrList)
    fuzzRequire(attr >= 0 && attr < c.noOfAttr, target, "sensitive attribute " + decimal(attr) + " accepted");
  for (const std::string* p : {&c.dataFile, &c.domainFile, &c.genFile, &c.outputFile, &c.senSetFile})
    fuzzRequire(!p->empty() && p->size() < static_cast<size_t>(MAXSTR), target, "path of bad length accepted");
  // Every mode that builds signatures checks epsilon and delta this way at
  // start-up and then relies on the sample size being an int.
  const std::string problem = sampleSizeProblem(c.epsilon, c.delta);
  // Acceptance by readConfig does not imply usable epsilon and delta: a file that fails this test
  // still counts as accepted, and the sample size is computed only when no problem is reported.
  if (problem.empty()) {
    const int threshold = calViolation_calculateSampleSize(c.epsilon, c.delta);
    fuzzRequire(threshold > INT_MIN, target, "sample size out of range");
  }
  fuzzNote(target, "accepted");
  return 0;
}

int fuzzStudy(const uint8_t* data, size_t size) {
  const char* target = "study";
  // The study is parsed from memory, so no temporary file is written and the name is only an
  // argument.
  const readResult<study> r = parseStudy(std::string(reinterpret_cast<const char*>(data), size), "study.toml");
  if (!r.ok()) {
    fuzzNote(target, r.error);
    fuzzRequire(isMessageOfLines(r.error, 1), target, "rejection is not one line: " + r.error);
    return 0;
  }
  const study& s = *r.value;
  const config& c = s.conf;
  // The mode stored in the configuration must be the one that algorithm and linkage map to; 0
  // stands for a pair without a run mode.
  fuzzRequire(studyMode(s.algorithm, s.linkage) == c.mode && c.mode != 0, target, "no run mode accepted");
  fuzzRequire(c.k >= 1 && c.l >= 1 && c.noOfQuery >= 0 && c.queryDimension >= 0 && c.senLow >= 0 && c.senHigh >= 0,
              target, "a count out of range accepted");
  // Each bound is written as a comparison that must hold, so a NaN fails it too. The ends differ:
  // alpha and selectivity may be 1 but not 0, ruleConfidence may be both, supportConfidence
  // neither.
  fuzzRequire(c.alpha > 0 && c.alpha <= 1 && c.selectivity > 0 && c.selectivity <= 1 && c.epsilon > 0 &&
                  c.delta > 0 && c.ruleConfidence >= 0 && c.ruleConfidence <= 1 && c.supportConfidence > 0 &&
                  c.supportConfidence < 1,
              target, "a real out of range accepted");
  // The conditional binds more loosely than &&: a labelled study needs only its table file, any
  // other needs the data, domain and generalization files together.
  fuzzRequire(s.labelled ? !s.table.file.empty() : !c.dataFile.empty() && !c.domainFile.empty() && !c.genFile.empty(),
              target, "data without their files accepted");
  // Unlike in fuzzConfig, an empty path passes here, because which files a study must name depends
  // on whether it is labelled.
  for (const std::string* p : {&c.dataFile, &c.domainFile, &c.genFile, &c.outputFile, &c.senSetFile})
    fuzzRequire(p->size() < static_cast<size_t>(MAXSTR), target, "path of bad length accepted");
  fuzzNote(target, "accepted");
  return 0;
}

int fuzzData(const uint8_t* data, size_t size) {
  const char* target = "data";
  const fuzzInput in = splitFuzzInput(data, size, 2);
  std::vector<int> counts;
  // The line "3 2" announces three tuples of two attributes; the first part is then the domain
  // file and the second the data file. Counts below the minimum of conf.txt are dropped, as
  // readData would not meet them in a run.
  if (!parseIntegers(in.parameterLine, counts) || counts.size() != 2 || counts[0] < 1 || counts[1] < 2) return 0;
  config conf;  // the ranges conf.txt guarantees
  conf.noOfTuple = counts[0];
  conf.noOfAttr = counts[1];
  conf.domainFile = fuzzFile("domain.txt", in.parts[0]);
  conf.dataFile = fuzzFile("data.txt", in.parts[1]);
  const readResult<dataSet> r = readData(conf);
  if (!r.ok()) {
    fuzzNote(target, r.error);
    fuzzRequire(isMessageOfLines(r.error, 1), target, "rejection is not one line: " + r.error);
    return 0;
  }
  const dataSet& d = *r.value;
  fuzzRequire(d.noOfTuple == conf.noOfTuple && d.noOfAttr == conf.noOfAttr, target, "counts differ from conf.txt");
  // The outer sizes must be settled first, because the loops below index domainSize and the rows
  // by these counts.
  fuzzRequire(static_cast<int>(d.domainSize.size()) == d.noOfAttr && static_cast<int>(d.tuple.size()) == d.noOfTuple,
              target, "table of the wrong shape");
  for (int a = 0; a < d.noOfAttr; ++a) fuzzRequire(d.domainSize[a] >= 1, target, "empty domain accepted");
  for (const auto& row : d.tuple) {
    fuzzRequire(static_cast<int>(row.size()) == d.noOfAttr, target, "row of the wrong length");
    // Codes run from 0 to the domain size minus 1, and level 0 marks a value not yet generalized.
    for (int a = 0; a < d.noOfAttr; ++a)
      fuzzRequire(row[a].value >= 0 && row[a].value < d.domainSize[a] && row[a].level == 0, target,
                  "code outside its domain accepted");
  }
  // Every mode groups the table by its full rows and by its quasi-identifiers
  // first; the groups must partition the tuples, each member equal to its group.
  std::vector<int> qids;
  // The last attribute is the sensitive one and stays out: with three attributes the list is 0, 1.
  for (int a = 0; a + 1 < d.noOfAttr; ++a) qids.push_back(a);
  for (const summary& s : {createSummary(d), createSummaryFromDataSet(d, qids)}) {
    // Counts how often each tuple turns up in the groups of this summary; it starts afresh for the
    // second summary.
    std::vector<int> seen(d.noOfTuple, 0);
    for (const summaryGroup& g : s.group) {
      fuzzRequire(!g.member.empty(), target, "empty group in the summary");
      for (int t : g.member) {
        // The range tests come first so that seen is not indexed out of bounds. The increment then
        // makes a second appearance fail, in the same group or in another: the first finds 0, the
        // next finds 1.
        fuzzRequire(t >= 0 && t < d.noOfTuple && seen[t]++ == 0, target, "summary members do not partition the table");
        for (int a = 0; a + 1 < d.noOfAttr; ++a)
          fuzzRequire(d.tuple[t][a] == g.value[a], target, "member differs from its group");
      }
    }
    // Duplicates have already failed above, so what this still catches is a count of 0, a tuple in
    // no group.
    for (int t = 0; t < d.noOfTuple; ++t) fuzzRequire(seen[t] == 1, target, "tuple missing from the summary");
  }
  fuzzNote(target, "accepted");
  return 0;
}

int fuzzGen(const uint8_t* data, size_t size) {
  const char* target = "gen";
  const fuzzInput in = splitFuzzInput(data, size, 1);
  std::vector<int> domain;
  // The parameter line lists one domain size per attribute: "5 2" means two attributes with codes
  // 0 to 4 and 0 to 1.
  if (!parseIntegers(in.parameterLine, domain) || domain.size() < 2) return 0;
  for (int s : domain)
    if (s < 1) return 0;  // the data reader guarantees domain sizes of at least 1
  config conf;
  conf.noOfAttr = static_cast<int>(domain.size());
  conf.genFile = fuzzFile("gen.txt", in.parts[0]);
  // Only the attribute count and domain sizes are filled in; the table has no rows.
  dataSet d;
  d.noOfAttr = conf.noOfAttr;
  d.domainSize = domain;
  readResult<std::vector<genHierarchy>> r = readGen(conf, d);
  if (!r.ok()) {
    fuzzNote(target, r.error);
    // The three link messages of long standing take two lines, all others one.
    fuzzRequire(isMessageOfLines(r.error, 1) || isMessageOfLines(r.error, 2), target, "rejection: " + r.error);
    return 0;
  }
  std::vector<genHierarchy>& tables = *r.value;
  fuzzRequire(static_cast<int>(tables.size()) == conf.noOfAttr, target, "one hierarchy per attribute expected");
  // Must run before the checks below, which read the coverage and topCoverage of the tables; it
  // takes them by non-const reference, hence the non-const result.
  calculateCoverage(tables, conf.noOfAttr);
  for (int a = 0; a < conf.noOfAttr; ++a) {
    const genHierarchy& h = tables[a];
    const std::string at = "attribute " + decimal(a) + ": ";
    fuzzRequire(h.noOfLevel() >= 2, target, at + "fewer than two levels");
    fuzzRequire(h.topCoverage == domain[a], target, at + "top coverage differs from the domain size");
    fuzzRequire(h.levelTable.back().entry.empty(), target, at + "links out of the top level");
    // Coverage: a value's coverage counts the values directly below it, so the
    // coverages of a level sum to the size of the level below (leaves: 1 each).
    for (int level = 0; level + 1 < h.noOfLevel(); ++level) {
      // For five leaves in groups of three and two, level 0 adds up to 1+1+1+1+1 = 5, the domain
      // size, and level 1 to 3+2 = 5, the entries of level 0.
      long total = 0;
      for (const genEntry& e : h.levelTable[level].entry) total += e.coverage;
      const long below = level == 0 ? domain[a] : h.levelTable[level - 1].noOfEntry();
      fuzzRequire(total == below, target, at + "level " + decimal(level) + " covers " + std::to_string(total) + " values");
    }
    // Every code climbs one level per step and ends at the single top value.
    int topValue = -1;
    // With three levels a cell takes two steps and must end at level 2. A level that did not rise
    // by one means the step found no link for the value. Code 0 sets the top value that the other
    // codes are compared with.
    for (int code = 0; code < domain[a]; ++code) {
      attrValue cell{code, 0};
      for (int level = 0; level + 1 < h.noOfLevel(); ++level) {
        generalizeDimension(cell, h.levelTable[level]);
        fuzzRequire(cell.level == level + 1, target, at + "code " + decimal(code) + " stuck at level " + decimal(level));
      }
      if (code == 0) topValue = cell.value;
      fuzzRequire(cell.value == topValue, target, at + "more than one top value");
    }
  }
  fuzzNote(target, "accepted");
  return 0;
}

int fuzzSenSet(const uint8_t* data, size_t size) {
  const char* target = "senset";
  const fuzzInput in = splitFuzzInput(data, size, 1);
  std::vector<int> params;
  // The single parameter is the number of sensitive codes, which a run takes from the domain size
  // of the last attribute.
  if (!parseIntegers(in.parameterLine, params) || params.size() != 1 || params[0] < 1) return 0;
  config conf;
  conf.senSetFile = fuzzFile("senset.txt", in.parts[0]);
  const readResult<dimensionSetSet> r = readSensitiveSet(conf, params[0]);
  if (!r.ok()) {
    fuzzNote(target, r.error);
    fuzzRequire(isMessageOfLines(r.error, 1), target, "rejection is not one line: " + r.error);
    return 0;
  }
  // Sets may be absent or empty and still pass; only the cells present are checked, each for an
  // ungeneralized code from 0 to the parameter minus 1.
  for (const dimensionSet& s : r.value->items)
    for (const attrValue& cell : s.items)
      fuzzRequire(cell.value >= 0 && cell.value < params[0] && cell.level == 0, target,
                  "code outside the sensitive codes");
  fuzzNote(target, "accepted");
  return 0;
}
