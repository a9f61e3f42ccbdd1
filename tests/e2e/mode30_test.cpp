#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace {

// A mode-30 run on one QID attribute (codes 0 and 1) and the sensitive
// attribute, both with two-level hierarchies; the one sensitive code is
// senCode.
void writeLinkageInputs(const scratchDir& dir, const std::string& data, int noOfTuple, int noOfSenValue, int senCode,
                        int l) {
  dir.write("data.txt", data);
  dir.write("domain.txt", "2\n" + std::to_string(noOfSenValue) + "\n");
  std::string gen = "2\n2\n\n" + std::to_string(2 + noOfSenValue) + "\n0 0 0 1 0\n0 0 1 1 0\n";
  for (int v = 0; v < noOfSenValue; ++v) gen += "1 0 " + std::to_string(v) + " 1 0\n";
  dir.write("gen.txt", gen);
  dir.write("senset.txt", "1\n\n1\n" + std::to_string(senCode) + "\n\n");
  confFields f;
  f.noOfTuple = noOfTuple;
  f.noOfAttr = 2;
  f.senLow = f.senHigh = senCode;
  f.l = l;
  f.mode = 30;
  dir.write("conf.txt", confText(f));
}

// Standard error goes to a file outside the folder's result files.
commandResult runHarnessKeepingErrors(const scratchDir& dir, std::string& errors) {
  const std::filesystem::path errorFile = dir.path() / ".stderr";
  const commandResult r = runIn(dir.path(), std::string("'") + MICROANON_BIN + "' 2>'" + errorFile.string() + "'");
  errors = dir.read(".stderr");
  return r;
}

// The fixture's expected files; `outcomes` is the summary line on standard error.
void expectRunMatches(const std::string& fixture, const std::string& outcomes) {
  scratchDir dir;
  dir.copyFrom(fixture);
  std::string errors;
  const commandResult r = runHarnessKeepingErrors(dir, errors);
  EXPECT_EQ(errors, outcomes);
  expectLinkageFilesMatch(dir, r, fixture);
}

TEST(Mode30, GroupsWithoutWorldsAsWorkedOutByHand) {
  expectRunMatches("tests/e2e/fixtures/mode30-noworlds",
                   "Signature sets: 1, solved 1; converged 1, iteration limit 0, diverged 0, inverse failed 0 (initial "
                   "point taken 0, current point taken 0, refused 0), no signature 0\n");
}

// Nine tuples in four anatomy groups with two or three possible worlds each; three signature
// sets: one whose Newton iteration never settles, one that converges, one whose Jacobian is
// singular (see the fixture's README and expected.py, which derive every expected byte).
TEST(Mode30, GroupsWithWorldsMatchTheIndependentWorking) {
  expectRunMatches("tests/e2e/fixtures/mode30-hand",
                   "Signature sets: 3, solved 2; converged 1, iteration limit 1, diverged 0, inverse failed 1 (initial "
                   "point taken 1, current point taken 0, refused 0), no signature 0; 1 set without a solution "
                   "(--complete-solve solves it with a second phase)\n");
}

// The records of a listing, each as its text.
std::vector<std::string> recordsOf(const std::string& listing) {
  const std::string separator = " ----------------------------\n";
  std::vector<std::string> records;
  for (size_t at = listing.find(separator); at != std::string::npos;) {
    const size_t next = listing.find(separator, at + separator.size());
    records.push_back(listing.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return records;
}

// With the second phase, the set at the iteration limit and the one whose
// first Jacobian is singular (its starting point is no root in double
// precision) are solved again; the converged set keeps its records.
TEST(Mode30, CompleteSolveSolvesTheSetsTheFirstPhaseLeaves) {
  scratchDir plain, complete;
  plain.copyFrom("tests/e2e/fixtures/mode30-hand");
  complete.copyFrom("tests/e2e/fixtures/mode30-hand");
  std::string errors;
  ASSERT_EQ(runHarnessKeepingErrors(plain, errors).status, 0);
  const commandResult r = runIn(complete.path(), std::string("'") + MICROANON_BIN + "' --complete-solve 2>'" +
                                                     (complete.path() / ".stderr").string() + "'");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(complete.read(".stderr"),
            "Signature sets: 3, solved 3 (second phase 2), unsolved 0, no signature 0\n"
            "  first-phase outcome                  sets   kept  second phase  unsolved\n"
            "  converged, sign condition met           1      1             0         0\n"
            "  converged, sign condition broken        0      0             0         0\n"
            "  iteration limit                         1      0             1         0\n"
            "  diverged                                0      0             0         0\n"
            "  inverse failed, point taken             1      0             1         0\n"
            "  inverse failed, point refused           0      0             0         0\n");
  // Without the option the listing holds the converged set's three records,
  // then the singular set's; with it the limit set's come first.
  const std::vector<std::string> before = recordsOf(plain.read("violate.txt"));
  const std::vector<std::string> after = recordsOf(complete.read("violate.txt"));
  ASSERT_GE(before.size(), 3u);
  ASSERT_GT(after.size(), before.size());
  const size_t first = after.size() - before.size();
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(after[first + i], before[i]) << "record " << i;
  EXPECT_NE(r.output.find("No. of violated tuples : 4\n"), std::string::npos);  // the limit set's
}

TEST(Mode30, SmallExampleRegression) {
  expectRunMatches("tests/e2e/fixtures/mode30-small",
                   "Signature sets: 3, solved 3; converged 3, iteration limit 0, diverged 0, inverse failed 0 (initial "
                   "point taken 0, current point taken 0, refused 0), no signature 0\n");
}

TEST(Mode30, MissingSensitiveSetFileStopsBeforeAnyResultFile) {
  scratchDir dir;
  dir.copyFrom("tests/e2e/fixtures/mode30-small");
  std::filesystem::remove(dir.path() / "senset.txt");
  const commandResult r = runHarness(dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "Calculating the coverage...\nFile senset.txt cannot be opened!\n");
  EXPECT_FALSE(dir.exists("debug.txt"));
}

TEST(Mode30, AGroupBeyondTheWorkBudgetIsAnalysedInClosedForm) {
  // 8,001 tuples, l = 8,000: one group of 8,001 members. The one sensitive
  // tuple alone holds QID value 1, below the support threshold, so 8,000
  // members carry the one signature and one carries none: 8,001 worlds of
  // 8,001 entries, beyond the budget. The group's share 1/8001 solves the
  // equation and links every member with that probability, below 1/8000.
  scratchDir dir;
  std::string data;
  for (int t = 0; t < 8000; ++t) data += "0 0\n";
  data += "1 1\n";
  writeLinkageInputs(dir, data, 8001, 2, 1, 8000);
  const commandResult r = runIn(dir.path(), std::string("'") + MICROANON_BIN + "' 2>stderr.txt");
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> errors = splitLines(dir.read("stderr.txt"));
  ASSERT_GE(errors.size(), 2u);
  EXPECT_EQ(errors[0].rfind("Linkage analysis: a group of 8001 members; each record", 0), 0u) << errors[0];
  EXPECT_EQ(errors[1], "Linkage analysis: 1 group evaluated in closed form, sizes 8001");
  EXPECT_NE(r.output.find("Iteration No. 1....    (0.9999, 0.0001)\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("no of violations     : 0\n"), std::string::npos) << r.output;
  EXPECT_EQ(dir.read("violate.txt"), "");
}

TEST(Mode30, SensitiveDomainOfOneValue) {
  // Every tuple holds the one sensitive code, which counts as sensitive: one
  // group, recoded to value 1, counted in an array of two entries. Its single
  // world links every member to value 1 with probability 1.
  scratchDir dir;
  writeLinkageInputs(dir, "0 0\n0 0\n1 0\n1 0\n", 4, 1, 0, 2);
  const commandResult r = runHarness(dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("Iteration No. 1....    (0.0000, 1.0000, 0.0000, 1.0000)\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("prop of violations   : 1.000000\navg. credibility     : 1.000000\n"), std::string::npos);
}

}  // namespace
