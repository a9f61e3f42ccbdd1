#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "support/harness.h"

namespace {

const std::string kFixture = "tests/e2e/fixtures/mode51-hand";

void expectRunMatches(const std::string& fixture) {
  scratchDir dir;
  dir.copyFrom(fixture);
  const commandResult r = runHarness(dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(maskTimes(r.output), readSourceFile(fixture + "/expected_stdout.txt"));
  EXPECT_EQ(maskTimes(dir.read("debug.txt")), readSourceFile(fixture + "/expected_debug.txt"));
  EXPECT_EQ(dir.read("violate.txt"), readSourceFile(fixture + "/expected_violate.txt"));
  EXPECT_EQ(dir.read("violateStat.txt"), readSourceFile(fixture + "/expected_violateStat.txt"));
  EXPECT_EQ(dir.read("injector.txt"), readSourceFile(fixture + "/expected_injector.txt"));
  static const std::regex timeFile("[0-9]+\\.[0-9]{6}\n[0-9]+\\.[0-9]{6}\n\n[0-9]+\\.[0-9]{6}\n[0-9]+\\.[0-9]{6}\n\n");
  EXPECT_TRUE(std::regex_match(dir.read("time.txt"), timeFile)) << dir.read("time.txt");
}

// The ten tuples of the mode-43 fixture in the linkage run: two groups, two
// suppressed seeds and two left-over tuples, so one signature has no member in
// any group (see expected.py, which derives every expected byte).
TEST(Mode51, TenTuplesMatchTheIndependentWorking) { expectRunMatches(kFixture); }

// No group at all: every signature's members are outside the groups.
TEST(Mode51, EmptyResult) { expectRunMatches("tests/e2e/fixtures/mode51-empty"); }

TEST(Mode51, InjectorFileThatCannotBeCreatedRemovesTheDebugFile) {
  scratchDir dir;
  dir.copyFrom(kFixture);
  std::filesystem::create_directory(dir.path() / "injector.txt");
  const commandResult r = runHarness(dir);
  EXPECT_EQ(r.status, 1);
  const std::string all = readSourceFile(kFixture + "/expected_stdout.txt");
  EXPECT_EQ(r.output, all.substr(0, all.find("Transforming ...")) + "Injector.txt cannot be opened!\n");
  EXPECT_FALSE(dir.exists("debug.txt"));
}

}  // namespace
