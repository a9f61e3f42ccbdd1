/*
 * Checks how configuration text becomes a config and what is reported when it cannot. Many cases
 * start from the text that conventional() builds, sometimes with one token swapped by withToken(),
 * pass it to parseConfig with a file name, and compare fields or the error message. Values are
 * recognised by their place in the token sequence, so field order is itself under test, while
 * lines matter for messages. Other cases send a config through formatConfig and back, or let
 * readConfig open a path.
 */
#include "setup/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace {

// Fields left unset here, such as the file names, senAttrList and ruleConfidence, keep the
// defaults of confFields, and tests below rely on those too. The text has 22 tokens, and some
// tests search it for literal values or count its lines, so a changed value can break them.
std::string conventional() {
  confFields f;
  f.k = 3;
  f.noOfTuple = 8;
  f.noOfAttr = 3;
  f.alpha = "0.1";
  f.senLow = 1;
  f.senHigh = 2;
  f.l = 4;
  f.selectivity = "0.05";
  f.noOfQuery = 100;
  f.queryDimension = 2;
  f.epsilon = "0.05";
  f.delta = "0.5";
  f.mode = 31;
  return confText(f);
}

TEST(Config, ReadsEveryFieldInOrder) {
  const auto r = parseConfig(conventional(), "conf.txt");
  ASSERT_TRUE(r.ok()) << r.error;
  const config& c = *r.value;
  EXPECT_EQ(c.k, 3);
  EXPECT_EQ(c.noOfTuple, 8);
  EXPECT_EQ(c.noOfAttr, 3);
  EXPECT_EQ(c.dataFile, "data.txt");
  EXPECT_EQ(c.domainFile, "domain.txt");
  EXPECT_EQ(c.genFile, "gen.txt");
  EXPECT_EQ(c.outputFile, "output.txt");
  EXPECT_EQ(c.senSetFile, "senset.txt");
  EXPECT_EQ(c.senAttrList, std::vector<int>{2});
  EXPECT_EQ(c.senLow, 1);
  EXPECT_EQ(c.senHigh, 2);
  EXPECT_EQ(c.l, 4);
  EXPECT_EQ(c.noOfQuery, 100);
  EXPECT_EQ(c.queryDimension, 2);
  EXPECT_EQ(c.mode, 31);
  // t has no token in the text, so 0.2 is the value config carries by itself.
  EXPECT_EQ(c.t, 0.2);
}

TEST(Config, RealValuesAreParsedInSinglePrecisionThenWidened) {
  const auto r = parseConfig(conventional(), "conf.txt");
  ASSERT_TRUE(r.ok()) << r.error;
  // 0.1 has no exact binary form: as a float it is about 0.1000000015, and widening to double
  // keeps that error, so it differs from the double 0.1. 0.5 is exact in both precisions, so the
  // delta check would pass either way.
  EXPECT_EQ(r.value->alpha, static_cast<double>(0.1f));
  EXPECT_NE(r.value->alpha, 0.1);
  EXPECT_EQ(r.value->selectivity, static_cast<double>(0.05f));
  EXPECT_EQ(r.value->epsilon, 0.05f);
  EXPECT_EQ(r.value->delta, 0.5f);
  EXPECT_EQ(r.value->ruleConfidence, static_cast<double>(0.95f));
  EXPECT_EQ(r.value->supportConfidence, static_cast<double>(0.9f));
}

TEST(Config, TwoSensitiveEntriesKeepTheLastRangeAndSenSetFileComesAfterL) {
  // The count 2 announces two entries of attribute, low and high: 0 7 8 and 3 5 6. Both attributes
  // are listed, but senLow and senHigh hold one pair, so 5 and 6 replace 7 and 8. The next tokens
  // are 9 for l and then sets.txt.
  const std::string text =
      "1 10 4 d.txt dom.txt g.txt o.txt 0.5\n"
      "2\n0 7 8\n3 5 6\n\n"
      "9 sets.txt 0.5 10 2 0.05 1 0.95 0.9 41\n";
  const auto r = parseConfig(text, "conf.txt");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.value->senAttrList, (std::vector<int>{0, 3}));
  EXPECT_EQ(r.value->senLow, 5);
  EXPECT_EQ(r.value->senHigh, 6);
  EXPECT_EQ(r.value->l, 9);
  EXPECT_EQ(r.value->senSetFile, "sets.txt");
  EXPECT_EQ(r.value->mode, 41);
}

TEST(Config, LayoutIsNotSignificant) {
  std::string oneLine, spread;
  for (char ch : conventional()) {
    oneLine += ch == '\n' ? ' ' : ch;
    spread += ch == '\n' ? std::string("\n\n \t\r\n") : std::string(1, ch);
  }
  const auto a = parseConfig(conventional(), "conf.txt");
  const auto b = parseConfig(oneLine, "conf.txt");
  const auto c = parseConfig("\n\n  " + spread, "conf.txt");
  ASSERT_TRUE(a.ok() && b.ok() && c.ok()) << b.error << c.error;
  for (const config* x : {&*b.value, &*c.value}) {
    EXPECT_EQ(x->senSetFile, a.value->senSetFile);
    EXPECT_EQ(x->alpha, a.value->alpha);
    EXPECT_EQ(x->delta, a.value->delta);
    EXPECT_EQ(x->mode, a.value->mode);
    EXPECT_EQ(x->senHigh, a.value->senHigh);
  }
}

TEST(Config, TIsNeverReadFromTheFile) {
  // One token too many at the end: it is not taken for t.
  const auto r = parseConfig(conventional() + "0.7\n", "conf.txt");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.value->t, 0.2);
}

TEST(Config, PathsHoldAtMost2047Characters) {
  confFields f;
  f.noOfTuple = 1;
  f.noOfAttr = 2;
  f.genFile = std::string(2047, 'g');
  const auto ok = parseConfig(confText(f), "conf.txt");
  ASSERT_TRUE(ok.ok()) << ok.error;
  EXPECT_EQ(ok.value->genFile.size(), 2047u);

  f.genFile = std::string(2048, 'g');
  const auto bad = parseConfig(confText(f), "conf.txt");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error, "File conf.txt, line 6: field genFile holds a path of 2048 characters; a path may hold at most 2047.\n");
}

// Replaces the token at a 0-based position of the conventional file.
std::string withToken(int position, const std::string& token) {
  std::vector<std::string> tokens;
  std::string cur;
  for (char ch : conventional() + " ") {
    if (isspace(static_cast<unsigned char>(ch))) {
      if (!cur.empty()) tokens.push_back(cur);
      cur.clear();
    } else {
      cur += ch;
    }
  }
  tokens[position] = token;
  std::string out;
  for (const auto& t : tokens) out += t + "\n";
  return out;
}

TEST(Config, EveryFieldIsNamedWhenItsTokenIsWrongOrMissing) {
  // clang-format off
  const char* names[] = {"k", "noOfTuple", "noOfAttr", "dataFile", "domainFile", "genFile", "outputFile", "alpha",
                         "noOfSenAttr", "senAttrList[0]", "senLow", "senHigh", "l", "senSetFile", "selectivity",
                         "noOfQuery", "queryDimension", "epsilon", "delta", "ruleConfidence", "supportConfidence",
                         "mode"};
  // clang-format on
  const std::string text = conventional();
  std::vector<size_t> starts;  // where each token begins
  for (size_t i = 0; i < text.size(); ++i)
    if (!isspace(static_cast<unsigned char>(text[i])) && (i == 0 || isspace(static_cast<unsigned char>(text[i - 1]))))
      starts.push_back(i);
  ASSERT_EQ(starts.size(), 22u);
  for (int i = 0; i < 22; ++i) {
    // The text stops right before token i, so the fields before it parse and field i is the first
    // one missing; for i = 0 the text is empty.
    const std::string cut = text.substr(0, starts[i]);
    const auto early = parseConfig(cut, "conf.txt");
    ASSERT_FALSE(early.ok()) << names[i];
    EXPECT_NE(early.error.find(std::string("field ") + names[i] + " "), std::string::npos) << early.error;
    EXPECT_NE(early.error.find("found the end of the file"), std::string::npos) << early.error;
    EXPECT_EQ(early.error.back(), '\n');
    // A path can be any word; every other field refuses "12abc".
    if (std::string(names[i]).find("File") != std::string::npos) continue;
    const auto wrong = parseConfig(withToken(i, "12abc"), "conf.txt");
    ASSERT_FALSE(wrong.ok()) << names[i];
    EXPECT_NE(wrong.error.find(std::string("field ") + names[i] + " "), std::string::npos) << wrong.error;
    EXPECT_NE(wrong.error.find("found \"12abc\""), std::string::npos) << wrong.error;
  }
}

TEST(Config, WrongTokenMessageIsExact) {
  const auto r = parseConfig(withToken(2, "12abc"), "conf.txt");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error, "File conf.txt, line 3: field noOfAttr expects an integer, found \"12abc\".\n");
  const auto real = parseConfig(withToken(17, "0.05x"), "conf.txt");
  ASSERT_FALSE(real.ok());
  EXPECT_EQ(real.error, "File conf.txt, line 18: field epsilon expects a real number, found \"0.05x\".\n");
}

// A deleted line shifts every later value: the message names the line where
// the first value of the wrong kind stands, and an early end the last line read.
TEST(Config, MessagesNameTheLineOfTheOffendingValue) {
  std::string text = conventional();
  const std::string selectivity = "\n0.05\n100\n";  // selectivity, then noOfQuery
  ASSERT_NE(text.find(selectivity), std::string::npos);
  text.replace(text.find(selectivity), selectivity.size(), "\n100\n");
  const auto shifted = parseConfig(text, "conf.txt");
  ASSERT_FALSE(shifted.ok());
  EXPECT_EQ(shifted.error, "File conf.txt, line 18: field queryDimension expects an integer, found \"0.05\".\n");
  const auto cut = parseConfig(conventional().substr(0, conventional().rfind("31")) + "\n\n", "conf.txt");
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error, "File conf.txt: field mode expects an integer, found the end of the file after line 22.\n");
  const auto ok = parseConfig(conventional(), "conf.txt");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value->source.at("l"), "File conf.txt, line 14");
  EXPECT_EQ(ok.value->source.at("epsilon", "delta"), "File conf.txt, lines 19 and 20");
}

// formatConfig writes what parseConfig reads back field for field, reals to the bit.
TEST(Config, FormattedConfigurationReadsBackTheSame) {
  const std::string text =
      "1 10 4 d.txt dom.txt g.txt o.txt 0.1\n"
      "2\n0 7 8\n3 5 6\n\n"
      "9 sets.txt 0.3 10 2 1e-05 0.7 0.95 0.9 41\n";
  const auto first = parseConfig(text, "conf.txt");
  ASSERT_TRUE(first.ok()) << first.error;
  const std::string formatted = formatConfig(*first.value);
  const auto again = parseConfig(formatted, "conf.txt");
  ASSERT_TRUE(again.ok()) << again.error;
  const config& a = *first.value;
  const config& b = *again.value;
  // Formatting the second config must give the same text again. The input itself is no yardstick,
  // since its layout differs and its first range, 7 and 8, is not kept in senLow and senHigh.
  EXPECT_EQ(formatConfig(b), formatted);
  EXPECT_EQ(b.senAttrList, a.senAttrList);
  EXPECT_EQ(b.senLow, 5);
  EXPECT_EQ(b.senHigh, 6);
  EXPECT_EQ(b.alpha, a.alpha);
  EXPECT_EQ(b.selectivity, a.selectivity);
  EXPECT_EQ(b.epsilon, a.epsilon);
  EXPECT_EQ(b.delta, a.delta);
  EXPECT_EQ(b.senSetFile, "sets.txt");
  EXPECT_NE(formatted.find("\n0.1\n"), std::string::npos) << formatted;  // the shortest decimal of the float
}

TEST(Config, RangesEveryModeReliesOnAreChecked) {
  struct rangeCase {
    int position;
    std::string token, message;
  };
  // With noOfAttr at 3 the attribute numbers run from 0 to 2, so 3 is the first one refused. In
  // the noOfAttr case the listed attribute 2 is out of range as well, but the earlier field is
  // reported.
  const rangeCase cases[] = {
      {1, "0", "File conf.txt, line 2: field noOfTuple must be at least 1, found 0.\n"},
      {2, "1", "File conf.txt, line 3: field noOfAttr must be at least 2, found 1.\n"},
      {8, "0", "File conf.txt, line 9: field noOfSenAttr must be at least 1, found 0.\n"},
      {9, "3", "File conf.txt, line 10: field senAttrList[0] must be an attribute number from 0 to 2, found 3.\n"},
      {9, "-1", "File conf.txt, line 10: field senAttrList[0] must be an attribute number from 0 to 2, found -1.\n"},
  };
  for (const rangeCase& c : cases) {
    const auto r = parseConfig(withToken(c.position, c.token), "conf.txt");
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_EQ(r.error, c.message);
  }
  // Values only some modes use are not refused here.
  for (const auto& [position, token] : std::vector<std::pair<int, std::string>>{
           {12, "0"}, {14, "-1"}, {15, "-3"}, {16, "-2"}, {17, "0"}, {18, "-1"}, {0, "-5"}}) {
    // The positions are l, selectivity, noOfQuery, queryDimension, epsilon, delta and k, with
    // values that are zero or negative yet of the right kind.
    const auto r = parseConfig(withToken(position, token), "conf.txt");
    EXPECT_TRUE(r.ok()) << position << ": " << r.error;
  }
}

TEST(Config, MissingFileIsReported) {
  const auto r = readConfig("/nonexistent-folder/conf.txt");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error, "File /nonexistent-folder/conf.txt does not exist!\n");
}

}  // namespace
