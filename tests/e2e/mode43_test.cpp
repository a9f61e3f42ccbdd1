#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

const std::string kFixture = "tests/e2e/fixtures/mode43-hand";
const char* const kResultFiles[] = {"injector.txt", "debug.txt", "error.txt", "time.txt"};

void expectRunMatches(const std::string& fixture) {
  scratchDir dir;
  dir.copyFrom(fixture);
  expectReportFilesMatch(dir, runHarness(dir), fixture);
  EXPECT_EQ(dir.read("injector.txt"), readSourceFile(fixture + "/expected_injector.txt"));
}

// Ten tuples, two rules, a given-up group, two suppressed seeds and two tuples
// left over; the report on the two groups (see the fixture's README).
TEST(Mode43, TenTuplesAsWorkedOutByHand) { expectRunMatches(kFixture); }

// Every seed is suppressed: no group, injector.txt holds 3, the averages over
// all groups are 0/0.
TEST(Mode43, EmptyResult) { expectRunMatches("tests/e2e/fixtures/mode43-empty"); }

// The fixture's conf.txt with the two confidences replaced.
std::string confWithConfidences(const std::string& mode, const std::string& rule, const std::string& support) {
  std::string text = readSourceFile(kFixture + "/conf.txt");
  const std::string tail = "0.5\n0.9\n43\n";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  return text.substr(0, text.size() - tail.size()) + rule + "\n" + support + "\n" + mode + "\n";
}

TEST(Mode43, StartUpRejectsConfidencesOutsideTheirRanges) {
  struct rejectCase {
    std::string rule, support, message;  // message after "in mode %d, found "
  };
  const rejectCase cases[] = {
      {"0.5", "0", "line 22: field supportConfidence must lie strictly between 0 and 1 in mode MODE, found 0.\n"},
      {"0.5", "1", "line 22: field supportConfidence must lie strictly between 0 and 1 in mode MODE, found 1.\n"},
      {"0.5", "-0.25", "line 22: field supportConfidence must lie strictly between 0 and 1 in mode MODE, found -0.25.\n"},
      {"1.5", "0.9", "line 21: field ruleConfidence must lie between 0 and 1 in mode MODE, found 1.5.\n"},
      {"-0.5", "0.9", "line 21: field ruleConfidence must lie between 0 and 1 in mode MODE, found -0.5.\n"},
  };
  for (const char* mode : {"43", "51"}) {
    for (const rejectCase& c : cases) {
      scratchDir dir;
      dir.copyFrom(kFixture);
      dir.write("senset.txt", "1\n\n1\n1\n\n");
      dir.write("conf.txt", confWithConfidences(mode, c.rule, c.support));
      const commandResult r = runHarness(dir);
      std::string message = "File conf.txt, " + c.message;
      message.replace(message.find("MODE"), 4, mode);
      EXPECT_EQ(r.status, 1) << mode << " " << message;
      EXPECT_EQ(r.output, "Calculating the coverage...\n" + message);
      for (const char* file : kResultFiles) EXPECT_FALSE(dir.exists(file)) << mode << " " << message << ": " << file;
      EXPECT_FALSE(dir.exists("violate.txt"));
    }
  }
  // The ends of the ranges that hold: rule confidence 0 and 1.
  for (const char* rule : {"0", "1"}) {
    scratchDir dir;
    dir.copyFrom(kFixture);
    dir.write("conf.txt", confWithConfidences("43", rule, "0.9"));
    EXPECT_EQ(runHarness(dir).status, 0) << rule;
  }
}

}  // namespace
