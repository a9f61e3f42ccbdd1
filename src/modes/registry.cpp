/*
 * Holds the table of run modes and answers what depends on a row of it: whether the inputs and
 * options suit the mode, which files it writes and how it runs. The checks and warnings return
 * text instead of printing it: empty means nothing to report, otherwise it is the message for the
 * caller. checkModeInputs also yields the support threshold, which modeWarning takes back as an
 * argument. runMode checks nothing itself, so the checks have to come before it.
 */
#include "modes/registry.h"

#include <cstdio>
#include <cstdlib>

#include "anonymize/privacyModels.h"
#include "anonymize/tcloseness.h"
#include "linkage/shardFile.h"
#include "model/publishedTable.h"
#include "modes/drivers.h"
#include "services/runtime.h"
#include "services/textFormat.h"
#include "signature/signature.h"

namespace {
// Shared by modes 41, 43 and 44. It leaves sensitiveSets false; mode 42 needs the sets as well and
// so spells out its needs in full.
constexpr modeNeeds kEvaluation{.signatures = true, .l = true, .workload = true, .infoLoss = true};
// The files of the violation run and of the evaluation report.
#define LINKAGE_FILES "debug.txt", "violate.txt", "violateStat.txt", "time.txt"
// Both macros expand to bare, comma-separated literals, so a row can put a further name in front
// of them inside its braces, as modes 43 and 51 do with injector.txt.
#define REPORT_FILES "error.txt", "time.txt", "debug.txt"

// Each row sets either run or linkage. A field left out keeps its default from modeInfo, so a new
// row is dispatched and counts as publishing a release unless it says otherwise. The designated
// initializers must follow the order in which modeInfo declares its members. Mode 11 is the one
// row with dispatched false: findMode returns it, but the mode lists leave it out.
const std::vector<modeInfo> kModes = {
    {.mode = 11,
     .description = "linkage analysis of a full-domain (alpha,k) table",
     .files = {LINKAGE_FILES},
     .release = releaseForm::generalization,
     .needs = {.signatures = true, .l = true, .sensitiveSets = true},
     .linkage = kAlphaFullSpaceLinkage,
     .dispatched = false},
    {.mode = 30,
     .description = "linkage analysis of an anatomy table",
     .files = {LINKAGE_FILES},
     .release = releaseForm::bucketization,
     .needs = {.signatures = true, .l = true, .sensitiveSets = true},
     .linkage = anatomyLinkage},
    {.mode = 31,
     .description = "signature listing",
     .files = {"sig.txt"},
     .release = releaseForm::none,
     .needs = {.signatures = true},
     .run = ass_main,
     .publishes = false},
    {.mode = 41,
     .description = "anatomy with the evaluation report",
     .files = {REPORT_FILES},
     .release = releaseForm::bucketization,
     .needs = kEvaluation,
     .run = anatomy_main},
    {.mode = 42,
     .description = "top-down (alpha,k)-anonymity with distortion and the evaluation report",
     .files = {REPORT_FILES},
     .release = releaseForm::generalization,
     .needs = {.signatures = true, .l = true, .workload = true, .infoLoss = true, .sensitiveSets = true},
     .check = topDownDistortionCheck,
     .run = topDownDistortion_main},
    {.mode = 43,
     .description = "injector bucketization with the evaluation report",
     .files = {"injector.txt", REPORT_FILES},
     .release = releaseForm::bucketization,
     .needs = kEvaluation,
     .check = injectorCheck,
     .run = injector_singleExecution},
    {.mode = 44,
     .description = "full-domain t-closeness with the evaluation report",
     .files = {REPORT_FILES},
     .release = releaseForm::generalization,
     .needs = kEvaluation,
     .run = tclose_singleExecution,
     .fullDomain = true},
    {.mode = 51,
     .description = "linkage analysis of an injector table",
     .files = {"injector.txt", LINKAGE_FILES},
     .release = releaseForm::bucketization,
     .needs = {.signatures = true, .l = true, .sensitiveSets = true},
     .check = injectorCheck,
     .linkage = injectorLinkage},
    {.mode = 52,
     .description = "linkage analysis of a t-closeness table",
     .files = {LINKAGE_FILES},
     .release = releaseForm::generalization,
     .needs = {.signatures = true, .l = true, .sensitiveSets = true},
     .linkage = tclosenessLinkage,
     .fullDomain = true},
    {.mode = 53,
     .description = "linkage analysis of a top-down table with distortion",
     .files = {"error.txt", LINKAGE_FILES},
     .release = releaseForm::generalization,
     .needs = {.signatures = true, .l = true, .workload = true, .infoLoss = true, .sensitiveSets = true},
     .linkage = topDownDistortionLinkage},
};
}  // namespace

// The vector is filled by dynamic initialization, whose order across source files is not fixed, so
// the static initializer of another file cannot rely on the rows being there.
const std::vector<modeInfo>& modeTable() { return kModes; }

// The first match wins, so mode numbers must stay unique. The pointer leads into the constant
// table and stays valid until the program ends; the caller does not own it.
const modeInfo* findMode(int mode) {
  for (const modeInfo& m : kModes)
    if (m.mode == mode) return &m;
  return nullptr;
}

// Tests whether the range overlaps the codes 0 to codes - 1. With 10 codes, 8 ... 12 passes
// because 8 and 9 are codes, 10 ... 12 gives the warning, and so does the swapped range 5 ... 3,
// which fails the first comparison.
std::string sensitiveRangeWarning(const config& conf, const dataSet& data) {
  // The sensitive attribute is the last one, so its domain size sits at noOfAttr - 1.
  const int codes = data.domainSize[data.noOfAttr - 1];
  if (conf.senLow <= conf.senHigh && conf.senHigh >= 0 && conf.senLow < codes) return {};
  return formatText(
      "Warning: %s: the sensitive range senLow %d ... senHigh %d holds no value of the sensitive attribute "
      "(codes 0 to %d), so no tuple counts as sensitive.\n",
      conf.source.at("senLow", "senHigh").c_str(), conf.senLow, conf.senHigh, codes - 1);
}

// An empty threshold means that none was computed, so there is nothing to compare. A threshold
// equal to the number of tuples passes: with 100 tuples, 100 is silent and 101 warns.
std::string modeWarning(const config& conf, const dataSet& data, std::optional<int> sampleThreshold) {
  if (!sampleThreshold || *sampleThreshold <= data.noOfTuple) return {};
  return formatText(
      "Warning: the support threshold %d (epsilon %g, delta %g) exceeds the %d tuples, so no "
      "signature can exist.\n",
      *sampleThreshold, static_cast<double>(conf.epsilon), static_cast<double>(conf.delta), data.noOfTuple);
}

// The separator goes in front of each number but the first. The present rows give "30, 31, 41, 42,
// 43, 44, 51, 52, 53".
std::string runModeList() {
  std::string list;
  for (const modeInfo& m : kModes)
    if (m.dispatched) list += (list.empty() ? "" : ", ") + std::to_string(m.mode);
  return list;
}

// Tests whether the linkage pointer is set, without calling it. The present rows give "30, 51, 52,
// 53"; mode 11 has a variant too but is not dispatched.
std::string linkageModeList() {
  std::string list;
  for (const modeInfo& m : kModes)
    if (m.dispatched && m.linkage) list += (list.empty() ? "" : ", ") + std::to_string(m.mode);
  return list;
}

// Keeps the order of the row, then adds results.json and, for a shard run, the part file. Mode 31
// outside a shard run gives sig.txt and results.json. The names must match what the run really
// writes, since resultNamesProblem checks exactly this list.
std::vector<std::string> modeResultFiles(const modeInfo& info, const runOptions& options) {
  std::vector<std::string> names;
  for (const char* name : info.files) {
    // Copied into a string so that the comparison below is of the text and not of two pointers.
    const std::string file = name;
    names.push_back(file == "violate.txt" && options.compressViolations ? "violate.txt.gz" : file);
  }
  names.push_back("results.json");
  if (options.isShard()) names.push_back(kShardPartName);
  return names;
}

// Stops at the first problem, with the result files tested before the release. The full list of
// names goes on to publishedTableProblem as well.
std::string resultNamesProblem(const modeInfo& info, const config& conf, const runOptions& options) {
  const std::vector<std::string> names = modeResultFiles(info, options);
  for (const std::string& name : names) {
    const std::string problem = resultNameProblem(name);
    if (!problem.empty()) return problem;
  }
  // Has to come before the choice of layout below, which treats every form other than
  // bucketization as generalization.
  if (info.release == releaseForm::none) return {};
  return publishedTableProblem(conf,
                               info.release == releaseForm::bucketization ? publicationVariant::layout::bucketization
                                                                          : publicationVariant::layout::generalization,
                               info.mode, names);
}

// A driver of its own takes precedence over a linkage variant. The row must be available: with
// neither pointer set, the else branch would call through a null pointer.
void runMode(const modeInfo& info, runContext& context) {
  if (info.run)
    info.run(context);
  else
    calViolationMain(context, info.linkage());
}

namespace {
// A real value of conf.txt for a message: as "%g" prints the value read, and,
// where single precision made it another number, as written with the value
// read ("1e-46, which single precision reads as 0").
std::string realText(float value, const std::string& written) {
  const std::string read = formatText("%g", static_cast<double>(value));
  char* end = nullptr;
  const double asWritten = std::strtod(written.c_str(), &end);
  // The plain value is enough in three cases: no text was kept, strtod could not read the text to
  // its end, or both numbers print alike. Comparing the printed forms keeps 0.1 plain, although
  // its float differs from its double beyond the six digits of "%g".
  if (written.empty() || end != written.c_str() + written.size() || formatText("%g", asWritten) == read) return read;
  return formatText("%s, which single precision reads as %s", written.c_str(), read.c_str());
}

// The first need of the mode that the inputs do not meet, or empty. Once
// epsilon and delta are found in range, `threshold` receives the support
// threshold.
std::string firstUnmetNeed(const modeInfo& info, const config& conf, const dataSet& data,
                           const std::vector<genHierarchy>& tables, std::optional<int>& threshold) {
  if (info.needs.signatures) {
    const std::string problem = sampleSizeProblem(conf.epsilon, conf.delta);
    if (!problem.empty()) {
      // rfind with position 0 is a test for the opening words. They decide which parameter's place
      // in the configuration is cited, so this choice depends on the wording of sampleSizeProblem;
      // any other opening is put down to epsilon.
      const std::string at = problem.rfind("delta", 0) == 0         ? conf.source.at("delta")
                             : problem.rfind("epsilon and", 0) == 0 ? conf.source.at("epsilon", "delta")
                                                                    : conf.source.at("epsilon");
      return formatText("%s: %s (epsilon %s, delta %s).\n", at.c_str(), problem.c_str(),
                        realText(conf.epsilon, conf.epsilonText).c_str(), realText(conf.delta, conf.deltaText).c_str());
    }
    // Every such mode builds signatures of several attributes from this threshold; below 1
    // every combination of values becomes one, which explodes in time and memory. (The
    // injector's single-attribute rule mining has a threshold of its own.)
    threshold = calViolation_calculateSampleSize(conf.epsilon, conf.delta);
    // The threshold is already stored at this point, so the caller can receive a value together
    // with a problem.
    if (*threshold < 1) {
      return formatText(
          "%s: epsilon %g and delta %g give a support threshold of %d; mode %d builds signatures "
          "of several attributes and needs a threshold of at least 1.\n",
          conf.source.at("epsilon", "delta").c_str(), static_cast<double>(conf.epsilon),
          static_cast<double>(conf.delta), *threshold, conf.mode);
    }
  }
  if (info.needs.l && conf.l < 1) {
    return formatText("%s must be at least 1 in mode %d, found %d.\n", conf.source.entry("l").c_str(), conf.mode,
                      conf.l);
  }
  if (info.needs.workload) {
    // Written as a negated comparison so that a NaN is refused too; a test for selectivity <= 0
    // would let it through.
    if (!(conf.selectivity > 0)) {
      return formatText("%s must be greater than 0 in mode %d, found %g.\n", conf.source.entry("selectivity").c_str(),
                        conf.mode, conf.selectivity);
    }
    if (conf.noOfQuery < 0) {
      return formatText("%s must be at least 0 in mode %d, found %d.\n", conf.source.entry("noOfQuery").c_str(),
                        conf.mode, conf.noOfQuery);
    }
    if (conf.queryDimension < 0) {
      return formatText("%s must be at least 0 in mode %d, found %d.\n", conf.source.entry("queryDimension").c_str(),
                        conf.mode, conf.queryDimension);
    }
  }
  if (info.needs.infoLoss) {
    // Runs over all attributes, the sensitive one at the end included, and reports the first that
    // fails. The attribute number in the message counts from 0.
    for (int a = 0; a < data.noOfAttr; ++a)
      if (tables[a].topCoverage < 2) {
        return formatText(
            "File %s: attribute %d has a single leaf code; mode %d measures information loss and distortion "
            "relative to at least two.\n",
            conf.genFile.c_str(), a, conf.mode);
      }
  }
  // The mode's own check comes last, so it can rely on the needs named in its row being met.
  if (info.check) return info.check(conf, data, tables);
  return {};
}
}  // namespace

inputCheck checkModeInputs(const modeInfo& info, const config& conf, const dataSet& data,
                           const std::vector<genHierarchy>& tables) {
  inputCheck result;
  // The call fills sampleThreshold through the reference while its return value becomes the
  // problem. The threshold stays empty for a mode without signatures and when epsilon or delta is
  // refused.
  result.problem = firstUnmetNeed(info, conf, data, tables, result.sampleThreshold);
  return result;
}

std::string checkModeOptions(const modeInfo& info, const runOptions& options, const config& conf, const dataSet& data,
                             const std::vector<genHierarchy>& tables) {
  if (!options.privacyModels.empty() && !info.fullDomain)
    return formatText(
        "microanon: --privacy-model applies to the full-domain modes 44 and 52; mode %d does not use it.\n", conf.mode);
  if ((options.printMeasures || options.riskThresholdGiven) && !info.publishes)
    return formatText(
        "microanon: --print-measures and --risk-threshold apply to the modes that publish a release (30, 41 to 44, "
        "51 to 53); mode %d publishes none.\n",
        conf.mode);
  // Without privacy models the table need not be counted.
  if (options.privacyModels.empty()) return {};
  // Every QID hierarchy has a single top value, so the most general
  // candidate is one group of the whole table; what it fails, every
  // candidate fails, and the search would end without a release.
  const std::vector<int> whole = tclose_getWholeDist(data);
  // Counts the sensitive tuples of the whole table from its distribution. Counts of 5, 3 and 2 for
  // codes 0 to 2, with 1 and 2 in the sensitive range, give 5.
  int noOfSen = 0;
  for (int code = 0; code < static_cast<int>(whole.size()); ++code)
    if (isInSensitiveRange(code, conf)) noOfSen += whole[code];
  for (const std::string& written : options.privacyModels) {
    privacyModel model;
    std::string problem;
    // The model is parsed afresh from its text and the parser's message is not looked at, so this
    // loop relies on texts that parse.
    parsePrivacyModel(written, model, problem);
    // The whole table stands on both sides here: as the distribution the test is built with, and
    // as the group it is applied to.
    if (!privacyModelTest(model, whole, tables[data.noOfAttr - 1])(data.noOfTuple, noOfSen, whole.data()))
      return formatText(
          "microanon: --privacy-model %s cannot be met: the whole table as one group (the most general "
          "generalization) fails it.\n",
          model.text().c_str());
  }
  return {};
}
