// The report frame apart from any algorithm: a stub anonymizer hands it groups
// built by hand.
#include "evaluate/report.h"

#include <gtest/gtest.h>

#include "support/runInputs.h"

namespace {

// The groups below name tuples 0 to 9, so the table of this fixture needs at least those ten
// tuples.
const std::string kFixture = "tests/e2e/fixtures/mode41-hand";

// Makes a variant whose anonymizer returns the given groups and notes in *seen whether the debug
// stream was open when it ran. The members are copied into the callback but seen is only a
// pointer, so the string must outlive the report run. The last attribute is taken as the sensitive
// one.
reportVariant stubVariant(const dataSet& data, std::vector<std::vector<int>> members, std::string* seen) {
  reportVariant v;
  v.noOfQID = data.noOfAttr - 1;
  v.noOfSenValue = data.domainSize[data.noOfAttr - 1];
  v.anonymize = [members, seen](runContext& c) {
    *seen += c.debug ? "debug open;" : "debug closed;";
    return groupsOf(members, c.data, c.conf);
  };
  return v;
}

TEST(ReportFrame, ReportsOnTheStubGroupsAndWritesEveryFile) {
  runInputs in(kFixture);
  runContext context = in.context();
  std::string seen;
  reportVariant v = stubVariant(in.data, {{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}}, &seen);
  v.extraErrorLines = [](FILE* f, const equivalenceClass& c) { std::fprintf(f, "extra %d\n", c.noOfEqTuple()); };
  testing::internal::CaptureStdout();
  const equivalenceClass groups = evaluationReport(context, v);
  const std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(seen, "debug closed;");  // debug.txt opens after the anonymizer by default
  ASSERT_EQ(groups.noOfEqTuple(), 2);
  // The groups come back completed: generalized values and both class counts.
  EXPECT_EQ(groups.eqTuple[0].noOfEachSenIndex.size(), 2u);
  // The two class counts together cover each of the five members once.
  EXPECT_EQ(groups.eqTuple[0].noOfEachSenIndex[0] + groups.eqTuple[0].noOfEachSenIndex[1], 5);
  EXPECT_EQ(groups.eqTuple[1].newSenValue.size(), 5u);
  const std::vector<std::string> error = splitLines(in.dir().read("error.txt"));
  ASSERT_EQ(error.size(), 13u);
  EXPECT_EQ(error[3], "0");         // no sensitive change without distortion
  EXPECT_EQ(error[4], "5.000000");  // average group size
  EXPECT_EQ(error[8], "");
  EXPECT_EQ(error[9], "2");         // groups
  EXPECT_EQ(error[12], "extra 2");  // the variant's lines follow line 12
  EXPECT_NE(out.find("Total no. of eq. classes = 2\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Generating signatures...\n") < out.find("Transform an equivalence class"), true);
  EXPECT_EQ(splitLines(in.dir().read("debug.txt"))[0], "Execution Time");
  EXPECT_EQ(splitLines(in.dir().read("time.txt")).size(), 9u);
  // The context gets back the null stream it came with, so later code does not write to the debug
  // file of a finished run.
  EXPECT_EQ(context.debug, nullptr);
}

TEST(ReportFrame, DebugFileOpensWhereTheVariantSaysAndTheOuterStreamComesBack) {
  using opening = reportVariant::debugOpening;
  for (opening o : {opening::first, opening::beforeAnonymizer}) {
    runInputs in(kFixture);
    runContext context = in.context();
    FILE* outer = std::tmpfile();
    context.debug = outer;
    std::string seen;
    reportVariant v = stubVariant(in.data, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, &seen);
    v.debugOpen = o;
    FILE* during = nullptr;
    // Replaces the stub's anonymizer to keep the stream itself, not just whether it was open. In
    // the second setting it writes nothing, so the report's own heading is the first line there.
    v.anonymize = [&](runContext& c) {
      during = c.debug;
      if (o == opening::first) std::fprintf(c.debug, "written by the anonymizer\n");
      return groupsOf({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, c.data, c.conf);
    };
    testing::internal::CaptureStdout();
    evaluationReport(context, v);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(during, nullptr);
    // The outer file stays open until the end of the loop body, so its address cannot be reused
    // and a different pointer does mean a different stream.
    EXPECT_NE(during, outer);
    EXPECT_EQ(context.debug, outer);
    const std::vector<std::string> debug = splitLines(in.dir().read("debug.txt"));
    EXPECT_EQ(debug[0], o == opening::first ? "written by the anonymizer" : "Execution Time");
    std::fclose(outer);
  }
}

TEST(ReportFrame, HookRunsBeforeTheGroupStatisticsAndStepsSevenToNineCanBeLeftOut) {
  runInputs in(kFixture);
  runContext context = in.context();
  std::string seen;
  reportVariant v = stubVariant(in.data, {{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}}, &seen);
  bool hookRan = false;
  v.beforeGroupStatistics = [&](runContext&, equivalenceClass& c) {
    hookRan = true;
    // Removing the second group has to show in the report's figures, so the hook works on the
    // class itself and not on a copy.
    c.eqTuple.pop_back();  // the statistics see what the hook leaves
  };
  testing::internal::CaptureStdout();
  evaluationReport(context, v);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(hookRan);
  EXPECT_NE(out.find("Total no. of eq. classes = 1\n"), std::string::npos) << out;
  const std::vector<std::string> error = splitLines(in.dir().read("error.txt"));
  // Five members over one group; the ten tuples of both groups over the one left would give 10.
  EXPECT_EQ(error[4], "5.000000");
}

}  // namespace
