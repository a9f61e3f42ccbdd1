#pragma once

#include <functional>

#include "anonymize/privacyModels.h"
#include "model/releaseView.h"

// The figures every anonymizing mode measures on its release: the
// re-identification risk and the utility measures (results.json; standard
// output with --print-measures), and the groups that miss the guarantee the
// mode states for its release (results.json; one line on standard error
// when there are any).

// The guarantee of a mode's release, made from the run and the release as
// its frame hands it over.
using guaranteeOf = std::function<releaseGuarantee(const runContext&, const releaseView&)>;

releaseHook releaseFigures(guaranteeOf guarantee);

// The whole table's count of every sensitive code, from the release's codes.
std::vector<int> wholeDistributionOf(const releaseView& release);
