#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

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

TEST(Mode31, UnwritableSigFileStopsWithStatusOne) {
  scratchDir dir;
  dir.copyFrom("tests/e2e/fixtures/mode31");
  std::filesystem::create_directory(dir.path() / "sig.txt");  // a folder cannot take the file
  const commandResult r = runHarness(dir);
  EXPECT_EQ(r.status, 1);
  // Found at start-up, before any signature is built.
  EXPECT_EQ(r.output,
            "Calculating the coverage...\nFile sig.txt is a folder; result files are written only as regular files "
            "of their own, so it is left as it is.\n");
}

}  // namespace
