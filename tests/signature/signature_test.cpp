/*
 * Exercises the level-wise signature search and the steps it is built from. Size 1 comes from the
 * codes of each QID attribute; a further size joins two groups whose attributes agree up to the
 * last one and keeps the code combinations with enough common tuples. Small tables fix the edge
 * cases by hand, and literalSearch serves as a plain reference for random tables. The remaining
 * tests cover the sample size that can serve as a threshold and the mapping of tuples to signature
 * numbers.
 */
#include "signature/signature.h"

#include <gtest/gtest.h>

#include <random>

#include "setup/tableBuilder.h"

namespace {

// Counts in stored order, so a comparison with a list checks the order of the signatures too.
std::vector<int> countsOf(const sigGroup& g) {
  std::vector<int> out;
  for (const sig& s : g.items) out.push_back(s.noOfMember());
  return out;
}

// Reads the code of the last attribute, which is the whole content at size 1. Each signature needs
// at least one attribute, as back() requires an element.
std::vector<int> codesOf(const sigGroup& g) {
  std::vector<int> out;
  for (const sig& s : g.items) out.push_back(s.content.back().value);
  return out;
}

sigGroupGroupGroup findQuietly(const dataSet& d, int threshold, std::string* printed = nullptr) {
  testing::internal::CaptureStdout();
  sigGroupGroupGroup r = sig_findAllSignature(d, threshold);
  // The capture is ended even when the caller does not want the text, because gtest allows one
  // capture of standard output at a time.
  const std::string out = testing::internal::GetCapturedStdout();
  if (printed) *printed = out;
  return r;
}

// ceiling(ln(2.0 / delta) * q) with q = 1 / (2 * epsilon * epsilon) formed in
// float and the logarithm and the product in double. The values were worked
// out apart from the code, with float32 arithmetic for the single-precision
// steps; the last four rows change when a step changes precision.
TEST(SampleSize, SinglePrecisionQuotientDoubleLogarithm) {
  struct row {
    // Both are float, so a decimal is rounded before the calculation sees it: 0.02f lies slightly
    // below 0.02, which is why 2.0 / delta comes to 100.0000022 in the last row.
    float epsilon, delta;
    int threshold;
  };
  const row rows[] = {
      {0.05f, 1.0f, 139},  // q = 199.999985f: 0.693147 * q = 138.63
      {0.1f, 0.05f, 185},  // q = 49.9999962f: 3.688879 * q = 184.44
      {0.5f, 1.0f, 2},     // q = 2 exactly: 2 ln 2 = 1.39
      {0.5f, 2.0f, 0},     // 2.0 / delta = 1: ln 1 = 0 exactly, and ceiling(0) = 0
      {0.3f, 0.001f, 43},  // q = 5.55555534f: 7.600902 * q = 42.23
      // q = 499999.9375f: 5.991464569 * q = 2995731.91; the double quotient
      // 499999.9525 gives 2995732.0002, one more.
      {0.001f, 0.005f, 2995732},
      // q = 359.378693f: 4.605170208 * q = 1655.00005; the double quotient
      // 359.378671 gives 1654.99995, one less.
      {0.0373f, 0.02f, 1656},
      // q = 499999.9375f: 1.049822142 * q = 524911.005; a float logarithm
      // (524910.98) or a float product (524911 exactly) gives one less.
      {0.001f, 0.7f, 524912},
      // q = 3125000.25f: 4.605170208 * q = 14391158.05; the double quotient
      // gives 14391157.63 and a float 2.0 / delta (100 in place of
      // 100.0000022) 14391157.98, both one less.
      {0.0004f, 0.02f, 14391159},
  };
  for (const row& r : rows)
    EXPECT_EQ(calViolation_calculateSampleSize(r.epsilon, r.delta), r.threshold)
        << "epsilon " << r.epsilon << ", delta " << r.delta;
}

TEST(SampleSize, RangeProblemsAreNamed) {
  EXPECT_EQ(sampleSizeProblem(0.05f, 1.0f), "");
  EXPECT_EQ(sampleSizeProblem(0.0f, 1.0f), "epsilon must be greater than 0");
  EXPECT_EQ(sampleSizeProblem(-0.1f, 1.0f), "epsilon must be greater than 0");
  EXPECT_EQ(sampleSizeProblem(0.1f, 0.0f), "delta must be greater than 0");
  EXPECT_EQ(sampleSizeProblem(0.1f, -2.0f), "delta must be greater than 0");
  // q is about 5e9 here and ln(2 / 0.5) is 1.386, so the size would be near 6.9e9, beyond the
  // largest 32-bit int.
  EXPECT_EQ(sampleSizeProblem(1e-5f, 0.5f), "epsilon and delta give a sample size outside the int range");
  // delta counts through its logarithm alone: ln(2e30) is about 69.8 and q is 5000, which gives
  // roughly 348854 and fits easily.
  EXPECT_EQ(sampleSizeProblem(0.01f, 1e-30f), "");
}

TEST(Signature, ThresholdZeroKeepsEveryCodeEvenWithoutMembers) {
  const dataSet d = makeTable({3, 2, 2}, {{0, 1, 0}, {0, 1, 1}, {2, 1, 0}});
  const sigGroupGroup level = sig_createRealSignatureForMultipleAttr(d, 0);
  ASSERT_EQ(level.count(), 2);  // QID attributes only
  // Code 1 belongs to the domain of attribute 0 but to no row. It passes because 0 members reach a
  // threshold of 0, and only then does a signature's position equal its code for certain.
  EXPECT_EQ(countsOf(level.items[0]), (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(codesOf(level.items[0]), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(countsOf(level.items[1]), (std::vector<int>{0, 3}));
  EXPECT_EQ(level.items[0].items[2].member, std::vector<int>{2});
  EXPECT_EQ(level.items[1].items[1].dimNo, std::vector<int>{1});
  EXPECT_EQ(level.items[1].items[1].content, (std::vector<attrValue>{{1, 0}}));
  EXPECT_EQ(level.items[1].items[1].member, (std::vector<int>{0, 1, 2}));
}

TEST(Signature, BelowTheThresholdIsDroppedButTheGroupStays) {
  // Attribute 0: code 0 five times, code 1 twice. Attribute 1: no code reaches 3.
  const dataSet d = makeTable({2, 7, 2}, {{0, 0, 0}, {1, 1, 0}, {0, 2, 0}, {0, 3, 0}, {1, 4, 0}, {0, 5, 0}, {0, 6, 0}});
  std::string printed;
  const sigGroupGroupGroup all = findQuietly(d, 3, &printed);
  ASSERT_EQ(all.count(), 1);
  const sigGroupGroup& level = all.items[0];
  ASSERT_EQ(level.count(), 2);
  EXPECT_EQ(codesOf(level.items[0]), std::vector<int>{0});
  EXPECT_EQ(level.items[0].items[0].member, (std::vector<int>{0, 2, 3, 5, 6}));
  // The empty group holds the place of attribute 1, so group positions at size 1 remain attribute
  // numbers.
  EXPECT_EQ(level.items[1].count(), 0);
  // Only one attribute has signatures: size 2 is built, found empty and dropped.
  EXPECT_EQ(printed, "  Generating signature of size 1...\n  Generating signature of size 2...\n");
}

TEST(Signature, AnEmptyJoinStillCountsForTheNextSize) {
  // Both attributes have signatures of 2 members, but no pair of codes does.
  const dataSet d = makeTable({2, 2, 2}, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}});
  std::string printed;
  const sigGroupGroupGroup all = findQuietly(d, 2, &printed);
  // Attribute 0 splits the tuples into {0, 1} and {2, 3}, attribute 1 into {0, 2} and {1, 3}; any
  // two of these share one tuple, below 2. The joined group is stored although it is empty, so
  // size 2 counts and size 3 is tried. In the test above one of the groups to be joined was itself
  // empty, so no joined group arose.
  ASSERT_EQ(all.count(), 2);
  ASSERT_EQ(all.items[1].count(), 1);
  EXPECT_EQ(all.items[1].items[0].count(), 0);
  EXPECT_EQ(printed,
            "  Generating signature of size 1...\n  Generating signature of size 2...\n"
            "  Generating signature of size 3...\n");
}

TEST(Signature, JoinsOnlyGroupsWithTheSameAttributePrefix) {
  const dataSet d = makeTable({2, 2, 2, 2}, {{0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}, {1, 0, 0, 0}});
  const sigGroupGroupGroup all = findQuietly(d, 1);
  // Size 2: (0,1), (0,2), (1,2); size 3: (0,1)+(0,2) only; size 4 none.
  ASSERT_EQ(all.count(), 3);
  ASSERT_EQ(all.items[1].count(), 3);
  EXPECT_EQ(all.items[1].items[2].items[0].dimNo, (std::vector<int>{1, 2}));
  ASSERT_EQ(all.items[2].count(), 1);
  // Tuples 0 and 1 differ in the sensitive code alone, which is no part of a signature, so they
  // share this one.
  const sig& s = all.items[2].items[0].items[0];
  EXPECT_EQ(s.dimNo, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(s.content, (std::vector<attrValue>{{0, 0}, {0, 0}, {0, 0}}));
  EXPECT_EQ(s.member, (std::vector<int>{0, 1}));
  EXPECT_EQ(sig_isSamePrefixDim(all.items[1].items[0], all.items[1].items[1]), 1);
  EXPECT_EQ(sig_isSamePrefixDim(all.items[1].items[0], all.items[1].items[2]), 0);
  // A group without signatures matches no prefix, just as literalSearch skips empty groups.
  EXPECT_EQ(sig_isSamePrefixDim(all.items[1].items[0], sigGroup{}), 0);
  EXPECT_EQ(sig_isSamePrefixDim(all.items[0].items[0], all.items[0].items[2]), 1);  // size 1: no prefix
}

TEST(Signature, CombinePairsTwoSignatures) {
  sig a = sig_new(), b = sig_new();
  sig_insertContent(a, 0, 0, 4);
  sig_insertContent(a, 2, 0, 1);
  // In a real table, signatures with different codes for a shared attribute have no tuple in
  // common, since a tuple has one code per attribute. Such pairs come out without members, so
  // comparing the codes is not needed.
  sig_insertContent(b, 0, 0, 3);  // prefix codes are not compared
  sig_insertContent(b, 5, 0, 7);
  // Both lists ascend and end in tuples the other lacks, 9 and 10, so there are leftovers to pass
  // over whichever list comes first.
  for (int t : {1, 3, 4, 8, 9}) sig_insertMember(a, t);
  for (int t : {0, 3, 5, 8, 10}) sig_insertMember(b, t);
  EXPECT_EQ(sig_combineMember(a, b), (std::vector<int>{3, 8}));
  EXPECT_EQ(sig_combineMember(b, a), (std::vector<int>{3, 8}));
  EXPECT_TRUE(sig_combineMember(a, sig_new()).empty());
  // The result takes everything from a but just the last attribute and code from b: attributes (0,
  // 2) and 5, codes (4, 1) and 7. The prefix code 3 of b is lost.
  const sig c = sig_combineTwoSigAndGenerateNewSig(a, b);
  EXPECT_EQ(c.dimNo, (std::vector<int>{0, 2, 5}));
  EXPECT_EQ(c.content, (std::vector<attrValue>{{4, 0}, {1, 0}, {7, 0}}));
  EXPECT_EQ(c.member, (std::vector<int>{3, 8}));
  // Joining leaves the shares unset; they are worked out later from the table.
  EXPECT_TRUE(c.prob.empty());
}

// The join as literally described: every pair (s1 outer, s2 inner), members
// found by rescanning s2 from its first member, kept at the threshold.
std::vector<int> literalIntersection(const sig& s1, const sig& s2) {
  std::vector<int> out;
  for (int m : s1.member)
    for (int x : s2.member) {
      // Comes before the break, which would otherwise leave the loop on an equal member without
      // recording it.
      if (x == m) out.push_back(m);
      if (x >= m) break;
    }
  return out;
}

// Builds the expected result with the order of groups and signatures the real search must have,
// since the tests compare position by position.
sigGroupGroupGroup literalSearch(const dataSet& d, int threshold) {
  sigGroupGroupGroup result;
  sigGroupGroup level;
  // Stops short of the last attribute, which is the sensitive one.
  for (int a = 0; a < d.noOfAttr - 1; ++a) {
    sigGroup g;
    for (int v = 0; v < d.domainSize[a]; ++v) {
      sig s;
      s.dimNo = {a};
      s.content = {{v, 0}};
      // Going through the tuples upwards yields the ascending member lists that
      // literalIntersection needs.
      for (int t = 0; t < d.noOfTuple; ++t)
        if (d.tuple[t][a].value == v) s.member.push_back(t);
      if (s.noOfMember() >= threshold) g.items.push_back(s);
    }
    level.items.push_back(g);
  }
  // Runs on the number of groups, not of signatures, so a level of empty groups is still stored.
  // It ends because each pass adds an attribute, and the full attribute set forms a single group
  // with no partner left.
  while (level.count() > 0) {
    sigGroupGroup next;
    for (int i = 0; i < level.count(); ++i)
      for (int j = i + 1; j < level.count(); ++j) {
        const sigGroup& g1 = level.items[i];
        const sigGroup& g2 = level.items[j];
        // Has to precede the reads of items[0], which an empty group lacks.
        if (g1.items.empty() || g2.items.empty()) continue;
        const auto& p1 = g1.items[0].dimNo;
        const auto& p2 = g2.items[0].dimNo;
        // Leaves the last attribute out of the comparison: (0, 1) and (0, 2) join, (0, 1) and (1,
        // 2) do not. At size 1 the range is empty and equal returns true, so every two attributes
        // pair up.
        if (!std::equal(p1.begin(), p1.end() - 1, p2.begin())) continue;
        sigGroup joined;
        for (const sig& s1 : g1.items)
          for (const sig& s2 : g2.items) {
            sig s;
            s.dimNo = s1.dimNo;
            s.dimNo.push_back(s2.dimNo.back());
            s.content = s1.content;
            s.content.push_back(s2.content.back());
            s.member = literalIntersection(s1, s2);
            if (s.noOfMember() >= threshold) joined.items.push_back(s);
          }
        // Pushed even when no pair of codes reached the threshold, as an empty join counts as a
        // group.
        next.items.push_back(joined);
      }
    result.items.push_back(level);
    level = next;
  }
  return result;
}

TEST(Signature, LevelWiseSearchMatchesTheLiteralJoin) {
  // The raw numbers of mt19937 are fixed by the standard and are used here without a distribution,
  // so the tables are the same with any standard library.
  std::mt19937 gen(11);
  const int thresholds[] = {0, 1, 3, 12, 40};
  for (int round = 0; round < 10; ++round) {
    std::vector<int> domainSize;
    // The threshold repeats after five rounds and the attribute count after four, so each
    // threshold is met with two different counts; 0, for example, with 2 and then 3 attributes.
    const int qid = 2 + round % 4;
    for (int a = 0; a < qid; ++a) domainSize.push_back(2 + static_cast<int>(gen() % 4));
    domainSize.push_back(3);
    std::vector<std::vector<int>> rows(200);
    for (auto& r : rows)
      for (int size : domainSize) {
        // Skewed: code 0 about half of the time.
        const int v = static_cast<int>(gen() % (2 * size));
        // For size 4, v runs from 0 to 7: 0 to 3 all become code 0, and 4 to 7 become codes 0 to
        // 3. Code 0 thus has 5 chances in 8.
        r.push_back(v < size ? 0 : v - size);
      }
    const dataSet d = makeTable(domainSize, rows);
    const int threshold = thresholds[round % 5];
    const sigGroupGroupGroup got = findQuietly(d, threshold);
    const sigGroupGroupGroup want = literalSearch(d, threshold);
    ASSERT_EQ(got.count(), want.count()) << "round " << round;
    for (int i = 0; i < want.count(); ++i) {
      ASSERT_EQ(got.items[i].count(), want.items[i].count());
      for (int j = 0; j < want.items[i].count(); ++j) {
        const sigGroup& g = got.items[i].items[j];
        const sigGroup& w = want.items[i].items[j];
        ASSERT_EQ(g.count(), w.count()) << round << " " << i << " " << j;
        for (int k = 0; k < w.count(); ++k) {
          EXPECT_EQ(g.items[k].dimNo, w.items[k].dimNo);
          EXPECT_EQ(g.items[k].content, w.items[k].content);
          EXPECT_EQ(g.items[k].member, w.items[k].member);
        }
      }
    }
  }
}

TEST(Signature, RealJoinIsTheRawJoinAtTheThreshold) {
  const dataSet d = makeTable({3, 3, 2}, {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 1, 0}, {2, 2, 1}, {0, 0, 0}});
  const sigGroupGroup level = sig_createRealSignatureForMultipleAttr(d, 0);
  sigGroup raw, real;
  ASSERT_TRUE(signatureRawSignatureForCombineAttrFromTwoSigGroup(level.items[0], level.items[1], raw));
  EXPECT_EQ(raw.count(), 9);
  // The codes of the first group vary slowest. Attribute 0 has {0, 1, 2, 5}, {} and {3, 4},
  // attribute 1 has {0, 2, 5}, {1, 3} and {4}, so codes (0, 0) share 3 tuples and (0, 1), (2, 1)
  // and (2, 2) one each.
  EXPECT_EQ(countsOf(raw), (std::vector<int>{3, 1, 0, 0, 0, 0, 0, 1, 1}));
  ASSERT_TRUE(
      signatureRealSignatureForCombineAttrFromTwoSigGroup(level.items[0], level.items[1], 1, d.noOfTuple, real));
  EXPECT_EQ(countsOf(real), (std::vector<int>{3, 1, 1, 1}));
  EXPECT_EQ(real.items[2].content, (std::vector<attrValue>{{2, 0}, {1, 0}}));
  // The same group is passed again and ends with 9 signatures, not 13, so the call replaces what
  // it held.
  ASSERT_TRUE(
      signatureRealSignatureForCombineAttrFromTwoSigGroup(level.items[0], level.items[1], 0, d.noOfTuple, real));
  EXPECT_EQ(real.count(), 9);
  // No pair has 4 common tuples, yet the call returns true: the join took place and found nothing.
  // False, as for the empty group below, means there was no join.
  ASSERT_TRUE(
      signatureRealSignatureForCombineAttrFromTwoSigGroup(level.items[0], level.items[1], 4, d.noOfTuple, real));
  EXPECT_EQ(real.count(), 0);
  EXPECT_FALSE(signatureRealSignatureForCombineAttrFromTwoSigGroup(level.items[0], sigGroup{}, 1, d.noOfTuple, real));
}

TEST(Signature, TupleMapAndSignatureNumbersOfGroups) {
  sigGroup g;
  sig a, b;
  a.member = {0, 2};
  b.member = {3};
  sigGroup_insertSig(g, a);
  sigGroup_insertSig(g, b);
  // The second argument sets the length of the map, and tuples 1 and 4, which are in no signature,
  // get -1. One entry per tuple suffices because a tuple belongs to at most one signature of a
  // group.
  const std::vector<int> map = sig_createTupleMapSignature(g, 5);
  EXPECT_EQ(map, (std::vector<int>{0, -1, 0, 1, -1}));

  equivalenceClass e;
  equivalenceTuple t1, t2, t3;
  t1.member = {4, 2};
  t2.member = {1};
  t3.member = {3, 0};
  insertEqTupleIntoEqClass(e, t1);
  insertEqTupleIntoEqClass(e, t2);
  insertEqTupleIntoEqClass(e, t3);
  // Replaces each member by its map entry in the stored order: {4, 2} becomes {-1, 0} and {3, 0}
  // becomes {1, 0}.
  sig_createSigNoForAllEqClass(e, map);
  EXPECT_EQ(e.eqTuple[0].sigNo, (std::vector<int>{-1, 0}));
  EXPECT_EQ(e.eqTuple[2].sigNo, (std::vector<int>{1, 0}));
  EXPECT_EQ(sig_isContainMatch(e.eqTuple[1], 0), 0);
  // -1 is matched like any other number, so it finds classes with a tuple outside the signatures.
  EXPECT_EQ(sig_isContainMatch(e.eqTuple[1], -1), 1);
  EXPECT_EQ(sig_findEqClassWithSignature(e, 0), (std::vector<int>{0, 2}));
  EXPECT_EQ(sig_findEqClassWithSignature(e, 1), std::vector<int>{2});
  EXPECT_TRUE(sig_findEqClassWithSignature(e, 7).empty());
}

}  // namespace
