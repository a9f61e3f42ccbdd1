#include "services/gzipStream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// An in-memory stream whose contents are taken on close.
struct memoryFile {
  char* buffer = nullptr;
  size_t length = 0;
  FILE* stream = open_memstream(&buffer, &length);
  std::string close() {
    std::fclose(stream);
    std::string s(buffer, length);
    std::free(buffer);
    return s;
  }
};

std::string gunzip(const std::string& data, bool& ok) {
  memoryFile out;
  ok = gunzipTo(data.data(), data.size(), out.stream);
  return out.close();
}

TEST(GzipStream, MembersWrittenInTurnDecompressToTheirConcatenation) {
  memoryFile target;
  for (int part = 0; part < 3; ++part) {
    FILE* member = openGzipMember(target.stream, part == 1 ? 1 : -1);
    ASSERT_NE(member, nullptr);
    if (part != 2) {  // the last member receives nothing and adds nothing
      for (int i = 0; i < 20000; ++i) {
        std::fprintf(member, "  prob. = %.10f\n", i * 0.001);
      }
    }
    const long before = std::ftell(target.stream);
    EXPECT_EQ(std::fclose(member), 0);
    if (part == 2) {
      EXPECT_EQ(std::ftell(target.stream), before);
    }
  }
  const std::string compressed = target.close();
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
  memoryFile target;
  FILE* member = openGzipMember(target.stream);
  std::fputs("a line of the listing\n", member);
  std::fclose(member);
  const std::string compressed = target.close();
  bool ok = true;
  gunzip(compressed.substr(0, compressed.size() - 3), ok);
  EXPECT_FALSE(ok);
  gunzip("not gzip data at all", ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(gunzip("", ok), "");
  EXPECT_TRUE(ok);
}

}  // namespace
