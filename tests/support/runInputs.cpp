/*
 * Sets up a run's inputs from a fixture folder and builds or flattens groups of tuples for tests
 * to compare. The constructor reads in dependency order: the configuration drives the data read,
 * and both drive the hierarchies. The working folder is process-wide, so it stays moved until the
 * object is destroyed.
 */
#include "support/runInputs.h"

#include <gtest/gtest.h>

#include "setup/readData.h"
#include "setup/readGen.h"
#include "signature/signature.h"

runInputs::runInputs(const std::string& fixtureFolder, bool readSets) : previous_(std::filesystem::current_path()) {
  dir_.copyFrom(fixtureFolder);
  // Must precede the reads: conf.txt is opened by a relative name.
  std::filesystem::current_path(dir_.path());
  readResult<config> c = readConfig("conf.txt");
  if (!c.ok()) ADD_FAILURE() << c.error;
  conf = *c.value;
  readResult<dataSet> d = readData(conf);
  if (!d.ok()) ADD_FAILURE() << d.error;
  data = *d.value;
  readResult<std::vector<genHierarchy>> g = readGen(conf, data);
  if (!g.ok()) ADD_FAILURE() << g.error;
  tables = *g.value;
  calculateCoverage(tables, conf.noOfAttr);
  if (readSets) {
    // The sensitive attribute is the last column, so its domain size bounds the sets.
    readResult<dimensionSetSet> s = readSensitiveSet(conf, data.domainSize[data.noOfAttr - 1]);
    if (!s.ok()) ADD_FAILURE() << s.error;
    sets = *s.value;
  }
}

// Runs before the members are destroyed, so the process has left the scratch folder by the time
// dir_ goes.
runInputs::~runInputs() { std::filesystem::current_path(previous_); }

runContext runInputs::context() {
  runContext c{data, conf, tables, sets};
  // Epsilon 0.5 and delta 1 give ceiling(ln(2/1) / (2*0.5^2)) = 2; out-of-range values leave the
  // context's initial threshold.
  if (sampleSizeProblem(conf.epsilon, conf.delta).empty())
    c.sampleThreshold = calViolation_calculateSampleSize(conf.epsilon, conf.delta);
  return c;
}

equivalenceClass groupsOf(const std::vector<std::vector<int>>& members, const dataSet& data, const config& conf) {
  equivalenceClass c;
  for (const std::vector<int>& ids : members) {
    equivalenceTuple g;
    for (int id : ids) equivalenceTuple_insertMember(g, id, data, conf);
    insertEqTupleIntoEqClass(c, std::move(g));
  }
  return c;
}

std::vector<std::vector<int>> membersOf(const equivalenceClass& c) {
  std::vector<std::vector<int>> out;
  for (const equivalenceTuple& t : c.eqTuple) out.push_back(t.member);
  return out;
}

equivalenceTuple groupWith(int noOfMember, int noOfSen) {
  equivalenceTuple g;
  for (int i = 0; i < noOfMember; ++i) {
    g.member.push_back(i);
    // groupWith(4, 2) gives members 0 1 2 3 with flags 1 1 0 0.
    g.isSen.push_back(i < noOfSen ? 1 : 0);
  }
  g.noOfSen = noOfSen;
  return g;
}
