#include <gtest/gtest.h>

#include <regex>

#include "support/harness.h"

namespace {

std::string maskTimes(const std::string& text) {
  static const std::regex times("(User|System) time : [0-9.]+ seconds");
  return std::regex_replace(text, times, "$1 time : TIME seconds");
}

// Nine tuples in four anatomy groups with two or three possible worlds each; three signature
// sets: one whose Newton iteration never settles, one that converges, one whose Jacobian is
// singular (see the fixture's README and expected.py, which derive every expected byte).
TEST(Mode30Hand, GroupsWithWorldsMatchTheIndependentWorking) {
  const std::string fixture = "tests/e2e/fixtures/mode30-hand";
  scratchDir dir;
  dir.copyFrom(fixture);
  const commandResult r = runHarness(dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(maskTimes(r.output), readSourceFile(fixture + "/expected_stdout.txt"));
  EXPECT_EQ(maskTimes(dir.read("debug.txt")), readSourceFile(fixture + "/expected_debug.txt"));
  EXPECT_EQ(dir.read("violate.txt"), readSourceFile(fixture + "/expected_violate.txt"));
  EXPECT_EQ(dir.read("violateStat.txt"), readSourceFile(fixture + "/expected_violateStat.txt"));
  static const std::regex timeFile("[0-9]+\\.[0-9]{6}\n[0-9]+\\.[0-9]{6}\n\n[0-9]+\\.[0-9]{6}\n[0-9]+\\.[0-9]{6}\n\n");
  EXPECT_TRUE(std::regex_match(dir.read("time.txt"), timeFile)) << dir.read("time.txt");
}

}  // namespace
