#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"

namespace {

commandResult runWith(const scratchDir& dir, const std::string& options) {
  // Standard error is merged into standard output, so the comparisons below cover both streams.
  // The single quotes keep a binary path with spaces in one shell word.
  return runIn(dir.path(), std::string("'") + MICROANON_BIN + "' " + options + " 2>&1");
}

TEST(Options, HelpAndVersionEndTheRunBeforeAnyInput) {
  scratchDir dir;  // no conf.txt: neither option reads it
  const commandResult help = runWith(dir, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("Usage: microanon [OPTIONS]"), std::string::npos) << help.output;
  for (const char* option :
       {"--version", "--compress-violations", "--threads", "--omit-member-lines", "--linkage-budget", "--quiet"})
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
  const commandResult version = runWith(dir, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "microanon 0.1.0\n");
}

TEST(Options, AWrongCommandLineIsOneLineAndStatusOne) {
  scratchDir dir;
  dir.copyFrom("tests/e2e/fixtures/mode30-small");
  struct Case {
    const char* options;
    const char* message;
  } cases[] = {
      {"--frobnicate", "microanon: The following argument was not expected: --frobnicate"},
      {"results", "microanon: The following argument was not expected: results"},
      {"--threads", "microanon: --threads: 1 required N:INT in [0 - 1024] missing"},
      {"--threads many", "microanon: --threads: Value many not in range 0 to 1024"},
      {"--threads -2", "microanon: --threads: Value -2 not in range 0 to 1024"},
      {"--linkage-budget 0", "microanon: --linkage-budget: Value 0 not in range 1 to 1000000000000"},
      {"--linkage-budget 5e7", "microanon: --linkage-budget: Value 5e7 not in range 1 to 1000000000000"},
  };
  for (const Case& c : cases) {
    const commandResult r = runWith(dir, c.options);
    EXPECT_EQ(r.status, 1) << c.options;
    EXPECT_EQ(r.output, std::string(c.message) + " (microanon --help lists the options)\n") << c.options;
    EXPECT_FALSE(dir.exists("debug.txt")) << c.options;
  }
}

// The environment's budget is checked before anything is read or written,
// even when the option overrides it.
TEST(Options, AMalformedBudgetVariableIsOneLineAndStatusOne) {
  scratchDir dir;
  dir.copyFrom("tests/e2e/fixtures/mode30-small");
  for (const char* value : {"12abc", "-5", "0", " 100", "1e9", "1000000000001", "99999999999999999999999"}) {
    const std::string command =
        std::string("MICROANON_LINKAGE_BUDGET='") + value + "' '" + MICROANON_BIN + "' --linkage-budget 7 2>&1";
    const commandResult run = runIn(dir.path(), command);
    EXPECT_EQ(run.status, 1) << value;
    EXPECT_EQ(run.output, std::string("microanon: MICROANON_LINKAGE_BUDGET: \"") + value +
                              "\" is not a whole number from 1 to 1000000000000\n")
        << value;
    EXPECT_FALSE(dir.exists("debug.txt")) << value;
  }
}

// The budget reaches the analysis: a budget of one unit sends every group of
// mode30-hand (two or three members, two or more worlds) to the closed form,
// which the run says on standard error. The variable only raises the default;
// the option wins over it.
TEST(Options, TheBudgetComesFromTheOptionOrRaisedByTheVariable) {
  struct Case {
    const char* variable;  // null: not set
    const char* options;
    bool closedForm;
  } cases[] = {
      {nullptr, "", false},
      {nullptr, "--linkage-budget 1", true},
      {"1", "", false},  // below the default: the default stays
      {"", "--linkage-budget=1", true},
      {"100000000", "--linkage-budget 1", true},
      {"100000000", "", false},
  };
  for (const Case& c : cases) {
    const std::string trace = std::string(c.variable ? c.variable : "(unset)") + " / " + c.options;
    scratchDir dir;
    dir.copyFrom("tests/e2e/fixtures/mode30-hand");
    std::string command = c.variable ? std::string("MICROANON_LINKAGE_BUDGET='") + c.variable + "' " : "";
    command += std::string("'") + MICROANON_BIN + "' " + c.options + " 2>&1 >/dev/null";
    const commandResult run = runIn(dir.path(), command);
    EXPECT_EQ(run.status, 0) << trace;
    EXPECT_EQ(run.output.find("Linkage analysis: 3 groups evaluated in closed form, sizes 2 (2 groups), 3\n") !=
                  std::string::npos,
              c.closedForm)
        << trace << "\n"
        << run.output;
  }
}

}  // namespace

namespace {

// Without member lines the listing is the full one less its "    Member" lines;
// nothing else of the run changes.
TEST(Options, OmittedMemberLinesLeaveTheRestOfTheRunAsItIs) {
  const std::string fixture = "tests/e2e/fixtures/mode30-hand";
  scratchDir full, brief;
  full.copyFrom(fixture);
  brief.copyFrom(fixture);
  const commandResult a = runWith(full, "--threads 1");
  // This run leaves the thread count at its default, so the comparisons below also require the
  // results not to depend on it.
  const commandResult b = runWith(brief, "--omit-member-lines");
  ASSERT_EQ(a.status, 0);
  ASSERT_EQ(b.status, 0);
  EXPECT_EQ(maskTimes(a.output), maskTimes(b.output));
  EXPECT_EQ(maskTimes(full.read("debug.txt")), maskTimes(brief.read("debug.txt")));
  EXPECT_EQ(full.read("violateStat.txt"), brief.read("violateStat.txt"));
  std::string withoutMembers;
  int memberLines = 0;
  for (const std::string& line : splitLines(full.read("violate.txt"))) {
    // Searching backwards from position 0 can match only there, which makes this a test for a
    // prefix.
    if (line.rfind("    Member ", 0) == 0) {
      ++memberLines;
      continue;
    }
    withoutMembers += line + "\n";
  }
  // Without this check a fixture that lists no members would pass even if the option did nothing.
  EXPECT_GT(memberLines, 0);
  EXPECT_EQ(brief.read("violate.txt"), withoutMembers);
}

}  // namespace
