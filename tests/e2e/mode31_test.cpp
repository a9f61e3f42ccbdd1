#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

// Output is compared without masking times, so any varying text printed in this mode would fail
// the test.
TEST(Mode31, ListsSignaturesOfTheSmallTableAsWorkedOutByHand) {
  scratchDir dir;
  dir.copyFrom("tests/e2e/fixtures/mode31");
  const commandResult r = runHarness(dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, readSourceFile("tests/e2e/fixtures/mode31/expected_stdout.txt"));
  EXPECT_EQ(dir.read("sig.txt"), readSourceFile("tests/e2e/fixtures/mode31/expected_sig.txt"));
}

TEST(Mode31, BundledExampleMatchesTheFixture) {
  // The quick-start example and the fixture are the same table.
  for (const char* f : {"data.txt", "domain.txt", "gen.txt", "conf.txt"})
    EXPECT_EQ(readSourceFile(std::string("examples/small/") + f),
              readSourceFile(std::string("tests/e2e/fixtures/mode31/") + f))
        << f;
}

}  // namespace
