#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "support/harness.h"

namespace {

const std::string kFixture = "tests/e2e/fixtures/mode44-hand";

std::string expectedStdout() { return readSourceFile(kFixture + "/expected_stdout.txt"); }

std::string expectedStdoutThrough(const std::string& line) {
  const std::string all = expectedStdout();
  const size_t at = all.find(line);
  EXPECT_NE(at, std::string::npos) << line;
  return all.substr(0, all.find('\n', at) + 1);
}

TEST(Mode44, TenTuplesAsWorkedOutByHand) {
  scratchDir dir;
  dir.copyFrom(kFixture);
  const commandResult r = runHarness(dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(maskTimes(r.output), expectedStdout());
  EXPECT_EQ(dir.read("error.txt"), readSourceFile(kFixture + "/expected_error.txt"));
  EXPECT_EQ(maskTimes(dir.read("debug.txt")), readSourceFile(kFixture + "/expected_debug.txt"));
  static const std::regex timeFile("([0-9]+\\.[0-9]{6}\n[0-9]+\\.[0-9]{6}\n\n){3}");
  EXPECT_TRUE(std::regex_match(dir.read("time.txt"), timeFile)) << dir.read("time.txt");
}

// debug.txt opens after the signatures and before the search: a run that cannot
// create it stops before the search's first line and leaves no result file.
TEST(Mode44, DebugFileOpensBeforeTheSearch) {
  scratchDir dir;
  dir.copyFrom(kFixture);
  std::filesystem::create_directory(dir.path() / "debug.txt");
  const commandResult r = runHarness(dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output,
            expectedStdoutThrough("Finding the global distributions...") + "File debug.txt cannot be opened!\n");
  EXPECT_FALSE(dir.exists("error.txt"));
  EXPECT_FALSE(dir.exists("time.txt"));
}

}  // namespace
