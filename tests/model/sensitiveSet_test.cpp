/*
 * Checks the reader for sensitive sets and the small set types it fills. The text starts with the
 * number of sets, and each set follows as its number of codes and then the codes. A successful
 * read yields the sets with level 0 cells; a failed one yields a message that names the file and,
 * once a set has been reached, its index.
 */
#include "model/sensitiveSet.h"

#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

struct senSetFixture {
  scratchDir dir;
  config conf;
  senSetFixture() { conf.senSetFile = (dir.path() / "senset.txt").string(); }
  // Each call overwrites the same file and reads it back through conf. With the default of 8
  // values, the accepted codes are 0 to 7.
  readResult<dimensionSetSet> read(const std::string& text, int noOfSenValue = 8) {
    dir.write("senset.txt", text);
    return readSensitiveSet(conf, noOfSenValue);
  }
};

TEST(SensitiveSet, ReadsTheSetsInFileOrder) {
  senSetFixture f;
  // Any white space separates the numbers, so blank lines carry no meaning, and text after the
  // last announced set is not read.
  for (const char* text : {"2\n\n2\n3\n4\n\n1\n7\n\n", "2 2 3 4 1 7", "2\n\n2\n3\n4\n\n1\n7\n\n99 extra"}) {
    const auto r = f.read(text);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.value->count(), 2);
    EXPECT_EQ(r.value->items[0].items, (std::vector<attrValue>{{3, 0}, {4, 0}}));
    EXPECT_EQ(r.value->items[1].items, (std::vector<attrValue>{{7, 0}}));
  }
  const auto none = f.read("0\n");
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none.value->count(), 0);
  const auto emptySet = f.read("1 0");
  ASSERT_TRUE(emptySet.ok());
  EXPECT_EQ(emptySet.value->items[0].count(), 0);
}

TEST(SensitiveSet, ContainmentComparesCodeAndLevel) {
  dimensionSet s = dimensionSet_new();
  dimensionSet_insert(s, {3, 0});
  EXPECT_EQ(dimensionSet_isContain(s, {3, 1}), 0);
  EXPECT_EQ(dimensionSet_isContain(s, {3, 0}), 1);
  EXPECT_EQ(dimensionSet_isContain(dimensionSet_new(), {3, 0}), 0);
  dimensionSetSet list = dimensionSetSet_new();
  dimensionSetSet_insert(list, s);
  EXPECT_EQ(list.count(), 1);
}

TEST(SensitiveSet, BadFilesAreNamedWithTheSet) {
  struct badCase {
    const char* text;
    const char* message;  // after "File <path>: "
  };
  // Sets are counted from 0 but codes within a set from 1, so "code 2 of 2" is the last one in its
  // set.
  const badCase cases[] = {
      {"", "the number of sets expects an integer, found the end of the file.\n"},
      {"two", "the number of sets expects an integer, found \"two\".\n"},
      {"-1", "the number of sets must not be negative, found -1.\n"},
      {"2\n\n1\n3\n\n", "set 1: its number of codes expects an integer, found the end of the file.\n"},
      {"1 -2", "set 0: its number of codes must not be negative, found -2.\n"},
      {"2 1 3 2 4", "set 1: code 2 of 2 expects an integer, found the end of the file.\n"},
      {"1 2 3 4x", "set 0: code 2 of 2 expects an integer, found \"4x\".\n"},
      {"2 1 3 1 8", "set 1: code 8 is not a sensitive code (expected 0 to 7).\n"},
      {"1 1 -1", "set 0: code -1 is not a sensitive code (expected 0 to 7).\n"},
  };
  for (const badCase& c : cases) {
    senSetFixture f;
    const auto r = f.read(c.text);
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_EQ(r.error, "File " + f.conf.senSetFile + ": " + c.message);
  }
  senSetFixture f;
  // This path was not written to, so opening it fails before any parsing starts.
  f.conf.senSetFile = (f.dir.path() / "none.txt").string();
  EXPECT_EQ(readSensitiveSet(f.conf, 8).error, "File " + f.conf.senSetFile + " cannot be opened!\n");
}

}  // namespace
