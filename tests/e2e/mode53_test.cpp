#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"

namespace {

// The whole mode-42 driver as the anonymizer of the linkage run: its report
// files, then the run's summary, probabilities and times appended to its
// debug.txt; time.txt is the run's.
TEST(Mode53, TwelveTuplesWithTheLinkageRunAroundTheDriver) {
  const std::string fixture = "tests/e2e/fixtures/mode53-small";
  scratchDir dir;
  dir.copyFrom(fixture);
  expectLinkageFilesMatch(dir, runHarness(dir), fixture);
  EXPECT_EQ(dir.read("error.txt"), readSourceFile(fixture + "/expected_error.txt"));
}

}  // namespace
