#include "modes/options.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

namespace {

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
  app.add_flag("--complete-solve", options.completeSolve,
               "Linkage runs: solve every signature set that Newton's method leaves without a root meeting the sign "
               "condition again, with a second phase (EM steps, then Newton's method projected onto [0, 1]) in "
               "double precision");
}

}  // namespace

int parseRunOptions(int argc, const char* const* argv, runOptions& options) {
  CLI::App app(
      "Reads conf.txt and the files it names from the working folder and runs the mode it selects; "
      "results go to standard output and to files in the working folder.",
      "microanon");
  app.set_version_flag("--version", std::string("microanon ") + MICROANON_VERSION);
  addOptions(app, options);
  try {
    app.parse(argc, argv);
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
  return -1;
}
