/*
 * Builds the hook that measures a mode's release, counts the groups that miss the mode's
 * guarantee, and records and reports both.
 */
#include "modes/releaseFigures.h"

#include <cstdio>

#include "evaluate/releaseMeasures.h"
#include "services/runtime.h"

releaseHook releaseFigures(guaranteeOf guarantee) {
  return [guarantee](const runContext& context, const releaseView& release) {
    // Needed first: its smallestGroup goes into the measures and its holds test into the count of
    // failing groups.
    const releaseGuarantee promised = guarantee(context, release);
    const releaseMeasures measures =
        measureRelease(release, context.options.riskThreshold, promised.smallestGroup);
    const int failing = countGroupsMissing(release, promised.holds);
    recordReleaseMeasures(measures);
    // Asked for, the measures are summary lines: a quiet run keeps them.
    if (context.options.printMeasures) {
      printReleaseMeasures(reportStream(), measures);
      printGuarantee(reportStream(), promised.statement, failing, release.groups.noOfEqTuple());
    }
    reportGuarantee(promised.statement, failing, release.groups.noOfEqTuple());
  };
}

std::vector<int> wholeDistributionOf(const releaseView& release) {
  std::vector<int> whole(release.noOfSenValue, 0);
  // The code is the index, so it must lie between 0 and noOfSenValue - 1.
  for (int code : release.sensitiveCodes) ++whole[code];
  return whole;
}
