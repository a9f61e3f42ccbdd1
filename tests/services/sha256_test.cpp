#include "services/sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "support/harness.h"

namespace {

// What sha256sum prints for the file, or empty where the tool is missing.
std::string sha256sumOf(const scratchDir& dir, const std::string& name) {
  const commandResult r = runIn(dir.path(), "sha256sum " + name + " 2>/dev/null");
  return r.status == 0 && r.output.size() >= 64 ? r.output.substr(0, 64) : std::string();
}

// Lengths around the padding's edges (55, 56 and 64 bytes leave no room, room
// for the length, a full block), several blocks, and a file of several
// megabytes read in pieces, each against sha256sum.
TEST(Sha256, MatchesSha256sumOnTextsOfEveryPaddingCaseAndOnALargeFile) {
  if (runIn(".", "command -v sha256sum").status != 0) GTEST_SKIP() << "no sha256sum";
  scratchDir dir;
  std::mt19937 random(11);
  for (const size_t size : {size_t{0}, size_t{1}, size_t{3}, size_t{55}, size_t{56}, size_t{63}, size_t{64}, size_t{65},
                            size_t{119}, size_t{1000}, size_t{6 << 20}}) {
    SCOPED_TRACE(size);
    std::string text(size, '\0');
    for (char& c : text) c = static_cast<char>(random());
    dir.write("input.bin", text);
    const std::string expected = sha256sumOf(dir, "input.bin");
    ASSERT_EQ(expected.size(), 64u);
    EXPECT_EQ(sha256_ofText(text), expected);
    std::string hex, error;
    ASSERT_TRUE(sha256_ofFile((dir.path() / "input.bin").string(), hex, error)) << error;
    EXPECT_EQ(hex, expected);
  }
}

// The published examples of the standard, and a text fed in uneven parts.
TEST(Sha256, GivesTheStandardsExamplesWhetherFedWholeOrInParts) {
  EXPECT_EQ(sha256_ofText(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_ofText("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(sha256_ofText(twoBlocks), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  sha256 parts;
  for (size_t at = 0; at < twoBlocks.size(); at += 7)
    parts.update(twoBlocks.data() + at, std::min<size_t>(7, twoBlocks.size() - at));
  EXPECT_EQ(sha256_hex(parts.finish()), sha256_ofText(twoBlocks));
  std::string hex, error;
  EXPECT_FALSE(sha256_ofFile("/nonexistent/codebook.csv", hex, error));
  EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
