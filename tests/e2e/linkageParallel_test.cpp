// The linkage run solved on several threads gives every output of the serial
// run byte for byte, with or without the compressed violation listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "services/gzipStream.h"
#include "support/capturedStream.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

struct linkageRun {
  int status = -1;
  std::string out, errors, debug, violate, violateStat, timeFile;
};

std::string gunzip(const std::string& compressed) {
  bool ok = false;
  const std::string s = printedBy([&](FILE* out) { ok = gunzipTo(compressed.data(), compressed.size(), out); });
  return ok ? s : "<corrupt gzip data>";
}

// Runs the harness in `folder` with `options`; result files are read and
// removed, so that the next run starts from the same folder.
linkageRun run(const fs::path& folder, const std::string& options) {
  linkageRun result;
  const commandResult r = runHarnessIn(folder, options, result.errors);
  result.status = r.status;
  result.out = maskTimes(r.output);
  result.debug = maskTimes(readFileOrMissing(folder / "debug.txt"));
  const bool compressed = fs::exists(folder / "violate.txt.gz");
  result.violate = compressed ? "gz:" + readFileOrMissing(folder / "violate.txt.gz") : readFileOrMissing(folder / "violate.txt");
  result.violateStat = readFileOrMissing(folder / "violateStat.txt");
  result.timeFile = fs::exists(folder / "time.txt") ? "present" : "missing";
  for (const char* name : {"debug.txt", "violate.txt", "violate.txt.gz", "violateStat.txt", "time.txt"})
    fs::remove(folder / name);
  return result;
}

void expectSameRun(const linkageRun& serial, const linkageRun& other, const std::string& what) {
  EXPECT_EQ(serial.status, other.status) << what;
  EXPECT_EQ(serial.out, other.out) << what;
  EXPECT_EQ(serial.errors, other.errors) << what;
  EXPECT_EQ(serial.debug, other.debug) << what;
  EXPECT_EQ(serial.violate, other.violate) << what;
  EXPECT_EQ(serial.violateStat, other.violateStat) << what;
  EXPECT_EQ(serial.timeFile, other.timeFile) << what;
}

// Serial, on three threads, on one per hardware thread, and compressed
// serially and on three threads.
void expectParallelRunsMatchTheSerialOne(const fs::path& folder) {
  const linkageRun serial = run(folder, "--threads 1");
  ASSERT_NE(serial.violate, "<missing>") << serial.out;
  expectSameRun(serial, run(folder, "--threads 3"), "3 threads");
  expectSameRun(serial, run(folder, ""), "one thread per hardware thread");

  const linkageRun compressedSerial = run(folder, "--threads 1 --compress-violations");
  const linkageRun compressedParallel = run(folder, "--compress-violations --threads 3");
  expectSameRun(compressedSerial, compressedParallel, "compressed");
  ASSERT_EQ(compressedSerial.violate.rfind("gz:", 0), 0u);
  EXPECT_EQ(gunzip(compressedSerial.violate.substr(3)), serial.violate);
  linkageRun uncompressed = compressedSerial;
  uncompressed.violate = serial.violate;
  expectSameRun(serial, uncompressed, "compressed, apart from the listing");
}

TEST(LinkageParallel, FixturesGiveTheSerialOutputs) {
  for (const char* fixture :
       {"tests/e2e/fixtures/mode30-hand", "tests/e2e/fixtures/mode30-small", "tests/e2e/fixtures/mode30-noworlds",
        "tests/e2e/fixtures/mode51-hand", "tests/e2e/fixtures/mode52-hand", "tests/e2e/fixtures/mode52-groups"}) {
    SCOPED_TRACE(fixture);
    scratchDir dir;
    dir.copyFrom(fixture);
    expectParallelRunsMatchTheSerialOne(dir.path());
  }
}

TEST(LinkageParallel, AdultSampleGivesTheSerialOutputs) {
  // 2,000 rows, 128 signature sets of up to six attributes.
  scratchDir dir;
  fs::create_directory(dir.path() / "sample");
  fs::create_directory(dir.path() / "mode30");
  const fs::path source = fs::path(MICROANON_SOURCE_DIR) / "examples/adult";
  for (const char* name : {"data.txt", "domain.txt", "gen.txt", "senset.txt"})
    fs::copy_file(source / "sample" / name, dir.path() / "sample" / name);
  fs::copy_file(source / "mode30/conf.txt", dir.path() / "mode30/conf.txt");
  expectParallelRunsMatchTheSerialOne(dir.path() / "mode30");
}

TEST(LinkageParallel, AGroupInClosedFormPrintsWhatTheSerialRunPrints) {
  // One group of 8,001 members (l = 8,000). Attribute 0 has one code: its
  // set is solved at once; in the set of attribute 1 the one sensitive tuple,
  // alone with code 1, carries no signature, and the group's 8,001 worlds of
  // 8,001 entries exceed the budget: it is evaluated in closed form.
  scratchDir dir;
  std::string data;
  for (int t = 0; t < 8001; ++t) data += t == 8000 ? "0 1 1\n" : "0 0 0\n";
  dir.write("data.txt", data);
  dir.write("domain.txt", "1\n2\n2\n");
  dir.write("gen.txt", "2\n2\n2\n\n5\n0 0 0 1 0\n1 0 0 1 0\n1 0 1 1 0\n2 0 0 1 0\n2 0 1 1 0\n");
  dir.write("senset.txt", "1\n\n1\n1\n\n");
  confFields f;
  f.noOfTuple = 8001;
  f.noOfAttr = 3;
  f.senLow = f.senHigh = 1;
  f.l = 8000;
  f.mode = 30;
  dir.write("conf.txt", confText(f));
  // No tuple is linked, but an upper bound of the listing (every member in each
  // of the three sets, with all 8,001 member lines) is 17.5 GB.
  const linkageRun serial = run(dir.path(), "--threads 1 --max-listing-size unlimited");
  EXPECT_EQ(serial.status, 0);
  EXPECT_NE(serial.out.find("no of violations     : 0\n"), std::string::npos) << serial.out;
  // The warning about the listing's size, then the closed-form summary.
  EXPECT_EQ(
      serial.errors.rfind(
          std::string(
              "Linkage analysis: a group of 8001 members; each record of the violation listing lists all members of "
              "its group, so the listing can grow to many gigabytes (--omit-member-lines leaves those lines out).\n") +
              "Linkage analysis: 1 group evaluated in closed form, sizes 8001\n",
          0),
      0u)
      << serial.errors;
  expectSameRun(serial, run(dir.path(), "--threads 3 --max-listing-size unlimited"), "3 threads");
}

}  // namespace
