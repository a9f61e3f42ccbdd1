/*
 * Runs the harness on fixtures and checks the released tables, partly against stored files and
 * partly against the input itself. A test copies its fixture into a scratch folder, runs it, and
 * only then reads the release as integer rows. The helpers rebuild from data.txt, and from gen.txt
 * for generalizations, what those rows must satisfy. Throughout, the sensitive code is a tuple's
 * last column, and a tuple's number is its position in data.txt.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

#include "support/harness.h"

namespace {

// The first line goes to header, which may be null, and every later line becomes one row of
// integers. A field that does not begin with a number makes stoi throw, so a malformed table fails
// the test.
std::vector<std::vector<int>> csvRows(const std::string& text, std::string* header) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  if (header) *header = line;
  std::vector<std::vector<int>> rows;
  while (std::getline(in, line)) {
    std::vector<int> row;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ',')) row.push_back(std::stoi(field));
    rows.push_back(row);
  }
  return rows;
}

// Line breaks carry no meaning here: numbers are cut in order into tuples of noOfAttr, so 0 1 2 3
// 4 5 with noOfAttr 3 gives {0, 1, 2} and {3, 4, 5}. A shorter remainder at the end is dropped.
std::vector<std::vector<int>> dataRows(const std::string& text, int noOfAttr) {
  std::istringstream in(text);
  std::vector<std::vector<int>> rows;
  std::vector<int> row;
  int v;
  while (in >> v) {
    row.push_back(v);
    if (static_cast<int>(row.size()) == noOfAttr) rows.push_back(std::move(row)), row.clear();
  }
  return rows;
}

// A bucketization release of the table: every tuple exactly once (or, with
// `unpublished` tuples left out, at most once) with its own QID codes, and per
// group the sensitive counts of its members' codes.
void expectBucketizationOf(const scratchDir& dir, const std::vector<std::vector<int>>& data, size_t unpublished = 0) {
  const int noOfAttr = static_cast<int>(data[0].size());
  std::string header;
  const auto qit = csvRows(dir.read("output.txt"), &header);
  std::string expectedHeader = "tuple";
  for (int a = 0; a + 1 < noOfAttr; ++a) expectedHeader += ",qid" + std::to_string(a);
  EXPECT_EQ(header, expectedHeader + ",group");
  ASSERT_EQ(qit.size() + unpublished, data.size());
  std::set<int> seen;
  std::map<std::pair<int, int>, int> counts;
  for (const auto& row : qit) {
    // Tuple number, noOfAttr - 1 QID codes and the group make noOfAttr + 1 fields, so
    // row[noOfAttr] is the group.
    ASSERT_EQ(static_cast<int>(row.size()), noOfAttr + 1);
    const int t = row[0];
    EXPECT_TRUE(seen.insert(t).second) << "tuple " << t << " twice";
    for (int a = 0; a + 1 < noOfAttr; ++a) EXPECT_EQ(row[1 + a], data[t][a]) << "tuple " << t;
    ++counts[{row[noOfAttr], data[t][noOfAttr - 1]}];
  }
  std::map<std::pair<int, int>, int> published;
  for (const auto& row : csvRows(dir.read("output-sensitive.txt"), &header)) published[{row[0], row[1]}] = row[2];
  EXPECT_EQ(header, "group,sensitive,count");
  // Comparing whole maps also fails on a code left out, or on one listed for a group that has none
  // of it, even with count 0.
  EXPECT_EQ(published, counts);
}

const std::string kHand41 = "tests/e2e/fixtures/mode41-hand";

TEST(PublishedTable, AnatomyReleaseOfTheHandWorkedFixture) {
  scratchDir dir;
  dir.copyFrom(kHand41);
  ASSERT_EQ(runHarness(dir).status, 0);
  EXPECT_EQ(dir.read("output.txt"), readSourceFile(kHand41 + "/expected_output.txt"));
  EXPECT_EQ(dir.read("output-sensitive.txt"), readSourceFile(kHand41 + "/expected_output-sensitive.txt"));
  EXPECT_FALSE(dir.exists("output.txt.partial"));
}

TEST(PublishedTable, LinkageRunPublishesTheOriginalSensitiveCodes) {
  // Written before the 0/1 recoding: codes 2 of the fixture appear as they are.
  const std::string fixture = "tests/e2e/fixtures/mode30-hand";
  scratchDir dir;
  dir.copyFrom(fixture);
  const commandResult r = runHarness(dir);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(maskTimes(r.output), readSourceFile(fixture + "/expected_stdout.txt"));
  expectBucketizationOf(dir, dataRows(dir.read("data.txt"), 3));
  // Only the middle of the three columns has a comma on both sides, so this finds a sensitive code
  // 2, not a group or count of 2.
  EXPECT_NE(dir.read("output-sensitive.txt").find(",2,"), std::string::npos);
}

TEST(PublishedTable, PathsAndTheSensitiveTableName) {
  // outputFile in a sub-folder, with and without an extension; the sensitive
  // table goes beside it.
  const struct {
    std::string outputFile, sensitive;
  } cases[] = {{"out/release.csv", "out/release-sensitive.csv"},
               {"out/release", "out/release-sensitive"},
               {"out.d/.release", "out.d/.release-sensitive"}};
  // The last case has a dot in the folder and a leading dot in the file name; neither starts an
  // extension, so the suffix goes at the very end.
  for (const auto& c : cases) {
    scratchDir dir;
    dir.copyFrom(kHand41);
    std::filesystem::create_directories(dir.path() / std::filesystem::path(c.outputFile).parent_path());
    std::string conf = dir.read("conf.txt");
    conf.replace(conf.find("output.txt"), 10, c.outputFile);
    dir.write("conf.txt", conf);
    ASSERT_EQ(runHarness(dir).status, 0) << c.outputFile;
    EXPECT_EQ(dir.read(c.outputFile), readSourceFile(kHand41 + "/expected_output.txt"));
    EXPECT_EQ(dir.read(c.sensitive), readSourceFile(kHand41 + "/expected_output-sensitive.txt"));
  }
}


// The ancestor of every code at every level, from a generalization file:
// ancestor[attr][level][code].
std::vector<std::vector<std::vector<int>>> ancestors(const std::string& genText, int noOfAttr) {
  std::istringstream in(genText);
  std::vector<int> levels(noOfAttr);
  for (int& n : levels) in >> n;
  int links = 0;
  in >> links;
  std::map<std::tuple<int, int, int>, int> parent;  // (attr, level, value) -> value one level up
  for (int i = 0; i < links; ++i) {
    int a, bl, bv, tl, tv;
    in >> a >> bl >> bv >> tl >> tv;
    parent[{a, bl, bv}] = tv;
  }
  std::vector<std::vector<std::vector<int>>> out(noOfAttr);
  for (int a = 0; a < noOfAttr; ++a) {
    int leaves = 0;
    while (parent.count({a, 0, leaves})) ++leaves;
    out[a].assign(levels[a], std::vector<int>(leaves));
    for (int c = 0; c < leaves; ++c) {
      int v = c;
      // For the links 0 0 0 1 0 and 0 0 1 1 0 with two levels, code 1 gives out[0][0][1] = 1 and
      // out[0][1][1] = 0. The top level has no parent, hence the guard; a missing link lower down
      // makes at() throw.
      for (int l = 0; l < levels[a]; ++l) {
        out[a][l][c] = v;
        if (l + 1 < levels[a]) v = parent.at({a, l, v});
      }
    }
  }
  return out;
}

// A full-domain generalization: one level per attribute for every group, the
// cells constant in a group, and a group's sensitive codes exactly those of
// the tuples whose ancestors at those levels are its cells.
void expectFullDomainGeneralizationOf(const scratchDir& dir, const std::vector<std::vector<int>>& data) {
  const int noOfAttr = static_cast<int>(data[0].size());
  const auto up = ancestors(dir.read("gen.txt"), noOfAttr);
  std::string header;
  const auto rows = csvRows(dir.read("output.txt"), &header);
  std::string expectedHeader = "group";
  for (int a = 0; a + 1 < noOfAttr; ++a)
    expectedHeader += ",qid" + std::to_string(a) + ",qid" + std::to_string(a) + "_level";
  EXPECT_EQ(header, expectedHeader + ",sensitive");
  ASSERT_EQ(rows.size(), data.size());
  std::map<int, std::vector<int>> cells;
  std::map<int, std::multiset<int>> published;
  for (const auto& row : rows) {
    ASSERT_EQ(static_cast<int>(row.size()), 2 * noOfAttr);
    // Dropping the group and the sensitive code leaves value and level in turn: cell[2 * a] is the
    // value of QID a and cell[2 * a + 1] its level.
    const std::vector<int> cell(row.begin() + 1, row.end() - 1);
    // emplace keeps an existing entry, so a group's first row sets its cells and each later row is
    // compared with them.
    EXPECT_EQ(cells.emplace(row[0], cell).first->second, cell) << "group " << row[0];
    for (int a = 0; a + 1 < noOfAttr; ++a) EXPECT_EQ(cell[2 * a + 1], rows[0][2 + 2 * a]) << "level of qid" << a;
    published[row[0]].insert(row.back());
  }
  for (const auto& [g, cell] : cells) {
    // With one set of levels for all groups, a tuple fits a single combination of cells. Two
    // groups with equal cells would each expect all the matching tuples, so splitting such a group
    // fails here.
    std::multiset<int> expected;
    for (const auto& t : data) {
      bool inside = true;
      for (int a = 0; a + 1 < noOfAttr; ++a) inside = inside && up[a][cell[2 * a + 1]][t[a]] == cell[2 * a];
      if (inside) expected.insert(t.back());
    }
    EXPECT_EQ(published[g], expected) << "group " << g;
  }
}

// A top-down generalization: every tuple lies under the cells of some group,
// and every group's cells cover at least as many tuples as it has rows (a
// group may lie inside the area of one that was specialized further). The
// published sensitive codes are the distorted ones: with `changes` changed
// values, between 1 and `changes` codes of the true multiset are replaced.
void expectTopDownRelease(const scratchDir& dir, const std::vector<std::vector<int>>& data, int changes) {
  const int noOfAttr = static_cast<int>(data[0].size());
  const auto up = ancestors(dir.read("gen.txt"), noOfAttr);
  const auto rows = csvRows(dir.read("output.txt"), nullptr);
  ASSERT_EQ(rows.size(), data.size());
  std::map<int, std::vector<int>> cells;
  std::map<int, int> size, covered;
  std::multiset<int> published, truth;
  for (const auto& row : rows) {
    const std::vector<int> cell(row.begin() + 1, row.end() - 1);
    EXPECT_EQ(cells.emplace(row[0], cell).first->second, cell) << "group " << row[0];
    ++size[row[0]];
    published.insert(row.back());
  }
  for (const auto& t : data) {
    truth.insert(t.back());
    int under = 0;
    for (const auto& [g, cell] : cells) {
      bool inside = true;
      for (int a = 0; a + 1 < noOfAttr; ++a) inside = inside && up[a][cell[2 * a + 1]][t[a]] == cell[2 * a];
      if (inside) ++under, ++covered[g];
    }
    EXPECT_GE(under, 1);
  }
  for (const auto& [g, n] : size) EXPECT_GE(covered[g], n) << "group " << g;
  std::vector<int> common;
  // The inputs must be sorted, which a multiset's iteration order gives, and repeats are matched
  // one for one: {0, 0, 1, 2} and {0, 1, 1, 2} share 0, 1, 2, so one code differs.
  std::set_intersection(published.begin(), published.end(), truth.begin(), truth.end(), std::back_inserter(common));
  const int differing = static_cast<int>(published.size() - common.size());
  if (changes == 0) {
    EXPECT_EQ(differing, 0);
  } else {
    EXPECT_GT(differing, 0);
    // Changes can cancel out in the multiset, as when 0 becomes 1 in one tuple and 1 becomes 0 in
    // another, so fewer codes may differ than were changed.
    EXPECT_LE(differing, changes);
  }
}

// Returns the third number of conf.txt; the first two are read only to get past them. It counts
// the sensitive attribute as well as the QIDs, as dataRows needs.
int fixtureAttributes(const std::string& conf) {
  std::istringstream in(conf);
  int k, n, attrs;
  in >> k >> n >> attrs;
  return attrs;
}

TEST(PublishedTable, InjectorReleasesLeaveOutTheSuppressedAndLeftOverTuples) {
  for (const char* fixture : {"tests/e2e/fixtures/mode43-hand", "tests/e2e/fixtures/mode51-hand"}) {
    SCOPED_TRACE(fixture);
    scratchDir dir;
    dir.copyFrom(fixture);
    ASSERT_EQ(runHarness(dir).status, 0);
    const auto data = dataRows(dir.read("data.txt"), fixtureAttributes(dir.read("conf.txt")));
    const size_t published = csvRows(dir.read("output.txt"), nullptr).size();
    const size_t suppressed = std::stoul(dir.read("injector.txt"));
    // The unpublished count passed below comes from the release itself, so the helper's size check
    // holds by construction and this bound is the one that limits it. Ten tuples with two
    // suppressed and two left over give 6 + 2 <= 10, and 4 go in as unpublished.
    EXPECT_LE(published + suppressed, data.size());
    expectBucketizationOf(dir, data, data.size() - published);
  }
}

TEST(PublishedTable, TClosenessReleasesAreFullDomainGeneralizations) {
  for (const char* fixture : {"tests/e2e/fixtures/mode44-hand", "tests/e2e/fixtures/mode52-groups"}) {
    SCOPED_TRACE(fixture);
    scratchDir dir;
    dir.copyFrom(fixture);
    ASSERT_EQ(runHarness(dir).status, 0);
    expectFullDomainGeneralizationOf(dir, dataRows(dir.read("data.txt"), fixtureAttributes(dir.read("conf.txt"))));
    // Each row already carries its sensitive code, so no separate table is expected.
    EXPECT_FALSE(dir.exists("output-sensitive.txt"));
  }
}

TEST(PublishedTable, TopDownReleasesPublishTheDistortedValues) {
  for (const char* fixture : {"tests/e2e/fixtures/mode42-hand", "tests/e2e/fixtures/mode53-small"}) {
    SCOPED_TRACE(fixture);
    scratchDir dir;
    dir.copyFrom(fixture);
    ASSERT_EQ(runHarness(dir).status, 0);
    std::istringstream errorLines(dir.read("error.txt"));
    std::string line;
    for (int i = 0; i < 4; ++i) std::getline(errorLines, line);
    const int changes = std::stoi(line);  // line 4: the changed sensitive values
    expectTopDownRelease(dir, dataRows(dir.read("data.txt"), fixtureAttributes(dir.read("conf.txt"))), changes);
    EXPECT_FALSE(dir.exists("output-sensitive.txt"));
  }
}

}  // namespace
