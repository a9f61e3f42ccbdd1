/*
 * Checks readData, which fills a table from a domain file with one size per attribute and a data
 * file of integer codes. The tests write the files into a scratch directory, point a config at
 * them through tableConfig() and compare the table or the exact error message. The counts in the
 * config, not the line breaks in the files, decide how many values are taken and which row and
 * attribute a value belongs to.
 */
#include "setup/readData.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/harness.h"

namespace {

config tableConfig(const scratchDir& dir, int noOfTuple, int noOfAttr) {
  config c;
  c.noOfTuple = noOfTuple;
  c.noOfAttr = noOfAttr;
  c.dataFile = (dir.path() / "data.txt").string();
  c.domainFile = (dir.path() / "domain.txt").string();
  return c;
}

TEST(ReadData, ReadsRowByRowWhateverTheLayoutAndIgnoresSurplus) {
  scratchDir dir;
  dir.write("domain.txt", "3\n2\n4\n");
  // Two rows of three need six codes. The 9s after them lie outside all three domains and would be
  // refused if they were looked at.
  for (const char* data : {"0 1 3\n2 0 1\n", "0 1 3 2 0 1", "\n0\n1\n\n3 2\t0 1 9 9 9\n"}) {
    dir.write("data.txt", data);
    const auto r = readData(tableConfig(dir, 2, 3));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.value->domainSize, (std::vector<int>{3, 2, 4}));
    ASSERT_EQ(r.value->tuple.size(), 2u);
    EXPECT_EQ(r.value->tuple[1], (std::vector<attrValue>{{2, 0}, {0, 0}, {1, 0}}));
    EXPECT_EQ(r.value->tuple[0][2], (attrValue{3, 0}));
  }
}

TEST(ReadData, BadDataAndDomainFilesAreNamedWithRowAttributeAndValue) {
  struct badCase {
    const char* domain;
    const char* data;
    const char* message;  // %s: the file's path
    const char* file;
  };
  // The first case's data is short too, three codes where six are needed, yet the domain error is
  // reported: the domain sizes are checked before the rows. Entries, rows and attributes count
  // from 0, so five codes run out at row 1, attribute 2.
  const badCase cases[] = {
      {"3 2", "0 0 0", "File %s: domain entry 2 (attribute 2) expects an integer, found the end of the file.\n",
       "domain.txt"},
      {"3 x2 4", "0 0 0", "File %s: domain entry 1 (attribute 1) expects an integer, found \"x2\".\n", "domain.txt"},
      {"3 0 4", "0 0 0", "File %s: domain entry 1 (attribute 1) must be at least 1, found 0.\n", "domain.txt"},
      {"3 2 4", "0 0 0 1 1", "File %s: row 1, attribute 2 expects an integer code, found the end of the file.\n",
       "data.txt"},
      {"3 2 4", "0 0 0 1 1.0 0", "File %s: row 1, attribute 1 expects an integer code, found \"1.0\".\n", "data.txt"},
      {"3 2 4", "0 0 0 1 2 0", "File %s: row 1, attribute 1 holds 2, expected a code from 0 to 1.\n", "data.txt"},
      {"3 2 4", "0 0 -1 1 1 0", "File %s: row 0, attribute 2 holds -1, expected a code from 0 to 3.\n", "data.txt"},
  };
  for (const badCase& c : cases) {
    scratchDir dir;
    dir.write("domain.txt", c.domain);
    dir.write("data.txt", c.data);
    const auto r = readData(tableConfig(dir, 2, 3));
    ASSERT_FALSE(r.ok()) << c.message;
    char want[4096];
    std::snprintf(want, sizeof want, c.message, (dir.path() / c.file).c_str());
    EXPECT_EQ(r.error, want);
  }
}

TEST(ReadData, MissingFilesDataFirst) {
  scratchDir dir;
  const config c = tableConfig(dir, 1, 2);
  EXPECT_EQ(readData(c).error, "File " + c.dataFile + " does not exist!\n");
  dir.write("domain.txt", "2 2");
  EXPECT_EQ(readData(c).error, "File " + c.dataFile + " does not exist!\n");
  // Now the data file alone exists, so the domain file is named; with both missing, the data file
  // came first.
  std::filesystem::remove(dir.path() / "domain.txt");
  dir.write("data.txt", "0 0");
  EXPECT_EQ(readData(c).error, "File " + c.domainFile + " does not exist!\n");
}

TEST(ReadData, CountsFarBeyondTheFilesEndWithAMessage) {
  scratchDir dir;
  dir.write("domain.txt", "2 2");
  dir.write("data.txt", "0 1 1 0");
  // Four codes fill rows 0 and 1, so the file ends at row 2. Setting aside memory for two billion
  // rows beforehand could fail before that message is reached.
  const auto rows = readData(tableConfig(dir, 2000000000, 2));
  EXPECT_EQ(rows.error, "File " + tableConfig(dir, 1, 2).dataFile +
                            ": row 2, attribute 0 expects an integer code, found the end of the file.\n");
  const auto attrs = readData(tableConfig(dir, 1, 1000000000));
  EXPECT_EQ(attrs.error, "File " + tableConfig(dir, 1, 2).domainFile +
                             ": domain entry 2 (attribute 2) expects an integer, found the end of the file.\n");
}

TEST(ReadData, LongPathKeepsTheWholeMessage) {
  scratchDir dir;
  const std::string deep(200, 'd');
  std::filesystem::path folder = dir.path();
  for (int i = 0; i < 9; ++i) folder /= deep;  // a path of about 1800 characters
  std::filesystem::create_directories(folder);
  config c = tableConfig(dir, 1, 2);
  c.dataFile = (folder / "data.txt").string();
  dir.write("domain.txt", "2 2");
  // The temporary stream closes at the end of this statement, so the text is written out before
  // readData opens the file.
  std::ofstream(c.dataFile) << "0 x";
  const auto r = readData(c);
  EXPECT_EQ(r.error, "File " + c.dataFile + ": row 0, attribute 1 expects an integer code, found \"x\".\n");
}

}  // namespace
