// The privacy models of the full-domain search, the measures every
// anonymizing mode records for its release and the count of groups that
// miss the release's guarantee, run end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "support/harness.h"

namespace {

using json = nlohmann::json;

commandResult runWith(const scratchDir& dir, const std::string& options) {
  return runIn(dir.path(), std::string("'") + MICROANON_BIN + "' " + options + " 2>stderr.txt");
}

// Twelve tuples, one QID attribute of two codes, sensitive codes Flu (0) x 4,
// Cancer (1) x 3, HIV (2) x 3, Cold (3) x 2. Anatomy with l = 4 forms two
// groups of four distinct values; then Flu's two leftover tuples form a
// group, which the lone Cancer and HIV tuples join: Flu, Flu, Cancer, HIV.
void writeResidualTable(const scratchDir& dir, int mode) {
  confFields f;
  f.noOfTuple = 12;
  f.noOfAttr = 2;
  f.senLow = 1;
  f.senHigh = 2;
  f.l = 4;
  f.noOfQuery = 5;
  f.queryDimension = 1;
  f.mode = mode;
  dir.write("conf.txt", confText(f));
  dir.write("domain.txt", "2\n4\n");
  std::ostringstream data;
  const int senValue[] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3};
  for (int t = 0; t < 12; ++t) data << t % 2 << " " << senValue[t] << "\n";
  dir.write("data.txt", data.str());
  dir.write("gen.txt", "2\n2\n\n6\n0 0 0 1 0\n0 0 1 1 0\n1 0 0 1 0\n1 0 1 1 0\n1 0 2 1 0\n1 0 3 1 0\n");
  dir.write("senset.txt", "1\n\n1\n1\n\n");
}

TEST(ReleaseFigures, AnatomysResidualGroupIsCountedAsMissingItsGuarantee) {
  scratchDir dir;
  writeResidualTable(dir, 41);
  const commandResult r = runWith(dir, "");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(dir.read("output-sensitive.txt"),
            "group,sensitive,count\n0,0,1\n0,1,1\n0,2,1\n0,3,1\n1,0,1\n1,1,1\n1,2,1\n1,3,1\n2,0,2\n2,1,1\n2,2,1\n");
  EXPECT_EQ(dir.read("stderr.txt"),
            "Guarantee not met: 1 of 3 groups miss \"at least 4 distinct sensitive values per group\".\n");
  const json g = json::parse(dir.read("results.json"))["figures"]["guarantee"];
  EXPECT_EQ(g["failing_groups"], 1);
  EXPECT_EQ(g["statement"], "at least 4 distinct sensitive values per group");
  // The standard output is the report's alone unless the measures are asked for.
  EXPECT_EQ(r.output.find("Guarantee"), std::string::npos);
  const commandResult shown = runWith(dir, "--print-measures");
  EXPECT_NE(shown.output.find("Guarantee (at least 4 distinct sensitive values per group): 1 of 3 groups miss it\n"),
            std::string::npos)
      << shown.output;
  // A quiet run keeps the measures asked for with its summary lines.
  const commandResult quiet = runWith(dir, "--quiet --print-measures");
  EXPECT_EQ(quiet.output.rfind("Re-identification risk (prosecutor, published QIDs): 2 classes of 12 records\n", 0), 0u)
      << quiet.output;
  EXPECT_NE(quiet.output.find("1 of 3 groups miss it\nAverage relative error"), std::string::npos) << quiet.output;
}

TEST(ReleaseFigures, ModelOptionsAreCheckedBeforeAnyResultFile) {
  const struct {
    int mode;
    const char* options;
    const char* message;
  } cases[] = {
      {44, "--privacy-model k-anonymity:0",
       "microanon: --privacy-model: \"k-anonymity:0\" (k-anonymity:K): K must be a whole number of at least 1 "
       "(microanon --help lists the options)\n"},
      {44, "--privacy-model ldiv:2",
       "microanon: --privacy-model: unknown privacy model \"ldiv:2\"; the models are k-anonymity:K, "
       "distinct-l-diversity:L, entropy-l-diversity:L, recursive-l-diversity:C:L, t-closeness:T, "
       "t-closeness-ordered:T, t-closeness-greedy:T and alpha-k:ALPHA:K (microanon --help lists the options)\n"},
      {41, "--privacy-model k-anonymity:2",
       "microanon: --privacy-model applies to the full-domain modes 44 and 52; mode 41 does not use it.\n"},
      {31, "--print-measures",
       "microanon: --print-measures and --risk-threshold apply to the modes that publish a release (30, 41 to 44, "
       "51 to 53); mode 31 publishes none.\n"},
      // Four sensitive codes cannot make five distinct ones, not even in one group of all tuples.
      {44, "--privacy-model k-anonymity:2 --privacy-model distinct-l-diversity:5",
       "microanon: --privacy-model distinct-l-diversity:5 cannot be met: the whole table as one group (the most "
       "general generalization) fails it.\n"},
  };
  for (const auto& c : cases) {
    scratchDir dir;
    writeResidualTable(dir, c.mode);
    dir.write("results.json", "{}\n");  // an earlier run's
    const commandResult r = runWith(dir, c.options);
    EXPECT_EQ(r.status, 1) << c.options;
    EXPECT_EQ(r.output.substr(r.output.find("microanon:")), c.message) << c.options;
    EXPECT_FALSE(dir.exists("error.txt")) << c.options;
    EXPECT_FALSE(dir.exists("output.txt")) << c.options;
  }
}

#ifdef MICROANON_IMPORT_BIN
// The 7-QI Adult configuration (age, workclass, education, marital-status,
// race, sex, native-country; occupation sensitive, no query workload), coded
// from the labelled source with its hierarchies, in mode 44.
void importPeerConfiguration(const scratchDir& dir) {
  const std::string src = std::string(MICROANON_SOURCE_DIR) + "/examples/adult/source";
  std::string command = std::string("'") + MICROANON_IMPORT_BIN + "' --table '" + src +
                        "/adult.csv' --qid age,workclass,education,marital-status,race,sex,native-country "
                        "--sensitive occupation --sensitive-group Nontechnical --mode 44 --queries 0 --out peer";
  for (const char* column :
       {"age", "workclass", "education", "marital-status", "race", "sex", "native-country", "occupation"})
    command += std::string(" --hierarchy ") + column + "='" + src + "/adult_hierarchy_" + column + ".csv'";
  ASSERT_EQ(runIn(dir.path(), command + " >/dev/null").status, 0);
}

// Group sizes of a generalization's published table (group in the first column).
std::vector<int> groupSizes(const std::string& table) {
  std::map<int, int> sizes;
  std::istringstream in(table);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) ++sizes[std::stoi(line.substr(0, line.find(',')))];
  std::vector<int> out;
  for (const auto& [group, size] : sizes) out.push_back(size);
  return out;
}

// The optima another tool finds on this configuration (optimal search, its
// precision metric, no suppression), each the only transformation of its
// score: the exact hierarchical t-closeness at 0.2, k-anonymity with k = 5
// and distinct l-diversity with l = 4.
TEST(ReleaseFigures, TheFieldsOptimaOnTheSevenQidAdultConfiguration) {
  scratchDir dir;
  importPeerConfiguration(dir);
  const struct {
    const char* options;
    std::vector<int> levels;
    size_t groups;
    int smallest, largest;
  } cases[] = {
      {"--privacy-model t-closeness:0.2", {4, 2, 3, 1, 1, 0, 2}, 4, 1492, 12594},
      {"--privacy-model k-anonymity:5", {4, 2, 3, 1, 0, 0, 2}, 20, 14, 11425},
      {"--privacy-model distinct-l-diversity:4", {4, 2, 3, 1, 0, 0, 2}, 20, 14, 11425},
  };
  const std::filesystem::path peer = dir.path() / "peer";
  for (const auto& c : cases) {
    const commandResult r =
        runIn(peer, std::string("'") + MICROANON_BIN + "' " + c.options + " >stdout.txt 2>stderr.txt");
    ASSERT_EQ(r.status, 0) << c.options;
    std::ifstream results(peer / "results.json"), table(peer / "output.txt");
    const json f = json::parse(results)["figures"];
    EXPECT_EQ(f["levels"].get<std::vector<int>>(), c.levels) << c.options;
    EXPECT_EQ(f["groups"], c.groups) << c.options;
    EXPECT_EQ(f["guarantee"]["failing_groups"], 0) << c.options;
    std::stringstream text;
    text << table.rdbuf();
    const std::vector<int> sizes = groupSizes(text.str());
    ASSERT_EQ(sizes.size(), c.groups);
    EXPECT_EQ(*std::min_element(sizes.begin(), sizes.end()), c.smallest) << c.options;
    EXPECT_EQ(*std::max_element(sizes.begin(), sizes.end()), c.largest) << c.options;
  }
  // Without a model the greedy distance of t = 0.2 publishes the one group
  // of the whole table.
  ASSERT_EQ(runIn(peer, std::string("'") + MICROANON_BIN + "' >stdout.txt").status, 0);
  std::ifstream results(peer / "results.json");
  const json f = json::parse(results)["figures"];
  EXPECT_EQ(f["levels"].get<std::vector<int>>(), (std::vector<int>{4, 2, 3, 2, 1, 1, 2}));
  EXPECT_EQ(f["privacy_models"], json::array({"t-closeness-greedy:0.2"}));
  EXPECT_EQ(f["groups"], 1);
}

// The bundled example is coded with the same hierarchies: importing the
// source as examples/adult/regenerate does gives its gen.txt again.
TEST(ReleaseFigures, TheAdultExampleUsesTheSourcesHierarchies) {
  scratchDir dir;
  const std::string src = std::string(MICROANON_SOURCE_DIR) + "/examples/adult/source";
  std::string command = std::string("'") + MICROANON_IMPORT_BIN + "' --table '" + src +
                        "/adult.csv' --qid sex,age,race,marital-status,education,native-country,workclass,"
                        "salary-class --sensitive occupation --sensitive-group Nontechnical --out full";
  for (const char* column : {"sex", "age", "race", "marital-status", "education", "native-country", "workclass",
                             "salary-class", "occupation"})
    command += std::string(" --hierarchy ") + column + "='" + src + "/adult_hierarchy_" + column + ".csv'";
  ASSERT_EQ(runIn(dir.path(), command + " >/dev/null").status, 0);
  EXPECT_EQ(dir.read("full/gen.txt"), readSourceFile("examples/adult/full/gen.txt"));
}
#endif

// Every anonymizing mode records the measures and the guarantee of its
// release (mode 53 under "report", beside the linkage figures, as the rest
// of its mode-42 report).
TEST(ReleaseFigures, EveryAnonymizingModeRecordsItsReleasesMeasures) {
  const struct {
    const char* fixture;
    const char* section;
  } cases[] = {{"mode30-hand", ""},  {"mode41-hand", ""}, {"mode42-hand", ""}, {"mode43-hand", ""},
               {"mode44-hand", ""},  {"mode51-hand", ""}, {"mode52-hand", ""}, {"mode53-small", "report"}};
  for (const auto& c : cases) {
    scratchDir dir;
    dir.copyFrom(std::string("tests/e2e/fixtures/") + c.fixture);
    ASSERT_EQ(runWith(dir, "").status, 0) << c.fixture;
    json f = json::parse(dir.read("results.json"))["figures"];
    if (*c.section) f = f[c.section];
    for (const char* name : {"classes", "highest_risk", "average_risk", "records_at_risk", "sample_uniques"})
      EXPECT_TRUE(f["reidentification"].contains(name)) << c.fixture << " " << name;
    for (const char* name : {"discernibility", "average_class_size", "non_uniform_entropy",
                             "non_uniform_entropy_normalized", "generalization_precision"})
      EXPECT_TRUE(f["utility"].contains(name)) << c.fixture << " " << name;
    EXPECT_TRUE(f["guarantee"]["failing_groups"].is_number()) << c.fixture;
  }
}

}  // namespace
