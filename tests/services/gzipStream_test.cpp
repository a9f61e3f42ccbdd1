#include "services/gzipStream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/capturedStream.h"

namespace {

std::string gunzip(const std::string& data, bool& ok) {
  return printedBy([&](FILE* out) { ok = gunzipTo(data.data(), data.size(), out); });
}

TEST(GzipStream, MembersWrittenInTurnDecompressToTheirConcatenation) {
  capturedStream target;
  for (int part = 0; part < 3; ++part) {
    FILE* member = openGzipMember(target.stream(), part == 1 ? 1 : -1);
    ASSERT_NE(member, nullptr);
    if (part != 2) {  // the last member receives nothing and adds nothing
      for (int i = 0; i < 20000; ++i) {
        std::fprintf(member, "  prob. = %.10f\n", i * 0.001);
      }
    }
    const long before = std::ftell(target.stream());
    EXPECT_EQ(std::fclose(member), 0);
    if (part == 2) {
      EXPECT_EQ(std::ftell(target.stream()), before);
    }
  }
  const std::string compressed = target.text();
  // The same text, formatted directly.
  std::string expected;
  char line[64];
  for (int part = 0; part < 2; ++part)
    for (int i = 0; i < 20000; ++i) {
      std::snprintf(line, sizeof line, "  prob. = %.10f\n", i * 0.001);
      expected += line;
    }
  EXPECT_LT(compressed.size(), expected.size() / 4);
  bool ok = false;
  EXPECT_EQ(gunzip(compressed, ok), expected);
  EXPECT_TRUE(ok);
}

TEST(GzipStream, IncompleteOrForeignDataIsRejected) {
  capturedStream target;
  FILE* member = openGzipMember(target.stream());
  std::fputs("a line of the listing\n", member);
  std::fclose(member);
  const std::string compressed = target.text();
  bool ok = true;
  gunzip(compressed.substr(0, compressed.size() - 3), ok);
  EXPECT_FALSE(ok);
  gunzip("not gzip data at all", ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(gunzip("", ok), "");
  EXPECT_TRUE(ok);
}

}  // namespace
