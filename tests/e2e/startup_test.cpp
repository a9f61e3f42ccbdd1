// Start-up of the harness as a user meets it: the binary run in a scratch
// folder on good and bad inputs. Every bad input must end with one clear line
// and status 1, and must leave the folder as it was (an earlier run's sig.txt
// included).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

// Runs the built binary on small, complete input sets and compares its exact messages, exit status
// and files with what is expected. A test starts from a valid folder made by inputs, usually
// changes one file or field, and hands it to expectRefused or reads the run's result itself.
// Because the rest of the folder stays valid, the reported message can only come from that change.
// Expected texts also fix the order of the checks: those without kCoverage in front must appear
// before the coverage line is printed, those with it after.
const char* const kEarlierResult = "an earlier run's listing\n";
const char* const kCoverage = "Calculating the coverage...\n";

// Six tuples over two QID attributes (2 and 3 codes) and a sensitive one (3 codes).
const char* const kDomain = "2\n3\n3\n";
// The row count and the codes must agree with noOfTuple in goodFields and with kDomain. For
// instance, attribute 1 has 3 codes, so 2 is the highest value its column may hold.
const char* const kData = "0 0 0\n0 1 2\n1 0 1\n0 0 2\n1 2 0\n0 1 1\n";
// A link reads: attribute, lower level, value there, upper level, value there. So "1 0 2 1 1"
// sends code 2 of attribute 1 to value 1 of level 1. Messages count links from 1, which makes "2 0
// 1 1 0" link 9; several cases below depend on this order.
const std::vector<std::string> kLinks = {
    "0 0 0 1 0", "0 0 1 1 0",               // attribute 0: two codes under one top
    "1 0 0 1 0", "1 0 1 1 0", "1 0 2 1 1",  // attribute 1: three levels
    "1 1 0 2 0", "1 1 1 2 0",               //
    "2 0 0 1 0", "2 0 1 1 0", "2 0 2 1 0",  // attribute 2 (sensitive)
};

// The link count is taken from the list, so cases that add or drop links still declare the right
// number. A case that needs a wrong count has to spell out the head of the file by hand.
std::string genText(const std::string& levels, const std::vector<std::string>& links) {
  std::string s = levels + "\n\n" + std::to_string(links.size()) + "\n";
  for (const std::string& k : links) s += k + "\n";
  return s;
}

// Baseline that the tests alter one or two fields at a time. Epsilon 0.5 and delta 1 give a
// support threshold of 2, low enough for six tuples to pass without a warning.
confFields goodFields() {
  confFields f;
  f.noOfTuple = 6;
  f.noOfAttr = 3;
  f.senLow = 2;
  f.senHigh = 2;
  f.epsilon = "0.5";
  f.delta = "1";
  f.mode = 31;
  return f;
}

// A folder with valid inputs for mode 31 and an earlier run's sig.txt.
struct inputs {
  // Holds the folder for the lifetime of the object, so a test must finish its runs and reads
  // while its inputs object is in scope.
  scratchDir dir;
  // The files get fixed names whatever the fields say; a test that changes dataFile or senSetFile
  // alters only the path written in conf.txt, not where the data lies.
  explicit inputs(const confFields& f = goodFields()) {
    dir.write("conf.txt", confText(f));
    dir.write("domain.txt", kDomain);
    dir.write("data.txt", kData);
    dir.write("gen.txt", genText("2 3 2", kLinks));
    dir.write("senset.txt", "1\n\n1\n2\n\n");
    dir.write("sig.txt", kEarlierResult);
  }
  // Snapshot keyed by file name, so comparing two of them reveals added, removed and rewritten
  // files alike, independent of the order in which the directory is listed. A subfolder is
  // recorded only by its presence, not by its contents.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      out[e.path().filename().string()] = e.is_regular_file() ? dir.read(e.path().filename().string()) : "<folder>";
    return out;
  }
};

// Runs the harness and expects a refusal with exactly this output.
void expectRefused(const inputs& in, const std::string& output, const std::string& what) {
  const auto before = in.files();
  const commandResult r = runHarness(in.dir);
  EXPECT_EQ(r.status, 1) << what;
  EXPECT_EQ(r.output, output) << what;
  EXPECT_EQ(in.files(), before) << what << ": the folder changed";
}

TEST(Startup, MissingConfIsReported) {
  inputs in;
  std::filesystem::remove(in.dir.path() / "conf.txt");
  expectRefused(in, "File conf.txt does not exist!\n", "no conf.txt");
}

TEST(Startup, GoodInputsRunModeThirtyOne) {
  inputs in;
  const commandResult r = runHarness(in.dir);
  EXPECT_EQ(r.status, 0);
  // rfind with start position 0 matches only at the beginning, so this is a prefix test. The 2
  // comes from ln(2 / 1) / (2 * 0.5 * 0.5) = 1.39, cut to 1, plus 1.
  EXPECT_EQ(r.output.rfind(std::string(kCoverage) + " Sample threshold = 2\n", 0), 0u) << r.output;
  EXPECT_NE(in.dir.read("sig.txt"), kEarlierResult);
  EXPECT_EQ(in.dir.read("sig.txt").rfind("  no. of size = ", 0), 0u);
}

TEST(Startup, ConfEndingEarlyOrHoldingAWrongTokenNamesTheField) {
  const std::string good = confText(goodFields());
  struct confCase {
    std::string text, message;
  };
  // The cuts fall just before a value, so that the named field is the first one missing. "12abc"
  // and "0.9.1" both begin with a valid number; a reader that stopped at the first unusable
  // character would accept them, and these cases demand that the whole token be a number.
  const confCase cases[] = {
      {"", "File conf.txt: field k expects an integer, found the end of the file.\n"},
      {good.substr(0, good.find("0.5")),
       "File conf.txt: field alpha expects a real number, found the end of the file after line 7.\n"},
      {good.substr(0, good.rfind("31")),
       "File conf.txt: field mode expects an integer, found the end of the file after line 22.\n"},
      {"2\n12abc\n" + good.substr(good.find("3\n")),
       "File conf.txt, line 2: field noOfTuple expects an integer, found \"12abc\".\n"},
      {good.substr(0, good.rfind("0.9")) + "0.9.1\n31\n",
       "File conf.txt, line 22: field supportConfidence expects a real number, found \"0.9.1\".\n"},
  };
  for (const confCase& c : cases) {
    inputs in;
    in.dir.write("conf.txt", c.text);
    expectRefused(in, c.message, c.message);
  }
}

TEST(Startup, ConfRangesEveryModeReliesOn) {
  struct rangeCase {
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*edit)(confFields&);
    std::string message;
  };
  // Limits are probed at the first value outside them: with 3 attributes the numbers run from 0 to
  // 2, so 3 is refused, and a path of 2048 characters is one over the maximum.
  const rangeCase cases[] = {
      {[](confFields& f) { f.noOfTuple = 0; }, "File conf.txt, line 2: field noOfTuple must be at least 1, found 0.\n"},
      {[](confFields& f) { f.noOfAttr = 1; }, "File conf.txt, line 3: field noOfAttr must be at least 2, found 1.\n"},
      {[](confFields& f) { f.senAttr = 3; },
       "File conf.txt, line 10: field senAttrList[0] must be an attribute number from 0 to 2, found 3.\n"},
      {[](confFields& f) { f.dataFile = std::string(2048, 'd'); },
       "File conf.txt, line 4: field dataFile holds a path of 2048 characters; a path may hold at most 2047.\n"},
      {[](confFields& f) { f.senSetFile = std::string(5000, 's'); },
       "File conf.txt, line 15: field senSetFile holds a path of 5000 characters; a path may hold at most 2047.\n"},
  };
  for (const rangeCase& c : cases) {
    confFields f = goodFields();
    c.edit(f);
    inputs in(f);
    expectRefused(in, c.message, c.message);
  }
  // The sensitive block as confText writes it: noOfSenAttr 1, attribute 2, range 2 .. 2.
  const std::string block = "\n1\n2\n2\n2\n\n";
  const std::pair<std::string, std::string> edits[] = {
      {"\n0\n\n", "File conf.txt, line 9: field noOfSenAttr must be at least 1, found 0.\n"},
      {"\n-2\n\n", "File conf.txt, line 9: field noOfSenAttr must be at least 1, found -2.\n"},
      {"\n1\n-1\n2\n2\n\n",
       "File conf.txt, line 10: field senAttrList[0] must be an attribute number from 0 to 2, found -1.\n"},
      {"\n2\n0\n1\n1\n7\n2\n2\n\n",
       "File conf.txt, line 13: field senAttrList[1] must be an attribute number from 0 to 2, found 7.\n"},
  };
  for (const auto& [replacement, message] : edits) {
    inputs in;
    std::string text = confText(goodFields());
    // Stops here if confText's layout no longer contains the block; replace would otherwise be
    // called with npos and throw.
    ASSERT_NE(text.find(block), std::string::npos);
    text.replace(text.find(block), block.size(), replacement);
    in.dir.write("conf.txt", text);
    expectRefused(in, message, message);
  }
}

TEST(Startup, SampleSizeIsCheckedInAModeThatBuildsSignatures) {
  struct sampleCase {
    std::string epsilon, delta, message;
  };
  // In the last case ln(2 / 0.5) / (2 * 0.00001 * 0.00001) is about 6.9e9, beyond the int maximum
  // of 2147483647. Its message shows 1e-05 for 0.00001, so numbers are printed from the value read
  // and not as typed.
  const sampleCase cases[] = {
      {"0", "1", "File conf.txt, line 19: epsilon must be greater than 0 (epsilon 0, delta 1).\n"},
      {"-0.5", "1", "File conf.txt, line 19: epsilon must be greater than 0 (epsilon -0.5, delta 1).\n"},
      {"0.5", "0", "File conf.txt, line 20: delta must be greater than 0 (epsilon 0.5, delta 0).\n"},
      // Positive as written, 0 once read in single precision.
      {"0.5", "1e-46",
       "File conf.txt, line 20: delta must be greater than 0 (epsilon 0.5, delta 1e-46, which single precision reads "
       "as 0).\n"},
      {"0.00001", "0.5",
       "File conf.txt, lines 19 and 20: epsilon and delta give a sample size outside the int range (epsilon 1e-05, "
       "delta 0.5).\n"},
  };
  for (const sampleCase& c : cases) {
    confFields f = goodFields();
    f.epsilon = c.epsilon;
    f.delta = c.delta;
    inputs in(f);
    expectRefused(in, kCoverage + c.message, c.message);
  }
}

// These values would make no sense to a mode that reads them, such as a negative query count or a
// sensitive range whose low end exceeds its high end. Mode 31 must still finish and replace the
// listing, so a new range check has to depend on the mode.
TEST(Startup, ValuesAModeDoesNotUseAreNeverRejected) {
  confFields f = goodFields();
  f.l = 0;
  f.selectivity = "-1";
  f.noOfQuery = -5;
  f.queryDimension = -2;
  f.senLow = 2;
  f.senHigh = 1;
  inputs in(f);
  std::filesystem::remove(in.dir.path() / "senset.txt");  // mode 31 never reads it
  const commandResult r = runHarness(in.dir);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Finding the global distributions...\n"), std::string::npos);
  EXPECT_NE(in.dir.read("sig.txt"), kEarlierResult);
}

// Below 1 every combination of values would become a signature: refused in every mode that
// builds signatures, before anything is written.
TEST(Startup, SupportThresholdBelowOneIsRefused) {
  struct thresholdCase {
    std::string epsilon, delta;
    int mode, threshold;
  };
  // The threshold is ln(2 / delta) / (2 * epsilon * epsilon), cut towards zero, with 1 added where
  // a fraction was cut off. The first row is exactly 0 and so gets nothing added, while the
  // negative rows end one higher than their truncated value.
  const thresholdCase cases[] = {
      {"0.5", "2", 31, 0},      // ln(2 / 2) = 0
      {"0.05", "5", 31, -182},  // ln(0.4) * 200 = -183.3: truncated to -183, plus 1
      {"0.05", "5", 41, -182},
      {"0.5", "4", 30, 0},  // ln(2 / 4) * 2 = -1.39: truncated to -1, plus 1
  };
  for (const thresholdCase& c : cases) {
    confFields f = goodFields();
    f.epsilon = c.epsilon;
    f.delta = c.delta;
    f.mode = c.mode;
    inputs in(f);
    // The message is built from the strings in the table, so a new row needs spellings that the
    // program prints back unchanged; 0.00001 would return as 1e-05.
    const std::string message = "File conf.txt, lines 19 and 20: epsilon " + c.epsilon + " and delta " + c.delta +
                                " give a support threshold of " + std::to_string(c.threshold) + "; mode " +
                                std::to_string(c.mode) +
                                " builds signatures of several attributes and needs a threshold of at least 1.\n";
    expectRefused(in, kCoverage + message, message);
  }
}

// Standard error of a harness run in the folder (kept outside it).
std::string harnessErrors(const inputs& in, commandResult& r) {
  // With err.txt inside the input folder, a comparison of files() before and after the run would
  // report it as a change.
  scratchDir errors;
  // Only standard error is redirected, which leaves r.output free of warnings and lets callers
  // check the two streams separately.
  r = runIn(in.dir.path(), std::string("'") + MICROANON_BIN + "' 2>'" + (errors.path() / "err.txt").string() + "'");
  return errors.read("err.txt");
}

TEST(Startup, AThresholdAboveTheTupleCountIsWarnedAbout) {
  confFields f = goodFields();
  commandResult quiet;
  EXPECT_EQ(harnessErrors(inputs(f), quiet), "");  // threshold 2, six tuples
  EXPECT_EQ(quiet.status, 0);
  // ln(2) * 200 = 138.6, cut to 138, plus 1. More support than there are tuples is only warned
  // about: the run goes on and ends with status 0.
  f.epsilon = "0.05";  // threshold 139
  inputs in(f);
  commandResult r;
  EXPECT_EQ(harnessErrors(in, r),
            "Warning: the support threshold 139 (epsilon 0.05, delta 1) exceeds the 6 tuples, so no signature can "
            "exist.\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find(" Sample threshold = 139\n"), std::string::npos) << r.output;
}

TEST(Startup, AListingThatCannotBeWrittenIsRemoved) {
  inputs in;
  // Without the earlier listing, a sig.txt found after the run can only have been left by this
  // run.
  std::filesystem::remove(in.dir.path() / "sig.txt");
  // The first write past 10 bytes fails, as on a full disk.
  const commandResult r = runIn(in.dir.path(), std::string("prlimit --fsize=10 '") + MICROANON_BIN + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("Finding the global distributions...\nFile sig.txt cannot be written: File too large.\n"),
            std::string::npos)
      << r.output;
  // symlink_status does not follow links, so even a dangling link under this name would count as
  // left behind.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(in.dir.path() / "sig.txt")));
}

TEST(Startup, BadDataOrDomainFileNamesFileRowAttributeAndValue) {
  struct dataCase {
    std::string domain, data, message;
  };
  // The first five rows of kData. Rows are counted from 0, so whatever is appended here is
  // reported as row 5.
  const std::string rows5 = "0 0 0\n0 1 2\n1 0 1\n0 0 2\n1 2 0\n";
  // Domain entries and attributes count from 0 as well. The last case swaps the first character of
  // kData for -1, which puts the bad code in row 0, attribute 0.
  const dataCase cases[] = {
      {"2 3", kData, "File domain.txt: domain entry 2 (attribute 2) expects an integer, found the end of the file.\n"},
      {"2 3 three", kData, "File domain.txt: domain entry 2 (attribute 2) expects an integer, found \"three\".\n"},
      {"2 0 3", kData, "File domain.txt: domain entry 1 (attribute 1) must be at least 1, found 0.\n"},
      {kDomain, rows5, "File data.txt: row 5, attribute 0 expects an integer code, found the end of the file.\n"},
      {kDomain, rows5 + "0 1",
       "File data.txt: row 5, attribute 2 expects an integer code, found the end of the file.\n"},
      {kDomain, rows5 + "0 one 1", "File data.txt: row 5, attribute 1 expects an integer code, found \"one\".\n"},
      {kDomain, rows5 + "0 3 1", "File data.txt: row 5, attribute 1 holds 3, expected a code from 0 to 2.\n"},
      {kDomain, "-1" + std::string(kData).substr(1),
       "File data.txt: row 0, attribute 0 holds -1, expected a code from 0 to 1.\n"},
  };
  for (const dataCase& c : cases) {
    inputs in;
    in.dir.write("domain.txt", c.domain);
    in.dir.write("data.txt", c.data);
    expectRefused(in, c.message, c.message);
  }
  for (const char* missing : {"data.txt", "domain.txt", "gen.txt"}) {
    inputs in;
    std::filesystem::remove(in.dir.path() / missing);
    expectRefused(in, std::string("File ") + missing + " does not exist!\n", missing);
  }
  // Both missing: the data file is opened first.
  inputs in;
  std::filesystem::remove(in.dir.path() / "data.txt");
  std::filesystem::remove(in.dir.path() / "domain.txt");
  expectRefused(in, "File data.txt does not exist!\n", "both missing");
}

// Changes every link equal to from. If none matches, the list comes back intact and the file stays
// valid, so a mistyped from shows up as a run that was not refused.
std::vector<std::string> replaced(std::vector<std::string> links, const std::string& from, const std::string& to) {
  for (std::string& k : links)
    if (k == from) k = to;
  return links;
}

// The extra link goes last, so a check made link by link meets it after all the valid ones.
std::vector<std::string> plus(std::vector<std::string> links, const std::string& extra) {
  links.push_back(extra);
  return links;
}

TEST(Startup, EveryGeneralizationFileRuleStopsTheRun) {
  struct genCase {
    std::string text, message;
  };
  const std::string f = "File gen.txt: ";
  // Some texts break two rules, and the message shows which is checked first: turning "2 0 2 1 0"
  // into "2 0 1 1 0" repeats code 1 and loses code 2, and the repeat is reported. Others are
  // shaped to get past earlier checks: attribute 2 with one level has its links left out, and both
  // links of attribute 0 move to top value 2 so the single-top rule holds. A billion declared
  // levels must give the same answer as four, at the first empty level.
  const genCase cases[] = {
      // Checked link by link, in this order.
      {genText("2 3 2", plus(kLinks, "1 1 0 1 0")),
       "Bottom level should be smaller than top level!\nNow, the bottom level is 1 and the top level is 1 for "
       "attribute 1.\n"},
      {genText("2 3 2", plus(kLinks, "3 0 0 1 0")),
       "The attribute no. should be smaller than the no. of attributes!\nNow, the attribute no. is 3 and the no. of "
       "attributes is 3.\n"},
      {genText("2 3 2", replaced(kLinks, "0 0 1 1 0", "0 0 1 2 0")),
       "Top level should be smaller than the no. of levels!\nNow, the top level is 2 and the no. of levels is 2 for "
       "attribute 0.\n"},
      // The whole file read, its shape.
      {genText("2 3 2", replaced(kLinks, "2 0 1 1 0", "2 0 -1 1 0")),
       f + "link 9 (attribute 2, level 0, value -1, to level 1, value 0) holds a negative number.\n"},
      {genText("2 3 1", kLinks),
       "Top level should be smaller than the no. of levels!\nNow, the top level is 1 and the no. of levels is 1 for "
       "attribute 2.\n"},
      {genText("2 3 1", {"0 0 0 1 0", "0 0 1 1 0", "1 0 0 1 0", "1 0 1 1 0", "1 0 2 1 1", "1 1 0 2 0", "1 1 1 2 0"}),
       f + "attribute 2 has 1 levels; every attribute needs at least 2 (its codes and a top).\n"},
      {genText("2 3 2", replaced(kLinks, "2 0 2 1 0", "2 0 1 1 0")),
       f + "attribute 2, level 0: value 1 has more than one link.\n"},
      {genText("2 3 2", replaced(kLinks, "2 0 2 1 0", "2 0 3 1 0")),
       f + "attribute 2, level 0: value 3 is not a code of the attribute (codes 0 to 2).\n"},
      {genText("2 3 2", {"0 0 0 1 0", "0 0 1 1 0", "1 0 0 1 0", "1 0 1 1 0", "1 0 2 1 1", "1 1 0 2 0", "1 1 1 2 0",
                         "2 0 0 1 0", "2 0 2 1 0"}),
       f + "attribute 2, level 0: code 1 has no link (every code 0 to 2 needs one).\n"},
      {genText("2 3 2", {"0 0 0 1 0", "0 0 1 1 0", "1 0 0 1 0", "1 0 1 1 0", "1 0 2 1 1", "1 1 1 2 0", "1 1 0 2 0",
                         "2 0 0 1 0", "2 0 1 1 0", "2 0 2 1 0"}),
       f + "attribute 1, level 1: the link at position 0 is for value 1; the values of a level must be listed as 0, 1, "
           "2, ... in this order.\n"},
      {genText("2 3 2", replaced(kLinks, "1 0 2 1 1", "1 0 2 1 2")),
       f + "attribute 1, level 0, value 2 links to value 2 of level 1, which has only the values 0 to 1.\n"},
      {genText("2 3 2", replaced(kLinks, "1 1 1 2 0", "1 1 1 2 1")),
       f + "attribute 1, level 1, value 1 links to top value 1, another link to top value 0; the top level must hold a "
           "single value.\n"},
      {genText("2 3 2", replaced(replaced(kLinks, "0 0 0 1 0", "0 0 0 1 2"), "0 0 1 1 0", "0 0 1 1 2")),
       f + "attribute 0: the top value 2 must lie within 0 to 1 (the number of codes minus 1).\n"},
      {genText("2 3 2", replaced(kLinks, "1 0 2 1 1", "1 0 2 2 0")),
       f + "attribute 1, level 0, value 2 links to level 2; a link must go exactly one level up.\n"},
      {genText("2 3 2", plus(plus(kLinks, "1 1 2 2 0"), "1 1 3 2 0")),
       f + "attribute 1, level 1 holds 4 values, more than the 3 codes of level 0.\n"},
      {genText("2 4 2", kLinks),
       f + "attribute 1, level 2 has no value; every level below the top needs at least one.\n"},
      {genText("2 1000000000 2", kLinks),
       f + "attribute 1, level 2 has no value; every level below the top needs at least one.\n"},
      // Counts and tokens.
      {"2 3 2\n\n11\n" + genText("", kLinks).substr(4),
       f + "link 11 of 11: the attribute number expects an integer, found the end of the file.\n"},
      {"2 3 2\n\n-1\n", f + "the number of links must not be negative, found -1.\n"},
      {"2 3\n", f + "the number of levels of attribute 2 expects an integer, found the end of the file.\n"},
      {genText("2 3 2", replaced(kLinks, "1 1 0 2 0", "1 1 O 2 0")),
       f + "link 6 of 10: the bottom value expects an integer, found \"O\".\n"},
  };
  for (const genCase& c : cases) {
    inputs in;
    in.dir.write("gen.txt", c.text);
    expectRefused(in, c.message, c.message);
  }
}

TEST(Startup, AModeOutsideTheTableReadsEverythingAndEndsQuietly) {
  // Values outside the listed run modes, among them some below, between and above the listed
  // numbers.
  for (int mode : {0, 11, 12, 45}) {
    confFields f = goodFields();
    f.mode = mode;
    // Modes that build signatures refuse an epsilon of 0.
    f.epsilon = "0";  // not used by such a mode
    inputs in(f);
    // expectRefused does not fit here because the run ends with status 0, so the folder is
    // compared by hand.
    const auto before = in.files();
    commandResult r;
    EXPECT_EQ(harnessErrors(in, r), "Mode " + std::to_string(mode) +
                                        " is not a run mode (run modes: 30, 31, 41, 42, 43, 44, 51, 52, 53); nothing "
                                        "was run.\n");
    EXPECT_EQ(r.status, 0) << mode;
    EXPECT_EQ(r.output, kCoverage) << mode;
    EXPECT_EQ(in.files(), before) << mode;
    // It still reads every input first.
    in.dir.write("gen.txt", "2 3 2\n\n0\n");
    EXPECT_EQ(runHarness(in.dir).status, 1) << mode;
  }
}

TEST(Startup, BlankLinesAndOneLineLayoutsReadTheSame) {
  inputs conventional;
  const commandResult want = runHarness(conventional.dir);
  // Must hold before comparing: if the baseline itself failed, variants failing in the same way
  // would count as equal.
  ASSERT_EQ(want.status, 0) << want.output;

  // Turns line breaks into spaces, so that all values of a file stand on one line.
  auto oneLine = [](std::string s) {
    for (char& ch : s)
      if (ch == '\n') ch = ' ';
    return s;
  };
  // Starts the text with blank lines, widens each space with tabs, and turns each line break into
  // several, one of them with a carriage return. Only the separators change, so the sequence of
  // values is the same.
  auto spread = [](const std::string& s) {
    std::string out = "\n \n";
    for (char ch : s)
      out += ch == '\n' ? std::string("\n\n\t \r\n") : ch == ' ' ? std::string(" \t ") : std::string(1, ch);
    return out;
  };
  for (int variant = 0; variant < 2; ++variant) {
    inputs in;
    // senset.txt is left alone because mode 31 does not read it.
    for (const char* name : {"conf.txt", "domain.txt", "data.txt", "gen.txt"}) {
      const std::string text = in.dir.read(name);
      in.dir.write(name, variant == 0 ? oneLine(text) : spread(text));
    }
    const commandResult r = runHarness(in.dir);
    EXPECT_EQ(r.status, 0) << variant;
    // Compared without masking, which works only as long as mode 31 prints nothing that varies
    // between runs, such as times.
    EXPECT_EQ(r.output, want.output) << variant;
    EXPECT_EQ(in.dir.read("sig.txt"), conventional.dir.read("sig.txt")) << variant;
  }
}

}  // namespace
