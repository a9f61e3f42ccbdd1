// The violation run apart from any algorithm: a stub anonymizer hands it
// groups built by hand.
#include "linkage/violationRun.h"

#include <gtest/gtest.h>

#include "support/runInputs.h"

namespace {

const std::string kFixture = "tests/e2e/fixtures/mode30-small";

TEST(ViolationRun, SetsAlphaAndKBeforeTheStubAndReportsOnItsGroups) {
  runInputs in(kFixture, true);
  runContext context = in.context();
  double alphaSeen = -1;
  int kSeen = -1;
  linkageVariant v;
  v.announcement = " announced\n";
  v.anonymize = [&](runContext& c) {
    alphaSeen = c.conf.alpha;
    kSeen = c.conf.k;
    equivalenceClass g = groupsOf({{0, 1, 2, 3}, {4, 5, 6, 7}}, c.data, c.conf);
    return g;
  };
  v.refillSensitiveValues = true;
  testing::internal::CaptureStdout();
  calViolationMain(context, v);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(alphaSeen, 1.0 / in.conf.l);
  EXPECT_EQ(kSeen, 1);
  EXPECT_NE(out.find("Running top down approach ....\n announced\nTransforming ...\n"), std::string::npos) << out;
  EXPECT_NE(out.find("No. of Eq. Classes (in Injector) : 2 "), std::string::npos) << out;
  // The recoding narrowed the sensitive attribute to 0 and 1.
  EXPECT_EQ(in.data.domainSize[in.data.noOfAttr - 1], 2);
  EXPECT_EQ(in.conf.senLow, 1);
  // debug.txt: four summary lines, one probability per tuple, the time block.
  const std::vector<std::string> debug = splitLines(in.dir().read("debug.txt"));
  ASSERT_EQ(debug.size(), 4u + 8u + 5u);
  EXPECT_EQ(debug[3], "8");
  EXPECT_EQ(debug[12], "Execution Time");
  EXPECT_TRUE(in.dir().exists("violate.txt"));
  EXPECT_TRUE(in.dir().exists("violateStat.txt"));
  EXPECT_EQ(splitLines(in.dir().read("time.txt")).size(), 6u);
  EXPECT_EQ(context.debug, nullptr);
}

TEST(ViolationRun, AppendsAfterTheDebugOutputOfAnAnonymizerThatWritesItsOwn) {
  runInputs in(kFixture, true);
  runContext context = in.context();
  linkageVariant v;
  v.anonymize = [](runContext& c) {
    FILE* own = std::fopen("debug.txt", "w");  // as a whole evaluating driver does
    std::fprintf(own, "driver line 1\ndriver line 2\n");
    std::fclose(own);
    return groupsOf({{0, 1, 2, 3, 4, 5, 6, 7}}, c.data, c.conf);
  };
  v.anonymizerWritesDebug = true;
  testing::internal::CaptureStdout();
  calViolationMain(context, v);
  testing::internal::GetCapturedStdout();
  const std::vector<std::string> debug = splitLines(in.dir().read("debug.txt"));
  ASSERT_EQ(debug.size(), 2u + 4u + 8u + 5u);
  EXPECT_EQ(debug[0], "driver line 1");
  EXPECT_EQ(debug[1], "driver line 2");
  EXPECT_EQ(debug[5], "8");
}

// One group of all 400 tuples, 240 of them sensitive: its worlds are beyond
// the work budget, so it is evaluated in closed form, and one line on
// standard error says so. Every tuple carries a signature of every set and
// the initial point, 0.6 for value 1 everywhere, already solves the
// equations (each member holds value 1 with probability 240/400), so every
// tuple is linked to value 1 with probability 0.6.
TEST(ViolationRun, TakesAGroupBeyondTheBudgetInClosedForm) {
  runInputs in("tests/e2e/fixtures/linkage-one-group", true);
  runContext context = in.context();
  linkageVariant v;
  v.anonymize = [](runContext& c) {
    std::vector<int> all(c.data.noOfTuple);
    for (int t = 0; t < c.data.noOfTuple; ++t) all[t] = t;
    return groupsOf({all}, c.data, c.conf);
  };
  v.refillSensitiveValues = true;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  calViolationMain(context, v);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(splitLines(err)[0], "Linkage analysis: 1 group evaluated in closed form, sizes 400");
  EXPECT_NE(out.find("no of violations     : 400\n"), std::string::npos) << out;
  const std::vector<std::string> debug = splitLines(in.dir().read("debug.txt"));
  ASSERT_EQ(debug.size(), 4u + 400u + 5u);
  EXPECT_EQ(debug[0], "1.0000000000");
  // 0.6 up to the float sums of the initial point.
  EXPECT_NEAR(std::stod(debug[1]), 0.6, 1e-4);
  for (int t = 0; t < 400; ++t) EXPECT_NEAR(std::stod(debug[4 + t]), 0.6, 1e-4) << t;
}

}  // namespace
