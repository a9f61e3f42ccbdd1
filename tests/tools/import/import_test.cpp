// Tests of microanon-import, run as the built executable on small hand-made tables whose
// codes were worked out by hand from the coding rules: depth first through each hierarchy,
// children in order of first appearance, only values that occur in the kept rows.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace fs = std::filesystem;

namespace {

// id and the column order differ from the output order (age, sex, then disease). Two rows
// have a missing value (lines 4 and 7) and sit between complete rows, so that sampling
// among the kept rows differs from sampling among all lines. Line 6 has padded fields.
const char* kTable =
    "id;disease;sex;age\n"
    "1;flu;F;27\n"
    "2;cancer;M;20\n"
    "3;asthma;?;20\n"
    "4;asthma;F;33\n"
    "5; diabetes ; M ;27\n"
    "6;;F;21\n"
    "7;flu;M;21\n"
    "8;cancer;F;33\n";

// Leaves 22, 25 and 30 do not occur in the table and disappear; every group keeps a leaf:
// leaves 20 21 27 33 -> 0 1 2 3; 20-24 25-29 30-34 -> 0 1 2; 20-29 30-39 -> 0 1.
const char* kAgeHierarchy =
    "20;20-24;20-29;*\n"
    "21;20-24;20-29;*\n"
    "22;20-24;20-29;*\n"
    "25;25-29;20-29;*\n"
    "27;25-29;20-29;*\n"
    "30;30-34;30-39;*\n"
    "33;30-34;30-39;*\n";

const char* kSexHierarchy = "M;*\nF;*\n";

// First appearance under the top: respiratory, then chronic; cold does not occur. Leaves in
// depth-first order: flu 0, asthma 1, cancer 2, diabetes 3.
const char* kDiseaseHierarchy =
    "flu;respiratory;*\n"
    "cancer;chronic;*\n"
    "asthma;respiratory;*\n"
    "diabetes;chronic;*\n"
    "cold;respiratory;*\n";

// Rows kept (lines 4 and 7 dropped), as (age, sex, disease) codes.
const char* kData =
    "2 1 0\n"
    "0 0 2\n"
    "3 1 1\n"
    "2 0 3\n"
    "1 0 0\n"
    "3 1 2\n";

const char* kGen =
    "4\n2\n3\n"
    "\n"
    "17\n"
    "0 0 0 1 0\n0 0 1 1 0\n0 0 2 1 1\n0 0 3 1 2\n"
    "0 1 0 2 0\n0 1 1 2 0\n0 1 2 2 1\n"
    "0 2 0 3 0\n0 2 1 3 0\n"
    "1 0 0 1 0\n1 0 1 1 0\n"
    "2 0 0 1 0\n2 0 1 1 0\n2 0 2 1 1\n2 0 3 1 1\n"
    "2 1 0 2 0\n2 1 1 2 0\n";

const char* kCodebook =
    "attribute;name;level;code;label;parent\n"
    "0;age;0;0;20;0\n"
    "0;age;0;1;21;0\n"
    "0;age;0;2;27;1\n"
    "0;age;0;3;33;2\n"
    "0;age;1;0;20-24;0\n"
    "0;age;1;1;25-29;0\n"
    "0;age;1;2;30-34;1\n"
    "0;age;2;0;20-29;0\n"
    "0;age;2;1;30-39;0\n"
    "0;age;3;0;*;\n"
    "1;sex;0;0;M;0\n"
    "1;sex;0;1;F;0\n"
    "1;sex;1;0;*;\n"
    "2;disease;0;0;flu;0\n"
    "2;disease;0;1;asthma;0\n"
    "2;disease;0;2;cancer;1\n"
    "2;disease;0;3;diabetes;1\n"
    "2;disease;1;0;respiratory;0\n"
    "2;disease;1;1;chronic;0\n"
    "2;disease;2;0;*;\n";

// The default sensitive range is the last group under the top, chronic: codes 2..3.
const char* kConf =
    "10\n6\n3\n"
    "data.txt\ndomain.txt\ngen.txt\noutput.txt\n"
    "0.5\n1\n2\n2\n3\n"
    "\n"
    "4\nsenset.txt\n0.1\n1000\n2\n0.05\n1\n0.95\n0.9\n41\n";

const std::vector<std::string> kOutputFiles = {"data.txt",     "domain.txt",      "gen.txt", "senset.txt",
                                               "codebook.csv", "codebook.sha256", "conf.txt"};

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::string shellQuote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string toCrlf(const std::string& text) {
  std::string converted;
  for (char c : text) converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return converted;
}

class ImportTool : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ =
        fs::temp_directory_path() / ("microanon-import-" + std::string(info->name()) + "-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    writeFile(dir_ / "table.csv", kTable);
    writeFile(dir_ / "age.csv", kAgeHierarchy);
    writeFile(dir_ / "sex.csv", kSexHierarchy);
    writeFile(dir_ / "disease.csv", kDiseaseHierarchy);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path path(const std::string& name) const { return dir_ / name; }

  ToolRun run(const std::vector<std::string>& args) const {
    std::string command = shellQuote(MICROANON_IMPORT_BIN);
    for (const std::string& arg : args) {
      command += ' ';
      command += shellQuote(arg);
    }
    command += " >" + shellQuote(path("stdout.txt")) + " 2>" + shellQuote(path("stderr.txt"));
    const int raw = std::system(command.c_str());
    ToolRun result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(path("stdout.txt")), readFile(path("stderr.txt"))};
    return result;
  }

  // The standard import of the fixture, with extra arguments.
  std::vector<std::string> standardArgs(const std::string& out, std::vector<std::string> extra = {}) const {
    std::vector<std::string> args = {"--table",     path("table.csv"),
                                     "--qid",       "age,sex",
                                     "--sensitive", "disease",
                                     "--hierarchy", "age=" + path("age.csv").string(),
                                     "--hierarchy", "sex=" + path("sex.csv").string(),
                                     "--hierarchy", "disease=" + path("disease.csv").string(),
                                     "--out",       path(out)};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  fs::path dir_;
};

TEST_F(ImportTool, CodesTheHandWorkedTable) {
  const ToolRun r = run(standardArgs("out"));
  ASSERT_EQ(r.status, 0) << r.err;
  // The default support threshold, 139, exceeds the six rows.
  EXPECT_EQ(r.err,
            "microanon-import: warning: the support threshold 139 (--epsilon, --delta) exceeds "
            "the 6 rows imported, so mode 41 will find no signature\n");
  EXPECT_EQ(r.out,
            "Imported 6 rows (2 dropped with a missing value): domain sizes 4 2 4, levels 4 2 3, "
            "sensitive codes 2-3.\n");
  EXPECT_EQ(readFile(path("out/data.txt")), kData);
  EXPECT_EQ(readFile(path("out/domain.txt")), "4 2 4\n");
  EXPECT_EQ(readFile(path("out/gen.txt")), kGen);
  EXPECT_EQ(readFile(path("out/codebook.csv")), kCodebook);
  EXPECT_EQ(readFile(path("out/senset.txt")), "1\n\n2\n2\n3\n\n");
  EXPECT_EQ(readFile(path("out/conf.txt")), kConf);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path("out"))) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = kOutputFiles;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);  // no temporary file left behind
}

TEST_F(ImportTool, CrlfInputGivesTheSameBytes) {
  for (const char* name : {"table.csv", "age.csv", "sex.csv", "disease.csv"})
    writeFile(path(name), toCrlf(readFile(path(name))));
  const ToolRun r = run(standardArgs("out"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(path("out/data.txt")), kData);
  EXPECT_EQ(readFile(path("out/gen.txt")), kGen);
  EXPECT_EQ(readFile(path("out/codebook.csv")), kCodebook);
}

TEST_F(ImportTool, KeepMissingAddsAChainCodedLast) {
  const ToolRun r = run(standardArgs("out", {"--keep-missing"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Imported 8 rows (0 dropped with a missing value): domain sizes 4 3 5, levels 4 2 3, "
            "sensitive codes 2-3.\n");
  // Line 4 (asthma, ?, 20) and line 7 (empty, F, 21) keep their places.
  EXPECT_EQ(readFile(path("out/data.txt")), "2 1 0\n0 0 2\n0 2 1\n3 1 1\n2 0 3\n1 1 4\n1 0 0\n3 1 2\n");
  // Only the columns with a missing value get a chain; the "?" group is never the default
  // sensitive range, which stays chronic (2..3).
  EXPECT_EQ(readFile(path("out/gen.txt")),
            "4\n2\n3\n"
            "\n"
            "20\n"
            "0 0 0 1 0\n0 0 1 1 0\n0 0 2 1 1\n0 0 3 1 2\n"
            "0 1 0 2 0\n0 1 1 2 0\n0 1 2 2 1\n"
            "0 2 0 3 0\n0 2 1 3 0\n"
            "1 0 0 1 0\n1 0 1 1 0\n1 0 2 1 0\n"
            "2 0 0 1 0\n2 0 1 1 0\n2 0 2 1 1\n2 0 3 1 1\n2 0 4 1 2\n"
            "2 1 0 2 0\n2 1 1 2 0\n2 1 2 2 0\n");
  const std::string codebook = readFile(path("out/codebook.csv"));
  EXPECT_NE(codebook.find("1;sex;0;2;?;0\n1;sex;1;0;*;\n"), std::string::npos) << codebook;
  EXPECT_NE(codebook.find("2;disease;0;4;?;2\n2;disease;1;0;respiratory;0\n"
                          "2;disease;1;1;chronic;0\n2;disease;1;2;?;0\n2;disease;2;0;*;\n"),
            std::string::npos)
      << codebook;
}

TEST_F(ImportTool, CodebookCodesASubsetWithTheFullTablesCodes) {
  ASSERT_EQ(run(standardArgs("full")).status, 0);
  // Other column order, CRLF, and only values that are not the subset's own first values:
  // imported on its own it would code 33 as 0 and cancer as 0.
  writeFile(path("subset.csv"), toCrlf("age;sex;disease;id\n33;F;cancer;8\n20;M;cancer;2\n"));
  const ToolRun r = run({"--table", path("subset.csv"), "--codebook", path("full/codebook.csv"), "--out", path("sub")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(path("sub/data.txt")), "3 1 2\n0 0 2\n");
  EXPECT_EQ(readFile(path("sub/domain.txt")), "4 2 4\n");
  EXPECT_EQ(readFile(path("sub/gen.txt")), kGen);
  EXPECT_EQ(readFile(path("sub/codebook.csv")), kCodebook);
  EXPECT_EQ(readFile(path("sub/senset.txt")), "1\n\n2\n2\n3\n\n");
  EXPECT_EQ(r.out,
            "Imported 2 rows (0 dropped with a missing value): domain sizes 4 2 4, levels 4 2 3, "
            "sensitive codes 2-3.\n");
}

TEST_F(ImportTool, SampleTakesEvenlySpacedKeptRows) {
  // 6 kept rows, N = 4: kept rows floor(i*6/4) = 0, 1, 3, 4, that is lines 2, 3, 6, 8.
  const ToolRun own = run(standardArgs("own", {"--sample", "4"}));
  ASSERT_EQ(own.status, 0) << own.err;
  EXPECT_EQ(own.out,
            "Imported 4 rows (an even sample of 6 kept rows; 2 dropped with a missing value): "
            "domain sizes 3 2 3, levels 4 2 3, sensitive codes 1-2.\n");
  // On its own the sample's domain shrinks to ages 20 21 27 and flu, cancer, diabetes.
  EXPECT_EQ(readFile(path("own/data.txt")), "2 1 0\n0 0 1\n2 0 2\n1 0 0\n");
  EXPECT_EQ(readFile(path("own/gen.txt")),
            "4\n2\n3\n\n13\n"
            "0 0 0 1 0\n0 0 1 1 0\n0 0 2 1 1\n0 1 0 2 0\n0 1 1 2 0\n0 2 0 3 0\n"
            "1 0 0 1 0\n1 0 1 1 0\n"
            "2 0 0 1 0\n2 0 1 1 1\n2 0 2 1 1\n2 1 0 2 0\n2 1 1 2 0\n");
  // With the codebook it keeps the full table's codes.
  ASSERT_EQ(run(standardArgs("full")).status, 0);
  const ToolRun shared = run({"--table", path("table.csv"), "--codebook", path("full/codebook.csv"), "--sample", "4",
                              "--out", path("shared")});
  ASSERT_EQ(shared.status, 0) << shared.err;
  EXPECT_EQ(readFile(path("shared/data.txt")), "2 1 0\n0 0 2\n2 0 3\n1 0 0\n");
  EXPECT_EQ(readFile(path("shared/gen.txt")), kGen);
}

TEST_F(ImportTool, SensitiveRangeOptions) {
  struct Case {
    std::vector<std::string> args;
    int low, high;
    bool warnsAboutZero;
  };
  const std::vector<Case> cases = {
      {{}, 2, 3, false},                                   // last group, chronic
      {{"--sensitive-group", "respiratory"}, 0, 1, true},  // a group starting at code 0
      {{"--sensitive-group", "cancer"}, 2, 2, false},      // a single leaf
      {{"--sensitive-range", "1:3"}, 1, 3, false},
  };
  for (const Case& c : cases) {
    fs::remove_all(path("out"));
    const ToolRun r = run(standardArgs("out", c.args));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string senset = "1\n\n" + std::to_string(c.high - c.low + 1) + "\n";
    for (int code = c.low; code <= c.high; ++code) senset += std::to_string(code) + "\n";
    EXPECT_EQ(readFile(path("out/senset.txt")), senset + "\n") << c.low;
    const std::string conf = readFile(path("out/conf.txt"));
    const std::string range = "\n1\n2\n" + std::to_string(c.low) + "\n" + std::to_string(c.high) + "\n\n4\n";
    EXPECT_NE(conf.find(range), std::string::npos) << conf;
    EXPECT_EQ(r.err.find("starts at code 0") != std::string::npos, c.warnsAboutZero) << r.err;
  }
}

TEST_F(ImportTool, ConfOptionsAndPrefix) {
  // clang-format off
  const ToolRun r = run(standardArgs("out", {
      "--k", "5", "--alpha", "0.25", "--l", "3", "--selectivity", "0.05", "--queries", "200",
      "--query-dimension", "1", "--epsilon", "0.1", "--delta", "0.5", "--rule-confidence", "0.9",
      "--support-confidence", "0.8", "--mode=31", "--conf-prefix", "../sample"}));
  // clang-format on
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(path("out/conf.txt")),
            "5\n6\n3\n"
            "../sample/data.txt\n../sample/domain.txt\n../sample/gen.txt\noutput.txt\n"
            "0.25\n1\n2\n2\n3\n"
            "\n"
            "3\n../sample/senset.txt\n0.05\n200\n1\n0.1\n0.5\n0.9\n0.8\n31\n");
}

TEST_F(ImportTool, ErrorsNameTheFileAndLineAndWriteNothing) {
  // Each case replaces one input file (or adds arguments) and expects exit status 1, one line
  // on stderr holding the text given, and no output folder.
  struct Case {
    const char* what;
    const char* file;     // file to replace, or nullptr
    const char* content;  // its new content
    std::vector<std::string> extra;
    std::string expected;
  };
  const std::string table = path("table.csv").string();
  const std::string age = path("age.csv").string();
  const std::vector<Case> cases = {
      {"unknown column",
       nullptr,
       nullptr,
       {"--qid", "age,height"},
       table + ":1: the header has no column named \"height\" (columns: id, disease, sex, age)"},
      {"value absent from its hierarchy",
       "table.csv",
       "id;disease;sex;age\n1;flu;F;27\n2;flu;F;99\n",
       {},
       table +
           ":3: 1 value without a code, nothing is imported: column age, not in the "
           "hierarchy " +
           age + ": \"99\" (line 3, 1 row)"},
      {"label with two parents",
       "age.csv",
       "20;20-24;20-29;*\n27;25-29;20-29;*\n33;25-29;30-39;*\n",
       {},
       age + ":3: label \"25-29\" has the parent \"30-39\" here and \"20-29\" on line 2"},
      {"two top values",
       "age.csv",
       "20;20-24;20-29;*\n27;25-29;20-29;all\n",
       {},
       age + ":2: top value \"all\" differs from \"*\" on line 1"},
      {"row of another length",
       "table.csv",
       "id;disease;sex;age\n1;flu;F;27\n2;flu;F\n",
       {},
       table + ":3: 3 fields; expected 4 as in the header (line 1)"},
      {"hierarchy lines of different depths",
       "age.csv",
       "20;20-24;20-29;*\n27;25-29;*\n",
       {},
       age + ":2: 3 fields; expected 4 as on line 1"},
      {"header only", "table.csv", "id;disease;sex;age\r\n", {}, table + ":2: expected a data row after the header"},
      {"every row dropped",
       "table.csv",
       "id;disease;sex;age\n1;?;F;27\n2;flu;;20\n",
       {},
       table + ":3: all 2 data rows have a missing value"},
      {"sensitive range outside the domain",
       nullptr,
       nullptr,
       {"--sensitive-range", "2:4"},
       "--sensitive-range 2:4: expected codes LOW <= HIGH within 0..3"},
      {"unknown sensitive group",
       nullptr,
       nullptr,
       {"--sensitive-group", "viral"},
       "--sensitive-group \"viral\": no value of disease has this label"},
      {"sample larger than the kept rows", nullptr, nullptr, {"--sample", "7"}, "--sample 7: expected 1 to 6"},
      {"column chosen twice", nullptr, nullptr, {"--qid", "age,disease"}, "column \"disease\" is chosen twice"},
      {"column named twice in the header",
       "table.csv",
       "id;age;sex;age\n1;27;F;27\n",
       {},
       table + ":1: the header names column \"age\" twice"},
      {"hierarchy for a column not chosen",
       nullptr,
       nullptr,
       {"--hierarchy", "id=" + age},
       "\"id\" is not one of the chosen columns"},
      // A quoted name or label may hold a line break; the message shows it as \n.
      {"column name holding a line break",
       "table.csv",
       "id;disease;sex;\"a\nge\"\n1;flu;F;27\n",
       {},
       table + ":1: the header has no column named \"age\" (columns: id, disease, sex, a\\nge)"},
      {"label holding a line break",
       "age.csv",
       "20;\"20\r\n24\";20-29;*\n27;\"20\r\n24\";30-39;*\n",
       {},
       age + ":3: label \"20\\r\\n24\" has the parent \"30-39\" here and \"20-29\" on line 1"},
  };
  for (const Case& c : cases) {
    SetUp();  // fresh fixture files
    if (c.file != nullptr) writeFile(path(c.file), c.content);
    const ToolRun r = run(standardArgs("out", c.extra));
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err.rfind("microanon-import: ", 0), 0u) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
    EXPECT_FALSE(fs::exists(path("out"))) << c.what;
  }
}

// A label holding a NUL byte is quoted with the byte written as \0: the
// message goes on past it to its end.
TEST_F(ImportTool, ALabelWithANulByteDoesNotCutTheMessage) {
  const std::string table = "id;disease;sex;age\n1;flu;F;27\n2;flu;F;9" + std::string(1, '\0') + "9\n";
  writeFile(path("table.csv"), table);
  const ToolRun r = run(standardArgs("out"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "microanon-import: " + path("table.csv").string() +
                       ":3: 1 value without a code, nothing is imported: column age, not in the hierarchy " +
                       path("age.csv").string() + ": \"9\\09\" (line 3, 1 row)\n");
  EXPECT_FALSE(fs::exists(path("out")));
}

TEST_F(ImportTool, CodebookErrors) {
  ASSERT_EQ(run(standardArgs("full")).status, 0);
  const std::string book = path("full/codebook.csv").string();
  // 22 is a leaf of the age hierarchy, but the full table has no 22, so its codebook does not.
  writeFile(path("subset.csv"), "age;sex;disease\n27;F;flu\n22;M;flu\n");
  ToolRun r = run({"--table", path("subset.csv"), "--codebook", book, "--out", path("sub")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(path("subset.csv").string() +
                       ":3: 1 value without a code, nothing is imported: column age, not in the "
                       "codebook " +
                       book +
                       " (--extend-codebook with --hierarchy adds leaves): "
                       "\"22\" (line 3, 1 row)\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(path("sub")));

  // A codebook whose parent code does not exist one level up is rejected with its line.
  std::string broken = kCodebook;
  broken.replace(broken.find("0;age;0;3;33;2"), 14, "0;age;0;3;33;7");
  writeFile(path("broken.csv"), broken);
  r = run({"--table", path("subset.csv"), "--codebook", path("broken.csv"), "--out", path("sub")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("label \"33\" at level 0 has parent code 7"), std::string::npos) << r.err;

  // --qid naming other columns than the codebook.
  r = run({"--table", path("subset.csv"), "--codebook", book, "--qid", "sex,age", "--out", path("sub")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("must name the same columns"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(path("sub")));
}

TEST_F(ImportTool, FailedImportLeavesAnEarlierOutputUntouched) {
  ASSERT_EQ(run(standardArgs("out")).status, 0);
  writeFile(path("table.csv"), "id;disease;sex;age\n1;flu;F;27\n2;flu;F;99\n");
  EXPECT_EQ(run(standardArgs("out")).status, 1);
  EXPECT_EQ(readFile(path("out/data.txt")), kData);
  EXPECT_EQ(readFile(path("out/conf.txt")), kConf);
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The earlier import stays whole when the new one cannot take the place of one of its files:
// here senset.txt has become a folder.
TEST_F(ImportTool, FailedReplacementKeepsTheEarlierImportWhole) {
  ASSERT_EQ(run(standardArgs("out")).status, 0);
  std::vector<std::string> before;
  for (const std::string& name : kOutputFiles)
    if (name != "senset.txt") before.push_back(readFile(path("out") / name));
  fs::remove(path("out/senset.txt"));
  fs::create_directory(path("out/senset.txt"));
  writeFile(path("out/senset.txt/kept"), "x");
  writeFile(path("table.csv"), "id;disease;sex;age\n1;flu;F;27\n2;cancer;M;33\n");
  const ToolRun r = run(standardArgs("out"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("senset.txt: exists and is not a file"), std::string::npos) << r.err;
  std::vector<std::string> after;
  for (const std::string& name : kOutputFiles)
    if (name != "senset.txt") after.push_back(readFile(path("out") / name));
  EXPECT_EQ(after, before);
  EXPECT_EQ(readFile(path("out/senset.txt/kept")), "x");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(path("out"))) ++entries;
  EXPECT_EQ(entries, kOutputFiles.size());  // nothing left under a temporary name
}

// A table as found in the wild: no header, a title line, comment lines, ", " between fields,
// quoted fields holding the delimiter, quotes and a line break, and a trailing "." on the
// labels of one column (but not on "Washington, D.C.").
const char* kPlaceHierarchy =
    "\"Washington, D.C.\";East;*\n"
    "\"The \"\"Big\"\" Apple\";East;*\n"
    "\"Two\nLines\";West;*\n";

const char* kWildTable =
    "Survey of 2024, exported\n"
    "|comment\n"
    "1, \"Washington, D.C.\", flu.\n"
    "2, \"The \"\"Big\"\" Apple\", cancer.\n"
    "\n"
    "| another comment\n"
    "3, \"Two\n"
    "Lines\", flu.\n"
    "4,  \"Washington, D.C.\"  , cancer\n";

TEST_F(ImportTool, ReadsAHeaderlessQuotedTableWithComments) {
  writeFile(path("place.csv"), kPlaceHierarchy);
  writeFile(path("wild.csv"), kWildTable);
  const std::vector<std::string> args = {"--table",        path("wild.csv"),
                                         "--delimiter",    ",",
                                         "--columns",      "id,place,disease",
                                         "--skip-lines",   "1",
                                         "--comment",      "|",
                                         "--strip-suffix", "disease=.",
                                         "--qid",          "place",
                                         "--sensitive",    "disease",
                                         "--hierarchy",    "place=" + path("place.csv").string(),
                                         "--hierarchy",    "disease=" + path("disease.csv").string(),
                                         "--mode",         "31",
                                         "--epsilon",      "0.5",
                                         "--out",          path("out")};
  const ToolRun r = run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // place: East (Washington 0, Big Apple 1), West (Two Lines 2); disease: flu 0, cancer 1.
  EXPECT_EQ(readFile(path("out/data.txt")), "0 0\n1 1\n2 0\n0 1\n");
  const std::string codebook = readFile(path("out/codebook.csv"));
  EXPECT_NE(codebook.find("0;place;0;0;Washington, D.C.;0\n"
                          "0;place;0;1;\"The \"\"Big\"\" Apple\";0\n"
                          "0;place;0;2;\"Two\nLines\";1\n"),
            std::string::npos)
      << codebook;
  // The codebook reads back: the same table coded with it gives the same codes.
  std::vector<std::string> again(args.begin(), args.end() - 2);
  again.insert(again.end(), {"--codebook", path("out/codebook.csv"), "--out", path("again")});
  const ToolRun back = run(again);
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(readFile(path("again/data.txt")), readFile(path("out/data.txt")));
  EXPECT_EQ(readFile(path("again/codebook.csv")), codebook);

  // Errors in such a table name the line a record starts on, past the quoted line break.
  writeFile(path("wild.csv"), std::string(kWildTable) + "5, Paris, flu\n");
  const ToolRun unknown = run(args);
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find(path("wild.csv").string() + ":10: 1 value without a code"), std::string::npos)
      << unknown.err;
}

TEST_F(ImportTool, FormatErrorsAndHints) {
  struct Case {
    const char* what;
    const char* file;
    const char* content;
    std::vector<std::string> extra;
    std::string expected;  // the whole message after "microanon-import: "
  };
  const std::string table = path("table.csv").string();
  const std::string sex = path("sex.csv").string();
  const std::vector<Case> cases = {
      {"quote inside an unquoted field",
       "table.csv",
       "id;disease;sex;age\n1;flu;F;27\n2;fl\"u;F;27\n",
       {},
       table + ":3: malformed quoting; expected RFC 4180 quoting (a field that holds a quote is "
               "in quotes, its quotes doubled, and nothing but blanks follows its closing quote)"},
      {"quoted field never closed",
       "table.csv",
       "id;disease;sex;age\n1;flu;F;27\n2;\"flu;F;27\n3;flu;F;27\n",
       {},
       table + ":3: the quoted field begun in this record is not closed at the end of the file; "
               "expected RFC 4180 quoting (a field that holds a quote is in quotes, its quotes "
               "doubled, and nothing but blanks follows its closing quote)"},
      {"header read as one column",
       "table.csv",
       "id,disease,sex,age\n1,flu,F,27\n",
       {},
       table + ":1: the header has no column named \"age\" (columns: id,disease,sex,age); the "
               "header was read as one column (delimiter ';'); is the delimiter ','? "
               "(--delimiter)"},
      {"hierarchy in another delimiter than any detected",
       "sex.csv",
       "M *\nF *\n",
       {},
       sex + ":1: 1 field; expected a leaf and at least one level above it, separated by ';' "
             "(--hierarchy-delimiter sets another)"},
      {"rows of another length than --columns",
       "table.csv",
       "1;flu;F;27\n2;flu;F\n",
       {"--columns", "id,disease,sex,age"},
       table + ":2: 3 fields; expected 4 as named by --columns"},
      {"every value without a code at once",
       "table.csv",
       "id;disease;sex;age\n1;flu;F;99\n2;flu;X;27\n3;flu;F;98\n4;flu;M;99\n",
       {},
       table +
           ":2: 3 distinct values without a code, nothing is imported: column age, not in "
           "the hierarchy " +
           path("age.csv").string() +
           ": \"99\" (first on line 2, 2 rows), \"98\" (line 4, 1 row); column sex, not in "
           "the hierarchy " +
           sex + ": \"X\" (line 3, 1 row)"},
  };
  for (const Case& c : cases) {
    SetUp();
    writeFile(path(c.file), c.content);
    const ToolRun r = run(standardArgs("out", c.extra));
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, "microanon-import: " + c.expected + "\n") << c.what;
    EXPECT_FALSE(fs::exists(path("out"))) << c.what;
  }

  // A ','-delimited table with the usual ';' hierarchies, and a hierarchy of its own in ','.
  writeFile(path("table.csv"), "id,disease,sex,age\n1,flu,F,27\n2,cancer,M,20\n");
  writeFile(path("sex.csv"), "M,*\nF,*\n");
  const ToolRun commas = run(standardArgs("out", {"--delimiter", ","}));
  ASSERT_EQ(commas.status, 0) << commas.err;
  EXPECT_EQ(readFile(path("out/data.txt")), "1 1 0\n0 0 1\n");
}

// Ages 22 and 45 and the disease cold are not in the full table's codebook. 22 and cold fall
// under values the codebook has; 45 brings the new values 45-49 and 40-49. Every new code
// follows the existing codes of its level, in the order of the hierarchy file.
TEST_F(ImportTool, ExtendsACodebookKeepingEveryCode) {
  ASSERT_EQ(run(standardArgs("full")).status, 0);
  writeFile(path("age2.csv"), std::string(kAgeHierarchy) + "45;45-49;40-49;*\n");
  writeFile(path("later.csv"), "age;sex;disease\n45;M;cancer\n22;F;flu\n27;F;cold\n45;F;flu\n");
  const std::vector<std::string> extend = {"--codebook",
                                           path("full/codebook.csv"),
                                           "--extend-codebook",
                                           "--hierarchy",
                                           "age=" + path("age2.csv").string(),
                                           "--hierarchy",
                                           "disease=" + path("disease.csv").string()};
  std::vector<std::string> args = {"--table", path("later.csv"), "--out", path("ext")};
  args.insert(args.end(), extend.begin(), extend.end());
  const ToolRun r = run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Imported 4 rows (0 dropped with a missing value): domain sizes 6 2 5, levels 4 2 3, "
            "sensitive codes 2-3; leaves added to the codebook: age 2, disease 1.\n");
  EXPECT_EQ(readFile(path("ext/data.txt")), "5 0 2\n4 1 0\n2 1 4\n5 1 0\n");
  EXPECT_EQ(readFile(path("ext/codebook.csv")),
            "attribute;name;level;code;label;parent\n"
            "0;age;0;0;20;0\n0;age;0;1;21;0\n0;age;0;2;27;1\n0;age;0;3;33;2\n"
            "0;age;0;4;22;0\n0;age;0;5;45;3\n"
            "0;age;1;0;20-24;0\n0;age;1;1;25-29;0\n0;age;1;2;30-34;1\n0;age;1;3;45-49;2\n"
            "0;age;2;0;20-29;0\n0;age;2;1;30-39;0\n0;age;2;2;40-49;0\n"
            "0;age;3;0;*;\n"
            "1;sex;0;0;M;0\n1;sex;0;1;F;0\n1;sex;1;0;*;\n"
            "2;disease;0;0;flu;0\n2;disease;0;1;asthma;0\n2;disease;0;2;cancer;1\n"
            "2;disease;0;3;diabetes;1\n2;disease;0;4;cold;0\n"
            "2;disease;1;0;respiratory;0\n2;disease;1;1;chronic;0\n2;disease;2;0;*;\n");
  // The first table coded with the extended codebook keeps its codes.
  const ToolRun first =
      run({"--table", path("table.csv"), "--codebook", path("ext/codebook.csv"), "--out", path("first")});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(readFile(path("first/data.txt")), kData);

  // With --keep-missing, missing values get the chain "?" after the existing codes, also in a
  // column without a hierarchy.
  writeFile(path("gaps.csv"), "age;sex;disease\n27;?;flu\n20;F;?\n");
  const ToolRun gaps = run({"--table", path("gaps.csv"), "--codebook", path("full/codebook.csv"), "--extend-codebook",
                            "--keep-missing", "--out", path("gaps")});
  ASSERT_EQ(gaps.status, 0) << gaps.err;
  EXPECT_EQ(readFile(path("gaps/data.txt")), "2 2 0\n0 1 4\n");
  const std::string gapBook = readFile(path("gaps/codebook.csv"));
  EXPECT_NE(gapBook.find("1;sex;0;1;F;0\n1;sex;0;2;?;0\n1;sex;1;0;*;\n"), std::string::npos) << gapBook;
  EXPECT_NE(gapBook.find("2;disease;0;4;?;2\n2;disease;1;0;respiratory;0\n"
                         "2;disease;1;1;chronic;0\n2;disease;1;2;?;0\n"),
            std::string::npos)
      << gapBook;

  // A hierarchy that puts a value of the codebook under another parent is refused at its line.
  writeFile(path("age3.csv"), "22;20-24;30-39;*\n45;45-49;40-49;*\n");
  args.back() = "disease=" + path("disease.csv").string();
  args[args.size() - 3] = "age=" + path("age3.csv").string();
  const ToolRun conflict = run(args);
  EXPECT_EQ(conflict.status, 1);
  EXPECT_EQ(conflict.err, "microanon-import: " + path("age3.csv").string() +
                              ":1: label \"20-24\" of age has the parent \"30-39\" here and "
                              "\"20-29\" in the codebook; expected the codebook's hierarchy\n");
  EXPECT_FALSE(fs::exists(path("ext2")));
}

TEST_F(ImportTool, CodebookErrorsNameTheOffendingLine) {
  struct Case {
    const char* line;  // a line of kCodebook
    const char* with;  // its replacement
    std::string expected;
  };
  // Line 5 holds age's code 3 ("33"), line 8 the code 2 of its level 1 ("30-34").
  const std::vector<Case> cases = {
      {"0;age;0;3;33;2", "0;age;0;3;27;2", ":5: attribute \"age\" has the label \"27\" twice at level 0"},
      {"0;age;0;3;33;2", "0;age;0;3;33;7", ":5: attribute \"age\": label \"33\" at level 0 has parent code 7"},
      {"0;age;0;3;33;2", "0;age;0;3;33;1", ":8: attribute \"age\": code 2 of level 1 has no child at level 0"},
  };
  writeFile(path("subset.csv"), "age;sex;disease\n27;F;flu\n");
  for (const Case& c : cases) {
    std::string broken = kCodebook;
    broken.replace(broken.find(c.line), std::string(c.line).size(), c.with);
    writeFile(path("broken.csv"), broken);
    const ToolRun r = run({"--table", path("subset.csv"), "--codebook", path("broken.csv"), "--out", path("sub")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(path("broken.csv").string() + c.expected), std::string::npos) << r.err;
  }
}

// A constant attribute gets a single code, which mode 41 refuses: the import says so at once.
TEST_F(ImportTool, ConstantAttributeAndTheRunMode) {
  writeFile(path("table.csv"), "id;disease;sex;age\n1;flu;F;27\n2;cancer;F;20\n3;flu;F;33\n");
  const ToolRun refused = run(standardArgs("out", {"--epsilon", "0.5"}));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "microanon-import: attribute 1 (sex) has a single code, \"F\", in the imported rows; "
            "mode 41 measures information loss and distortion relative to at least two codes per "
            "attribute, so the harness would refuse this import (--all-leaves keeps every leaf "
            "of its hierarchy; or choose another --mode)\n");
  EXPECT_FALSE(fs::exists(path("out")));
  EXPECT_EQ(run(standardArgs("out", {"--epsilon", "0.5", "--all-leaves"})).status, 0);
  fs::remove_all(path("out"));
  const ToolRun mode31 = run(standardArgs("out", {"--epsilon", "0.5", "--mode", "31"}));
  EXPECT_EQ(mode31.status, 0) << mode31.err;
  EXPECT_EQ(mode31.err, "");

  // The support threshold must be at least 1 in every run mode; a mode outside them is
  // written with a warning.
  fs::remove_all(path("out"));
  const ToolRun delta = run(standardArgs("out", {"--delta", "5", "--mode", "31"}));
  EXPECT_EQ(delta.status, 1);
  EXPECT_EQ(delta.err,
            "microanon-import: --epsilon 0.05 and --delta 5 give a support threshold of -182 = "
            "ceiling(ln(2/5) / (2*0.05^2)); mode 31 needs at least 1, which any delta below 2 gives\n");
  EXPECT_FALSE(fs::exists(path("out")));
  const ToolRun outside = run(standardArgs("out", {"--delta", "5", "--mode", "99"}));
  EXPECT_EQ(outside.status, 0);
  EXPECT_EQ(outside.err,
            "microanon-import: warning: --mode 99 is not a run mode (30, 31, 41, 42, 43, 44, 51, "
            "52, 53): the harness will only read and check the inputs\n");
}

// The test split of the Adult data, as distributed: imported with options only, coded with
// the bundled example's codebook extended by its new ages, and run in modes 31, 41 and 30.
TEST_F(ImportTool, AdultTestSplitImportsCompatiblyAndRuns) {
  const fs::path adult = fs::path(MICROANON_SOURCE_DIR) / "examples" / "adult";
  const fs::path source = adult / "source";
  std::vector<std::string> args = {
      "--table",
      (source / "adult.test").string(),
      "--delimiter",
      ",",
      "--skip-lines",
      "1",
      "--columns",
      "age,workclass,fnlwgt,education,education-num,marital-status,occupation,relationship,race,"
      "sex,capital-gain,capital-loss,hours-per-week,native-country,salary-class",
      "--strip-suffix",
      ".",
      "--codebook",
      (adult / "full" / "codebook.csv").string(),
      "--extend-codebook",
      "--sensitive-group",
      "Nontechnical"};
  for (const char* column : {"sex", "age", "race", "marital-status", "education", "native-country", "workclass",
                             "salary-class", "occupation"}) {
    args.push_back("--hierarchy");
    args.push_back(std::string(column) + "=" + (source / ("adult_hierarchy_" + std::string(column) + ".csv")).string());
  }
  std::vector<std::string> full = args;
  full.insert(full.end(), {"--mode", "31", "--out", path("test").string()});
  const ToolRun r = run(full);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "Imported 15060 rows (1221 dropped with a missing value): domain sizes 2 74 5 7 16 41 "
            "7 2 14, levels 2 5 2 3 4 3 3 2 3, sensitive codes 11-13; leaves added to the "
            "codebook: age 2.\n");
  // Every line of the bundled codebook stays, in its order; the new ages 87 and 89 follow
  // the 72 existing ones, under the interval 85-89 (code 14 of level 1).
  const std::vector<std::string> bundled = splitLines(readFile(adult / "full" / "codebook.csv"));
  const std::vector<std::string> extended = splitLines(readFile(path("test/codebook.csv")));
  std::vector<std::string> kept;
  for (const std::string& line : extended)
    if (line != "1;age;0;72;87;14" && line != "1;age;0;73;89;14") kept.push_back(line);
  EXPECT_EQ(kept.size() + 2, extended.size());
  EXPECT_TRUE(kept == bundled);
  // The bundled table coded with the extended codebook has the bundled codes.
  const ToolRun train = run({"--table", (source / "adult.csv").string(), "--codebook", path("test/codebook.csv"),
                             "--sensitive-group", "Nontechnical", "--out", path("train")});
  ASSERT_EQ(train.status, 0) << train.err;
  EXPECT_TRUE(readFile(path("train/data.txt")) == readFile(adult / "full" / "data.txt"));

  commandResult harness = runIn(path("test"), shellQuote(MICROANON_BIN));
  EXPECT_EQ(harness.status, 0);
  EXPECT_EQ(harness.output.rfind("Calculating the coverage...\n Sample threshold = 139\n", 0), 0u)
      << harness.output.substr(0, 400);
  EXPECT_TRUE(fs::exists(path("test/sig.txt")));
  std::string conf = readFile(path("test/conf.txt"));
  writeFile(path("test/conf.txt"), conf.replace(conf.rfind("31\n"), 3, "41\n"));
  harness = runIn(path("test"), shellQuote(MICROANON_BIN));
  EXPECT_EQ(harness.status, 0);
  EXPECT_NE(harness.output.find("Total no. of eq. classes = "), std::string::npos);
  EXPECT_EQ(std::count(harness.output.begin(), harness.output.end(), '\n') > 10, true);
  EXPECT_TRUE(fs::exists(path("test/error.txt")));
  // Mode 30 on 2,000 evenly spaced rows of it, coded with the same codebook.
  const ToolRun sample = run({"--table",
                              (source / "adult.test").string(),
                              "--delimiter",
                              ",",
                              "--skip-lines",
                              "1",
                              "--columns",
                              args[7],
                              "--strip-suffix",
                              ".",
                              "--codebook",
                              path("test/codebook.csv"),
                              "--sensitive-group",
                              "Nontechnical",
                              "--sample",
                              "2000",
                              "--mode",
                              "30",
                              "--out",
                              path("sample")});
  ASSERT_EQ(sample.status, 0) << sample.err;
  harness = runIn(path("sample"), shellQuote(MICROANON_BIN));
  EXPECT_EQ(harness.status, 0);
  EXPECT_TRUE(fs::exists(path("sample/violate.txt")));
  const std::vector<std::string> debug = splitLines(readFile(path("sample/debug.txt")));
  ASSERT_GT(debug.size(), 4u);
  EXPECT_EQ(debug[3], "2000");  // the number of tuples analysed
}

// The committed Adult example is what the tool makes of the committed source files, and it
// agrees with what is known of the data: the distinct values per column, the level counts
// left once unused hierarchy values go, and the Nontechnical occupations as codes 11..13.
TEST_F(ImportTool, AdultExampleMatchesItsSource) {
  const fs::path adult = fs::path(MICROANON_SOURCE_DIR) / "examples" / "adult";
  std::vector<std::string> args = {"--table",
                                   (adult / "source" / "adult.csv").string(),
                                   "--qid",
                                   "sex,age,race,marital-status,education,native-country,workclass,salary-class",
                                   "--sensitive",
                                   "occupation",
                                   "--sensitive-group",
                                   "Nontechnical",
                                   "--out",
                                   path("full")};
  for (const char* column : {"sex", "age", "race", "marital-status", "education", "native-country", "workclass",
                             "salary-class", "occupation"}) {
    args.push_back("--hierarchy");
    args.push_back(std::string(column) + "=" +
                   (adult / "source" / ("adult_hierarchy_" + std::string(column) + ".csv")).string());
  }
  const ToolRun r = run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Imported 30162 rows (0 dropped with a missing value): domain sizes 2 72 5 7 16 41 7 2 "
            "14, levels 2 5 2 3 4 3 3 2 3, sensitive codes 11-13.\n");
  // Compared as booleans: a diff of two large files would be slow and unreadable.
  for (const std::string& name : kOutputFiles)
    EXPECT_TRUE(readFile(path("full") / name) == readFile(adult / "full" / name))
        << "examples/adult/full/" << name << " differs from a fresh import";
  const std::string codebook = readFile(path("full/codebook.csv"));
  EXPECT_NE(codebook.find("8;occupation;0;11;Sales;2\n8;occupation;0;12;Exec-managerial;2\n"
                          "8;occupation;0;13;Handlers-cleaners;2\n"),
            std::string::npos);
  EXPECT_NE(codebook.find("8;occupation;1;2;Nontechnical;0\n8;occupation;2;0;*;\n"), std::string::npos);

  // The sample holds row floor(i*30162/2000) of the full table, with the same codes.
  const std::vector<std::string> full = splitLines(readFile(adult / "full" / "data.txt"));
  const std::vector<std::string> sample = splitLines(readFile(adult / "sample" / "data.txt"));
  ASSERT_EQ(full.size(), 30162u);
  ASSERT_EQ(sample.size(), 2000u);
  for (size_t i = 0; i < sample.size(); ++i)
    ASSERT_EQ(sample[i], full[i * full.size() / sample.size()]) << "sample row " << i;
  EXPECT_TRUE(readFile(adult / "sample" / "gen.txt") == readFile(adult / "full" / "gen.txt"));
  EXPECT_EQ(readFile(adult / "mode41" / "conf.txt"),
            "10\n2000\n9\n../sample/data.txt\n../sample/domain.txt\n../sample/gen.txt\n"
            "output.txt\n0.5\n1\n8\n11\n13\n\n4\n../sample/senset.txt\n0.1\n1000\n3\n0.05\n1\n"
            "0.95\n0.9\n41\n");
}

// The harness reads the import of the hand-worked table and lists its signatures in mode 31.
// With epsilon 0.5 and delta 1 the support threshold is ceiling(2 ln 2) = 2 rows. Worked out
// from the codes above (sensitive = chronic, codes 2..3):
// - age: code 2 = rows 0 3 (3 sensitive: 1/2), code 3 = rows 2 5 (5: 1/2); codes 0 and 1
//   hold one row each and are dropped;
// - sex: code 0 = rows 1 3 4 (1 and 3: 2/3), code 1 = rows 0 2 5 (5: 1/3);
// - age and sex: (3, 1) = rows 2 5 (1/2); (2, 0) and (2, 1) hold one row each.
TEST_F(ImportTool, HarnessListsTheSignaturesOfTheImport) {
  const ToolRun r = run(standardArgs("out", {"--epsilon", "0.5", "--mode", "31"}));
  ASSERT_EQ(r.status, 0) << r.err;
  const commandResult harness = runIn(path("out"), shellQuote(MICROANON_BIN));
  EXPECT_EQ(harness.status, 0);
  EXPECT_EQ(harness.output,
            "Calculating the coverage...\n"
            " Sample threshold = 2\n"
            "Generating signatures...\n"
            "  Generating signature of size 1...\n"
            "  Generating signature of size 2...\n"
            "  Generating signature of size 3...\n"
            "  no. of size = 2\n"
            "  Size = 0, no. of types = 2\n"
            "     Type 0. no. of signatures = 2\n"
            "     Type 1. no. of signatures = 2\n"
            "  Size = 1, no. of types = 1\n"
            "     Type 0. no. of signatures = 1\n"
            "Finding the global distributions...\n");
  EXPECT_EQ(readFile(path("out/sig.txt")),
            "  no. of size = 2\n"
            "  Size = 0, no. of types = 2\n"
            "     Type 0. no. of signatures = 2\n"
            "        Sig. 0.            no. of attr = 1\n"
            "           content = (2)\n"
            "           dimNo = (0)\n"
            "           prob. = (0.5000000000, 0.5000000000)\n"
            "        Sig. 1.            no. of attr = 1\n"
            "           content = (3)\n"
            "           dimNo = (0)\n"
            "           prob. = (0.5000000000, 0.5000000000)\n"
            "     Type 1. no. of signatures = 2\n"
            "        Sig. 0.            no. of attr = 1\n"
            "           content = (0)\n"
            "           dimNo = (1)\n"
            "           prob. = (0.3333333433, 0.6666666865)\n"
            "        Sig. 1.            no. of attr = 1\n"
            "           content = (1)\n"
            "           dimNo = (1)\n"
            "           prob. = (0.6666666865, 0.3333333433)\n"
            "  Size = 1, no. of types = 1\n"
            "     Type 0. no. of signatures = 1\n"
            "        Sig. 0.            no. of attr = 2\n"
            "           content = (3, 1)\n"
            "           dimNo = (0, 1)\n"
            "           prob. = (0.5000000000, 0.5000000000)\n");
}

// Mode 41 on the import: with l = 2 anatomy pairs the six rows as (5, 4), (1, 3) and (2, 0)
// (bucket sizes 2 1 2 1, then 1 1 1 1, then 1 1 0 0, in the order of the descending
// quicksort); the first two pairs hold a chronic disease (codes 2-3), the third does not.
TEST_F(ImportTool, HarnessReportsOnTheImportInMode41) {
  const ToolRun r = run(standardArgs("out", {"--epsilon", "0.5", "--l", "2", "--queries", "5", "--mode", "41"}));
  ASSERT_EQ(r.status, 0) << r.err;
  const commandResult harness = runIn(path("out"), shellQuote(MICROANON_BIN));
  EXPECT_EQ(harness.status, 0) << harness.output;
  EXPECT_NE(harness.output.find("Avg. eq. tuple size = 2.000000\n"), std::string::npos) << harness.output;
  EXPECT_NE(harness.output.find("Total no. of eq. classes = 3\n"), std::string::npos);
  EXPECT_NE(harness.output.find("Total no. of eq. classes with sen. values = 2\n"), std::string::npos);
  const std::string error = readFile(path("out/error.txt"));
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 12);
  EXPECT_NE(error.find("\n\n3\n2\n"), std::string::npos) << error;
  EXPECT_TRUE(fs::exists(path("out/time.txt")));
  EXPECT_TRUE(fs::exists(path("out/debug.txt")));
}

// The harness accepts the committed Adult sample through the mode-31 folder's relative paths.
TEST_F(ImportTool, HarnessReadsTheAdultSampleInMode31) {
  const fs::path adult = fs::path(MICROANON_SOURCE_DIR) / "examples" / "adult";
  fs::create_directories(path("adult/mode31"));
  fs::copy(adult / "sample", path("adult/sample"));
  fs::copy_file(adult / "mode31" / "conf.txt", path("adult/mode31/conf.txt"));
  const commandResult harness = runIn(path("adult/mode31"), shellQuote(MICROANON_BIN));
  EXPECT_EQ(harness.status, 0);
  EXPECT_EQ(harness.output.rfind("Calculating the coverage...\n Sample threshold = 139\n", 0), 0u)
      << harness.output.substr(0, 400);
  EXPECT_NE(harness.output.find("  Generating signature of size 1...\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(path("adult/mode31/sig.txt")));
}

TEST_F(ImportTool, HelpAndVersion) {
  ToolRun r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Usage: microanon-import --table FILE"), std::string::npos) << r.out;
  for (const char* option :
       {"--table", "--delimiter", "--qid", "--sensitive", "--hierarchy", "--codebook", "--keep-missing", "--sample",
        "--sensitive-range", "--sensitive-group", "--conf-prefix", "--mode", "--columns", "--skip-lines", "--comment",
        "--strip-suffix", "--extend-codebook", "--version"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  r = run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "microanon-import 0.1.0\n");
  EXPECT_FALSE(fs::exists(path("out")));
}

// A wrong command line is one line naming what was wrong and the way to the help, status 1,
// and nothing written; a mistyped option is named even when it leaves a required one out.
TEST_F(ImportTool, AWrongCommandLineIsOneLineAndStatusOne) {
  struct Case {
    std::vector<std::string> args;  // after the standard arguments (none for the first cases)
    bool standard;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"--tabel", "x", "--out", path("out")}, false, "The following arguments were not expected: x --tabel"},
      {{"--out", path("out")}, false, "--table is required"},
      {{"--table", path("table.csv")}, false, "--out is required"},
      {{"--k"}, true, "--k: 1 required N missing"},
      {{"--k", "ten"}, true, "--k ten: expected an integer"},
      {{"--sample=0"}, true, "--sample 0: expected a row count >= 1"},
      {{"--hierarchy", "age"}, true, "--hierarchy age: expected COL=FILE"},
      {{"--delimiter", ";;"}, true, "--delimiter ;;: expected one character or 'tab'"},
      {{"--sensitive-range", "1:2", "--sensitive-group", "chronic"},
       true,
       "give either --sensitive-range or --sensitive-group, not both"},
  };
  for (const Case& c : cases) {
    const ToolRun r = run(c.standard ? standardArgs("out", c.args) : c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.err, "microanon-import: " + std::string(c.message) + " (microanon-import --help lists the options)\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(path("out"))) << c.message;
  }
}

// An option given twice takes its last value (while each --hierarchy of the standard
// arguments is kept).
TEST_F(ImportTool, ARepeatedOptionTakesItsLastValue) {
  const ToolRun r = run(standardArgs("out", {"--k", "5", "--mode", "31", "--k=7"}));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string conf = readFile(path("out/conf.txt"));
  EXPECT_EQ(conf.substr(0, 2), "7\n");
  EXPECT_EQ(conf.substr(conf.size() - 3), "31\n");
}

}  // namespace
