/*
 * Describes each run mode as a row of flags and tests the inputs against them. findMode gives the
 * row for a mode number, and checkModeInputs goes through its flags in a fixed order: signatures,
 * l, workload, information loss. The first problem found is returned as a finished message, so
 * later ones stay unreported until it is solved. Whether a mode is built or reads sensitive sets
 * is not examined here.
 */
#include "setup/modeTable.h"

#include <cstdio>

#include "setup/textFormat.h"
#include "signature/signature.h"

namespace {
// mode, description, built, signatures, l, workload, info loss, sensitive sets
const modeInfo kModes[] = {
    {30, "linkage analysis of an anatomy table", true, true, true, false, false, true},
    {31, "signature listing", true, true, false, false, false, false},
    {41, "anatomy with the evaluation report", true, true, true, true, true, false},
    {42, "top-down (alpha,k)-anonymity with distortion and the evaluation report", false, true, true, true, true, true},
    {43, "injector bucketization with the evaluation report", false, true, true, true, true, false},
    {44, "full-domain t-closeness with the evaluation report", false, true, true, true, true, false},
    {51, "linkage analysis of an injector table", false, true, true, false, false, true},
    {52, "linkage analysis of a t-closeness table", false, true, true, false, false, true},
    {53, "linkage analysis of a top-down table with distortion", false, true, true, true, true, true},
};
}  // namespace

// The pointer refers to static storage, so it stays valid for the whole run and must not be freed.
const modeInfo* findMode(int mode) {
  for (const modeInfo& m : kModes)
    if (m.mode == mode) return &m;
  return nullptr;
}

// The tables must hold one entry per attribute, in attribute order, when the mode uses information
// loss. Mode 31, for example, has only the signature flag, so an l of 0 passes there but is
// refused in mode 41.
std::string checkModeInputs(const modeInfo& info, const config& conf, const dataSet& data,
                            const std::vector<genHierarchy>& tables) {
  if (info.usesSignatures) {
    const std::string problem = sampleSizeProblem(conf.epsilon, conf.delta);
    if (!problem.empty()) {
      return formatText("File conf.txt: %s (epsilon %g, delta %g).\n", problem.c_str(),
                    static_cast<double>(conf.epsilon), static_cast<double>(conf.delta));
    }
  }
  if (info.usesL && conf.l < 1) {
    return formatText("File conf.txt: field l must be at least 1 in mode %d, found %d.\n", conf.mode,
                  conf.l);
  }
  if (info.usesWorkload) {
    // Written as a negation so that a NaN, which fails every comparison, is refused as well.
    if (!(conf.selectivity > 0)) {
      return formatText("File conf.txt: field selectivity must be greater than 0 in mode %d, found %g.\n",
                    conf.mode, conf.selectivity);
    }
    if (conf.noOfQuery < 0) {
      return formatText("File conf.txt: field noOfQuery must be at least 0 in mode %d, found %d.\n",
                    conf.mode, conf.noOfQuery);
    }
    if (conf.queryDimension < 0) {
      return formatText("File conf.txt: field queryDimension must be at least 0 in mode %d, found %d.\n",
                    conf.mode, conf.queryDimension);
    }
  }
  if (info.usesInfoLoss) {
    for (int a = 0; a < data.noOfAttr; ++a)
      if (tables[a].topCoverage < 2) {
        return formatText(
            "File %s: attribute %d has a single leaf code; mode %d measures information loss and distortion "
            "relative to at least two.\n",
            conf.genFile.c_str(), a, conf.mode);
      }
  }
  return {};
}
