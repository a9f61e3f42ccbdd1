#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

commandResult runWith(const scratchDir& dir, const std::string& options) {
  return runIn(dir.path(), std::string("'") + MICROANON_BIN + "' " + options + " 2> stderr.txt");
}

bool startsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

// The lines --quiet keeps, picked from a full run's standard output by the
// rule the README gives: in mode 31 the signature statistics; in every other
// mode each summary block, from "Average relative error : " (the evaluation
// report) or "prop of violations   : " (the linkage analysis) through the
// "System time" line and the empty line after it, less the progress line
// "Transforming ..." that mode 44 prints inside its block.
std::string summaryOf(const std::string& full, int mode) {
  std::string kept;
  bool inBlock = false, afterSystemTime = false;
  for (const std::string& line : splitLines(full)) {
    bool keep = false;
    if (mode == 31) {
      keep = startsWith(line, "  no. of size = ") || startsWith(line, "  Size = ") || startsWith(line, "     Type ");
    } else if (afterSystemTime) {
      keep = true;
      afterSystemTime = inBlock = false;
    } else {
      if (startsWith(line, "Average relative error : ") || startsWith(line, "prop of violations   : ")) inBlock = true;
      keep = inBlock && line != "Transforming ...";
      afterSystemTime = inBlock && startsWith(line, "System time : ");
    }
    if (keep) kept += line + "\n";
  }
  return kept;
}

// Every fixture's run with --quiet: standard output is the summary of the
// full run's, and every result file is what the full run writes.
TEST(Quiet, StandardOutputKeepsTheSummaryLinesAndTheFilesStayTheSame) {
  const struct {
    const char* fixture;
    int mode;
  } cases[] = {
      {"mode31", 31},      {"mode41-hand", 41},  {"mode42-hand", 42},  {"mode43-hand", 43},     {"mode44-hand", 44},
      {"mode30-hand", 30}, {"mode51-hand", 51},  {"mode52-hand", 52},  {"mode53-small", 53},    {"mode43-empty", 43},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string fixture = std::string("tests/e2e/fixtures/") + c.fixture;
    scratchDir full, quiet;
    full.copyFrom(fixture);
    quiet.copyFrom(fixture);
    const commandResult a = runWith(full, "");
    const commandResult b = runWith(quiet, "--quiet");
    ASSERT_EQ(a.status, 0) << a.output;
    ASSERT_EQ(b.status, 0) << b.output;
    const std::string expected = maskTimes(summaryOf(a.output, c.mode));
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(maskTimes(b.output), expected);
    EXPECT_EQ(full.read("stderr.txt"), quiet.read("stderr.txt"));
    for (const auto& entry : std::filesystem::directory_iterator(full.path())) {
      const std::string name = entry.path().filename().string();
      if (name == "results.json" || name == "time.txt") continue;  // they hold the run's times
      ASSERT_TRUE(quiet.exists(name)) << name;
      EXPECT_EQ(maskTimes(quiet.read(name)), maskTimes(full.read(name))) << name;
    }
  }
}

TEST(Quiet, AFatalMessageStillReachesStandardOutputAndAModeOutsideTheTablePrintsNothing) {
  scratchDir dir;
  dir.copyFrom("tests/e2e/fixtures/mode41-hand");
  std::string conf = dir.read("conf.txt");
  const size_t mode = conf.rfind("41");
  ASSERT_NE(mode, std::string::npos);

  dir.write("conf.txt", conf.substr(0, mode) + "12\n");
  const commandResult outside = runWith(dir, "--quiet");
  EXPECT_EQ(outside.status, 0);
  EXPECT_EQ(outside.output, "");
  EXPECT_NE(dir.read("stderr.txt").find("Mode 12 is not a run mode"), std::string::npos);

  std::remove((dir.path() / "gen.txt").c_str());
  dir.write("conf.txt", conf);
  const commandResult fatal = runWith(dir, "--quiet");
  EXPECT_EQ(fatal.status, 1);
  EXPECT_EQ(fatal.output, "File gen.txt does not exist!\n");
}

}  // namespace
