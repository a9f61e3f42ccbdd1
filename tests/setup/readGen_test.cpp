/*
 * Checks the reading of generalization hierarchies, the coverage computed from them and the
 * lifting of a cell along their links. A file gives the number of levels of each attribute, then
 * the number of links, then one link per row. genText() writes such a file and genFixture stores
 * and reads it for a table of two attributes. Faults are found in stages: unreadable tokens and
 * the three level and attribute rules while links are read, the shape of each hierarchy
 * afterwards. Coverage is calculated just for hierarchies that passed.
 */
#include "setup/readGen.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/harness.h"

namespace {

struct linkRow {
  // The members stand in the order of the numbers in a file row, so a braced row in a test reads
  // like the file's own line.
  int attr, bottomLevel, bottomValue, topLevel, topValue;
};

std::string genText(const std::vector<int>& levels, const std::vector<linkRow>& links) {
  std::ostringstream s;
  for (int l : levels) s << l << "\n";
  // The count is taken from the list and is thus always right here; texts with a wrong count or a
  // cut row are written out by hand in the token test.
  s << "\n" << links.size() << "\n";
  for (const linkRow& k : links)
    s << k.attr << " " << k.bottomLevel << " " << k.bottomValue << " " << k.topLevel << " " << k.topValue << "\n";
  return s.str();
}

// Attribute 0 as given, attribute 1 with two codes under one top value.
struct genFixture {
  scratchDir dir;
  config conf;
  dataSet data;
  // leaves0 is the number of codes of attribute 0, against which its level 0 links are checked.
  // Attribute 1 is fixed at two codes to match kAttr1.
  explicit genFixture(int leaves0) {
    conf.noOfAttr = 2;
    conf.genFile = (dir.path() / "gen.txt").string();
    data.noOfAttr = 2;
    data.domainSize = {leaves0, 2};
  }
  readResult<std::vector<genHierarchy>> read(const std::string& text) {
    dir.write("gen.txt", text);
    auto r = readGen(conf, data);
    // A rejected file leaves no hierarchies to work on, so the coverage step depends on the check.
    if (r.ok()) calculateCoverage(*r.value, conf.noOfAttr);
    return r;
  }
  std::string path() const { return conf.genFile; }
};

// A complete hierarchy for attribute 1: codes 0 and 1 both go to top value 0 at level 1.
const std::vector<linkRow> kAttr1 = {{1, 0, 0, 1, 0}, {1, 0, 1, 1, 0}};

// Adds the valid links of attribute 1 behind those of attribute 0, so a fault can come from
// attribute 0 alone. The numbering of the given links, which some messages quote, is unchanged.
std::vector<linkRow> with(std::vector<linkRow> links) {
  links.insert(links.end(), kAttr1.begin(), kAttr1.end());
  return links;
}

std::vector<int> coverages(const genTable& t) {
  std::vector<int> out;
  for (const genEntry& e : t.entry) out.push_back(e.coverage);
  return out;
}

TEST(ReadGen, CoverageOfThreeLevelsOverFourLeaves) {
  genFixture f(4);
  const auto r = f.read(genText(
      {3, 2},
      with({{0, 0, 0, 1, 0}, {0, 0, 1, 1, 0}, {0, 0, 2, 1, 1}, {0, 0, 3, 1, 1}, {0, 1, 0, 2, 0}, {0, 1, 1, 2, 0}})));
  ASSERT_TRUE(r.ok()) << r.error;
  const genHierarchy& h = (*r.value)[0];
  EXPECT_EQ(h.noOfLevel(), 3);
  // Codes cover themselves. Codes 0 and 1 go to value 0 of level 1 and codes 2 and 3 to value 1,
  // which gives 2 and 2.
  EXPECT_EQ(coverages(h.levelTable[0]), (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(coverages(h.levelTable[1]), (std::vector<int>{2, 2}));
  // Nothing links upwards from the top, so its table is empty and its coverage is kept in
  // topCoverage instead.
  EXPECT_EQ(h.levelTable[2].noOfEntry(), 0);
  EXPECT_EQ(h.topCoverage, 4);
  EXPECT_EQ((*r.value)[1].topCoverage, 2);
}

TEST(ReadGen, CoverageOfFourLevelsWithUnevenBranches) {
  genFixture f(4);
  // Interleaved with attribute 1's links: only the order within an attribute
  // and level matters.
  const auto r = f.read(genText({4, 2}, {{0, 0, 0, 1, 0},
                                         {1, 0, 0, 1, 0},
                                         {0, 1, 0, 2, 0},
                                         {0, 0, 1, 1, 0},
                                         {0, 0, 2, 1, 1},
                                         {0, 1, 1, 2, 0},
                                         {0, 0, 3, 1, 2},
                                         {0, 2, 0, 3, 0},
                                         {1, 0, 1, 1, 0},
                                         {0, 1, 2, 2, 1},
                                         {0, 2, 1, 3, 0}}));
  ASSERT_TRUE(r.ok()) << r.error;
  const genHierarchy& h = (*r.value)[0];
  EXPECT_EQ(coverages(h.levelTable[1]), (std::vector<int>{2, 1, 1}));
  // Value 0 of level 2 has two links from level 1, although three codes lie below it, and the
  // expected coverage is 2. topCoverage is 4, the number of codes, and so not the sum of this
  // level.
  EXPECT_EQ(coverages(h.levelTable[2]), (std::vector<int>{2, 1}));
  EXPECT_EQ(h.topCoverage, 4);
  // Lifting follows the links; a top-level cell stays as it is.
  attrValue cell{3, 0};
  // A cell holds a value and its level, and the table passed has to be that of the cell's current
  // level. Code 3 links to value 2 of level 1, that to value 1 of level 2, and that to top value
  // 0.
  generalizeDimension(cell, h.levelTable[0]);
  EXPECT_EQ(cell, (attrValue{2, 1}));
  generalizeDimension(cell, h.levelTable[1]);
  EXPECT_EQ(cell, (attrValue{1, 2}));
  generalizeDimension(cell, h.levelTable[2]);
  EXPECT_EQ(cell, (attrValue{0, 3}));
  // The top table has no entry, so there is no link to follow and the cell keeps both value and
  // level.
  generalizeDimension(cell, h.levelTable[3]);
  EXPECT_EQ(cell, (attrValue{0, 3}));
}

TEST(ReadGen, TheThreeLinkChecksStopWithTheirMessagePairs) {
  struct pairCase {
    linkRow bad;
    std::string message;
  };
  // Attributes 0 and 1 have 3 and 2 levels. Top level 2 is thus too high for attribute 1, and
  // attribute number 2 is the first one that does not exist.
  const pairCase cases[] = {
      {{1, 2, 0, 2, 0},
       "Bottom level should be smaller than top level!\nNow, the bottom level is 2 and the top level is 2 for "
       "attribute 1.\n"},
      {{2, 0, 0, 1, 0},
       "The attribute no. should be smaller than the no. of attributes!\nNow, the attribute no. is 2 and the no. of "
       "attributes is 2.\n"},
      {{1, 0, 0, 2, 0},
       "Top level should be smaller than the no. of levels!\nNow, the top level is 2 and the no. of levels is 2 for "
       "attribute 1.\n"},
      // A link breaking the first two rules gets the first message.
      {{5, 1, 0, 1, 0},
       "Bottom level should be smaller than top level!\nNow, the bottom level is 1 and the top level is 1 for "
       "attribute 5.\n"},
  };
  for (const pairCase& c : cases) {
    genFixture f(2);
    // The bad link comes second: links are checked as they are read, so the
    // structural fault of the first link (a level skipped) is never reached.
    const auto r = f.read(genText({3, 2}, {{0, 0, 0, 2, 0}, c.bad, {0, 0, 1, 1, 0}, {0, 1, 0, 2, 0}}));
    ASSERT_FALSE(r.ok());
    // These messages stand without the "File <path>: " prefix that the other faults carry.
    EXPECT_EQ(r.error, c.message);
  }
}

TEST(ReadGen, IllFormedHierarchiesAreRejectedNamingAttributeLevelAndValue) {
  struct shapeCase {
    std::vector<int> levels;
    std::vector<linkRow> links;
    // Sets the valid codes, so the same links can fail differently: links for codes 0 and 2 name
    // an unknown code when there are two codes, and leave code 1 without a link when there are
    // three.
    int leaves0;
    std::string message;  // after "File <path>: "
  };
  // A sound hierarchy of three levels over three codes. With a billion levels announced, level 2
  // is no longer the top and becomes the first level that lacks values.
  const std::vector<linkRow> good3 = {
      {0, 0, 0, 1, 0}, {0, 0, 1, 1, 0}, {0, 0, 2, 1, 1}, {0, 1, 0, 2, 0}, {0, 1, 1, 2, 0}};
  // Several inputs break more than one rule, so the table also fixes which fault is reported
  // first. With two codes and links for 0 and 2, code 1 is missing as well, yet the unknown value
  // 2 is what the message names.
  const shapeCase cases[] = {
      {{1, 2}, with({}), 1, "attribute 0 has 1 levels; every attribute needs at least 2 (its codes and a top).\n"},
      {{0, 2}, with({}), 1, "attribute 0 has 0 levels; every attribute needs at least 2 (its codes and a top).\n"},
      {{-3, 2}, with({}), 1, "attribute 0 has -3 levels; every attribute needs at least 2 (its codes and a top).\n"},
      {{2, 2},
       with({{0, 0, -1, 1, 0}}),
       1,
       "link 1 (attribute 0, level 0, value -1, to level 1, value 0) holds a negative number.\n"},
      {{2, 2},
       with({{0, 0, 0, 1, -2}}),
       1,
       "link 1 (attribute 0, level 0, value 0, to level 1, value -2) holds a negative number.\n"},
      {{3, 2},
       with({{0, -1, 0, 1, 0}}),
       1,
       "link 1 (attribute 0, level -1, value 0, to level 1, value 0) holds a negative number.\n"},
      {{3, 2},
       with({{0, 0, 0, 2, 0}}),
       1,
       "attribute 0, level 0, value 0 links to level 2; a link must go exactly one level up.\n"},
      {{2, 2},
       with({{0, 0, 0, 1, 0}, {0, 0, 2, 1, 0}}),
       2,
       "attribute 0, level 0: value 2 is not a code of the attribute (codes 0 to 1).\n"},
      {{2, 2},
       with({{0, 0, 0, 1, 0}, {0, 0, 1, 1, 0}, {0, 0, 0, 1, 0}}),
       2,
       "attribute 0, level 0: value 0 has more than one link.\n"},
      {{2, 2},
       with({{0, 0, 0, 1, 0}, {0, 0, 2, 1, 0}}),
       3,
       "attribute 0, level 0: code 1 has no link (every code 0 to 2 needs one).\n"},
      {{2, 2}, with({}), 2, "attribute 0, level 0: code 0 has no link (every code 0 to 1 needs one).\n"},
      {{3, 2},
       with({{0, 0, 0, 1, 0}, {0, 0, 1, 1, 0}}),
       2,
       "attribute 0, level 1 has no value; every level below the top needs at least one.\n"},
      // A level count far beyond the links is refused before anything is sized by it.
      {{1000000000, 2},
       with(good3),
       3,
       "attribute 0, level 2 has no value; every level below the top needs at least one.\n"},
      {{3, 2},
       with({{0, 0, 0, 1, 1}, {0, 0, 1, 1, 0}, {0, 1, 1, 2, 0}, {0, 1, 0, 2, 0}}),
       2,
       "attribute 0, level 1: the link at position 0 is for value 1; the values of a level must be listed as 0, 1, 2, "
       "... in this order.\n"},
      {{3, 2},
       with({{0, 0, 0, 1, 0}, {0, 0, 1, 1, 0}, {0, 1, 0, 2, 0}, {0, 1, 0, 2, 0}}),
       2,
       "attribute 0, level 1: the link at position 1 is for value 0; the values of a level must be listed as 0, 1, 2, "
       "... in this order.\n"},
      {{3, 2},
       with({{0, 0, 0, 1, 0}, {0, 0, 1, 1, 0}, {0, 1, 0, 2, 0}, {0, 1, 1, 2, 0}, {0, 1, 2, 2, 0}}),
       2,
       "attribute 0, level 1 holds 3 values, more than the 2 codes of level 0.\n"},
      {{3, 2},
       with({{0, 0, 0, 1, 0}, {0, 0, 1, 1, 2}, {0, 1, 0, 2, 0}, {0, 1, 1, 2, 0}}),
       2,
       "attribute 0, level 0, value 1 links to value 2 of level 1, which has only the values 0 to 1.\n"},
      {{3, 2},
       with({{0, 0, 0, 1, 0}, {0, 0, 1, 1, 1}, {0, 1, 0, 2, 0}, {0, 1, 1, 2, 1}}),
       2,
       "attribute 0, level 1, value 1 links to top value 1, another link to top value 0; the top level must hold a "
       "single "
       "value.\n"},
      {{2, 2},
       with({{0, 0, 0, 1, 3}, {0, 0, 1, 1, 3}}),
       2,
       "attribute 0: the top value 3 must lie within 0 to 1 (the number of codes minus 1).\n"},
      // Attribute 1 (the sensitive one here) is checked like every other.
      {{2, 2},
       {{0, 0, 0, 1, 0}, {1, 0, 0, 1, 0}},
       1,
       "attribute 1, level 0: code 1 has no link (every code 0 to 1 needs one).\n"},
  };
  for (const shapeCase& c : cases) {
    // The fixture is built per case, since the number of codes differs and each needs its own
    // file.
    genFixture f(c.leaves0);
    const auto r = f.read(genText(c.levels, c.links));
    ASSERT_FALSE(r.ok()) << c.message;
    // The whole text is compared, so a change in wording, numbering or order of the checks shows
    // up here.
    EXPECT_EQ(r.error, "File " + f.path() + ": " + c.message);
  }
}

TEST(ReadGen, CountsAndTokensOfTheFileAreChecked) {
  struct tokenCase {
    std::string text, message;
  };
  // Attributes are numbered from 0 but links from 1. In the fourth text three links are announced
  // and the second stops after four of its five numbers, hence "link 2 of 3" and its top value. A
  // negative attribute is refused while reading, before it could index anything.
  const tokenCase cases[] = {
      {"2\n", "the number of levels of attribute 1 expects an integer, found the end of the file.\n"},
      {"2 2\n\n-1\n", "the number of links must not be negative, found -1.\n"},
      {"2 two\n", "the number of levels of attribute 1 expects an integer, found \"two\".\n"},
      {"2 2\n\n3\n0 0 0 1 0\n0 0 1 1\n", "link 2 of 3: the top value expects an integer, found the end of the file.\n"},
      {"2 2\n\n1\n0 0 1a 1 0\n", "link 1 of 1: the bottom value expects an integer, found \"1a\".\n"},
      {"2 2\n\n1\n-1 0 0 1 0\n", "link 1 of 1 names attribute -1; attribute numbers must not be negative.\n"},
  };
  for (const tokenCase& c : cases) {
    genFixture f(2);
    const auto r = f.read(c.text);
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_EQ(r.error, "File " + f.path() + ": " + c.message);
  }
  genFixture f(2);
  // Points the configuration at a file that was never written; readGen is called directly because
  // there is no text to store.
  f.conf.genFile = (f.dir.path() / "missing.txt").string();
  EXPECT_EQ(readGen(f.conf, f.data).error, "File " + f.conf.genFile + " does not exist!\n");
}

TEST(ReadGen, LayoutIsNotSignificant) {
  genFixture f(2);
  const auto a = f.read("2 2\n\n4\n0 0 0 1 0\n0 0 1 1 0\n1 0 0 1 0\n1 0 1 1 0\n");
  // The same 23 numbers on one line: two level counts, the link count and four links of five
  // numbers.
  const auto b = f.read("2 2 4 0 0 0 1 0 0 0 1 1 0 1 0 0 1 0 1 0 1 1 0");
  ASSERT_TRUE(a.ok() && b.ok()) << a.error << b.error;
  // Entry counts and coverage come out as in the spread text, so no number was shifted into a
  // neighbouring field.
  EXPECT_EQ((*b.value)[0].levelTable[0].noOfEntry(), 2);
  EXPECT_EQ((*b.value)[1].topCoverage, (*a.value)[1].topCoverage);
}

}  // namespace
