/*
 * Wraps CLI11 so that a tool gets either a go-ahead or an exit status. prepareCommandLine has to
 * run before options are added, since CLI11 copies the option defaults into each option on
 * creation. Values refused by an addCheckedOption callback surface as parse errors inside
 * parseCommandLine, which prints them like any other.
 */
#include "commandLine.h"

#include <cstdio>
#include <memory>

namespace microanon_tools {

namespace {

void printError(const CLI::App& app, const std::string& message) {
  const std::string& program = app.get_name();
  std::fprintf(stderr, "%s: %s (%s --help lists the options)\n", program.c_str(), message.c_str(), program.c_str());
}

// The help with the tool's own usage lines in place of CLI11's generic one.
class usageFormatter : public CLI::Formatter {
 public:
  explicit usageFormatter(const std::string& usage) {
    usage_ = "Usage: ";
    // Seven spaces match the width of "Usage: ", so further usage lines align under the first.
    for (char c : usage) usage_ += c == '\n' ? std::string("\n       ") : std::string(1, c);
    usage_ += "\n";
  }
  std::string make_usage(const CLI::App*, std::string) const override { return usage_; }

 private:
  std::string usage_;
};

}  // namespace

void prepareCommandLine(CLI::App& app, const std::string& program, const std::string& usage) {
  app.name(program);
  app.set_version_flag("--version", program + " " + MICROANON_VERSION);
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  auto formatter = std::make_shared<usageFormatter>(usage);
  formatter->column_width(30);
  app.formatter(formatter);
}

int parseCommandLine(CLI::App& app, int argc, const char* const* argv, const std::vector<std::string>& required) {
  // The help and version exceptions derive from ParseError, so their handlers must precede its
  // own.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::printf("%s %s\n", app.get_name().c_str(), MICROANON_VERSION);
    return 0;
  } catch (const CLI::ParseError& e) {
    return commandLineError(app, e.what());
  }
  for (const std::string& name : required)
    if (app.count(name) == 0) return commandLineError(app, name + " is required");
  return -1;
}

int commandLineError(const CLI::App& app, const std::string& message) {
  printError(app, message);
  return 1;
}

// trigger_on_parse runs the callback at each occurrence; without it the take-last policy would
// hand over just the final value. The lambda copies `name` and `take` because it runs after this
// function has returned.
CLI::Option* addCheckedOption(CLI::App& app, const std::string& name,
                              std::function<std::string(const std::string&)> take, const std::string& description) {
  return app
      .add_option_function<std::string>(
          name,
          [name, take](const std::string& value) {
            const std::string expected = take(value);
            if (!expected.empty()) throw CLI::ValidationError(name + " " + value + ": " + expected);
          },
          description)
      ->trigger_on_parse();
}

}  // namespace microanon_tools
