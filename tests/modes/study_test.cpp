/*
 * Checks the path from a study's text to a checked configuration. parseStudy judges the text
 * alone. studyCrossCheck then needs the table, and studyCountCodedInputs the coded files, so both
 * work on a study that has already parsed, and both answer with an empty string when they accept
 * it. formatStudy and studyMergeOptions are tested on a round trip that starts from a
 * configuration. Messages are mostly compared whole, line numbers included, so the layout of the
 * texts built here is part of the expected results.
 */
#include "modes/study.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/config.h"
#include "support/harness.h"

namespace {

const std::string kCoded =
    "algorithm = \"anatomy\"\n"       // line 1
    "[data]\n"                        // 2
    "dataFile = \"data.txt\"\n"       // 3
    "domainFile = \"domain.txt\"\n"   // 4
    "genFile = \"gen.txt\"\n"         // 5
    "senSetFile = \"senset.txt\"\n"   // 6
    "[parameters]\n"                  // 7
    "senLow = 1\n"                    // 8
    "senHigh = 2\n";                  // 9

// One key added under [parameters] (after line 9, so on line 10) or a line replaced.
std::string withParameter(const std::string& line) { return kCoded + line + "\n"; }

TEST(Study, KeysAreCheckedByNameTypeAndRange) {
  struct keyCase {
    std::string text, message;
  };
  const keyCase cases[] = {
      {withParameter("lx = 3"),
       "File s.toml, line 10: unknown key \"lx\" in [parameters] (the keys there: k, alpha, senAttrList, senLow, "
       "senHigh, l, selectivity, noOfQuery, queryDimension, epsilon, delta, ruleConfidence, supportConfidence)\n"},
      {withParameter("l = \"4\""), "File s.toml, line 10: key l expects an integer, found a string.\n"},
      {withParameter("l = 0"), "File s.toml, line 10: key l must be at least 1, found 0.\n"},
      {withParameter("alpha = 1.5"), "File s.toml, line 10: key alpha must lie above 0 and at most 1, found 1.5.\n"},
      {withParameter("supportConfidence = 1"),
       "File s.toml, line 10: key supportConfidence must lie strictly between 0 and 1, found 1.\n"},
      {withParameter("epsilon = true"), "File s.toml, line 10: key epsilon expects a real number, found true or false.\n"},
      {kCoded + "[options]\nthreads = 2000\n",
       "File s.toml, line 11: key threads must lie between 0 and 1024, found 2000.\n"},
      {"algorithm = \"anatomie\"\n" + kCoded.substr(kCoded.find('\n') + 1),
       "File s.toml, line 1: key algorithm must be one of anatomy, injector, t-closeness, top-down, signatures, "
       "found \"anatomie\".\n"},
      {"algorithm = \"signatures\"\nlinkage = true\n" + kCoded.substr(kCoded.find('\n') + 1),
       "File s.toml, line 2: key linkage: the algorithm signatures has no linkage analysis.\n"},
      {kCoded.substr(kCoded.find('\n') + 1),
       "File s.toml: key algorithm is missing; it names one of anatomy, injector, t-closeness, top-down, "
       "signatures.\n"},
      {kCoded.substr(0, kCoded.find("senHigh")),
       "File s.toml, line 8: key senLow is given without key senHigh; the sensitive range needs both.\n"},
      {kCoded + "[table]\nfile = \"t.csv\"\n",
       "File s.toml, line 10: a study reads either coded files ([data]) or a labelled table ([table]), not "
       "both.\n"},
      {withParameter("k = "), "File s.toml, line 10, column 5: not a TOML file as written: "},
  };
  for (const keyCase& c : cases) {
    const auto r = parseStudy(c.text, "s.toml");
    ASSERT_FALSE(r.ok()) << c.text;
    // A message ending in a space is only the start of the expected error.
    if (c.message.back() == ' ')
      EXPECT_EQ(r.error.rfind(c.message, 0), 0u) << r.error;  // the library's own description follows
    else
      EXPECT_EQ(r.error, c.message);
  }
}

TEST(Study, DefaultsAreTheExamplesValuesAndInputsAreRelativeToTheStudy) {
  const auto r = parseStudy(kCoded, "studies/s.toml");
  ASSERT_TRUE(r.ok()) << r.error;
  const config& c = r.value->conf;
  // The mode follows from the algorithm and the linkage switch together: anatomy without linkage
  // gives 41 here, and the calls at the end give 51 for injector with linkage and 42 for top-down
  // without.
  EXPECT_EQ(c.mode, 41);
  EXPECT_EQ(c.dataFile, "studies/data.txt");
  EXPECT_EQ(c.outputFile, "output.txt");  // a result file: in the working folder
  EXPECT_EQ(c.k, 10);
  EXPECT_EQ(c.l, 4);
  // The default is a float widened to double. For 0.1f and 0.95f this differs from the double
  // literal, so the comparisons widen in the same way to stay exact.
  EXPECT_EQ(c.alpha, static_cast<double>(0.5f));
  EXPECT_EQ(c.selectivity, static_cast<double>(0.1f));
  EXPECT_EQ(c.noOfQuery, 1000);
  EXPECT_EQ(c.epsilon, 0.05f);
  EXPECT_EQ(c.delta, 1.0f);
  EXPECT_EQ(c.ruleConfidence, static_cast<double>(0.95f));
  EXPECT_EQ(c.supportConfidence, static_cast<double>(0.9f));
  // The place where a key was given is kept with the configuration, so that later checks can still
  // name its line.
  EXPECT_EQ(c.source.at("senHigh"), "File studies/s.toml, line 9");
  EXPECT_EQ(studyMode("injector", true), 51);
  EXPECT_EQ(studyMode("top-down", false), 42);
}

// The study of a configuration reads back as the same configuration, every
// real to the bit, with the options that were given.
TEST(Study, WrittenStudyReadsBackAsItsConfiguration) {
  // The closing 53 is the mode, which must come back below as the algorithm top-down with linkage
  // on.
  const auto conf = parseConfig(
      "3 12 4 d.txt dom.txt g.txt o.txt 0.1\n2\n0 7 8\n3 1 2\n\n"
      "2 sets.txt 0.3 10 2 1e-05 0.7 0.95 0.9 53\n",
      "conf.txt");
  ASSERT_TRUE(conf.ok()) << conf.error;
  runOptions options;
  options.omitMemberLines = true;
  options.seeded = true;
  options.seed = 7;
  options.privacyModels = {"k-anonymity:5", "distinct-l-diversity:2"};
  options.riskThreshold = 0.25;
  options.riskThresholdGiven = true;
  options.quiet = true;
  const std::string text = formatStudy(*conf.value, options, "");
  const auto s = parseStudy(text, "s.toml");
  ASSERT_TRUE(s.ok()) << s.error << text;
  const config& a = *conf.value;
  const config& b = s.value->conf;
  // The formatted texts cover all that formatConfig writes; the reals are compared again as
  // numbers, so that the check does not depend on the digits printed.
  EXPECT_EQ(formatConfig(b), formatConfig(a));
  EXPECT_EQ(b.alpha, a.alpha);
  EXPECT_EQ(b.selectivity, a.selectivity);
  EXPECT_EQ(b.epsilon, a.epsilon);
  EXPECT_EQ(b.delta, a.delta);
  EXPECT_EQ(b.ruleConfidence, a.ruleConfidence);
  EXPECT_EQ(s.value->algorithm, "top-down");
  EXPECT_TRUE(s.value->linkage);
  runOptions merged;
  // The list names the options given on the command line, and those are left alone in the target.
  // As merged holds no seed of its own, seeded stays false until the second merge, with an empty
  // list, takes 7 from the study.
  studyMergeOptions(*s.value, {"--seed"}, merged);  // the command line's seed wins
  EXPECT_TRUE(merged.omitMemberLines);
  EXPECT_FALSE(merged.seeded);
  studyMergeOptions(*s.value, {}, merged);
  EXPECT_TRUE(merged.seeded);
  EXPECT_EQ(merged.seed, 7u);
  EXPECT_EQ(merged.privacyModels, options.privacyModels);
  EXPECT_EQ(merged.riskThreshold, 0.25);
  EXPECT_TRUE(merged.riskThresholdGiven);
  EXPECT_TRUE(merged.quiet);
  EXPECT_FALSE(merged.printMeasures);
  std::string wrongModel = text;
  // 13 is the length of the text replaced, so nothing else in the study moves.
  wrongModel.replace(wrongModel.find("k-anonymity:5"), 13, "k-anonymity:x");
  // The line number depends on formatStudy's layout, so only the text on either side of it is
  // checked.
  EXPECT_EQ(parseStudy(wrongModel, "s.toml").error.rfind("File s.toml, line ", 0), 0u);
  EXPECT_NE(parseStudy(wrongModel, "s.toml").error.find("key privacyModel: "), std::string::npos);
}

// Builds two attributes, the first constant and the second sensitive. The number of codes is given
// apart from the values, so a table can leave some codes of its domain unused.
dataSet tableWithSensitive(const std::vector<int>& sensitive, int codes) {
  dataSet d;
  d.noOfAttr = 2;
  d.noOfTuple = static_cast<int>(sensitive.size());
  d.domainSize = {2, codes};
  for (int v : sensitive) d.tuple.push_back({attrValue{0, 0}, attrValue{v, 0}});
  return d;
}

TEST(Study, CrossFieldChecksNameTheKeys) {
  struct crossCase {
    std::string parameters;
    bool modeUsesL;
    std::string message;  // empty: accepted
  };
  // Sensitive codes 0 .. 3; the table holds the values 0, 1 and 3.
  const crossCase cases[] = {
      {"senLow = 1\nsenHigh = 2\nl = 3\n", true, ""},
      {"senLow = 2\nsenHigh = 1\n", true, "File s.toml, lines 8 and 9: key senLow (2) must not exceed key senHigh (1).\n"},
      {"senLow = 1\nsenHigh = 4\n", true,
       "File s.toml, line 9: key senHigh must be a code of the sensitive attribute, from 0 to 3, found 4.\n"},
      {"senLow = 20\nsenHigh = 25\n", true,
       "File s.toml, line 9: key senHigh must be a code of the sensitive attribute, from 0 to 3, found 25.\n"},
      {"senLow = 1\nsenHigh = 2\nl = 4\n", true,
       "File s.toml, line 10: key l must not exceed the number of distinct sensitive values in the table, 3, "
       "found 4.\n"},
      {"senLow = 1\nsenHigh = 2\nl = 4\n", false, ""},  // signatures: l is not used
      {"senLow = 1\nsenHigh = 2\nsenAttrList = [2]\n", true,
       "File s.toml, line 10: key senAttrList holds the attribute number 2; the table's attributes are 0 to 1.\n"},
  };
  // Code 2 is in the domain but in no tuple. This separates the two limits: senHigh may go up to
  // 3, the last code, while l may go up to 3, the number of distinct values, so l = 4 fails
  // although there are four codes.
  const dataSet data = tableWithSensitive({0, 1, 3, 3}, 4);
  for (const crossCase& c : cases) {
    const std::string text = kCoded.substr(0, kCoded.find("senLow")) + c.parameters;
    auto r = parseStudy(text, "s.toml");
    ASSERT_TRUE(r.ok()) << r.error;
    study& s = *r.value;
    // The text gives no counts, so they are set by hand to match the table.
    s.conf.noOfAttr = 2;
    s.conf.noOfTuple = 4;
    // Attribute 1 is the sensitive one in this table; a case that brings its own list keeps it.
    if (s.conf.senAttrList.empty()) s.conf.senAttrList = {1};
    EXPECT_EQ(studyCrossCheck(s, data, c.modeUsesL), c.message) << c.parameters;
  }
}

TEST(Study, CountsOfCodedFilesAreTakenOrChecked) {
  scratchDir dir;
  dir.write("domain.txt", "2 3\n");
  dir.write("data.txt", "0 1\n1 2\n0 0\n");
  struct countCase {
    std::string data, message;
  };
  // The study is parsed under its full path, so messages carry that path and the input files are
  // found in the scratch folder.
  const std::string at = "File " + (dir.path() / "s.toml").string();
  const countCase cases[] = {
      {"", ""},
      {"noOfTuple = 3\nnoOfAttr = 2\n", ""},
      {"noOfTuple = 2\n", at + ", line 7: key noOfTuple is 2, but the data file " + (dir.path() / "data.txt").string() +
                              " holds 3 rows.\n"},
      {"noOfAttr = 3\n", at + ", line 7: key noOfAttr is 3, but the domain file " +
                             (dir.path() / "domain.txt").string() + " holds 2 values (one per attribute).\n"},
  };
  for (const countCase& c : cases) {
    const std::string text =
        "algorithm = \"signatures\"\n[parameters]\nsenLow = 1\nsenHigh = 2\n"
        "[data]\ndataFile = \"data.txt\"\n" +
        c.data + "domainFile = \"domain.txt\"\ngenFile = \"gen.txt\"\n";
    auto r = parseStudy(text, (dir.path() / "s.toml").string());
    // A wrong count still parses, since it shows only once the files are read in the next call.
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(studyCountCodedInputs(*r.value), c.message) << c.data;
    if (c.message.empty()) {
      // The counts are filled in from the files even when the study gives none.
      EXPECT_EQ(r.value->conf.noOfTuple, 3);
      EXPECT_EQ(r.value->conf.noOfAttr, 2);
    }
  }
  // Three values cannot form rows of the two attributes in domain.txt, so the message names the
  // data file and not a line of the study.
  dir.write("data.txt", "0 1\n1\n");
  auto r = parseStudy("algorithm = \"signatures\"\n[parameters]\nsenLow = 1\nsenHigh = 2\n[data]\n"
                      "dataFile = \"data.txt\"\ndomainFile = \"domain.txt\"\ngenFile = \"gen.txt\"\n",
                      (dir.path() / "s.toml").string());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(studyCountCodedInputs(*r.value), "File " + (dir.path() / "data.txt").string() +
                                                 " holds 3 values, which are not whole rows of 2 attributes.\n");
}

}  // namespace
