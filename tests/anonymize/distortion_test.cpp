#include "anonymize/distortion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "services/random.h"
#include "support/capturedStream.h"

namespace {

// A group whose published values are the given codes, over `noOfSenValue` codes.
equivalenceTuple groupOf(const std::vector<int>& codes, int noOfSenValue) {
  equivalenceTuple g;
  g.newNoOfEachSen.assign(noOfSenValue, 0);
  for (size_t i = 0; i < codes.size(); ++i) {
    g.member.push_back(static_cast<int>(i));
    g.isSen.push_back(0);
    g.newSenValue.push_back(attrValue{codes[i], 0});
    ++g.newNoOfEachSen[codes[i]];
  }
  return g;
}

dimensionSet setOf(const std::vector<int>& codes) {
  dimensionSet d;
  for (int c : codes) dimensionSet_insert(d, attrValue{c, 0});
  return d;
}

config confWith(int l, int senLow) {
  config c;
  c.l = l;
  c.senLow = senLow;
  c.senHigh = 9;
  return c;
}

// A scripted random source: the values in order, then 0.
std::vector<int> g_script;
size_t g_next = 0;
int scripted() { return g_next < g_script.size() ? g_script[g_next++] : 0; }

class Distortion : public testing::Test {
 protected:
  void SetUp() override {
    g_script.clear();
    g_next = 0;
    randomSetSource(scripted);
  }
  void TearDown() override { randomSetSource(nullptr); }
  std::string debugText() { return debug_.text(); }
  std::string distort(equivalenceClass& c, const dimensionSet& set, const config& conf, int setIndex = 0) {
    return performDistortionForDNonDisclosure(c, set, setIndex, conf, 0, conf.senLow - 1, debug_.stream());
  }
  capturedStream debug_;
};

TEST_F(Distortion, OneThirdIsNotAboveOneThird) {
  equivalenceClass c;
  c.eqTuple.push_back(groupOf({3, 3, 0, 1, 0, 1}, 4));
  const long before = randomDrawCount();
  EXPECT_EQ(distort(c, setOf({3}), confWith(3, 2)), "");
  EXPECT_EQ(randomDrawCount(), before);
  EXPECT_EQ(debugText(), "0\n0\nequivalenceClass\ndistribution\n");
}

TEST_F(Distortion, FourOfFiveWithLTwoNeedsTwoReplacements) {
  // Set {3, 4}; group 3 4 3 4 0. Draws: position 1 (4) -> member 1 gets 0 + 5
  // mod 2 = 1; position 2 mod 2 = 0 (3) -> member 0 gets 0; 4/5 -> 2/5.
  equivalenceClass c;
  c.eqTuple.push_back(groupOf({3, 4, 3, 4, 0}, 5));
  g_script = {1, 5, 2, 6};
  const long before = randomDrawCount();
  EXPECT_EQ(distort(c, setOf({3, 4}), confWith(2, 2)), "");
  EXPECT_EQ(randomDrawCount() - before, 4);
  const equivalenceTuple& g = c.eqTuple[0];
  EXPECT_EQ(g.newSenValue, (std::vector<attrValue>{{0, 0}, {1, 0}, {3, 0}, {4, 0}, {0, 0}}));
  EXPECT_EQ(g.newNoOfEachSen, (std::vector<int>{2, 1, 0, 1, 1}));
  EXPECT_EQ(debugText(), "1\n0\nequivalenceClass\n0.800000\ndistribution\n");
}

TEST_F(Distortion, AttemptWithoutAMatchingMemberCostsOneDraw) {
  // Set {3, 4}; group 3 3 0: the first draw picks 4, which no member holds.
  equivalenceClass c;
  c.eqTuple.push_back(groupOf({3, 3, 0}, 5));
  g_script = {1, 0, 0};
  const long before = randomDrawCount();
  EXPECT_EQ(distort(c, setOf({3, 4}), confWith(2, 1)), "");
  EXPECT_EQ(randomDrawCount() - before, 3);  // miss, hit, replacement
  EXPECT_EQ(c.eqTuple[0].newNoOfEachSen, (std::vector<int>{2, 0, 0, 1, 0}));
}

TEST_F(Distortion, LOfOneTouchesNothing) {
  equivalenceClass c;
  c.eqTuple.push_back(groupOf({3, 3, 3}, 4));
  EXPECT_EQ(distort(c, setOf({3}), confWith(1, 2)), "");
  EXPECT_EQ(c.eqTuple[0].newNoOfEachSen, (std::vector<int>{0, 0, 0, 3}));
  EXPECT_EQ(debugText(), "0\n0\nequivalenceClass\ndistribution\n");
}

TEST_F(Distortion, SenLowOfOneAlwaysWritesZero) {
  equivalenceClass c;
  c.eqTuple.push_back(groupOf({2, 2, 2, 2}, 3));
  g_script = {0, 7, 0, 8, 0, 9};
  EXPECT_EQ(distort(c, setOf({2}), confWith(2, 1)), "");
  EXPECT_EQ(c.eqTuple[0].newNoOfEachSen, (std::vector<int>{2, 0, 2}));
}

TEST_F(Distortion, GroupsAreVisitedInDescendingProportion) {
  // Proportions 0.5, 1 and 0.75 for l = 4: V = groups 1, 2, 0.
  equivalenceClass c;
  c.eqTuple.push_back(groupOf({1, 1, 0, 0}, 2));
  c.eqTuple.push_back(groupOf({1, 1}, 2));
  c.eqTuple.push_back(groupOf({1, 1, 1, 0}, 2));
  EXPECT_EQ(findDistributionAndAllEqClass(confWith(4, 1), c, setOf({1}), debug_.stream()), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(debugText(), "3\n0\nequivalenceClass\n1.000000\n0.750000\n0.500000\ndistribution\n");
}

TEST_F(Distortion, ValueListedTwiceCountsTwice) {
  EXPECT_EQ(findRelatedSenInEqTuple(groupOf({3, 3, 4}, 5), setOf({3, 3, 4})), 5);
  EXPECT_EQ(findRelatedSenInEqTuple(groupOf({3, 3, 4}, 5), setOf({})), 0);
}

TEST_F(Distortion, LaterSetSeesTheReplacementsOfAnEarlierOne) {
  // Sets {3} and {3, 4} share 3. Group 3 3 3 4 0 0, l = 3: for the first set
  // one replacement leaves 2 of 6 (not above 1/3); the second set then counts
  // 2 + 1 = 3 of 6 and needs one more replacement.
  equivalenceClass c;
  c.eqTuple.push_back(groupOf({3, 3, 3, 4, 0, 0}, 5));
  g_script = {0, 0};
  EXPECT_EQ(distort(c, setOf({3}), confWith(3, 1)), "");
  EXPECT_EQ(c.eqTuple[0].newNoOfEachSen, (std::vector<int>{3, 0, 0, 2, 1}));
  g_script = {0, 0};
  g_next = 0;
  EXPECT_EQ(distort(c, setOf({3, 4}), confWith(3, 1), 1), "");
  EXPECT_EQ(c.eqTuple[0].newNoOfEachSen, (std::vector<int>{4, 0, 0, 1, 1}));
}

// A group above the bound that no replacement can bring down stops the run
// before any draw for it, with the group, the set and the reason.
TEST_F(Distortion, LoopThatCannotEndIsReportedBeforeDrawing) {
  struct stuckCase {
    std::vector<int> codes;
    std::vector<int> set;
    int senLow;
    const char* reason;
  };
  const stuckCase cases[] = {
      {{2, 2, 0}, {2}, 0, "the replacement range 0 .. senLow - 1 is empty (senLow = 0)"},
      {{2, 2, 0}, {0, 1, 2}, 2, "every replacement value 0 .. 1 lies in the set"},
      // 3 is listed as often as the replacement value 0: no replacement lowers the count.
      {{3, 3, 0}, {3, 0, 3, 0}, 1, "is listed in the set at least as often as any value the group holds"},
  };
  for (const stuckCase& s : cases) {
    equivalenceClass c;
    c.eqTuple.push_back(groupOf({0, 0, 0}, 4));
    c.eqTuple.push_back(groupOf(s.codes, 4));
    const long before = randomDrawCount();
    const std::string message = distort(c, setOf(s.set), confWith(2, s.senLow), 3);
    EXPECT_EQ(randomDrawCount(), before);
    EXPECT_NE(message.find("group 1 "), std::string::npos) << message;
    EXPECT_NE(message.find("sensitive set 3"), std::string::npos) << message;
    EXPECT_NE(message.find(s.reason), std::string::npos) << message;
    EXPECT_EQ(message.back(), '\n');
  }
}

TEST_F(Distortion, ValueListedTwiceCanStillBeLowered) {
  // Set {3, 3, 0}, senLow 1: replacing a 3 (counted twice) by 0 (counted once)
  // lowers the count by one. Group 3 3 3 1 1 1, l = 2: count 6 of 6 members,
  // three replacements bring it to 3 <= 6 / 2.
  equivalenceClass c;
  c.eqTuple.push_back(groupOf({3, 3, 3, 1, 1, 1}, 4));
  EXPECT_EQ(distort(c, setOf({3, 3, 0}), confWith(2, 1)), "");
  EXPECT_EQ(c.eqTuple[0].newNoOfEachSen, (std::vector<int>{3, 3, 0, 0}));
  // Group 3 0 0 0 with l = 4: after its 3 is replaced the count is 4 of 4
  // members and no replacement can lower it any more.
  equivalenceClass d;
  d.eqTuple.push_back(groupOf({3, 0, 0, 0}, 4));
  const long before = randomDrawCount();
  const std::string message = distort(d, setOf({3, 3, 0}), confWith(4, 1));
  EXPECT_EQ(randomDrawCount() - before, 2);
  EXPECT_NE(message.find("group 0 (4 of its 4 members"), std::string::npos) << message;
  EXPECT_EQ(d.eqTuple[0].newNoOfEachSen, (std::vector<int>{4, 0, 0, 0}));
}

}  // namespace
