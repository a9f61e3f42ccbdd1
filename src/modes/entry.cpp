#include "modes/entry.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>

#include "linkage/orderedPool.h"
#include "linkage/shardFile.h"
#include "model/anonymizer.h"
#include "model/publishedTable.h"
#include "model/sensitiveSet.h"
#include "modes/labelledTable.h"
#include "modes/options.h"
#include "modes/registry.h"
#include "modes/resultsJson.h"
#include "modes/study.h"
#include "services/memoryLimits.h"
#include "services/random.h"
#include "services/runLock.h"
#include "services/runtime.h"
#include "services/safeFiles.h"
#include "services/sha256.h"
#include "services/signals.h"
#include "services/stagedResultFile.h"
#include "services/textFormat.h"
#include "setup/codebookFingerprint.h"
#include "setup/config.h"
#include "setup/readData.h"
#include "setup/readGen.h"
#include "setup/tokenReader.h"

namespace {

namespace fs = std::filesystem;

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
  settings += formatText(
      " closed-form %d budget %lld omit-member-lines %d compress %d risk %a measures %d quiet %d seed %lld seeded %d "
      "complete-solve %d",
      options.closedForm ? 1 : 0, options.linkageBudget, options.omitMemberLines ? 1 : 0,
      options.compressViolations ? 1 : 0, options.riskThreshold, options.printMeasures ? 1 : 0, options.quiet ? 1 : 0,
      static_cast<long long>(options.seed), options.seeded ? 1 : 0, options.completeSolve ? 1 : 0);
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

void stopUnless(const std::string& problem) {
  if (!problem.empty()) fatalMessage("%s", problem.c_str());
}

// Wall clock and processor time at one moment, for the phases of results.json.
struct moment {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  timeSnapshot cpu = takeSnapshot();
};

runProvenance::phase phaseBetween(const char* name, const moment& from, const moment& to) {
  return {name, std::chrono::duration<double>(to.wall - from.wall).count(), userTimeBetween(from.cpu, to.cpu),
          systemTimeBetween(from.cpu, to.cpu)};
}

// The names the coded files of an imported table have in memory: no file of
// the run can have them.
constexpr const char* kImported = "imported:";

// A study's inputs ready for the readers: a labelled table imported (its coded
// files provided in memory), or the coded files counted; the counts, the
// sensitive range and the query dimension filled in where the study leaves
// them to the data.
void prepareStudyInputs(study& s, importedTable& imported) {
  config& c = s.conf;
  if (s.labelled) {
    std::string error;
    if (!importLabelledTable(s, imported, error)) {
      if (!labelledTablesAvailable()) fatalMessage("File %s: [table]: %s.\n", s.path.c_str(), error.c_str());
      fatalMessage("%s\n", error.c_str());
    }
    for (const std::string& w : imported.warnings) std::fprintf(stderr, "%s\n", w.c_str());
    std::fprintf(stderr, "%s\n", imported.summary.c_str());
    for (const char* name : {"data.txt", "domain.txt", "gen.txt", "senset.txt"})
      provideInputInMemory(kImported + std::string(name), imported.file(name));
    c.dataFile = kImported + std::string("data.txt");
    c.domainFile = kImported + std::string("domain.txt");
    c.genFile = kImported + std::string("gen.txt");
    c.senSetFile = kImported + std::string("senset.txt");
    const config coded = take(parseConfig(imported.file("conf.txt"), "the imported conf.txt"));
    if (s.given.count("noOfTuple") && coded.noOfTuple != c.noOfTuple) {
      fatalMessage("%s is %d, but the table %s gives %d rows.\n", c.source.entry("noOfTuple").c_str(), c.noOfTuple,
                   s.table.file.c_str(), coded.noOfTuple);
    }
    c.noOfTuple = coded.noOfTuple;
    c.noOfAttr = coded.noOfAttr;
    c.senLow = coded.senLow;
    c.senHigh = coded.senHigh;
  } else {
    stopUnless(studyCountCodedInputs(s));
  }
  if (c.senAttrList.empty()) c.senAttrList = {c.noOfAttr - 1};
  if (!s.given.count("queryDimension")) c.queryDimension = std::min(3, c.noOfAttr - 1);
}

// The bytes of a file, or a fatal stop naming it.
std::string fileContent(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fatalMessage("File %s does not exist!\n", path.c_str());
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// run STUDY --write-conf DIR: conf.txt and its inputs under the usual names,
// all written under temporary names first and then renamed, so that a
// failure leaves no half-written folder behind.
int writeConfFolder(const study& s, const importedTable& imported, const std::string& dir) {
  config c = s.conf;
  std::vector<std::pair<std::string, std::string>> files;
  if (s.labelled) {
    for (const char* name : {"data.txt", "domain.txt", "gen.txt", "senset.txt", "codebook.csv"})
      files.emplace_back(name, imported.file(name));
  } else {
    files.emplace_back("data.txt", fileContent(c.dataFile));
    files.emplace_back("domain.txt", fileContent(c.domainFile));
    files.emplace_back("gen.txt", fileContent(c.genFile));
    // Without a sensitive-set file the mode reads none; conf.txt still names one.
    files.emplace_back("senset.txt", c.senSetFile.empty() ? std::string("0\n") : fileContent(c.senSetFile));
  }
  if (c.outputFile.find_first_of(" \t\r\n\v\f") != std::string::npos)
    fatalMessage("%s holds white space, which conf.txt cannot hold in a path.\n", c.source.entry("outputFile").c_str());
  c.dataFile = "data.txt";
  c.domainFile = "domain.txt";
  c.genFile = "gen.txt";
  c.senSetFile = "senset.txt";
  files.emplace_back("conf.txt", formatConfig(c));

  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) fatalMessage("Folder %s cannot be created!\n", dir.c_str());
  std::vector<fs::path> temporaries;
  auto removeTemporaries = [&]() {
    std::error_code ignored;
    for (const fs::path& t : temporaries) fs::remove(t, ignored);
  };
  for (const auto& [name, content] : files) {
    // A fresh name of its own, created exclusively: never a file or link that was there.
    std::string temporary;
    const int fd = createTemporaryBeside((fs::path(dir) / ("." + name)).string(), temporary);
    std::FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!f && fd >= 0) close(fd);
    if (fd >= 0) temporaries.push_back(temporary);
    const bool written = f && std::fwrite(content.data(), 1, content.size(), f) == content.size();
    if (!f || std::fclose(f) != 0 || !written) {
      removeTemporaries();
      fatalMessage("File %s cannot be written!\n", (fs::path(dir) / name).c_str());
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    fs::rename(temporaries[i], fs::path(dir) / files[i].first, ec);
    if (ec) {
      removeTemporaries();
      fatalMessage("File %s cannot be written!\n", (fs::path(dir) / files[i].first).c_str());
    }
  }
  std::printf("Wrote %s and its inputs (%s) for %s.\n", (fs::path(dir) / "conf.txt").c_str(),
              s.labelled ? "data.txt, domain.txt, gen.txt, senset.txt, codebook.csv"
                         : "data.txt, domain.txt, gen.txt, senset.txt",
              s.path.c_str());
  return 0;
}

// --write-study FILE: the study of conf.txt in the working folder, with the
// options of this command line.
int writeStudyFile(const commandLine& line) {
  const config conf = take(readConfig("conf.txt"));
  const modeInfo* info = findMode(conf.mode);
  if (!info || !info->dispatched)
    fatalMessage("%s: mode %d is not a run mode (run modes: %s); a study names an algorithm of one.\n",
                 conf.source.at("mode").c_str(), conf.mode, runModeList().c_str());
  const std::string folder = fs::path(line.writeStudy).parent_path().string();
  const std::string text = formatStudy(conf, line.options, folder);
  // A fresh name of its own, created exclusively: never a file or link that was there.
  std::string temporary;
  const int fd = createTemporaryBeside(line.writeStudy, temporary);
  std::FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!f && fd >= 0) close(fd);
  const bool written = f && std::fputs(text.c_str(), f) >= 0;
  if (!f || std::fclose(f) != 0 || !written || std::rename(temporary.c_str(), line.writeStudy.c_str()) != 0) {
    if (fd >= 0) std::remove(temporary.c_str());
    fatalMessage("File %s cannot be written!\n", line.writeStudy.c_str());
  }
  std::printf("Wrote the study of conf.txt to %s.\n", line.writeStudy.c_str());
  return 0;
}

// Every published table of the run, in the labels of the imported table,
// beside the coded one.
void writeLabelledTables(const config& conf, const importedTable& imported) {
  for (const std::string& coded : {conf.outputFile, sensitiveTablePath(conf.outputFile)}) {
    if (!isResultFile(coded)) continue;
    std::string labelled, error;
    if (!labelPublishedTable(imported, fileContent(coded), coded, labelled, error)) fatalMessage("%s\n", error.c_str());
    stagedResultFile out(labelledTablePath(coded));
    std::fputs(labelled.c_str(), out.stream());
    out.commit();
  }
}

// What the run is doing, for the line of a run that runs out of memory.
const char* g_doing = "reading the inputs";

int runEntry(int argc, const char* const* argv) {
  const moment start;
  commandLine line;
  const int status = parseCommandLine(argc, argv, line);
  if (status >= 0) return status;
  if (!line.writeStudy.empty()) return writeStudyFile(line);

  const bool isStudy = !line.studyPath.empty();
  if (isStudy && (line.options.isShard() || line.options.isMerge()))
    fatalMessage("microanon: --shard and merge run the conf.txt of the working folder; write the study's with "
                 "run STUDY --write-conf DIR first.\n");
  const bool announce = line.writeConf.empty();  // --write-conf runs nothing and prints no progress
  study s;
  importedTable imported;
  config conf;
  if (isStudy) {
    s = take(readStudy(line.studyPath));
    studyMergeOptions(s, line.given, line.options);
    prepareStudyInputs(s, imported);
    conf = s.conf;
  } else {
    conf = take(readConfig("conf.txt"));
  }
  if (line.options.quiet) beginQuietOutput();
  dataSet data = take(readData(conf));
  std::vector<genHierarchy> tables = take(readGen(conf, data));
  if (announce) std::printf("Calculating the coverage...\n");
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
    printFatalLine(
        formatText("Mode %d (%s) is not available in this version of microanon.\n", info->mode, info->description)
            .c_str());
    return 1;
  }
  const inputCheck checked = checkModeInputs(*info, conf, data, tables);
  stopUnless(checked.problem);
  if (isStudy) {
    stopUnless(studyCrossCheck(s, data, info->needs.l));
    if (info->needs.sensitiveSets && conf.senSetFile.empty())
      fatalMessage("File %s: key senSetFile is missing in [data]; mode %d reads the sensitive sets.\n", s.path.c_str(),
                   conf.mode);
  }
  const std::string optionProblem = checkModeOptions(*info, line.options, conf, data, tables);
  stopUnless(optionProblem);
  if (line.options.isShard() || line.options.isMerge()) checkShardSetting(*info, conf, line.options);
  dimensionSetSet sensitiveSets;
  if (info->needs.sensitiveSets) sensitiveSets = take(readSensitiveSet(conf, data.domainSize[data.noOfAttr - 1]));
  for (const std::string& warning :
       {sensitiveRangeWarning(conf, data), modeWarning(conf, data, checked.sampleThreshold)})
    if (!warning.empty()) std::fputs(warning.c_str(), stderr);
  if (!announce) return writeConfFolder(s, imported, line.writeConf);
  // One run per folder: from here on the names of the folder are this run's.
  stopUnless(acquireRunLock(conf.mode));
  stopUnless(resultNamesProblem(*info, conf, line.options));
  std::string fingerprintWarning;
  const std::optional<codebookFingerprint> codebook = readCodebookFingerprint(conf, fingerprintWarning);
  if (!fingerprintWarning.empty()) std::fputs(fingerprintWarning.c_str(), stderr);

  // Which files this run read, by their content.
  runProvenance provenance;
  provenance.commandLine = line.text;
  provenance.study = isStudy ? s.path : "";
  provenance.options = line.options;
  provenance.threads = orderedPool_threadCount(line.options.threads);
  std::vector<std::string> inputs;
  if (isStudy) {
    inputs = s.inputFiles;
    if (!s.labelled) inputs.erase(std::remove(inputs.begin(), inputs.end(), conf.senSetFile), inputs.end());
  } else {
    inputs = {"conf.txt", conf.dataFile, conf.domainFile, conf.genFile};
  }
  if (!s.labelled && info->needs.sensitiveSets) inputs.push_back(conf.senSetFile);
  for (const std::string& path : inputs)
    if (std::none_of(provenance.inputs.begin(), provenance.inputs.end(),
                     [&](const auto& p) { return p.first == path; })) {
      std::string hex, error;
      if (!sha256_ofFile(path, hex, error)) fatalMessage("File %s cannot be read: %s.\n", path.c_str(), error.c_str());
      provenance.inputs.emplace_back(path, hex);
    }
  const moment inputsRead;

  // The results of an earlier run in this folder would pose as this run's
  // until its own are written at the end.
  std::remove("results.json");
  if (line.options.seeded) randomSeed(line.options.seed);
  const config asRead = conf;  // the frames change some fields as they go
  runContext context{data, conf, tables, sensitiveSets};
  context.options = line.options;
  context.sampleThreshold = checked.sampleThreshold.value_or(0);
  static char doing[64];
  std::snprintf(doing, sizeof doing, "running mode %d", conf.mode);
  g_doing = doing;
  runMode(*info, context);
  if (s.labelled) writeLabelledTables(asRead, imported);
  const moment finished;
  provenance.phases = {phaseBetween("inputs", start, inputsRead), phaseBetween("run", inputsRead, finished),
                       phaseBetween("total", start, finished)};
  g_doing = "writing results.json";
  // A shard's results are the merge's.
  if (!line.options.isShard()) writeResultsFile(asRead, checked.sampleThreshold, provenance, codebook);
  finishRun();
  return 0;
}

}  // namespace

int entry_main(int argc, const char* const* argv) {
  installSignalHandling();
  installCheckedStandardOutput();
  try {
    return runEntry(argc, argv);
  } catch (const std::bad_alloc&) {
    fatalMessage("%s", memoryLimits_outOfMemoryLine(g_doing));
  }
}
