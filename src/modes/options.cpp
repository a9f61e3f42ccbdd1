/*
 * Turns the command line and one environment variable into a commandLine, or into an exit status.
 * The CLI11 options are bound to fields of runOptions, so parsing writes the values directly and
 * an option that is not given leaves its field's default. Checks on a single value run during the
 * parse; conflicts between commands are tested after it, and the environment variable comes last
 * because it must know whether its option was given. The run and merge subcommands pass options
 * they do not know to the main app, where they are all registered and counted.
 */
#include "modes/options.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "services/runtime.h"
#include "anonymize/privacyModels.h"
#include "services/textFormat.h"

namespace {

constexpr int kMaxShards = 100000;

// A size in bytes with an optional binary unit (K, M, G, T, also KB ... TB, in
// any case), or "unlimited" (0); empty on success, else what was expected.
std::string parseSize(const std::string& text, unsigned long long& bytes) {
  const std::string expected = "expects a size such as 500M, 16G or 2T, or unlimited";
  // Compared before any change of case, so only the lower-case word matches. Its 0 cannot be
  // confused with a size, because a number below 1 is refused further down.
  if (text == "unlimited") {
    bytes = 0;
    return {};
  }
  size_t end = 0;
  double value = 0;
  try {
    // stod reads the longest numeric prefix and sets end to the first character after it; it
    // throws when there is no number or the number is out of range. For "1.5kb" the value is 1.5
    // and the rest is "kb".
    value = std::stod(text, &end);
  } catch (const std::exception&) {
    return expected;
  }
  std::string unit = text.substr(end);
  // toupper is defined only for unsigned char values and EOF, hence the inner cast for bytes that
  // are negative as char.
  for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Only a two-letter unit loses its B: "KB" becomes "K", while a lone "B" stays and is refused as
  // an unknown unit.
  if (unit.size() == 2 && unit[1] == 'B') unit.pop_back();
  const std::string units = "KMGT";
  double scale = 1;
  if (!unit.empty()) {
    const size_t at = unit.size() == 1 ? units.find(unit[0]) : std::string::npos;
    if (at == std::string::npos) return expected;
    // The position in "KMGT" gives the power of two: G is at index 2, so the scale is 2^30 and
    // "16G" becomes 17179869184 bytes.
    scale = std::ldexp(1.0, 10 * static_cast<int>(at + 1));
  }
  const double total = value * scale;
  // Negating the first test also catches a NaN. The upper bound lies just below 2^64, so the
  // conversion to unsigned long long stays in range; infinity fails it too.
  if (!(total >= 1) || total > 1.8e19) return expected;
  bytes = static_cast<unsigned long long>(total);
  return {};
}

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
  app.add_option_function<std::string>(
         "--max-listing-size",
         [&options](const std::string& text) {
           // A problem is thrown as a ValidationError, which parseCommandLine catches and prints
           // like CLI11's own parse errors.
           const std::string problem = parseSize(text, options.maxListingSize);
           if (!problem.empty()) throw CLI::ValidationError("--max-listing-size " + text, problem);
         },
         "Linkage runs: the largest violation listing the run may write (default 16G), as estimated before the "
         "analysis, which also stops a listing beyond the free space of the working folder; unlimited: no check")
      ->type_name("SIZE");
  app.add_flag("--omit-member-lines", options.omitMemberLines,
               "Linkage runs: the violation listing leaves out the member lines of every record's group, which "
               "grow with the square of the group size");
  app.add_option("--linkage-budget", options.linkageBudget,
                 "Linkage runs: the work one signature set's system may take (default 50000000); a group beyond it "
                 "is evaluated in closed form or stops the run. Wins over MICROANON_LINKAGE_BUDGET")
      ->check(CLI::Range(1LL, runOptions::maxLinkageBudget))
      ->type_name("N");
  app.add_option("--seed", options.seed,
                 "Seed of the run's random draws (query workload, distortion), 0 to 4294967295: the sequence of "
                 "the C library's rand() after srand(N); without it the unseeded sequence (that of seed 1)")
      ->check(CLI::Range(0LL, 4294967295LL))
      ->type_name("N");
  // Each occurrence takes exactly one value, since a vector option would otherwise go on to take
  // the arguments after it. TakeAll then keeps the values of all occurrences, in order.
  app.add_option("--privacy-model", options.privacyModels,
                 "Modes 44 and 52: search the full-domain generalization for this privacy model instead of the "
                 "greedy t-closeness with t = 0.2; repeat it to combine models (a group must pass all). MODEL is one of "
                 "k-anonymity:K, distinct-l-diversity:L, entropy-l-diversity:L, recursive-l-diversity:C:L, "
                 "t-closeness:T, t-closeness-ordered:T, t-closeness-greedy:T, alpha-k:ALPHA:K")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->type_name("MODEL")
      ->check(CLI::Validator(
          [](std::string& text) {
            // The parsed model is dropped: this only tests the text, and the string itself is what
            // options.privacyModels keeps. An empty result tells CLI11 that the value is valid.
            privacyModel model;
            std::string problem;
            return parsePrivacyModel(text, model, problem) ? std::string() : problem;
          },
          "", "privacy model"));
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
  app.add_flag("--complete-solve", options.completeSolve,
               "Linkage runs: solve every signature set that Newton's method leaves without a root meeting the sign "
               "condition again, with a second phase (EM steps, then Newton's method projected onto [0, 1]) in "
               "double precision");
  app.add_option_function<std::string>(
         "--shard",
         [&options](const std::string& text) {
           int k = 0, n = 0;
           char rest = 0;
           // The trailing %c catches leftovers: "2/4" converts two items and passes, "2/4x"
           // converts three and is refused. K counts from 1, so "0/4" and "5/4" fail as well.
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
CLI::App* addMergeCommand(CLI::App& app, runOptions& options) {
  CLI::App* merge = app.add_subcommand(
      "merge",
      "Linkage runs: run the analysis of this folder with every signature set taken from the parts of the shard "
      "runs in SHARD_FOLDER... (given the shards' options) instead of solving it");
  merge->add_option("SHARD_FOLDER", options.mergeFolders, "the folders of the shard runs")->required();
  // Lets the shards' options follow the folders, as in "merge a b --closed-form"; they belong to
  // the main app, not to this subcommand.
  merge->fallthrough();
  return merge;
}

// The options a study file may also set, by their command-line names.
const char* const kRunOptionNames[] = {"--compress-violations", "--threads",        "--closed-form",
                                       "--omit-member-lines",   "--linkage-budget", "--seed",
                                       "--privacy-model",       "--risk-threshold", "--print-measures",
                                       "--quiet"};

// The command line as one line, each argument quoted for a POSIX shell where it needs it.
std::string quotedCommandLine(int argc, const char* const* argv) {
  std::string text;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // An empty argument must be quoted, or it would vanish when the line is pasted into a shell.
    const bool plain = !arg.empty() && arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                             "0123456789-_./=:,+@%") == std::string::npos;
    if (i > 0) text += ' ';
    if (plain) {
      text += arg;
      continue;
    }
    text += '\'';
    // A single quote cannot be escaped inside single quotes, so the quoted text is closed, an
    // escaped quote added and the text reopened: it's becomes 'it'\''s'.
    for (char c : arg) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    text += '\'';
  }
  return text;
}

}  // namespace

// An unset or empty variable changes nothing. Any other value is validated even when the option
// was given, so a malformed variable stops the run in that case too.
std::string applyLinkageBudgetVariable(const char* value, bool optionGiven, long long& budget) {
  if (value == nullptr || *value == '\0') return {};
  long long v = 0;
  bool valid = true;
  // Digits only, so signs, spaces and units are refused. The size test comes before each
  // multiplication, which ends the loop on a long digit string soon after v passes the maximum.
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
  // The variable can raise the budget but not lower it: against 50000000, a value of 60000000
  // takes effect and 40000000 leaves the budget alone.
  if (!optionGiven && v > budget) budget = v;
  return {};
}

// Returns -1 when the run should go on. Zero or more is the exit status: 0 after help or version
// output, 1 after an error that has already been printed.
int parseCommandLine(int argc, const char* const* argv, commandLine& line) {
  runOptions& options = line.options;
  CLI::App app(
      "Reads conf.txt and the files it names from the working folder and runs the mode it selects; "
      "results go to standard output and to files in the working folder. `microanon run STUDY` runs a "
      "study file instead.",
      "microanon");
  app.set_version_flag("--version", std::string("microanon ") + MICROANON_VERSION);
  addOptions(app, options);
  app.add_option("--write-study", line.writeStudy,
                 "Write the study file of conf.txt in the working folder (with the options given here) to FILE, "
                 "and run nothing")
      ->type_name("FILE");
  CLI::App* run = app.add_subcommand("run", "Run a study file: its data, algorithm, parameters and options by name");
  run->add_option("STUDY", line.studyPath, "The study file (TOML)")->required()->type_name("FILE");
  run->add_option("--write-conf", line.writeConf,
                  "Write the conf.txt of the study and its coded inputs to DIR, and run nothing")
      ->type_name("DIR");
  // Without this, an option written after the study path, such as --seed, would be unknown to the
  // subcommand.
  run->fallthrough();
  CLI::App* merge = addMergeCommand(app, options);
  line.text = quotedCommandLine(argc, argv);
  try {
    app.parse(argc, argv);
    // These conflicts are thrown inside the try block so that they end in the same one-line
    // message and status 1 as a parse error.
    if (!line.writeStudy.empty() && run->parsed())
      throw CLI::ValidationError("--write-study writes the study of conf.txt; it does not go with run STUDY");
    if (merge->parsed() && (run->parsed() || !line.writeStudy.empty()))
      throw CLI::ValidationError("merge runs the conf.txt of the working folder; it does not go with run STUDY "
                                 "or --write-study");
    // The value alone cannot show whether the user typed it, because giving the default explicitly
    // looks the same; the count can.
    options.riskThresholdGiven = app.count("--risk-threshold") > 0;
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::printf("microanon %s\n", MICROANON_VERSION);
    return 0;
  } catch (const CLI::ParseError& e) {
    // A help request after the subcommand arrives as the subcommand's.
    if (e.get_name() == "CallForHelp") {
      std::fputs(run->help().c_str(), stdout);
      return 0;
    }
    printFatalLine(formatText("microanon: %s (microanon --help lists the options)\n", e.what()).c_str());
    return 1;
  }
  // Names typed on the command line are recorded for studyMergeOptions, which receives them
  // together with the options. An option outside kRunOptionNames, such as --complete-solve, is not
  // recorded.
  for (const char* name : kRunOptionNames)
    if (app.count(name) > 0) line.given.insert(name);
  // Seed 0 is a valid seed, so the flag and not the value decides whether the run calls
  // randomSeed.
  options.seeded = line.given.count("--seed") > 0;
  if (options.isShard() && options.isMerge()) {
    printFatalLine("microanon: --shard and merge exclude each other (microanon --help lists the options)\n");
    return 1;
  }
  // Read only after a successful parse, so help and version output work even with a malformed
  // variable.
  const std::string error = applyLinkageBudgetVariable(std::getenv("MICROANON_LINKAGE_BUDGET"),
                                                       app.count("--linkage-budget") > 0, options.linkageBudget);
  if (!error.empty()) {
    printFatalLine(error.c_str());
    return 1;
  }
  return -1;
}
