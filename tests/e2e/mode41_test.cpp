#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

const std::string kFixture = "tests/e2e/fixtures/mode41-hand";
const char* const kResultFiles[] = {"debug.txt", "error.txt", "time.txt"};

// The fields of the fixture's conf.txt, so that a test can change one of them.
confFields fixtureFields() {
  confFields f;
  f.noOfTuple = 10;
  f.noOfAttr = 3;
  f.senLow = 1;
  f.senHigh = 3;
  f.l = 3;
  f.selectivity = "0.1";
  f.noOfQuery = 4;
  f.queryDimension = 2;
  f.epsilon = "0.5";
  f.delta = "1";
  f.mode = 41;
  return f;
}

std::string expectedStdout() { return readSourceFile(kFixture + "/expected_stdout.txt"); }

// Replaces the first occurrence only. If the text is absent, the test is marked failed but
// continues with the text unchanged.
std::string replaceOnce(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Keeps fixtureFields in step with the fixture: without this equality, a test that rewrites
// conf.txt could change more than the field it means to.
TEST(Mode41, FixtureConfIsTheConventionalLayoutOfItsFields) {
  EXPECT_EQ(readSourceFile(kFixture + "/conf.txt"), confText(fixtureFields()));
}

TEST(Mode41, TenTuplesAsWorkedOutByHand) {
  scratchDir dir;
  dir.copyFrom(kFixture);
  expectReportFilesMatch(dir, runHarness(dir), kFixture);
}

TEST(Mode41, EmptyWorkloadHasAverageRelativeErrorZero) {
  scratchDir dir;
  dir.copyFrom(kFixture);
  confFields f = fixtureFields();
  f.noOfQuery = 0;
  dir.write("conf.txt", confText(f));
  const commandResult r = runHarness(dir);
  EXPECT_EQ(r.status, 0);
  // Everything but the error is independent of the workload.
  EXPECT_EQ(maskTimes(r.output),
            replaceOnce(expectedStdout(), "Average relative error : 0.12\n", "Average relative error : 0.00\n"));
  // The file carries six decimals where standard output shows two, so the same figure is replaced
  // as 0.125000 here and as 0.12 above.
  EXPECT_EQ(dir.read("error.txt"),
            replaceOnce(readSourceFile(kFixture + "/expected_error.txt"), "0.125000\n", "0.000000\n"));
}

// A small valid mode-41 input whose attributes have the given numbers of codes; every
// hierarchy has two levels with all codes under one top value.
void writeSmallInput(const scratchDir& dir, const int (&codes)[3], confFields f) {
  // Taking t modulo the number of codes keeps every value inside its domain: with codes {2, 1, 2},
  // tuple 1 becomes "1 0 1".
  std::string data;
  for (int t = 0; t < 6; ++t)
    for (int a = 0; a < 3; ++a) data += std::to_string(t % codes[a]) + (a == 2 ? "\n" : " ");
  dir.write("data.txt", data);
  dir.write("domain.txt",
            std::to_string(codes[0]) + "\n" + std::to_string(codes[1]) + "\n" + std::to_string(codes[2]) + "\n");
  // The links are collected first because gen.txt states their number ahead of them; codes {2, 1,
  // 2} give 5.
  std::string links;
  int noOfLinks = 0;
  for (int a = 0; a < 3; ++a)
    for (int v = 0; v < codes[a]; ++v, ++noOfLinks) links += std::to_string(a) + " 0 " + std::to_string(v) + " 1 0\n";
  dir.write("gen.txt", "2\n2\n2\n\n" + std::to_string(noOfLinks) + "\n" + links);
  // The caller's fields may describe another table, so the counts are set to the six tuples and
  // three attributes written here.
  f.noOfTuple = 6;
  f.noOfAttr = 3;
  dir.write("conf.txt", confText(f));
}

TEST(Mode41, StartUpRejectsWhatTheFiguresCannotHandle) {
  struct rejectCase {
    const char* what;
    int codes[3];
    int l;
    std::string message;
  };
  const rejectCase cases[] = {
      {"l of 0", {2, 2, 2}, 0, "File conf.txt, line 14: field l must be at least 1 in mode 41, found 0.\n"},
      {"negative l", {2, 2, 2}, -2, "File conf.txt, line 14: field l must be at least 1 in mode 41, found -2.\n"},
      {"a QID attribute with one code",
       {2, 1, 2},
       2,
       "File gen.txt: attribute 1 has a single leaf code; mode 41 measures information loss and distortion "
       "relative to at least two.\n"},
      {"a sensitive attribute with one code",
       {2, 2, 1},
       2,
       "File gen.txt: attribute 2 has a single leaf code; mode 41 measures information loss and distortion "
       "relative to at least two.\n"},
  };
  for (const rejectCase& c : cases) {
    scratchDir dir;
    confFields f = fixtureFields();
    f.l = c.l;
    f.senLow = f.senHigh = 0;
    writeSmallInput(dir, c.codes, f);
    const commandResult r = runHarness(dir);
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.output;
    // Rejected before the report starts: nothing but the coverage line comes first.
    EXPECT_EQ(r.output, "Calculating the coverage...\n" + c.message) << c.what;
    for (const char* file : kResultFiles) EXPECT_FALSE(dir.exists(file)) << c.what << ": " << file;
  }
}

}  // namespace
