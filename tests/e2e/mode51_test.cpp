#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

const std::string kFixture = "tests/e2e/fixtures/mode51-hand";

void expectRunMatches(const std::string& fixture) {
  scratchDir dir;
  dir.copyFrom(fixture);
  expectLinkageFilesMatch(dir, runHarness(dir), fixture);
  EXPECT_EQ(dir.read("injector.txt"), readSourceFile(fixture + "/expected_injector.txt"));
}

// The ten tuples of the mode-43 fixture in the linkage run: two groups, two
// suppressed seeds and two left-over tuples, so one signature has no member in
// any group (see expected.py, which derives every expected byte).
TEST(Mode51, TenTuplesMatchTheIndependentWorking) { expectRunMatches(kFixture); }

// No group at all: every signature's members are outside the groups.
TEST(Mode51, EmptyResult) { expectRunMatches("tests/e2e/fixtures/mode51-empty"); }

}  // namespace
