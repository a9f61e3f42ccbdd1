#include "modes/entry.h"

#include <cstdio>

#include "linkage/shardFile.h"
#include "model/anonymizer.h"
#include "model/sensitiveSet.h"
#include "modes/options.h"
#include "modes/registry.h"
#include "modes/resultsJson.h"
#include "services/runtime.h"
#include "services/textFormat.h"
#include "setup/config.h"
#include "setup/readData.h"
#include "setup/readGen.h"

namespace {

// A shard or a merge: a linkage mode, and the digest of its inputs and of the
// options that shape its results; a merge's parts must all carry it.
void checkShardSetting(const modeInfo& info, const config& conf, runOptions& options) {
  const char* what = options.isShard() ? "--shard" : "merge";
  if (!info.linkage)
    fatalMessage("microanon: %s applies to the linkage modes (%s) only, not to mode %d.\n", what,
                 linkageModeList().c_str(), conf.mode);
  // The configuration's values and the input files' contents: the shards may
  // run in other folders, where the paths to the same files differ.
  std::string settings = formatText(
      "microanon %s mode %d k %d tuples %d attributes %d alpha %a low %d high %d l %d selectivity %a queries %d "
      "dimension %d epsilon %a delta %a rule %a support %a sensitive",
      MICROANON_VERSION, conf.mode, conf.k, conf.noOfTuple, conf.noOfAttr, conf.alpha, conf.senLow, conf.senHigh, conf.l,
      conf.selectivity, conf.noOfQuery, conf.queryDimension, static_cast<double>(conf.epsilon),
      static_cast<double>(conf.delta), conf.ruleConfidence, conf.supportConfidence);
  for (int a : conf.senAttrList) settings += formatText(" %d", a);
  settings += formatText(" closed-form %d budget %lld omit-member-lines %d compress %d risk %a measures %d quiet %d",
                         options.closedForm ? 1 : 0, options.linkageBudget, options.omitMemberLines ? 1 : 0,
                         options.compressViolations ? 1 : 0, options.riskThreshold, options.printMeasures ? 1 : 0,
                         options.quiet ? 1 : 0);
  for (const std::string& model : options.privacyModels) settings += " model " + model;
  options.inputDigest = shardFile_digest({conf.dataFile, conf.domainFile, conf.genFile, conf.senSetFile}, settings);
  if (!options.isMerge()) return;
  std::vector<shardPartHeader> parts;
  if (std::string error = shardFile_checkParts(options.mergeFolders, options.inputDigest, parts); !error.empty())
    fatalMessage("microanon merge: %s\n", error.c_str());
  for (const shardPartHeader& h : parts) options.mergeParts.push_back(h.path);
}

template <class T>
T take(readResult<T> r) {
  if (!r.ok()) fatalMessage("%s", r.error.c_str());
  return std::move(*r.value);
}
}  // namespace

int entry_main(int argc, const char* const* argv) {
  runOptions options;
  const int status = parseRunOptions(argc, argv, options);
  if (status >= 0) return status;
  if (options.quiet) beginQuietOutput();
  config conf = take(readConfig("conf.txt"));
  dataSet data = take(readData(conf));
  std::vector<genHierarchy> tables = take(readGen(conf, data));
  std::printf("Calculating the coverage...\n");
  calculateCoverage(tables, conf.noOfAttr);

  const modeInfo* info = findMode(conf.mode);
  if (!info || !info->dispatched) {
    // A mode outside the table ends the run with nothing written; one line on standard
    // error keeps a typo from passing unnoticed.
    std::fprintf(stderr, "Mode %d is not a run mode (run modes: %s); nothing was run.\n", conf.mode,
                 runModeList().c_str());
    return 0;
  }
  if (!info->available()) {
    std::fprintf(reportStream(), "Mode %d (%s) is not available in this version of microanon.\n", info->mode,
                 info->description);
    return 1;
  }
  const inputCheck checked = checkModeInputs(*info, conf, data, tables);
  if (!checked.problem.empty()) fatalMessage("%s", checked.problem.c_str());
  const std::string optionProblem = checkModeOptions(*info, options, conf, data, tables);
  if (!optionProblem.empty()) fatalMessage("%s", optionProblem.c_str());
  if (options.isShard() || options.isMerge()) checkShardSetting(*info, conf, options);
  dimensionSetSet sensitiveSets;
  if (info->needs.sensitiveSets) sensitiveSets = take(readSensitiveSet(conf, data.domainSize[data.noOfAttr - 1]));
  const std::string warning = modeWarning(conf, data, checked.sampleThreshold);
  if (!warning.empty()) std::fputs(warning.c_str(), stderr);

  // The results of an earlier run in this folder would pose as this run's
  // until its own are written at the end.
  std::remove("results.json");
  const config asRead = conf;  // the frames change some fields as they go
  runContext context{data, conf, tables, sensitiveSets};
  context.options = options;
  context.sampleThreshold = checked.sampleThreshold.value_or(0);
  runMode(*info, context);
  // A shard's results are the merge's.
  if (!options.isShard()) writeResultsFile(asRead, checked.sampleThreshold);
  return 0;
}
