#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"

namespace {

commandResult runWith(const scratchDir& dir, const std::string& options) {
  return runIn(dir.path(), std::string("'") + MICROANON_BIN + "' " + options + " 2>&1");
}

TEST(Options, HelpAndVersionEndTheRunBeforeAnyInput) {
  scratchDir dir;  // no conf.txt: neither option reads it
  const commandResult help = runWith(dir, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("Usage: microanon [OPTIONS]"), std::string::npos) << help.output;
  for (const char* option : {"--version", "--compress-violations", "--threads", "--omit-member-lines", "--quiet"})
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
  };
  for (const Case& c : cases) {
    const commandResult r = runWith(dir, c.options);
    EXPECT_EQ(r.status, 1) << c.options;
    EXPECT_EQ(r.output, std::string(c.message) + " (microanon --help lists the options)\n") << c.options;
    EXPECT_FALSE(dir.exists("debug.txt")) << c.options;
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
  const commandResult b = runWith(brief, "--omit-member-lines");
  ASSERT_EQ(a.status, 0);
  ASSERT_EQ(b.status, 0);
  EXPECT_EQ(maskTimes(a.output), maskTimes(b.output));
  EXPECT_EQ(maskTimes(full.read("debug.txt")), maskTimes(brief.read("debug.txt")));
  EXPECT_EQ(full.read("violateStat.txt"), brief.read("violateStat.txt"));
  std::string withoutMembers;
  int memberLines = 0;
  for (const std::string& line : splitLines(full.read("violate.txt"))) {
    if (line.rfind("    Member ", 0) == 0) {
      ++memberLines;
      continue;
    }
    withoutMembers += line + "\n";
  }
  EXPECT_GT(memberLines, 0);
  EXPECT_EQ(brief.read("violate.txt"), withoutMembers);
}

}  // namespace
