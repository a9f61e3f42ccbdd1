// Runs under an address-space limit (prlimit --as): each ends either with its
// complete result or with one line naming what ran out, status 1 and no result
// file; none crashes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

// A sanitizer reserves terabytes of address space for its shadow memory, so a
// sanitized harness cannot start under these limits at all.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

const std::vector<std::string> kLinkageFiles = {"debug.txt",  "violate.txt",          "violateStat.txt", "time.txt",
                                                "output.txt", "output-sensitive.txt", "results.json"};

// The Adult sample or full table in a linkage mode, from the example folders.
void writeAdult(const scratchDir& dir, const std::string& table, int mode, const std::string& l = "") {
  for (const char* name : {"data.txt", "domain.txt", "gen.txt", "senset.txt"})
    fs::copy_file(fs::path(MICROANON_SOURCE_DIR) / "examples/adult" / table / name, dir.path() / name);
  std::vector<std::string> lines = splitLines(readSourceFile("examples/adult/" + table + "/conf.txt"));
  lines.back() = std::to_string(mode);
  if (!l.empty()) lines[13] = l;
  std::string conf;
  for (const std::string& line : lines) conf += line + "\n";
  dir.write("conf.txt", conf);
}

struct capCase {
  std::string table;
  int mode;
  std::string l;        // replaces conf.txt's l when given
  long long cap;        // bytes of address space
  std::string options;  // of the run
};

TEST(MemoryLimits, ALinkageRunUnderAnAddressSpaceLimitFinishesOrEndsWithOneLine) {
  if (kSanitized) GTEST_SKIP() << "a sanitized build cannot run under an address-space limit";
  const capCase cases[] = {
      // Crashed with a segmentation fault in a worker's write to its buffer.
      {"sample", 52, "", 1000000000, "--threads 8 --omit-member-lines"},
      {"sample", 52, "", 100000000, "--threads 8 --omit-member-lines"},
      // An l that once sized a buffer of 2^31 buckets.
      {"sample", 30, "2147483647", 1000000000, ""},
      // Worker threads whose stacks and heap arenas passed the limit (the full
      // table under the same limits is in bench/memoryCaps/run).
      {"sample", 30, "", 300000000, "--threads 15"},
  };
  for (const capCase& c : cases) {
    SCOPED_TRACE(c.table + " mode " + std::to_string(c.mode) + " under " + std::to_string(c.cap) + " " + c.options);
    scratchDir dir;
    writeAdult(dir, c.table, c.mode, c.l);
    const commandResult r = runIn(dir.path(), "prlimit --as=" + std::to_string(c.cap) + " '" + MICROANON_BIN + "' " +
                                                  c.options + " 2> stderr.log");
    if (r.status == 0) {
      for (const std::string& name : kLinkageFiles)
        if (name != "output-sensitive.txt" || c.mode == 30) {
          EXPECT_TRUE(dir.exists(name)) << name;
        }
      EXPECT_NE(r.output.find("total no. of tuples"), std::string::npos);
    } else {
      EXPECT_EQ(r.status, 1) << lastLine(r.output);
      EXPECT_EQ(lastLine(r.output).rfind("Out of memory while ", 0), 0u) << lastLine(r.output);
      for (const std::string& name : kLinkageFiles) EXPECT_FALSE(dir.exists(name)) << name;
    }
    EXPECT_FALSE(dir.exists(".microanon.lock"));
  }
}

// A field or a line larger than the tools may hold: one line, status 1, nothing written.
TEST(MemoryLimits, TheToolsEndWithOneLineWhenAFieldDoesNotFit) {
  if (kSanitized) GTEST_SKIP() << "a sanitized build cannot run under an address-space limit";
  scratchDir dir;
  const std::string huge(160 << 20, 'x');
  dir.write("table.csv", "age;disease\n27;" + huge + "\n");
  dir.write("age.csv", "27;*\n");
  dir.write("disease.csv", "flu;*\n");
  commandResult r = runIn(dir.path(), std::string("prlimit --as=150000000 '") + MICROANON_IMPORT_BIN +
                                          "' --table table.csv --qid age --sensitive disease --hierarchy age=age.csv "
                                          "--hierarchy disease=disease.csv --out out 2>&1");
  EXPECT_EQ(r.status, 1) << r.output.substr(0, 300);
  EXPECT_EQ(r.output.rfind("microanon-import: Out of memory while importing the table: ", 0), 0u)
      << r.output.substr(0, 300);
  EXPECT_EQ(r.output.find('\n'), r.output.size() - 1);
  EXPECT_FALSE(dir.exists("out"));
  dir.write("codebook.csv", "attribute;name;level;code;label;parent\n");
  dir.write("release.csv", "group," + huge + "\n");
  r = runIn(dir.path(), std::string("prlimit --as=150000000 '") + MICROANON_DECODE_BIN +
                            "' --codebook codebook.csv --table release.csv --out labelled.csv 2>&1");
  EXPECT_EQ(r.status, 1) << r.output.substr(0, 300);
  EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << r.output.substr(0, 300);
  EXPECT_FALSE(dir.exists("labelled.csv"));
}

}  // namespace
