#pragma once

// The inputs of a run read from a folder of the source tree, the way the
// entry reads them, with the working folder moved to a scratch folder for
// the files the run writes. For tests that drive a frame directly.

#include <filesystem>
#include <string>
#include <vector>

#include "model/anonymizer.h"
#include "model/sensitiveSet.h"
#include "setup/config.h"
#include "setup/dataSet.h"
#include "setup/hierarchy.h"
#include "support/harness.h"

class runInputs {
 public:
  // Copies the fixture folder into a scratch folder, makes it the working
  // folder and reads conf.txt, the data, domain and generalization files and,
  // when readSets, the sensitive-set file. Fails the test on a read error.
  explicit runInputs(const std::string& fixtureFolder, bool readSets = false);
  ~runInputs();
  runInputs(const runInputs&) = delete;
  runInputs& operator=(const runInputs&) = delete;

  // The run's context, with the support threshold start-up computes when
  // epsilon and delta are in range.
  runContext context();
  const scratchDir& dir() const { return dir_; }

  config conf;
  dataSet data;
  std::vector<genHierarchy> tables;
  dimensionSetSet sets;

 private:
  scratchDir dir_;
  std::filesystem::path previous_;
};

// The members of every group, in class order.
std::vector<std::vector<int>> membersOf(const equivalenceClass& c);

// A group of tuples 0 .. noOfMember - 1 whose first noOfSen members are
// sensitive (member, isSen and noOfSen only).
equivalenceTuple groupWith(int noOfMember, int noOfSen);

// One group per list of tuple ids, members in the listed order.
equivalenceClass groupsOf(const std::vector<std::vector<int>>& members, const dataSet& data, const config& conf);
