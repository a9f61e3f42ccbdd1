// Study files end to end: every example run as its study and as the conf.txt
// the study writes (and, where the folder has one, as its own conf.txt) gives
// the same outputs; the provenance of results.json; the seed; fatal messages
// on standard error; the labelled release of a labelled table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "modes/study.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const std::string kBin = std::string("'") + MICROANON_BIN + "'";

// The example folders copied as they lie beside each other, so that their
// relative paths hold.
void copyTree(const std::string& sourceFolder, const fs::path& to) {
  fs::create_directories(to);
  fs::copy(fs::path(MICROANON_SOURCE_DIR) / sourceFolder, to, fs::copy_options::recursive);
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// What a run leaves to compare: standard output and every file that was not
// there before, the times masked, results.json reduced to what does not
// depend on where and how the run was started.
struct runOutputs {
  int status = -1;
  std::string stdoutText;
  std::map<std::string, std::string> files;
};

json comparable(json j) {
  j.erase("provenance");
  json& figures = j["figures"];
  figures.erase("times");
  if (figures.contains("report")) figures["report"].erase("times");
  for (const char* path : {"dataFile", "domainFile", "genFile", "senSetFile"}) j["configuration"].erase(path);
  return j;
}

runOutputs runAndCollect(const fs::path& folder, const std::string& arguments) {
  std::set<std::string> before;
  for (const auto& e : fs::directory_iterator(folder)) before.insert(e.path().filename().string());
  runOutputs out;
  const commandResult r = runIn(folder, kBin + " " + arguments);
  out.status = r.status;
  out.stdoutText = maskTimes(r.output);
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    // The labelled tables of a labelled study have no counterpart in a run of conf.txt.
    if (before.count(name) || !e.is_regular_file() || name == "time.txt" || name.find("-labelled") != std::string::npos)
      continue;
    const std::string content = readFile(e.path());
    out.files[name] = name == "results.json" ? comparable(json::parse(content)).dump(1) : maskTimes(content);
  }
  return out;
}

// The first line where two texts differ, for a short message.
std::string firstDifference(const std::string& a, const std::string& b) {
  const std::vector<std::string> la = splitLines(a), lb = splitLines(b);
  for (size_t i = 0; i < std::max(la.size(), lb.size()); ++i) {
    const std::string x = i < la.size() ? la[i] : "(end)", y = i < lb.size() ? lb[i] : "(end)";
    if (x != y) return "line " + std::to_string(i + 1) + ": \"" + x + "\" against \"" + y + "\"";
  }
  return "the same lines";
}

void expectSameOutputs(const runOutputs& a, const runOutputs& b, const std::string& what) {
  EXPECT_EQ(a.status, 0) << what;
  EXPECT_EQ(b.status, a.status) << what << ": " << b.stdoutText.substr(0, 300);
  EXPECT_TRUE(b.stdoutText == a.stdoutText) << what << ", standard output: " << firstDifference(a.stdoutText, b.stdoutText);
  for (const auto& [name, content] : b.files) {
    ASSERT_TRUE(a.files.count(name)) << what << ": " << name << " only in the second run";
    EXPECT_TRUE(content == a.files.at(name)) << what << ": " << name << ": " << firstDifference(a.files.at(name), content);
  }
  EXPECT_GE(b.files.size(), 2u) << what;  // a result file and results.json at least
}

// The command-line options of a study's [options], for running its conf.txt.
std::string optionsOf(const fs::path& studyFile) {
  const auto s = readStudy(studyFile.string());
  EXPECT_TRUE(s.ok()) << s.error;
  if (!s.ok()) return "";
  std::string args;
  if (s.value->options.omitMemberLines.value_or(false)) args += " --omit-member-lines";
  if (s.value->options.closedForm.value_or(false)) args += " --closed-form";
  return args;
}

// The example folders that hold a study: examples/small and those of examples/adult.
std::vector<std::string> exampleFolders() {
  std::vector<std::string> folders = {"small"};
  for (const auto& e : fs::directory_iterator(fs::path(MICROANON_SOURCE_DIR) / "examples/adult"))
    if (fs::exists(e.path() / "study.toml")) folders.push_back("adult/" + e.path().filename().string());
  std::sort(folders.begin(), folders.end());
  return folders;
}

class StudyExample : public ::testing::TestWithParam<std::string> {};

// An example's study, the conf.txt it writes (run in a folder of its own with
// the study's options), and the folder's own conf.txt where it has one, all
// give the same outputs.
TEST_P(StudyExample, RunsTheSameAsStudyAndAsConf) {
  scratchDir dir;
  copyTree("examples", dir.path() / "examples");
  const fs::path folder = dir.path() / "examples" / GetParam();
  const std::string name = folder.filename().string();
  const fs::path written = dir.path() / ("conf-" + name);
  const commandResult w = runIn(folder, kBin + " run study.toml --write-conf '" + written.string() + "'");
  ASSERT_EQ(w.status, 0) << w.output;
  const std::string options = optionsOf(folder / "study.toml");
  const runOutputs fromConf = runAndCollect(written, options);
  if (fs::exists(folder / "conf.txt")) {
    const fs::path own = folder.parent_path() / ("own-" + name);  // beside it, for its relative paths
    fs::copy(folder, own);
    expectSameOutputs(fromConf, runAndCollect(own, options), name + ": its conf.txt");
  }
  expectSameOutputs(fromConf, runAndCollect(folder, "run study.toml"), name + ": its study");
}

INSTANTIATE_TEST_SUITE_P(Examples, StudyExample, ::testing::ValuesIn(exampleFolders()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(StudyExamples, EveryRunModeHasAnExample) {
  const std::vector<std::string> folders = exampleFolders();
  for (const char* mode : {"30", "31", "41", "42", "43", "44", "51", "52", "53"})
    EXPECT_NE(std::find(folders.begin(), folders.end(), std::string("adult/mode") + mode), folders.end()) << mode;
  EXPECT_NE(std::find(folders.begin(), folders.end(), "adult/labelled"), folders.end());
}

// A labelled table: one command to the coded and the labelled release; the
// labels are what the decoding tool gives for the coded tables.
TEST(StudyExamples, LabelledTableGivesTheLabelledReleaseOfTheDecodingTool) {
  scratchDir dir;
  copyTree("examples/adult/source", dir.path() / "source");
  copyTree("examples/adult/labelled", dir.path() / "labelled");
  const fs::path folder = dir.path() / "labelled";
  const commandResult r = runIn(folder, kBin + " run study.toml 2>stderr.txt");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(readFile(folder / "stderr.txt").find("Imported 30162 rows"), std::string::npos);
  ASSERT_EQ(runIn(folder, kBin + " run study.toml --write-conf coded").status, 0);
  for (const char* table : {"output.txt", "output-sensitive.txt"}) {
    const commandResult decoded = runIn(folder, std::string("'") + MICROANON_DECODE_BIN +
                                                    "' --codebook coded/codebook.csv --table " + table);
    ASSERT_EQ(decoded.status, 0) << table;
    const std::string labelled = readFile(folder / (std::string(table).replace(std::string(table).find(".txt"), 4,
                                                                               "-labelled.txt")));
    EXPECT_EQ(labelled, decoded.output) << table;
  }
  EXPECT_EQ(readFile(folder / "output-labelled.txt").substr(0, 40), "tuple,sex,age,race,marital-status,educat");
  const json j = json::parse(readFile(folder / "results.json"));
  std::vector<std::string> paths;
  for (const json& input : j["provenance"]["inputs"]) paths.push_back(input["path"]);
  ASSERT_EQ(paths.size(), 11u);  // the study, the table and nine hierarchies
  EXPECT_EQ(paths[0], "study.toml");
  EXPECT_EQ(paths[1], "../source/adult.csv");
  EXPECT_EQ(j["configuration"]["noOfTuple"], 30162);
}

std::string sha256sumOf(const fs::path& folder, const std::string& file) {
  const commandResult r = runIn(folder, "sha256sum '" + file + "'");
  return r.output.substr(0, 64);
}

TEST(StudyProvenance, ResultsNameTheCommandOptionsThreadsSeedAndInputs) {
  scratchDir dir;
  copyTree("examples/adult/sample", dir.path() / "sample");
  copyTree("examples/adult/mode30", dir.path() / "mode30");
  const fs::path folder = dir.path() / "mode30";
  ASSERT_EQ(runIn(folder, kBin + " --threads 2 --seed 5 >/dev/null 2>&1").status, 0);
  const json p = json::parse(readFile(folder / "results.json"))["provenance"];
  EXPECT_EQ(p["command_line"], std::string(MICROANON_BIN) + " --threads 2 --seed 5");
  EXPECT_EQ(p["threads"], 2);
  EXPECT_EQ(p["seed"], 5);
  EXPECT_EQ(p["seeded"], true);
  EXPECT_EQ(p["options"]["threads"], 2);
  EXPECT_EQ(p["options"]["omit_member_lines"], false);
  EXPECT_EQ(p["version"], "0.1.0");
  const std::vector<std::string> expected = {"conf.txt", "../sample/data.txt", "../sample/domain.txt",
                                             "../sample/gen.txt", "../sample/senset.txt"};
  ASSERT_EQ(p["inputs"].size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(p["inputs"][i]["path"], expected[i]);
    EXPECT_EQ(p["inputs"][i]["sha256"], sha256sumOf(folder, expected[i])) << expected[i];
  }
  // The outcomes of the signature sets, as the line on standard error counts them.
  const json& o = p["linkage_outcomes"];
  EXPECT_EQ(o["signature_sets"].get<int>(),
            o["converged"].get<int>() + o["iteration_limit"].get<int>() + o["diverged"].get<int>() +
                o["inverse_failed"]["initial_point_taken"].get<int>() +
                o["inverse_failed"]["current_point_taken"].get<int>() + o["inverse_failed"]["refused"].get<int>() +
                o["no_signature"].get<int>());
  EXPECT_GT(o["signature_sets"].get<int>(), 0);
  for (const char* phase : {"inputs", "run", "total"}) {
    EXPECT_GE(p["wall_times"][phase].get<double>(), 0) << phase;
    EXPECT_TRUE(p["cpu_times"][phase].contains("user")) << phase;
  }
  // Mode 41 reads no sensitive sets, so they are no input of its run.
  copyTree("examples/adult/mode41", dir.path() / "mode41");
  ASSERT_EQ(runIn(dir.path() / "mode41", kBin + " >/dev/null").status, 0);
  const json q = json::parse(readFile(dir.path() / "mode41/results.json"))["provenance"];
  EXPECT_EQ(q["inputs"].size(), 4u);
  EXPECT_EQ(q["seeded"], false);
  EXPECT_EQ(q["seed"], 1);
  EXPECT_TRUE(q["options"]["seed"].is_null());
}

// The seed changes the query workload (and distortion); the same seed gives
// the same figures, and seed 1 is the unseeded run.
TEST(StudySeed, SameSeedSameFiguresAndTheDefaultIsSeedOne) {
  scratchDir dir;
  copyTree("examples/adult/sample", dir.path() / "sample");
  copyTree("examples/adult/mode42", dir.path() / "mode42");
  const fs::path folder = dir.path() / "mode42";
  auto run = [&](const std::string& args) {
    const commandResult r = runIn(folder, kBin + " " + args + " >/dev/null");
    EXPECT_EQ(r.status, 0) << args;
    json j = json::parse(readFile(folder / "results.json"));
    return std::make_pair(readFile(folder / "error.txt"), comparable(j)["figures"].dump());
  };
  const auto unseeded = run("");
  EXPECT_EQ(run("--seed 1"), unseeded);
  const auto seven = run("--seed 7");
  EXPECT_EQ(run("--seed 7"), seven);
  EXPECT_NE(seven.first, unseeded.first);
  EXPECT_NE(run("--seed 8").second, seven.second);
  // A study's seed is the run's unless the command line gives one.
  fs::path study = folder / "study.toml";
  std::ofstream(study, std::ios::app) << "\n[options]\nseed = 7\n";
  const commandResult r = runIn(folder, kBin + " run study.toml >/dev/null");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(readFile(folder / "error.txt"), seven.first);
}

// Fatal messages reach standard error as well as standard output; a mode
// outside the run modes still ends with status 0; a sensitive range without a
// code of the domain is a warning for conf.txt and an error for a study.
TEST(StudyMessages, FatalMessagesAlsoGoToStandardError) {
  scratchDir dir;
  copyTree("examples/adult/sample", dir.path() / "sample");
  copyTree("examples/adult/mode41", dir.path() / "mode41");
  const fs::path folder = dir.path() / "mode41";
  const std::string conf = readFile(folder / "conf.txt");
  auto withConf = [&](std::string text) { std::ofstream(folder / "conf.txt", std::ios::binary) << text; };

  withConf(std::string(conf).replace(conf.find("../sample/data.txt"), 18, "missing.txt"));
  commandResult r = runIn(folder, kBin + " 2>stderr.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "File missing.txt does not exist!\n");
  EXPECT_EQ(readFile(folder / "stderr.txt"), "File missing.txt does not exist!\n");

  withConf(conf.substr(0, conf.rfind("41")) + "14\n");
  r = runIn(folder, kBin + " 2>stderr.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readFile(folder / "stderr.txt"),
            "Mode 14 is not a run mode (run modes: 30, 31, 41, 42, 43, 44, 51, 52, 53); nothing was run.\n");

  std::string swapped = conf;
  swapped.replace(swapped.find("\n11\n13\n"), 7, "\n20\n25\n");
  withConf(swapped);
  r = runIn(folder, kBin + " 2>stderr.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readFile(folder / "stderr.txt"),
            "Warning: File conf.txt, lines 11 and 12: the sensitive range senLow 20 ... senHigh 25 holds no value of "
            "the sensitive attribute (codes 0 to 13), so no tuple counts as sensitive.\n");

  std::string study = readFile(folder / "study.toml");
  study.replace(study.find("senLow = 11"), 11, "senLow = 20");
  std::ofstream(folder / "study.toml", std::ios::binary) << study;
  r = runIn(folder, kBin + " run study.toml 2>stderr.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "Calculating the coverage...\nFile study.toml, lines 16 and 17: key senLow (20) must not exceed "
                      "key senHigh (13).\n");
  EXPECT_EQ(readFile(folder / "stderr.txt"),
            "File study.toml, lines 16 and 17: key senLow (20) must not exceed key senHigh (13).\n");
}

}  // namespace
