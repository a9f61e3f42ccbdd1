// The tools' command lines, parsed with CLI11 in the harness's manner: --help and --version
// on standard output, and any error as one line on standard error that ends by naming the
// way to the help: "PROGRAM: what (PROGRAM --help lists the options)", exit status 1.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

namespace microanon_tools {

// Sets up an application for a tool: the name, the usage lines of its help (what follows
// "Usage: ", one form per line), the version flag and the shared defaults. An option given
// twice takes its last value (a repeatable option is one that collects each).
void prepareCommandLine(CLI::App& app, const std::string& program, const std::string& usage);

// Parses the command line. Returns -1 when the tool goes ahead, otherwise the exit status to
// end with at once: 0 after printing the help or the version, 1 after printing the error.
// The `required` options are checked once everything else has been read, so that a mistyped
// option name is reported as such rather than as the option it was meant to be missing.
int parseCommandLine(CLI::App& app, int argc, const char* const* argv, const std::vector<std::string>& required = {});

// Prints the error of a bad command line as parseCommandLine does and returns 1, for checks
// that come after parsing (two options that exclude each other).
int commandLineError(const CLI::App& app, const std::string& message);

// An option whose value `take` checks and stores, once per occurrence in the order given
// (so a repeatable option collects its values in order). `take` returns an empty string when
// it accepts the value, otherwise what was expected; the error then reads "NAME VALUE: what
// was expected".
CLI::Option* addCheckedOption(CLI::App& app, const std::string& name,
                              std::function<std::string(const std::string&)> take, const std::string& description);

}  // namespace microanon_tools
