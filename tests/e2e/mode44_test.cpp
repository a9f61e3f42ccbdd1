#include <gtest/gtest.h>

#include <filesystem>

#include "support/harness.h"

namespace {

const std::string kFixture = "tests/e2e/fixtures/mode44-hand";


TEST(Mode44, TenTuplesAsWorkedOutByHand) {
  scratchDir dir;
  dir.copyFrom(kFixture);
  expectReportFilesMatch(dir, runHarness(dir), kFixture);
}

// debug.txt opens after the signatures and before the search: a run that cannot
// create it stops before the search's first line and leaves no result file.
TEST(Mode44, DebugFileThatCannotBeCreatedStopsTheRunBeforeTheSearch) {
  scratchDir dir;
  dir.copyFrom(kFixture);
  std::filesystem::create_directory(dir.path() / "debug.txt");
  const commandResult r = runHarness(dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "Calculating the coverage...\nFile debug.txt is a folder; result files are written only as regular files of their own, so it is left as it is.\n");
  EXPECT_FALSE(dir.exists("error.txt"));
  EXPECT_FALSE(dir.exists("time.txt"));
}

}  // namespace
