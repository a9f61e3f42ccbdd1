#include "services/sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/harness.h"

// Against the published test vectors and against sha256sum on files whose
// lengths straddle the padding boundaries of a block (55, 56, 64 bytes) and
// span many blocks.
TEST(Sha256, MatchesTheStandardVectorsAndSha256sum) {
  EXPECT_EQ(sha256_ofText(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_ofText("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_ofText("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  scratchDir dir;
  for (size_t size : {0ul, 1ul, 55ul, 56ul, 63ul, 64ul, 65ul, 1000ul, 3'000'001ul}) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + size) % 256);
    dir.write("f", bytes);
    const commandResult sum = runIn(dir.path(), "sha256sum f");
    ASSERT_EQ(sum.status, 0);
    std::string hex, error;
    ASSERT_TRUE(sha256_ofFile((dir.path() / "f").string(), hex, error)) << error;
    EXPECT_EQ(hex, sum.output.substr(0, 64)) << size << " bytes";
    EXPECT_EQ(sha256_ofText(bytes), sum.output.substr(0, 64)) << size << " bytes";
  }
  std::string hex, error;
  EXPECT_FALSE(sha256_ofFile((dir.path() / "missing").string(), hex, error));
  EXPECT_EQ(error, "No such file or directory");
}
