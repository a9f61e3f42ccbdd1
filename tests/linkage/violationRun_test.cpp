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

}  // namespace
