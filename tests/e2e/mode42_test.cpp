#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

const char* const kResultFiles[] = {"debug.txt", "error.txt", "time.txt"};

void expectReportMatches(const std::string& fixture) {
  scratchDir dir;
  dir.copyFrom(fixture);
  expectReportFilesMatch(dir, runHarness(dir), fixture);
}

// Twelve tuples: splits on the lower of two tied attributes, a remainder topped
// up from a kept branch, a split undone, a group at level 0 on every attribute,
// two groups distorted for the first of two sensitive sets (see the README).
TEST(Mode42, TwelveTuplesAsWorkedOut) { expectReportMatches("tests/e2e/fixtures/mode42-hand"); }

// The remainder {2} holds one sensitive member with alpha 0.6 and k = 2: the
// repair asks for 0 non-sensitive members, so nothing moves, and as written it
// would call itself with the same state forever. The run ends with the
// remainder as a group of its own.
TEST(Mode42, RepairThatMovesNothingEndsTheRepair) { expectReportMatches("tests/e2e/fixtures/mode42-repair"); }

// Two sensitive-attribute entries: the report works with the first one's
// domain (3 codes) while the cells hold the last attribute's codes 0 .. 4.
TEST(Mode42, SeveralSensitiveEntriesStayWithinTheirArrays) { expectReportMatches("tests/e2e/fixtures/mode42-twosen"); }

// conf.txt text with line `number` (from 1) replaced.
std::string confWithLine(const std::string& conf, int number, const std::string& line) {
  size_t start = 0;
  for (int i = 1; i < number; ++i) start = conf.find('\n', start) + 1;
  return conf.substr(0, start) + line + conf.substr(conf.find('\n', start));
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
    out.push_back(text.substr(start, at - start));
  return out;
}

void expectStopped(const scratchDir& dir, const commandResult& r, const std::string& lastLine) {
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = linesOf(r.output);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), lastLine);
  for (const char* name : kResultFiles) EXPECT_FALSE(dir.exists(name)) << name;
}

TEST(Mode42, ParametersTheSearchCannotWorkWithAreRefusedAtStartUp) {
  struct refusal {
    int k;
    std::string alpha;
    const char* line;
  };
  const refusal cases[] = {
      {0, "0.5", "File conf.txt, line 1: field k must be at least 1 in mode 42, found 0."},
      {2, "0", "File conf.txt, line 8: field alpha must be greater than 0 in mode 42, found 0."},
      {2, "-0.5", "File conf.txt, line 8: field alpha must be greater than 0 in mode 42, found -0.5."},
      {13, "0.5",
       "File conf.txt, line 1: mode 42 needs at least k tuples to form a group, but k is 13 and the table has 12 tuples."},
  };
  for (const refusal& c : cases) {
    scratchDir dir;
    dir.copyFrom("tests/e2e/fixtures/mode42-hand");
    const std::string conf = readSourceFile("tests/e2e/fixtures/mode42-hand/conf.txt");
    dir.write("conf.txt", confWithLine(confWithLine(conf, 1, std::to_string(c.k)), 8, c.alpha));
    const commandResult r = runHarness(dir);
    EXPECT_EQ(r.output, std::string("Calculating the coverage...\n") + c.line + "\n") << c.line;
    expectStopped(dir, r, c.line);
  }
}

// A group above the bound whose count of the set no replacement can lower
// stops the run before drawing for it; the files of the run are removed.
TEST(Mode42, DistortionThatCannotEndStopsTheRun) {
  struct stuck {
    int senLow;
    const char* senset;
    const char* line;
  };
  const stuck cases[] = {
      // senLow 0: the range 0 .. senLow - 1 is empty. Every tuple is
      // sensitive, the root stays one group, 5 of its 12 values are in {2, 3}.
      {0, "1\n\n2\n2\n3\n\n",
       "Distortion cannot end: group 0 (5 of its 12 members in sensitive set 0) is above the bound 1/3, and the "
       "replacement range 0 .. senLow - 1 is empty (senLow = 0)."},
      // The second set holds both replacement values 0 and 1; every group is
      // wholly in it, and the descending sort puts group 2 first.
      {2, "2\n\n1\n3\n\n4\n0\n1\n2\n3\n\n",
       "Distortion cannot end: group 2 (3 of its 3 members in sensitive set 1) is above the bound 1/3, and every "
       "replacement value 0 .. 1 lies in the set, so no replacement lowers its count."},
  };
  for (const stuck& c : cases) {
    scratchDir dir;
    dir.copyFrom("tests/e2e/fixtures/mode42-hand");
    const std::string conf = readSourceFile("tests/e2e/fixtures/mode42-hand/conf.txt");
    dir.write("conf.txt", confWithLine(conf, 11, std::to_string(c.senLow)));
    dir.write("senset.txt", c.senset);
    const commandResult r = runHarness(dir);
    expectStopped(dir, r, c.line);
  }
}

// A group of 278 members, 139 of them sensitive: the product 140 x ... x 278
// is beyond the double range, the coefficient (about 2.3e82) is not.
TEST(Mode42, CoefficientOfAGroupBeyondTheDoubleRangeOfItsProduct) {
  scratchDir dir;
  std::string data;
  for (int t = 0; t < 278; ++t) data += std::to_string(t % 2) + " " + (t < 139 ? "1" : "0") + "\n";
  dir.write("data.txt", data);
  dir.write("domain.txt", "2\n2\n");
  dir.write("gen.txt", "2\n2\n\n4\n0 0 0 1 0\n0 0 1 1 0\n1 0 0 1 0\n1 0 1 1 0\n");
  dir.write("senset.txt", "1\n\n1\n1\n\n");
  confFields f;
  f.k = 278;  // no branch can keep its members: the root is the one group
  f.noOfTuple = 278;
  f.noOfAttr = 2;
  f.senLow = f.senHigh = 1;
  f.l = 1;
  f.noOfQuery = 0;
  f.mode = 42;
  dir.write("conf.txt", confText(f));
  const commandResult r = runHarness(dir);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<std::string> lines = linesOf(dir.read("error.txt"));
  ASSERT_EQ(lines.size(), 24u);
  const std::string c = "23220197341838593890584635789564757384227232352175609122094136171761896141354958848.000000";
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 15, lines.end()),
            (std::vector<std::string>{"278", "139", "278", "139", "278", "139", c, c, c}));
}

}  // namespace
