#pragma once

#include <cstdio>
#include <functional>
#include <vector>

#include "model/anonymizer.h"
#include "model/equivalence.h"
#include "model/publishedTable.h"
#include "model/releaseView.h"
#include "services/runtime.h"
#include "setup/config.h"
#include "setup/dataSet.h"
#include "setup/hierarchy.h"

// The evaluation report shared by the evaluating modes: the frame around an
// anonymizer (sample threshold, signatures, global distribution, time
// snapshots, debug.txt) and everything after it (completing the groups, the
// query workload and its error, information loss and distortion, group
// statistics, error.txt, time.txt and the time block of debug.txt).
//
// The modes differ in a few fixed points, which a reportVariant states.

struct reportVariant {
  // Where debug.txt is opened: first of all (right after t0, so that the
  // anonymizer writes into it through runContext::debug), after t1 and before
  // the anonymizer, or after
  // the anonymizer.
  enum class debugOpening { first, beforeAnonymizer, afterAnonymizer };
  debugOpening debugOpen = debugOpening::afterAnonymizer;

  // Number of QID attributes and of sensitive values the report works with.
  int noOfQID = 0;
  int noOfSenValue = 0;

  // The anonymizer. The pre-processing time ends before it unless the
  // anonymizer takes the snapshot itself (into runContext::t1), part-way through.
  anonymizer anonymize;
  bool anonymizerTakesT1 = false;

  // Steps 7 to 9 (generalized values, sensitive cells and counts, the two
  // sensitivity-class counts) run after the anonymizer.
  bool completeGroups = true;
  // Step 11 rebuilds the sensitive cells before copying them to the published
  // copies; false when the anonymizer already made and changed those copies.
  bool rebuildSenValueBeforeCopy = true;
  // Work done right before the group statistics (after line 4 of error.txt).
  std::function<void(runContext&, equivalenceClass&)> beforeGroupStatistics;
  // Lines 8 and 11 count a group as sensitive also by its published values.
  bool considerNewSen = false;
  // Lines appended to error.txt after line 12.
  std::function<void(FILE*, const equivalenceClass&)> extraErrorLines;
  // The release written to outputFile once the groups are complete and their
  // published sensitive values set (right after the measured time ends); a
  // generalization with the cells its anonymizer chose.
  publicationVariant publication;
  // Called once the release is written, before the workload, with the
  // published cells and the sensitive codes as read.
  releaseHook onRelease;
};

// Runs the report around the variant's anonymizer; returns the anonymized
// class. The context's debug stream is the report's debug.txt while it runs.
equivalenceClass evaluationReport(runContext& context, const reportVariant& variant);
