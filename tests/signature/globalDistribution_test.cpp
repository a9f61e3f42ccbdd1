/*
 * Pins the shares and positions that sig_findGlobalDistributionFromOrgTable derives from a
 * finished search, and the exact text of the signature listings. The call writes the shares into
 * the signatures it is given and returns the table of positions, so the tests look at both. The
 * search's progress lines are dropped by findQuietly, while the listings are caught through
 * printedBy.
 */
#include "signature/globalDistribution.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "setup/tableBuilder.h"
#include "support/capturedStream.h"

namespace {

// The bounds are inclusive. Members whose sensitive code lies within them count towards prob[1],
// the others towards prob[0].
config range(int low, int high) {
  config c;
  c.senAttrList = {0};
  c.senLow = low;
  c.senHigh = high;
  return c;
}

sigGroupGroupGroup findQuietly(const dataSet& d, int threshold) {
  testing::internal::CaptureStdout();
  sigGroupGroupGroup r = sig_findAllSignature(d, threshold);
  testing::internal::GetCapturedStdout();
  return r;
}

TEST(GlobalDistribution, SharesOfTheTwoSensitivityClasses) {
  // One signature (attribute 0, code 1) of four members with sensitive codes 0, 5, 5, 7.
  const dataSet d = makeTable({2, 2, 8}, {{1, 0, 0}, {1, 1, 5}, {0, 0, 2}, {1, 0, 5}, {1, 1, 7}});
  // Attribute 1 has code 0 three times and code 1 twice, both short of 4, so its group stays
  // empty.
  sigGroupGroupGroup s = findQuietly(d, 4);
  // The two members with code 5 are in the range and codes 0 and 7 fall on either side of it,
  // which gives 2/4 and 2/4.
  const globalDistribution table = sig_findGlobalDistributionFromOrgTable(range(5, 5), s, d, 2);
  ASSERT_EQ(s.count(), 1);
  const sig& only = s.items[0].items[0].items[0];
  EXPECT_EQ(only.content[0].value, 1);
  EXPECT_EQ(only.prob, (std::vector<float>{0.5f, 0.5f}));
  // Tuple 2 has code 0 of attribute 0, which is no signature; attribute 1 has none at all.
  EXPECT_EQ(table.at(2, 0, 0), -1);
  EXPECT_EQ(table.at(3, 0, 0), 0);
  EXPECT_EQ(table.at(3, 0, 1), -1);
}

TEST(GlobalDistribution, PositionsInEveryLevelAndGroupAndSinglePrecisionShares) {
  const dataSet d = makeTable({2, 3, 3}, {{0, 0, 2}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}, {1, 2, 2}, {0, 1, 2}});
  sigGroupGroupGroup s = findQuietly(d, 2);
  const globalDistribution table = sig_findGlobalDistributionFromOrgTable(range(2, 2), s, d, 2);
  ASSERT_EQ(s.count(), 2);
  // Attribute 0: code 0 = {0, 1, 3, 5}, code 1 = {2, 4}; attribute 1: code 0 = {0, 2, 3}, code 1 = {1, 5}.
  EXPECT_EQ(table.at(4, 0, 0), 1);
  // Code 2 of attribute 1 occurs in tuple 4 alone, below the threshold of 2.
  EXPECT_EQ(table.at(4, 0, 1), -1);
  EXPECT_EQ(table.at(5, 0, 1), 1);
  // Size 2: (0,0) = {0, 3}, (0,1) = {1, 5}; (1,0) = {2} is below 2.
  EXPECT_EQ(table.at(5, 1, 0), 1);
  EXPECT_EQ(table.at(2, 1, 0), -1);
  // The members 0, 2 and 3 have sensitive codes 2, 0 and 0. One of three is in the range, so the
  // share outside, 2/3, comes first. The comparison is exact, against quotients formed in float.
  EXPECT_EQ(s.items[0].items[1].items[0].prob, (std::vector<float>{2.0f / 3, 1.0f / 3}));
  EXPECT_EQ(s.items[0].items[0].items[0].prob[1], 0.5f);
}

TEST(GlobalDistribution, SignaturesWithoutMembersGetSharesOfZero) {
  const dataSet d = makeTable({3, 2, 2}, {{0, 1, 1}, {0, 1, 0}});
  // Threshold 0 also keeps codes 1 and 2 of attribute 0, which no tuple has.
  sigGroupGroupGroup s = findQuietly(d, 0);
  sig_findGlobalDistributionFromOrgTable(range(1, 1), s, d, 2);
  const sig& empty = s.items[0].items[0].items[1];
  ASSERT_EQ(empty.noOfMember(), 0);
  // Dividing 0 by 0 members would give NaN, which compares unequal to 0, so a signature without
  // members needs these plain zeros.
  EXPECT_EQ(empty.prob, (std::vector<float>{0.0f, 0.0f}));
  const std::string text = printedBy([&](FILE* f) { sig_print(f, empty, 2); });
  EXPECT_NE(text.find("prob. = (0.0000000000, 0.0000000000)\n"), std::string::npos) << text;
}

TEST(SignatureListing, OneSignaturesLinesExactly) {
  sig s = sig_new();
  sig_insertContent(s, 1, 0, 4);
  sig_insertContent(s, 3, 0, 0);
  // Neither number is exact in float, and ten decimals make the difference visible in the expected
  // text.
  s.prob = {0.6f, 0.4f};
  EXPECT_EQ(printedBy([&](FILE* f) { sig_print(f, s, 2); }),
            "           no. of attr = 2\n"
            "           content = (4, 0)\n"
            "           dimNo = (1, 3)\n"
            "           prob. = (0.6000000238, 0.4000000060)\n");
}

TEST(SignatureListing, StatisticsAndFullListing) {
  // Attribute 0 has one signature, attribute 1 none: an empty group is listed with 0.
  const dataSet d = makeTable({2, 4, 2}, {{0, 0, 1}, {0, 1, 0}, {0, 2, 0}, {1, 3, 0}});
  sigGroupGroupGroup s = findQuietly(d, 3);
  // The full listing below prints shares, so they have to be filled in first. Of the members 0, 1
  // and 2 just tuple 0 has sensitive code 1, hence 2/3 and 1/3.
  sig_findGlobalDistributionFromOrgTable(range(1, 1), s, d, 2);
  EXPECT_EQ(printedBy([&](FILE* f) { sig_printStatistics(f, s); }),
            "  no. of size = 1\n"
            "  Size = 0, no. of types = 2\n"
            "     Type 0. no. of signatures = 1\n"
            "     Type 1. no. of signatures = 0\n");
  // Sizes are numbered from 0 in the listing, so Size 0 holds the signatures of one attribute.
  EXPECT_EQ(printedBy([&](FILE* f) { sig_printSignatureGroupGroupGroup(f, s, 2); }),
            "  no. of size = 1\n"
            "  Size = 0, no. of types = 2\n"
            "     Type 0. no. of signatures = 1\n"
            "        Sig. 0.            no. of attr = 1\n"
            "           content = (0)\n"
            "           dimNo = (0)\n"
            "           prob. = (0.6666666865, 0.3333333433)\n"
            "     Type 1. no. of signatures = 0\n");
}

}  // namespace
