#include "modes/options.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// A size in bytes with an optional binary unit (K, M, G, T, also KB ... TB, in
// any case), or "unlimited" (0); empty on success, else what was expected.
std::string parseSize(const std::string& text, unsigned long long& bytes) {
  const std::string expected = "expects a size such as 500M, 16G or 2T, or unlimited";
  if (text == "unlimited") {
    bytes = 0;
    return {};
  }
  size_t end = 0;
  double value = 0;
  try {
    value = std::stod(text, &end);
  } catch (const std::exception&) {
    return expected;
  }
  std::string unit = text.substr(end);
  for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (unit.size() == 2 && unit[1] == 'B') unit.pop_back();
  const std::string units = "KMGT";
  double scale = 1;
  if (!unit.empty()) {
    const size_t at = unit.size() == 1 ? units.find(unit[0]) : std::string::npos;
    if (at == std::string::npos) return expected;
    scale = std::ldexp(1.0, 10 * static_cast<int>(at + 1));
  }
  const double total = value * scale;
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
           const std::string problem = parseSize(text, options.maxListingSize);
           if (!problem.empty()) throw CLI::ValidationError("--max-listing-size " + text, problem);
         },
         "Linkage runs: the largest violation listing the run may write (default 16G), as estimated before the "
         "analysis, which also stops a listing beyond the free space of the working folder; unlimited: no check")
      ->type_name("SIZE");
  app.add_flag("--omit-member-lines", options.omitMemberLines,
               "Linkage runs: the violation listing leaves out the member lines of every record's group, which "
               "grow with the square of the group size");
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
