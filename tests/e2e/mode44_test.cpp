/*
 * Runs the harness on a scratch copy and compares report files with the fixture's.
 */
#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

const std::string kFixture = "tests/e2e/fixtures/mode44-hand";

TEST(Mode44, TenTuplesAsWorkedOutByHand) {
  scratchDir dir;
  dir.copyFrom(kFixture);
  expectReportFilesMatch(dir, runHarness(dir), kFixture);
}

}  // namespace
