// The full-domain (alpha,k) search as the violation run's anonymizer under mode
// value 11, which the entry does not dispatch: reached through its registry row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "linkage/violationRun.h"
#include "modes/registry.h"
#include "support/runInputs.h"

namespace {

const std::string kFixture = "tests/e2e/fixtures/mode30-small";

TEST(TClosenessModes, ModeValueElevenIsKnownToTheViolationRunOnly) {
  const modeInfo* info = findMode(11);
  ASSERT_NE(info, nullptr);
  EXPECT_FALSE(info->dispatched);
  ASSERT_NE(info->linkage, nullptr);
  EXPECT_EQ(info->linkage().announcement, nullptr);
  EXPECT_TRUE(findMode(44)->available());
  EXPECT_TRUE(findMode(52)->dispatched);
  EXPECT_STREQ(findMode(52)->linkage().announcement, " Performing tlcosenesss....\n");
}

// Eight tuples, sensitive code 2 (tuples 1, 3, 6), l = 2: alpha 1/2 and k 1.
// A alone (groups of 5 with 2 and 3 with 1 sensitive) and B alone pass at level
// 0, and so does the pair [0, 0]: groups (0,0) = {0,3,7}, (0,1) = {1,5},
// (1,0) = {2,6}, (1,2) = {4}, each with at most floor(n / 2) sensitive.
TEST(TClosenessModes, KAlphaSearchAnonymizesTheLinkageRun) {
  runInputs in(kFixture, true);
  runContext context = in.context();
  linkageVariant variant = findMode(11)->linkage();
  std::vector<std::vector<int>> groups;
  const anonymizer search = variant.anonymize;
  variant.anonymize = [&](runContext& c) {
    equivalenceClass chosen = search(c);
    groups = membersOf(chosen);
    return chosen;
  };
  testing::internal::CaptureStdout();
  calViolationMain(context, variant);
  const std::string out = testing::internal::GetCapturedStdout();
  // The groups as sets of tuples (their order is the merge's).
  for (std::vector<int>& g : groups) std::sort(g.begin(), g.end());
  std::sort(groups.begin(), groups.end());
  EXPECT_EQ(groups, (std::vector<std::vector<int>>{{0, 3, 7}, {1, 5}, {2, 6}, {4}}));
  EXPECT_NE(out.find("Running top down approach ....\nRandom Algorithm....\nCreating Summary....\nTransforming ...\n"
                     " --------------- No. of Eq. Classes (in Injector) : 4 -------\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(in.dir().exists("violate.txt"));
}

// Every tuple sensitive: no group of any candidate passes, the last level is
// empty; the run prints the search's line and one clear line and stops with
// status 1, removing the debug.txt it had created.
TEST(TClosenessModes, KAlphaSearchWithoutAPassingCandidateStopsTheRun) {
  runInputs in(kFixture, true);
  for (tupleTable::rowRef row : in.data.tuple) row[2].value = 2;
  runContext context = in.context();
  EXPECT_EXIT(
      {
        if (!std::freopen("stdout.txt", "w", stdout)) std::abort();
        calViolationMain(context, findMode(11)->linkage());
      },
      testing::ExitedWithCode(1), "");
  const std::string out = in.dir().read("stdout.txt");
  EXPECT_NE(out.find("Random Algorithm....\nCreating Summary....\n The Last iteration has something wrong!\n"
                     "No full-domain generalization of the QID attributes satisfies (alpha,k) (alpha = 0.5, k = "
                     "1); nothing to analyse.\n"),
            std::string::npos)
      << out;
  EXPECT_FALSE(in.dir().exists("debug.txt"));
  EXPECT_FALSE(in.dir().exists("violate.txt"));
}

}  // namespace
