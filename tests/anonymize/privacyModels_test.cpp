/*
 * Checks how privacy model specifications are parsed, how the parsed models judge a group, and how
 * the injector's guarantee judges one. A specification string passes through parsePrivacyModel
 * into a privacyModel, which privacyModelTest or combinedTest turns into a callable, given the
 * whole table's counts and a hierarchy. That callable takes the group's size, its number of
 * sensitive members and its member count per code. The cases are tables of literals, so a new
 * model or boundary is mostly a new row.
 */
#include "anonymize/privacyModels.h"

#include <gtest/gtest.h>

#include "anonymize/hierarchies.h"

namespace {

// The expectation does not stop the test: on a parse failure the text and the reported problem are
// printed, and whatever m then holds is still returned to the caller.
privacyModel parsed(const std::string& text) {
  privacyModel m;
  std::string problem;
  EXPECT_TRUE(parsePrivacyModel(text, m, problem)) << text << ": " << problem;
  return m;
}

TEST(PrivacyModels, ModelsAreReadAndWrittenBackInOneForm) {
  const struct {
    const char* text;
    const char* written;
    // For entropy-l-diversity the bound is L rounded up: two codes reach an entropy of at most ln
    // 2, below ln 2.5, so 2.5 needs 3 members. For recursive-l-diversity:3:2 it is L, the second
    // parameter, and the t-closeness forms set no bound beyond 1.
    int smallestGroup;
  } cases[] = {
      {"k-anonymity:5", "k-anonymity:5", 5},
      {"distinct-l-diversity:4", "distinct-l-diversity:4", 4},
      {"entropy-l-diversity:2.5", "entropy-l-diversity:2.5", 3},
      {"recursive-l-diversity:3:2", "recursive-l-diversity:3:2", 2},
      {"t-closeness:0.20", "t-closeness:0.2", 1},
      {"t-closeness-ordered:1e-1", "t-closeness-ordered:0.1", 1},
      {"t-closeness-greedy:0.2", "t-closeness-greedy:0.2", 1},
      {"alpha-k:0.25:10", "alpha-k:0.25:10", 10},
  };
  for (const auto& c : cases) {
    const privacyModel m = parsed(c.text);
    // Equal thresholds must come out as the same text however they were typed: 0.20 loses its
    // trailing zero and 1e-1 becomes 0.1.
    EXPECT_EQ(m.text(), c.written);
    EXPECT_EQ(m.smallestGroup(), c.smallestGroup) << c.text;
  }
}

TEST(PrivacyModels, MalformedModelsNameWhatIsWrong) {
  const struct {
    const char* text;
    const char* problem;
  } cases[] = {
      {"k-anonymity", "\"k-anonymity\" is not of the form k-anonymity:K"},
      {"k-anonymity:0", "\"k-anonymity:0\" (k-anonymity:K): K must be a whole number of at least 1"},
      {"k-anonymity:2.5", "\"k-anonymity:2.5\" (k-anonymity:K): K must be a whole number of at least 1"},
      {"distinct-l-diversity:4:1", "\"distinct-l-diversity:4:1\" is not of the form distinct-l-diversity:L"},
      {"entropy-l-diversity:0.5", "\"entropy-l-diversity:0.5\" (entropy-l-diversity:L): L must be at least 1"},
      {"recursive-l-diversity:0:2", "\"recursive-l-diversity:0:2\" (recursive-l-diversity:C:L): C must be greater "
                                    "than 0"},
      {"t-closeness:-0.1", "\"t-closeness:-0.1\" (t-closeness:T): T must be at least 0"},
      {"t-closeness:0.2x", "\"t-closeness:0.2x\" (t-closeness:T): T must be a number"},
      {"t-closeness:nan", "\"t-closeness:nan\" (t-closeness:T): T must be a number"},
      {"alpha-k:1.5:3", "\"alpha-k:1.5:3\" (alpha-k:ALPHA:K): ALPHA must lie between 0 and 1"},
      {"l-diversity:3", "unknown privacy model \"l-diversity:3\"; the models are k-anonymity:K, "
                        "distinct-l-diversity:L, entropy-l-diversity:L, recursive-l-diversity:C:L, t-closeness:T, "
                        "t-closeness-ordered:T, t-closeness-greedy:T and alpha-k:ALPHA:K"},
  };
  for (const auto& c : cases) {
    // Both are fresh for each row, so a message left by the previous row cannot satisfy the
    // comparison.
    privacyModel m;
    std::string problem;
    EXPECT_FALSE(parsePrivacyModel(c.text, m, problem)) << c.text;
    // The whole message is compared, so adding or reordering models also changes the expected list
    // in the unknown-model row.
    EXPECT_EQ(problem, c.problem);
  }
}

// Each model's group test on both sides of its boundary. The t-closeness
// rows measure against the whole distribution of the row, under a
// hierarchy of every code directly below the top.
TEST(PrivacyModels, EachGroupTestAtItsBoundary) {
  const struct {
    const char* text;
    std::vector<int> whole;  // sets the number of codes (and the table for t-closeness)
    std::vector<int> group;
    // Passed on as given and not derived from group; only the alpha-k rows set it above 0.
    int noOfSen;
    bool passes;
  } cases[] = {
      // text                       whole         group       sen  passes
      {"k-anonymity:5", {9, 9}, {3, 2}, 0, true},
      {"k-anonymity:5", {9, 9}, {3, 1}, 0, false},
      {"distinct-l-diversity:3", {9, 9, 9, 9}, {1, 1, 0, 1}, 0, true},
      {"distinct-l-diversity:3", {9, 9, 9, 9}, {5, 0, 0, 5}, 0, false},
      // ln 3 exactly, up to rounding, passes; a less even group of three codes does not.
      {"entropy-l-diversity:3", {9, 9, 9, 9}, {2, 2, 0, 2}, 0, true},
      {"entropy-l-diversity:3", {9, 9, 9, 9}, {3, 2, 0, 1}, 0, false},
      {"entropy-l-diversity:4", {9, 9, 9, 9}, {7, 7, 7, 7}, 0, true},
      // r1 < C * (rL + ... + rm), strictly.
      {"recursive-l-diversity:2:2", {9, 9, 9}, {2, 3, 0}, 0, true},  // 3 < 2 * 2
      {"recursive-l-diversity:2:2", {9, 9, 9}, {4, 0, 2}, 0, false},  // 4 = 2 * 2
      {"recursive-l-diversity:3:3", {9, 9, 9, 9}, {1, 2, 1, 0}, 0, true},   // 2 < 3 * 1
      {"recursive-l-diversity:3:3", {9, 9, 9, 9}, {3, 1, 0, 1}, 0, false},  // 3 = 3 * 1
      {"recursive-l-diversity:9:2", {9, 9, 9}, {5, 0, 0}, 0, false},        // fewer than l codes
      // shares (0.8, 0.2) against (0.5, 0.5): 0.3 of the mass crosses the top.
      {"t-closeness:0.3", {5, 5}, {4, 1}, 0, true},
      {"t-closeness:0.29", {5, 5}, {4, 1}, 0, false},
      // (1, 0, 0) against thirds: (1/3 + 2/3) / 2.
      {"t-closeness-ordered:0.5", {1, 1, 1}, {1, 0, 0}, 0, true},
      {"t-closeness-ordered:0.49", {1, 1, 1}, {1, 0, 0}, 0, false},
      // The greedy transport: the group scaled to [6, 4], mass 2 moves: 0.2.
      {"t-closeness-greedy:0.2", {8, 2}, {3, 2}, 0, true},
      {"t-closeness-greedy:0.19", {8, 2}, {3, 2}, 0, false},
      {"alpha-k:0.5:4", {9, 9}, {2, 2}, 2, true},   // k members, floor(alpha * k) sensitive
      {"alpha-k:0.5:4", {9, 9}, {1, 3}, 3, false},  // one sensitive member more
      {"alpha-k:0.5:4", {9, 9}, {3, 0}, 0, false},  // one member short of k
  };
  // The uneven entropy row has shares 1/2, 1/3 and 1/6, giving about 1.011, below ln 3 = 1.099,
  // although it holds three codes just like the passing row.
  for (const auto& c : cases) {
    const genHierarchy flat = flatHierarchy(static_cast<int>(c.whole.size()));
    // The size is summed from the counts, so a row cannot state a size that disagrees with its
    // group.
    int n = 0;
    for (int v : c.group) n += v;
    EXPECT_EQ(privacyModelTest(parsed(c.text), c.whole, flat)(n, c.noOfSen, c.group.data()), c.passes)
        << c.text << " on a group of " << n;
  }
}

TEST(PrivacyModels, CombinedModelsPassOnlyWhenEachDoes) {
  const std::vector<privacyModel> models = {parsed("k-anonymity:4"), parsed("distinct-l-diversity:2")};
  const std::vector<int> whole = {9, 9};
  const groupTest test = combinedTest(models, whole, flatHierarchy(2));
  // Each failing group breaks just one model: oneCode has the 4 members but a single code, while
  // small has two codes but only 3 members.
  const int both[] = {2, 2}, oneCode[] = {4, 0}, small[] = {1, 2};
  EXPECT_TRUE(test(4, 0, both));
  EXPECT_FALSE(test(4, 0, oneCode));
  EXPECT_FALSE(test(3, 0, small));
  EXPECT_EQ(describeModels(models), "k-anonymity:4 and distinct-l-diversity:2");
  // A group must satisfy both models, so the larger of the bounds 4 and 2 counts.
  EXPECT_EQ(smallestGroupOf(models), 4);
}

TEST(PrivacyModels, TheInjectorsGuaranteeLetsOnlyCodesOutsideTheRangeRepeat) {
  config conf;
  conf.senLow = 2;
  conf.senHigh = 3;
  const releaseGuarantee g = injectorGuarantee(3, 5, conf);
  // Code 0 lies outside 2 .. 3 and may occur twice, while code 2 lies inside and may not. No code
  // repeats in distinct, so its call fails on the size argument alone, 4 where l is 3.
  const int repeatedOutside[] = {2, 0, 1, 0, 0}, repeatedInside[] = {0, 0, 2, 1, 0}, distinct[] = {0, 1, 1, 1, 0};
  EXPECT_TRUE(g.holds(3, 1, repeatedOutside));
  EXPECT_FALSE(g.holds(3, 3, repeatedInside));
  EXPECT_FALSE(g.holds(4, 3, distinct));  // not a group of l
  EXPECT_EQ(g.statement, "groups of 3 members holding no sensitive value of 2 .. 3 twice");
}

}  // namespace
