// The decoding tool, end to end: a labelled table through the import, a run
// of the harness and the decoding of its published table, checked against the
// labelled table and its hierarchy files.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

// Sixteen people (age, sex, disease). Every (decade, sex) holds each disease
// once, but no finer cell does, so the t-closeness search stops at decades
// and sexes: four groups. One disease label holds the import's delimiter and
// one a quote, so both the codebook and the decoded tables quote them.
const std::string kFlu = "flu; seasonal", kBlues = "the \"blues\"";
const std::vector<std::vector<std::string>> kPeople = {
    {"21", "M", kFlu}, {"21", "M", "asthma"}, {"25", "M", "cancer"}, {"27", "M", kBlues},
    {"25", "F", kFlu}, {"27", "F", "asthma"}, {"27", "F", "cancer"}, {"21", "F", kBlues},
    {"33", "M", kFlu}, {"33", "M", "asthma"}, {"34", "M", "cancer"}, {"34", "M", kBlues},
    {"34", "F", kFlu}, {"33", "F", "asthma"}, {"33", "F", "cancer"}, {"34", "F", kBlues}};
const char* kAge = "21;20-24;20-29;*\n25;25-29;20-29;*\n27;25-29;20-29;*\n33;30-34;30-39;*\n34;30-34;30-39;*\n";
const char* kSex = "M;*\nF;*\n";
const char* kDisease =
    "\"flu; seasonal\";respiratory;*\nasthma;respiratory;*\ncancer;chronic;*\n\"the \"\"blues\"\"\";chronic;*\n";

// A field as the import reads it (RFC 4180 with ';').
std::string quoted(const std::string& label) {
  if (label.find_first_of(";\"") == std::string::npos) return label;
  std::string out = "\"";
  for (char c : label) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// The hierarchy chains of a file with plain labels (age and sex), by leaf.
std::map<std::string, std::vector<std::string>> chains(const std::string& text) {
  std::map<std::string, std::vector<std::string>> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> chain;
    std::string field;
    std::istringstream fields(line);
    while (std::getline(fields, field, ';')) chain.push_back(field);
    out[chain[0]] = chain;
  }
  return out;
}

// Reads a decoded CSV with quoted fields.
std::vector<std::vector<std::string>> readCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> row(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"')
        row.back() += '"', ++i;
      else if (c == '"')
        quoted = !quoted;
      else if (c == ',' && !quoted)
        row.emplace_back();
      else
        row.back() += c;
    }
    rows.push_back(row);
  }
  return rows;
}

class Decode : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string table = "age;sex;disease\n";
    for (const auto& p : kPeople) table += p[0] + ";" + p[1] + ";" + quoted(p[2]) + "\n";
    dir_.write("table.csv", table);
    dir_.write("age.csv", kAge);
    dir_.write("sex.csv", kSex);
    dir_.write("disease.csv", kDisease);
    const commandResult r =
        runIn(dir_.path(), std::string("'") + MICROANON_IMPORT_BIN +
                               "' --table table.csv --qid age,sex --sensitive disease --hierarchy age=age.csv"
                               " --hierarchy sex=sex.csv --hierarchy disease=disease.csv --out run --l 2"
                               " --queries 5 --query-dimension 2 --epsilon 0.5 > import.log 2>&1");
    ASSERT_EQ(r.status, 0) << dir_.read("import.log");
    for (const char* h : {"age.csv", "sex.csv"}) ancestors_[h] = chains(dir_.read(h));
  }

  void setMode(int mode) {
    std::string conf = dir_.read("run/conf.txt");
    conf.replace(conf.rfind("41"), 2, std::to_string(mode));
    dir_.write("run/conf.txt", conf);
  }

  void runHarnessInRun() {
    const commandResult r = runIn(dir_.path() / "run", std::string("'") + MICROANON_BIN + "'");
    ASSERT_EQ(r.status, 0) << r.output;
  }

  std::vector<std::vector<std::string>> decode(const std::string& table) {
    const commandResult r =
        runIn(dir_.path() / "run", std::string("'") + MICROANON_DECODE_BIN + "' --codebook codebook.csv --table " +
                                       table + " --out decoded.csv");
    EXPECT_EQ(r.status, 0) << r.output;
    return readCsv(dir_.read("run/decoded.csv"));
  }

  // Labelled source row of tuple t (the import keeps every row, in order).
  const std::vector<std::string>& person(int t) const { return kPeople[t]; }

  // A bucketization release: every person once with the labels of the table,
  // and per group the diseases of its members.
  void expectBucketization() {
    const auto qit = decode("output.txt");
    ASSERT_GE(qit.size(), 2u);
    ASSERT_LE(qit.size(), kPeople.size() + 1);
    EXPECT_EQ(qit[0], (std::vector<std::string>{"tuple", "age", "sex", "group"}));
    std::map<std::string, std::multiset<std::string>> diseases;
    std::set<int> seen;
    for (size_t i = 1; i < qit.size(); ++i) {
      const int t = std::stoi(qit[i][0]);
      EXPECT_TRUE(seen.insert(t).second);
      EXPECT_EQ(qit[i][1], person(t)[0]);
      EXPECT_EQ(qit[i][2], person(t)[1]);
      diseases[qit[i][3]].insert(person(t)[2]);
    }
    const auto st = decode("output-sensitive.txt");
    EXPECT_EQ(st[0], (std::vector<std::string>{"group", "disease", "count"}));
    std::map<std::string, std::multiset<std::string>> published;
    for (size_t i = 1; i < st.size(); ++i)
      for (int c = 0; c < std::stoi(st[i][2]); ++c) published[st[i][0]].insert(st[i][1]);
    EXPECT_EQ(published, diseases);
  }

  scratchDir dir_;
  std::map<std::string, std::map<std::string, std::vector<std::string>>> ancestors_;  // file -> leaf -> chain
};

TEST_F(Decode, AnatomyReleaseBackToLabels) {
  runHarnessInRun();
  expectBucketization();
  EXPECT_EQ(decode("output.txt").size(), kPeople.size() + 1);  // anatomy publishes everyone
}

TEST_F(Decode, InjectorReleaseBackToLabels) {
  setMode(43);
  runHarnessInRun();
  expectBucketization();
}

TEST_F(Decode, TClosenessReleaseBackToTheLabelsOfItsLevels) {
  // A full-domain generalization: a group's labels (an age interval, a sex or
  // "*") are those of its members at the chosen levels, so its diseases are
  // exactly those of the people whose hierarchy chains hold these labels.
  setMode(44);
  runHarnessInRun();
  const auto rows = decode("output.txt");
  ASSERT_EQ(rows.size(), kPeople.size() + 1);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"group", "age", "sex", "disease"}));
  std::map<std::string, std::pair<std::string, std::string>> labels;
  std::map<std::string, std::multiset<std::string>> published;
  for (size_t i = 1; i < rows.size(); ++i) {
    const auto [at, fresh] = labels.emplace(rows[i][0], std::make_pair(rows[i][1], rows[i][2]));
    EXPECT_EQ(at->second, std::make_pair(rows[i][1], rows[i][2])) << "group " << rows[i][0];
    published[rows[i][0]].insert(rows[i][3]);
  }
  EXPECT_GT(labels.size(), 1u);
  auto holds = [](const std::vector<std::string>& chain, const std::string& label) {
    return std::find(chain.begin(), chain.end(), label) != chain.end();
  };
  for (const auto& [group, label] : labels) {
    std::multiset<std::string> expected;
    for (const auto& p : kPeople)
      if (holds(ancestors_["age.csv"][p[0]], label.first) && holds(ancestors_["sex.csv"][p[1]], label.second))
        expected.insert(p[2]);
    EXPECT_EQ(published[group], expected) << "group " << group << " (" << label.first << ", " << label.second << ")";
  }
}

TEST_F(Decode, GeneralizedLabelsAreTheAncestorsOfTheirLevel) {
  // A generalized table written by hand in the published format: the label of
  // a (code, level) cell is the member's ancestor at that level, "*" at the top.
  dir_.write("run/general.csv",
             "group,qid0,qid0_level,qid1,qid1_level,sensitive\n"
             "0,0,2,0,1,0\n"    // age 20-29 (level 2, code 0), sex *, disease code 0
             "0,2,1,1,0,3\n"    // age 30-34 (level 1, code 2), sex F, disease code 3
             "1,0,3,0,0,1\n");  // age * (top), sex M
  const auto rows = decode("general.csv");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"group", "age", "sex", "disease"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"0", "20-29", "*", "flu; seasonal"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"0", "30-34", "F", "the \"blues\""}));
  EXPECT_EQ(rows[3], (std::vector<std::string>{"1", "*", "M", "asthma"}));
  // Those labels stand at those levels of the hierarchy files.
  EXPECT_EQ(ancestors_["age.csv"]["21"][2], "20-29");
  EXPECT_EQ(ancestors_["age.csv"]["33"][1], "30-34");
  EXPECT_EQ(ancestors_["age.csv"]["33"][3], "*");
  EXPECT_NE(dir_.read("run/decoded.csv").find(",\"the \"\"blues\"\"\"\n"), std::string::npos);
}

TEST_F(Decode, MalformedTablesAreRejectedWithTheirLine) {
  const struct {
    const char* table;
    const char* message;
  } cases[] = {
      {"a,b\n", "bad.csv:1: the header is none of the published tables"},
      {"group,sensitive,count\n0,9,1\n", "bad.csv:2: attribute disease has no code 9 at level 0"},
      {"group,sensitive,count\n0,x,1\n", "bad.csv:2: field 2 is not a non-negative integer"},
      {"tuple,qid0,qid1,group\n0,1\n", "bad.csv:2: expected 4 fields"},
  };
  for (const auto& c : cases) {
    dir_.write("run/bad.csv", c.table);
    const commandResult r =
        runIn(dir_.path() / "run", std::string("'") + MICROANON_DECODE_BIN +
                                       "' --codebook codebook.csv --table bad.csv --out never.csv 2>&1");
    EXPECT_EQ(r.status, 1) << c.table;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_FALSE(dir_.exists("run/never.csv"));
  }
}

// The codebook is read with the import's rules: one that skips a code (here age's leaf code
// 1, so that the codes after it would decode to the wrong labels) is refused at its line.
TEST_F(Decode, ACodebookWithAGapIsRefused) {
  std::string book = dir_.read("run/codebook.csv");
  const size_t at = book.find("\n0;age;0;1;");
  ASSERT_NE(at, std::string::npos);
  book.erase(at, book.find('\n', at + 1) - at);
  dir_.write("run/gap.csv", book);
  dir_.write("run/general.csv", "group,qid0,qid0_level,qid1,qid1_level,sensitive\n0,0,2,0,1,0\n");
  const commandResult r =
      runIn(dir_.path() / "run",
            std::string("'") + MICROANON_DECODE_BIN + "' --codebook gap.csv --table general.csv --out never.csv 2>&1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "microanon-decode: gap.csv:3: code 2 out of order; expected 1\n");
  EXPECT_FALSE(dir_.exists("run/never.csv"));
}

// A table released from one import and decoded with another import's codebook
// (the same people, the diseases listed in another order, so the codes mean
// other labels): the fingerprint results.json records beside the table, or
// the one named by --results, refuses the codebook; --force decodes anyway.
TEST_F(Decode, ACodebookOfAnotherImportIsRefusedUnlessForced) {
  dir_.write(
      "disease-other.csv",
      "cancer;chronic;*\n\"the \"\"blues\"\"\";chronic;*\n\"flu; seasonal\";respiratory;*\nasthma;respiratory;*\n");
  const commandResult other =
      runIn(dir_.path(), std::string("'") + MICROANON_IMPORT_BIN +
                             "' --table table.csv --qid age,sex --sensitive disease --hierarchy age=age.csv"
                             " --hierarchy sex=sex.csv --hierarchy disease=disease-other.csv --out other --l 2"
                             " > other.log 2>&1");
  ASSERT_EQ(other.status, 0) << dir_.read("other.log");
  ASSERT_NE(dir_.read("run/codebook.csv"), dir_.read("other/codebook.csv"));
  runHarnessInRun();
  const std::string decode = std::string("'") + MICROANON_DECODE_BIN + "' --table output-sensitive.txt ";
  struct decodeCase {
    std::string args;
    int status;
    std::string said;  // part of standard error, or empty for none
  };
  const decodeCase cases[] = {
      {"--codebook ../other/codebook.csv --out wrong.csv", 1, "not the codebook that coded the table's data"},
      {"--codebook ../other/codebook.csv --out wrong.csv --force", 0, ""},
      {"--codebook codebook.csv --out right.csv", 0, ""},
      {"--codebook ../other/codebook.csv --results results.json --table elsewhere.txt", 1, "results.json records"},
  };
  dir_.write("run/elsewhere.txt", dir_.read("run/output-sensitive.txt"));
  for (const decodeCase& c : cases) {
    SCOPED_TRACE(c.args);
    const commandResult r = runIn(dir_.path() / "run", decode + c.args + " 2> err.log");
    EXPECT_EQ(r.status, c.status);
    const std::string err = dir_.read("run/err.log");
    if (c.said.empty()) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(c.said), std::string::npos) << err;
      EXPECT_EQ(err.find('\n'), err.size() - 1) << err;  // one line
    }
  }
  // The forced decoding gives other labels: the codes meant other diseases.
  EXPECT_NE(dir_.read("run/wrong.csv"), dir_.read("run/right.csv"));
}

TEST_F(Decode, CommandLine) {
  const std::string decode = std::string("'") + MICROANON_DECODE_BIN + "'";
  commandResult r = runIn(dir_.path(), decode + " --help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("Usage: microanon-decode --codebook FILE --table FILE [--out FILE]"), std::string::npos)
      << r.output;
  r = runIn(dir_.path(), decode + " --version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "microanon-decode 0.1.0\n");
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"--codebook run/codebook.csv", "--table is required"},
      {"--codebok run/codebook.csv --table run/output.txt",
       "The following arguments were not expected: run/codebook.csv --codebok"},
      {"--codebook run/codebook.csv --table", "--table: 1 required FILE missing"},
  };
  for (const auto& c : cases) {
    r = runIn(dir_.path(), decode + " " + c.args + " 2>&1");
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.output,
              "microanon-decode: " + std::string(c.message) + " (microanon-decode --help lists the options)\n");
  }
}

}  // namespace
