#include "modes/options.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "anonymize/privacyModels.h"
#include "services/textFormat.h"

namespace {

constexpr int kMaxShards = 100000;

// Every option of the harness: a field of runOptions and one line here.
void addOptions(CLI::App& app, runOptions& options) {
  app.add_flag("--compress-violations", options.compressViolations,
               "Linkage runs: write the violation listing gzip-compressed, as violate.txt.gz instead of violate.txt");
  app.add_option("--threads", options.threads,
                 "Linkage runs: worker threads solving the signature sets; 0 (the default) uses one per hardware "
                 "thread, 1 solves them one after another")
      ->check(CLI::Range(0, 1024))
      ->type_name("N");
  app.add_flag("--closed-form", options.closedForm,
               "Linkage runs: evaluate every group with two or more possible worlds in closed form, not only the "
               "groups beyond the work budget");
  app.add_flag("--omit-member-lines", options.omitMemberLines,
               "Linkage runs: the violation listing leaves out the member lines of every record's group, which "
               "grow with the square of the group size");
  app.add_option("--linkage-budget", options.linkageBudget,
                 "Linkage runs: the work one signature set's system may take (default 50000000); a group beyond it "
                 "is evaluated in closed form or stops the run. Wins over MICROANON_LINKAGE_BUDGET")
      ->check(CLI::Range(1LL, runOptions::maxLinkageBudget))
      ->type_name("N");
  app.add_option("--privacy-model", options.privacyModels,
                 "Modes 44 and 52: search the full-domain generalization for this privacy model instead of the "
                 "greedy t-closeness with t = 0.2; repeat it to combine models (a group must pass all). SPEC is one of "
                 "k-anonymity:K, distinct-l-diversity:L, entropy-l-diversity:L, recursive-l-diversity:C:L, "
                 "t-closeness:T, t-closeness-ordered:T, t-closeness-greedy:T, alpha-k:ALPHA:K")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->type_name("SPEC")
      ->check(CLI::Validator(
          [](std::string& spec) {
            privacyModel model;
            std::string problem;
            return parsePrivacyModel(spec, model, problem) ? std::string() : problem;
          },
          "SPEC"));
  app.add_option("--risk-threshold", options.riskThreshold,
                 "Anonymizing modes: the re-identification risk above which a published record counts as at risk in "
                 "the release's measures (default 0.2, records in classes of fewer than 5)")
      ->check(CLI::Range(0.0, 1.0))
      ->type_name("R");
  app.add_flag("--print-measures", options.printMeasures,
               "Anonymizing modes: also print the release's re-identification risk, utility measures and guarantee "
               "on standard output (results.json holds them in any case)");
  app.add_flag("--quiet", options.quiet,
               "Standard output keeps only the report's summary lines and the message of a fatal error; no "
               "progress lines");
  app.add_option_function<std::string>(
         "--shard",
         [&options](const std::string& text) {
           int k = 0, n = 0;
           char rest = 0;
           if (std::sscanf(text.c_str(), "%d/%d%c", &k, &n, &rest) != 2 || n < 1 || n > kMaxShards || k < 1 ||
               k > n)
             throw CLI::ValidationError("--shard", formatText("\"%s\" is not K/N with 1 <= K <= N <= %d",
                                                              text.c_str(), kMaxShards));
           options.shardIndex = k;
           options.shardCount = n;
         },
         "Linkage runs: solve only the K-th of N parts of the signature sets and write it to linkage-part.bin, "
         "for microanon merge")
      ->type_name("K/N");
}

// The merge command: the shard folders, then the options of the shards' runs.
void addMergeCommand(CLI::App& app, runOptions& options) {
  CLI::App* merge = app.add_subcommand(
      "merge",
      "Linkage runs: run the analysis of this folder with every signature set taken from the parts of the shard "
      "runs in SHARD_FOLDER... (given the shards' options) instead of solving it");
  merge->add_option("SHARD_FOLDER", options.mergeFolders, "the folders of the shard runs")->required();
  merge->fallthrough();
}

}  // namespace

std::string applyLinkageBudgetVariable(const char* value, bool optionGiven, long long& budget) {
  if (value == nullptr || *value == '\0') return {};
  long long v = 0;
  bool valid = true;
  for (const char* c = value; *c; ++c) {
    if (*c < '0' || *c > '9' || v > runOptions::maxLinkageBudget) {
      valid = false;
      break;
    }
    v = 10 * v + (*c - '0');
  }
  if (!valid || v < 1 || v > runOptions::maxLinkageBudget)
    return formatText("microanon: MICROANON_LINKAGE_BUDGET: \"%s\" is not a whole number from 1 to %lld\n", value,
                      runOptions::maxLinkageBudget);
  if (!optionGiven && v > budget) budget = v;
  return {};
}

int parseRunOptions(int argc, const char* const* argv, runOptions& options) {
  CLI::App app(
      "Reads conf.txt and the files it names from the working folder and runs the mode it selects; "
      "results go to standard output and to files in the working folder.",
      "microanon");
  app.set_version_flag("--version", std::string("microanon ") + MICROANON_VERSION);
  addOptions(app, options);
  addMergeCommand(app, options);
  try {
    app.parse(argc, argv);
    options.riskThresholdGiven = app.count("--risk-threshold") > 0;
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::printf("microanon %s\n", MICROANON_VERSION);
    return 0;
  } catch (const CLI::ParseError& e) {
    std::printf("microanon: %s (microanon --help lists the options)\n", e.what());
    return 1;
  }
  if (options.isShard() && options.isMerge()) {
    std::printf("microanon: --shard and merge exclude each other (microanon --help lists the options)\n");
    return 1;
  }
  const std::string error = applyLinkageBudgetVariable(std::getenv("MICROANON_LINKAGE_BUDGET"),
                                                       app.count("--linkage-budget") > 0, options.linkageBudget);
  if (!error.empty()) {
    std::fputs(error.c_str(), stdout);
    return 1;
  }
  return -1;
}
