#pragma once

#include <cstdio>
#include <functional>
#include <vector>

#include "model/equivalence.h"
#include "model/sensitiveSet.h"
#include "services/runtime.h"
#include "setup/config.h"
#include "setup/dataSet.h"
#include "setup/hierarchy.h"
#include "setup/runOptions.h"

// What every anonymizer receives: the inputs of the run, checked at start-up.
//
// An anonymizer returns the groups it formed, in the order every later step
// visits them. It changes nothing but its own result, except where the frame
// that calls it says otherwise (the linkage run sets alpha and k before it; a
// driver that reports on its own groups writes its report files). The only
// file it may open is its own count file (the injector's injector.txt) or,
// for a whole evaluating driver used as the anonymizer of a linkage run, that
// driver's report files. Every random draw goes through randomNext(), so the
// order of draws of a run stays the order of its steps.
struct runContext {
  dataSet& data;
  config& conf;
  const std::vector<genHierarchy>& tables;
  const dimensionSetSet& sensitiveSets;  // empty unless the mode reads them
  FILE* debug = nullptr;                 // the run's debug.txt once the frame has opened it
  timeSnapshot t1{};                     // end of the pre-processing, for an anonymizer that takes it itself
  runOptions options{};                  // the command-line options
  // The support threshold of the signatures, computed once at start-up from
  // epsilon and delta as read (calViolation_calculateSampleSize); 0 for a mode
  // that builds no signatures.
  int sampleThreshold = 0;
};

using anonymizer = std::function<equivalenceClass(runContext&)>;
