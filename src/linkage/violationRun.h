#pragma once

#include "model/anonymizer.h"
#include "model/publishedTable.h"
#include "model/releaseView.h"

// How one linkage mode anonymizes before the analysis.
struct linkageVariant {
  const char* announcement = nullptr;  // printed right before the anonymizer, or null
  anonymizer anonymize;
  // createSenValueInEqClass on the anonymizer's groups before the recoding.
  bool refillSensitiveValues = false;
  // The anonymizer writes a debug.txt of its own (a whole evaluating driver):
  // the run then appends its summary, probabilities and times after that
  // output instead of overwriting it.
  bool anonymizerWritesDebug = false;
  // The release written to outputFile from the anonymizer's groups, with the
  // sensitive codes as they were before the 0/1 recoding (written at the end
  // of the run, outside its measured spans).
  publicationVariant publication;
  // Called at the end of the run with the groups, the configuration and the
  // sensitive codes as the anonymizer saw them (before the recoding).
  releaseHook onRelease;
};

// The linkage run: anonymize with the variant's anonymizer, recode the
// sensitive attribute to 0 (outside senLow .. senHigh) and 1 (inside), run
// the linkage analysis and report the tuples linked above 1/l. The sensitive
// sets were read and checked at start-up.
void calViolationMain(runContext& context, const linkageVariant& variant);
