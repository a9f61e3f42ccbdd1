/*
 * Checks the text of a published release and the name of its companion sensitive table. Groups are
 * written in their stored order, and within a group one row per member, each repeating the group's
 * generalized cells.
 */
#include "model/publishedTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/harness.h"

TEST(PublishedTable, GeneralizedReleaseWithDistortedValues) {
  // Two groups of generalized cells; the published sensitive value is the
  // distorted copy when the variant says so, the data set's code otherwise.
  dataSet data;
  data.noOfTuple = 3;
  data.noOfAttr = 3;
  data.domainSize = {4, 3, 3};
  data.tuple = {{{0, 0}, {1, 0}, {2, 0}}, {{1, 0}, {1, 0}, {0, 0}}, {{3, 0}, {2, 0}, {1, 0}}};
  equivalenceClass groups;
  equivalenceTuple a, b;
  // Member order decides row order, so tuple 1 with sensitive code 0 is printed before tuple 0
  // with code 2.
  a.member = {1, 0};
  a.value = {{0, 1}, {1, 0}, {0, 0}};
  // Distorted values are matched to members by position, not by tuple number.
  a.newSenValue = {{0, 0}, {1, 0}};
  b.member = {2};
  b.value = {{0, 2}, {0, 1}, {0, 0}};
  b.newSenValue = {{0, 0}};
  groups.eqTuple = {a, b};

  scratchDir dir;
  config conf;
  conf.outputFile = (dir.path() / "release.csv").string();
  publicationVariant variant;
  variant.form = publicationVariant::layout::generalization;
  writePublishedTable(conf, data, groups, variant);
  EXPECT_EQ(dir.read("release.csv"),
            "group,qid0,qid0_level,qid1,qid1_level,sensitive\n0,0,1,1,0,0\n0,0,1,1,0,2\n1,0,2,0,1,1\n");
  variant.distortedValues = true;
  writePublishedTable(conf, data, groups, variant);
  EXPECT_EQ(dir.read("release.csv"),
            "group,qid0,qid0_level,qid1,qid1_level,sensitive\n0,0,1,1,0,0\n0,0,1,1,0,1\n1,0,2,0,1,0\n");
  EXPECT_FALSE(dir.exists("release-sensitive.csv"));
  EXPECT_FALSE(dir.exists("release.csv.partial"));

  variant.write = false;
  // The earlier release is removed first, otherwise its presence would hide whether the call wrote
  // anything.
  std::filesystem::remove(dir.path() / "release.csv");
  writePublishedTable(conf, data, groups, variant);
  EXPECT_FALSE(dir.exists("release.csv"));
}

TEST(PublishedTable, SensitiveTableNameRule) {
  // The suffix goes before the last dot of the file name. A dot in a directory or at the start of
  // the name does not begin an extension.
  EXPECT_EQ(sensitiveTablePath("output.txt"), "output-sensitive.txt");
  EXPECT_EQ(sensitiveTablePath("a.b/release"), "a.b/release-sensitive");
  EXPECT_EQ(sensitiveTablePath("dir/.hidden"), "dir/.hidden-sensitive");
  EXPECT_EQ(sensitiveTablePath("x.tar.gz"), "x.tar-sensitive.gz");
}
