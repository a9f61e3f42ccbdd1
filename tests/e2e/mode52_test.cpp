#include <gtest/gtest.h>


#include "support/harness.h"

namespace {

// The fixtures' expected files are derived from an independent search and the
// independent mode-30 working (see mode52-hand/README.md).
void expectRunMatches(const std::string& fixture) {
  scratchDir dir;
  dir.copyFrom(fixture);
  expectLinkageFilesMatch(dir, runHarness(dir), fixture);
}

// The nine tuples of the mode-30 example: the search lifts both QID attributes
// to their tops, one group of nine with 126 possible worlds.
TEST(Mode52, NineTuplesMatchTheIndependentWorking) { expectRunMatches("tests/e2e/fixtures/mode52-hand"); }

// Eleven tuples: two last-level candidates pass with equal scores, the earlier
// one publishes two groups (7 and 4 members) with possible worlds.
TEST(Mode52, TwoGroupsAfterATieMatchTheIndependentWorking) { expectRunMatches("tests/e2e/fixtures/mode52-groups"); }

// t-closeness groups are large: N tuples, QID 0 alternating, the sensitive code
// on every fourth tuple. Each QID value holds a different share of the
// sensitive code, so only the top passes: one group of all N members with N/4
// sensitive ones, whose possible worlds exceed the work budget (at 1,600
// tuples their number, C(1600, 400), is beyond the double range). The group is analysed in closed
// form; the group's share, 0.25, solves the equations and stays below 1/l.
TEST(Mode52, ALargeGroupIsAnalysedInClosedForm) {
  for (const int noOfTuple : {200, 1600}) {
    scratchDir dir;
    std::string data;
    for (int t = 0; t < noOfTuple; ++t) data += std::to_string(t % 2) + (t % 4 == 1 ? " 1\n" : " 0\n");
    dir.write("data.txt", data);
    dir.write("domain.txt", "2\n2\n");
    dir.write("gen.txt", "2\n2\n\n4\n0 0 0 1 0\n0 0 1 1 0\n1 0 0 1 0\n1 0 1 1 0\n");
    dir.write("senset.txt", "1\n\n1\n1\n\n");
    confFields f;
    f.noOfTuple = noOfTuple;
    f.noOfAttr = 2;
    f.senLow = f.senHigh = 1;
    f.l = 2;
    f.mode = 52;
    dir.write("conf.txt", confText(f));
    const commandResult r = runIn(dir.path(), std::string("'") + MICROANON_BIN + "' 2>stderr.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find(" --------------- No. of Eq. Classes (in Injector) : 1 -------\n"), std::string::npos)
        << r.output;
    // A group of a thousand members or more is announced: every record of the
    // listing would list all of them.
    const std::vector<std::string> errors = splitLines(dir.read("stderr.txt"));
    const size_t first = noOfTuple >= 1000 ? 1 : 0;
    ASSERT_GT(errors.size(), first);
    if (first == 1) {
      EXPECT_EQ(errors[0], "Linkage analysis: a group of " + std::to_string(noOfTuple) +
                               " members; each record of the violation listing lists all members of its group, so "
                               "the listing can grow to many gigabytes (--omit-member-lines leaves those lines out).");
    }
    EXPECT_EQ(errors[first], "Linkage analysis: 1 group evaluated in closed form, sizes " + std::to_string(noOfTuple));
    EXPECT_NE(r.output.find("no of violations     : 0\n"), std::string::npos) << r.output;
  }
}

}  // namespace
