#pragma once

#include <string>
#include <vector>

#include "setup/config.h"
#include "setup/readData.h"
#include "setup/readGen.h"

// What a run mode reads and relies on, so that everything it needs is checked
// at start-up, before any result file is created.
struct modeInfo {
  int mode;
  const char* description;
  bool built;             // false: the mode is in the table but not available in this build
  bool usesSignatures;    // epsilon and delta give the support threshold
  bool usesL;             // l >= 1
  bool usesWorkload;      // selectivity > 0, noOfQuery >= 0, queryDimension >= 0
  bool usesInfoLoss;      // every attribute needs two or more leaf codes
  bool readsSensitiveSets;
};

// The entry of the mode table, or nullptr for a mode outside it (such a run
// ends quietly after start-up).
const modeInfo* findMode(int mode);

// Empty when the inputs suit the mode; otherwise the message line to print.
std::string checkModeInputs(const modeInfo& info, const config& conf, const dataSet& data,
                            const std::vector<genHierarchy>& tables);
