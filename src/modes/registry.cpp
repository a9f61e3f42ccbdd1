#include "modes/registry.h"

#include <cstdio>

#include "modes/drivers.h"
#include "services/textFormat.h"
#include "signature/signature.h"

namespace {
constexpr modeNeeds kEvaluation{.signatures = true, .l = true, .workload = true, .infoLoss = true};

const std::vector<modeInfo> kModes = {
    {.mode = 11,
     .description = "linkage analysis of a full-domain (alpha,k) table",
     .needs = {.signatures = true, .l = true, .sensitiveSets = true},
     .linkage = kAlphaFullSpaceLinkage,
     .dispatched = false},
    {.mode = 30,
     .description = "linkage analysis of an anatomy table",
     .needs = {.signatures = true, .l = true, .sensitiveSets = true},
     .linkage = anatomyLinkage},
    {.mode = 31, .description = "signature listing", .needs = {.signatures = true}, .run = ass_main},
    {.mode = 41, .description = "anatomy with the evaluation report", .needs = kEvaluation, .run = anatomy_main},
    {.mode = 42,
     .description = "top-down (alpha,k)-anonymity with distortion and the evaluation report",
     .needs = {.signatures = true, .l = true, .workload = true, .infoLoss = true, .sensitiveSets = true},
     .check = topDownDistortionCheck,
     .run = topDownDistortion_main},
    {.mode = 43,
     .description = "injector bucketization with the evaluation report",
     .needs = kEvaluation,
     .check = injectorCheck,
     .run = injector_singleExecution},
    {.mode = 44,
     .description = "full-domain t-closeness with the evaluation report",
     .needs = kEvaluation,
     .run = tclose_singleExecution},
    {.mode = 51,
     .description = "linkage analysis of an injector table",
     .needs = {.signatures = true, .l = true, .sensitiveSets = true},
     .check = injectorCheck,
     .linkage = injectorLinkage},
    {.mode = 52,
     .description = "linkage analysis of a t-closeness table",
     .needs = {.signatures = true, .l = true, .sensitiveSets = true},
     .linkage = tclosenessLinkage},
    {.mode = 53,
     .description = "linkage analysis of a top-down table with distortion",
     .needs = {.signatures = true, .l = true, .workload = true, .infoLoss = true, .sensitiveSets = true},
     .linkage = topDownDistortionLinkage},
};
}  // namespace

const std::vector<modeInfo>& modeTable() { return kModes; }

const modeInfo* findMode(int mode) {
  for (const modeInfo& m : kModes)
    if (m.mode == mode) return &m;
  return nullptr;
}

std::string modeWarning(const config& conf, const dataSet& data, std::optional<int> sampleThreshold) {
  if (!sampleThreshold || *sampleThreshold <= data.noOfTuple) return {};
  return formatText(
      "Warning: the support threshold %d (epsilon %g, delta %g) exceeds the %d tuples, so no "
      "signature can exist.\n",
      *sampleThreshold, static_cast<double>(conf.epsilon), static_cast<double>(conf.delta), data.noOfTuple);
}

std::string runModeList() {
  std::string list;
  for (const modeInfo& m : kModes)
    if (m.dispatched) list += (list.empty() ? "" : ", ") + std::to_string(m.mode);
  return list;
}

std::string linkageModeList() {
  std::string list;
  for (const modeInfo& m : kModes)
    if (m.dispatched && m.linkage) list += (list.empty() ? "" : ", ") + std::to_string(m.mode);
  return list;
}

void runMode(const modeInfo& info, runContext& context) {
  if (info.run)
    info.run(context);
  else
    calViolationMain(context, info.linkage());
}

namespace {
// The first need of the mode that the inputs do not meet, or empty. Once
// epsilon and delta are found in range, `threshold` receives the support
// threshold.
std::string firstUnmetNeed(const modeInfo& info, const config& conf, const dataSet& data,
                           const std::vector<genHierarchy>& tables, std::optional<int>& threshold) {
  if (info.needs.signatures) {
    const std::string problem = sampleSizeProblem(conf.epsilon, conf.delta);
    if (!problem.empty()) {
      return formatText("File conf.txt: %s (epsilon %g, delta %g).\n", problem.c_str(),
                        static_cast<double>(conf.epsilon), static_cast<double>(conf.delta));
    }
    // Every such mode builds signatures of several attributes from this threshold; below 1
    // every combination of values becomes one, which explodes in time and memory. (The
    // injector's single-attribute rule mining has a threshold of its own.)
    threshold = calViolation_calculateSampleSize(conf.epsilon, conf.delta);
    if (*threshold < 1) {
      return formatText(
          "File conf.txt: epsilon %g and delta %g give a support threshold of %d; mode %d builds signatures "
          "of several attributes and needs a threshold of at least 1.\n",
          static_cast<double>(conf.epsilon), static_cast<double>(conf.delta), *threshold, conf.mode);
    }
  }
  if (info.needs.l && conf.l < 1) {
    return formatText("File conf.txt: field l must be at least 1 in mode %d, found %d.\n", conf.mode, conf.l);
  }
  if (info.needs.workload) {
    if (!(conf.selectivity > 0)) {
      return formatText("File conf.txt: field selectivity must be greater than 0 in mode %d, found %g.\n", conf.mode,
                        conf.selectivity);
    }
    if (conf.noOfQuery < 0) {
      return formatText("File conf.txt: field noOfQuery must be at least 0 in mode %d, found %d.\n", conf.mode,
                        conf.noOfQuery);
    }
    if (conf.queryDimension < 0) {
      return formatText("File conf.txt: field queryDimension must be at least 0 in mode %d, found %d.\n", conf.mode,
                        conf.queryDimension);
    }
  }
  if (info.needs.infoLoss) {
    for (int a = 0; a < data.noOfAttr; ++a)
      if (tables[a].topCoverage < 2) {
        return formatText(
            "File %s: attribute %d has a single leaf code; mode %d measures information loss and distortion "
            "relative to at least two.\n",
            conf.genFile.c_str(), a, conf.mode);
      }
  }
  if (info.check) return info.check(conf, data, tables);
  return {};
}
}  // namespace

inputCheck checkModeInputs(const modeInfo& info, const config& conf, const dataSet& data,
                           const std::vector<genHierarchy>& tables) {
  inputCheck result;
  result.problem = firstUnmetNeed(info, conf, data, tables, result.sampleThreshold);
  return result;
}
