#include "services/gzipStream.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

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

// Data fed in parts of any size decompress as the whole does, and data that
// stop anywhere inside a member (even right after its header) are incomplete.
TEST(GzipStream, AnInflaterFedInPartsGivesTheWholeAndSeesWhereMembersEnd) {
  capturedStream target;
  std::string expected;
  for (int part = 0; part < 2; ++part) {
    FILE* member = openGzipMember(target.stream());
    for (int i = 0; i < 3000; ++i) {
      std::fprintf(member, "    Member %d. id=%d\n", i, part);
      expected += "    Member " + std::to_string(i) + ". id=" + std::to_string(part) + "\n";
    }
    std::fclose(member);
  }
  const std::string compressed = target.text();
  for (const size_t step : {size_t{1}, size_t{7}, size_t{4096}, compressed.size()}) {
    SCOPED_TRACE(step);
    const std::string whole = printedBy([&](FILE* out) {
      gzipInflater inflater(out);
      for (size_t at = 0; at < compressed.size(); at += step)
        ASSERT_TRUE(inflater.feed(compressed.data() + at, std::min(step, compressed.size() - at)));
      EXPECT_TRUE(inflater.finish());
    });
    EXPECT_EQ(whole, expected);
  }
  for (const size_t cut : {size_t{10}, size_t{11}, compressed.size() / 2}) {
    SCOPED_TRACE(cut);
    printedBy([&](FILE* out) {
      gzipInflater inflater(out);
      inflater.feed(compressed.data(), cut);
      EXPECT_FALSE(inflater.finish());
    });
  }
}

// A target that refuses every byte, as a full disk or an exhausted memory
// buffer does. Large writes of incompressible data take the C library's direct
// path past the member's buffer, where a miscounted failure copies from past
// the end of the caller's data: the data end at a page that may not be read,
// so such a copy faults. Every write must fail cleanly instead, and so must
// the close.
TEST(GzipStream, AFailingTargetFailsEveryWriteAndTheCloseWithoutReadingPastTheData) {
  FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full";
  std::setvbuf(full, nullptr, _IONBF, 0);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  for (const size_t size : {size_t{1} << 20, size_t{200000}, size_t{70001}}) {
    SCOPED_TRACE(size);
    const size_t span = (size + page - 1) / page * page;
    void* map = mmap(nullptr, span + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char* const base = static_cast<char*>(map);
    ASSERT_EQ(mprotect(base + span, page, PROT_NONE), 0);
    char* const data = base + span - size;  // the last byte of the data ends the readable pages
    std::mt19937 random(7);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(random());
    FILE* member = openGzipMember(full, 1);
    ASSERT_NE(member, nullptr);
    size_t written = 0;
    for (int i = 0; i < 3; ++i) written += std::fwrite(data, 1, size, member);
    EXPECT_LT(written, 3 * size);
    EXPECT_TRUE(std::ferror(member));
    EXPECT_EQ(std::fclose(member), EOF);
    munmap(map, span + page);
  }
  std::fclose(full);
}

}  // namespace
