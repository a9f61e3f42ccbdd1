/*
 * Runs the program on small fixtures and checks that results.json tells the same as the plain text
 * result files of the same run. A test copies or writes its input into a scratch folder, runs the
 * program there, parses results.json and hands the parsed figures with the lines of error.txt,
 * time.txt, debug.txt or violateStat.txt to the expect helpers. These find a figure by its line's
 * position, so a line added to or moved in a text file shifts what is compared. Other tests fix
 * values by hand where no text file carries them, such as the configuration as read and the
 * outcomes of the signature sets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

using json = nlohmann::json;

// A figure written with `decimals` decimals in a result file equals the
// results.json value rounded the same way; a single-precision figure is
// kept as the shortest decimal of its float, so it is read back as a float.
void expectSame(const json& value, const std::string& line, int decimals, bool single = false) {
  // Both spellings count, since printf may print the sign of a NaN. The early return matters: null
  // is not a number and would fail the check below.
  if (line == "-nan" || line == "nan") {  // 0/0 is null in JSON
    EXPECT_TRUE(value.is_null()) << value.dump();
    return;
  }
  ASSERT_TRUE(value.is_number()) << value.dump() << " vs " << line;
  // Going through float restores the digits that the text file printed. The float 0.1 prints as
  // 0.1000000015 with ten decimals, while the JSON decimal 0.1 read straight as a double would
  // print as 0.1000000000 and not match.
  const double v = single ? static_cast<double>(value.get<float>()) : value.get<double>();
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  EXPECT_EQ(text, line);
}

// The caller owns the scratch folder, so the run's other files can still be read after this
// returns. The status is checked with EXPECT because ASSERT cannot be used in a function that
// returns a value; after a failed run the parse is still tried, and it throws if the text is not
// JSON.
json runAndRead(const std::string& fixture, scratchDir& dir) {
  dir.copyFrom(fixture);
  const commandResult r = runHarness(dir);
  EXPECT_EQ(r.status, 0) << r.output;
  return json::parse(dir.read("results.json"));
}

void expectConfigurationAndTimes(const json& j, int mode, const std::vector<std::string>& timeLines,
                                 const std::vector<std::string>& spans) {
  EXPECT_EQ(j["mode"], mode);
  EXPECT_EQ(j["configuration"]["mode"], mode);
  EXPECT_TRUE(j["microanon_version"].is_string());
  // Each span takes three lines of time.txt: user, system and one that is not compared. The order
  // of spans must therefore be the file's order: the third span, at s = 2, is read from indexes 6
  // and 7.
  for (size_t s = 0; s < spans.size(); ++s) {
    expectSame(j["figures"]["times"][spans[s]]["user"], timeLines[3 * s], 6, true);
    expectSame(j["figures"]["times"][spans[s]]["system"], timeLines[3 * s + 1], 6, true);
  }
}

// The twelve figures of error.txt lines 1-12 in results.json.
void expectErrorFileFigures(const json& f, const std::vector<std::string>& e) {
  // Guards the indexing below, which reaches up to e[11]. A failed ASSERT leaves only this helper;
  // the calling test goes on.
  ASSERT_GE(e.size(), 12u);
  const struct {
    const char* name;
    // An index into the lines, counted from 0, and the decimals the text file prints; 0 decimals
    // marks a count. The line at index 8 is not compared.
    int line, decimals;
  } figures[] = {{"average_relative_error", 0, 6},
                 {"information_loss", 1, 6},
                 {"distortion", 2, 6},
                 {"sensitive_changes", 3, 0},
                 {"average_group_size", 4, 6},
                 {"average_sensitive_group_size", 5, 6},
                 {"global_distribution_difference", 6, 10},
                 {"global_distribution_difference_sensitive_groups", 7, 10},
                 {"groups", 9, 0},
                 {"sensitive_groups", 10, 0},
                 {"breach_groups", 11, 0}};
  for (const auto& fig : figures) {
    SCOPED_TRACE(fig.name);
    if (fig.decimals == 0) {
      // A count must be stored as a JSON integer: 3.0 would fail here even though its value is
      // right.
      ASSERT_TRUE(f[fig.name].is_number_integer()) << f[fig.name].dump();
      EXPECT_EQ(std::to_string(f[fig.name].get<long long>()), e[fig.line]);
    } else {
      expectSame(f[fig.name], e[fig.line], fig.decimals);
    }
  }
}

// debug.txt lines 1-4 and violateStat.txt in results.json.
void expectLinkageFigures(const json& f, const std::vector<std::string>& d, const std::vector<std::string>& s) {
  // The caller passes d starting at the linkage summary, with at least four lines; this is not
  // checked here, unlike the length of s.
  expectSame(f["linked_proportion"], d[0], 10);
  expectSame(f["average_credibility"], d[1], 10);
  EXPECT_EQ(std::to_string(f["linked_tuples"].get<int>()), d[2]);
  EXPECT_EQ(std::to_string(f["tuples"].get<int>()), d[3]);
  ASSERT_EQ(s.size(), 14u);
  const json& sets = f["signature_sets"];
  EXPECT_EQ(std::to_string(sets["linked_tuples"]["max"].get<int>()), s[0]);
  // The averages, sums and extremes of the sets are single-precision figures, hence the last
  // argument; the proportions and estimate errors around them are compared as doubles.
  expectSame(sets["linked_tuples"]["average"], s[1], 10, true);
  EXPECT_EQ(std::to_string(sets["linked_tuples"]["total"].get<int>()), s[2]);
  EXPECT_EQ(std::to_string(sets["linked_tuples"]["min"].get<int>()), s[3]);
  expectSame(sets["average_probability"]["max"], s[5], 10, true);
  expectSame(sets["average_probability"]["average"], s[6], 10, true);
  expectSame(sets["average_probability"]["sum"], s[7], 10, true);
  expectSame(sets["average_probability"]["min"], s[8], 10, true);
  EXPECT_EQ(std::to_string(sets["with_linked_tuples"].get<int>()), s[10]);
  expectSame(f["estimate_error"]["absolute"], s[12], 10);
  expectSame(f["estimate_error"]["relative"], s[13], 10);
}

TEST(Results, EvaluatingModesAgainstErrorAndTimeFiles) {
  for (const auto& [fixture, mode] : std::vector<std::pair<std::string, int>>{
           {"mode41-hand", 41}, {"mode43-hand", 43}, {"mode43-empty", 43}, {"mode44-hand", 44}}) {
    SCOPED_TRACE(fixture);
    scratchDir dir;
    const json j = runAndRead("tests/e2e/fixtures/" + fixture, dir);
    expectErrorFileFigures(j["figures"], splitLines(dir.read("error.txt")));
    expectConfigurationAndTimes(j, mode, splitLines(dir.read("time.txt")), {"total", "preprocessing", "anonymization"});
    if (mode == 43) {
      // In this mode the first line of injector.txt is the number of suppressed tuples.
      EXPECT_EQ(std::to_string(j["figures"]["suppressed_tuples"].get<int>()), splitLines(dir.read("injector.txt"))[0]);
    }
  }
}

TEST(Results, TopDownWithDistortionAndItsLinkageRun) {
  {
    scratchDir dir;
    const json j = runAndRead("tests/e2e/fixtures/mode42-hand", dir);
    const std::vector<std::string> e = splitLines(dir.read("error.txt"));
    ASSERT_EQ(e.size(), 24u);
    expectErrorFileFigures(j["figures"], e);
    const json& g = j["figures"]["largest_groups"];
    const char* parts[] = {"largest", "most_sensitive", "most_combinations"};
    // After the twelve common lines, sizes and sensitive counts alternate from index 15 and the
    // three combination figures follow from index 21. For p = 1 that reads e[17], e[18] and e[22].
    for (int p = 0; p < 3; ++p) {
      SCOPED_TRACE(parts[p]);
      EXPECT_EQ(std::to_string(g[parts[p]]["size"].get<int>()), e[15 + 2 * p]);
      EXPECT_EQ(std::to_string(g[parts[p]]["sensitive"].get<int>()), e[16 + 2 * p]);
      expectSame(g[parts[p]]["combinations"], e[21 + p], 6);
    }
    expectConfigurationAndTimes(j, 42, splitLines(dir.read("time.txt")), {"total", "preprocessing", "anonymization"});
  }
  {
    // Mode 53: the report of the mode-42 driver under "report", the linkage
    // run's figures beside it; debug.txt holds the distortion trace and the
    // report's time block before the linkage summary.
    scratchDir dir;
    const json j = runAndRead("tests/e2e/fixtures/mode53-small", dir);
    const json& f = j["figures"];
    EXPECT_TRUE(f["report"]["average_relative_error"].is_number());
    EXPECT_TRUE(f["report"]["largest_groups"]["largest"]["size"].is_number_integer());
    EXPECT_EQ(f["report"]["groups"], f["groups"]);
    expectErrorFileFigures(f["report"], splitLines(dir.read("error.txt")));
    const std::vector<std::string> d = splitLines(dir.read("debug.txt"));
    // The trace before the summary varies in length, so the summary is found by its dashed line
    // and not by a fixed index.
    const auto summary = std::find(d.begin(), d.end(), "--------------");
    ASSERT_NE(summary, d.end());
    // Skips the dashed line and the three lines after it, so that the linked proportion becomes
    // d[0] as the helper expects.
    expectLinkageFigures(f, std::vector<std::string>(summary + 4, d.end()), splitLines(dir.read("violateStat.txt")));
    expectConfigurationAndTimes(j, 53, splitLines(dir.read("time.txt")), {"total", "anonymization"});
  }
}

TEST(Results, ConfigurationAsReadAndTheSampleThreshold) {
  scratchDir dir;
  const json j = runAndRead("tests/e2e/fixtures/mode41-hand", dir);
  const json& c = j["configuration"];
  EXPECT_EQ(c["noOfTuple"], 10);
  EXPECT_EQ(c["l"], 3);
  EXPECT_EQ(c["selectivity"], 0.1);  // as read, not its single-precision widening
  EXPECT_EQ(c["senAttrList"], json::array({2}));
  EXPECT_EQ(c["outputFile"], "output.txt");
  EXPECT_EQ(j["sample_threshold"], 2);
  EXPECT_EQ(j["figures"]["published_tuples"], 10);
}

TEST(Results, LinkageModesAgainstDebugAndStatisticsFiles) {
  for (const auto& [fixture, mode] : std::vector<std::pair<std::string, int>>{
           {"mode30-hand", 30}, {"mode51-hand", 51}, {"mode51-empty", 51}, {"mode52-hand", 52}}) {
    SCOPED_TRACE(fixture);
    scratchDir dir;
    const json j = runAndRead("tests/e2e/fixtures/" + fixture, dir);
    // Here debug.txt starts with the linkage summary, so its lines are passed whole, unlike in
    // mode 53.
    expectLinkageFigures(j["figures"], splitLines(dir.read("debug.txt")), splitLines(dir.read("violateStat.txt")));
    expectConfigurationAndTimes(j, mode, splitLines(dir.read("time.txt")), {"total", "anonymization"});
    if (mode == 51) {
      EXPECT_EQ(std::to_string(j["figures"]["suppressed_tuples"].get<int>()), splitLines(dir.read("injector.txt"))[0]);
    }
  }
}

TEST(Results, LinkageRunKeepsTheConfigurationAsRead) {
  // The run sets alpha to 1/l, k to 1 and the sensitive range to 1 .. 1.
  scratchDir dir;
  const json j = runAndRead("tests/e2e/fixtures/mode30-hand", dir);
  // The fixture's k of 2 and senHigh of 2 differ from the 1 and 1 the run works with, so writing
  // out the working values would fail here.
  EXPECT_EQ(j["configuration"]["k"], 2);
  EXPECT_EQ(j["configuration"]["senLow"], 1);
  EXPECT_EQ(j["configuration"]["senHigh"], 2);
  EXPECT_EQ(j["configuration"]["alpha"], 0.5);
}

// The outcome counts, every run; the per-set list with the second phase.
TEST(Results, SignatureSetOutcomesAndTheSecondPhasesList) {
  scratchDir plain;
  const json without = runAndRead("tests/e2e/fixtures/mode30-hand", plain)["figures"]["signature_sets"];
  EXPECT_EQ(without["outcomes"]["converged"], 1);
  EXPECT_EQ(without["outcomes"]["iteration_limit"], 1);
  EXPECT_EQ(without["outcomes"]["inverse_failed_initial"], 1);
  EXPECT_EQ(without["outcomes"]["sign_condition_broken"], 0);
  EXPECT_EQ(without["outcomes"]["unsolved"], 1);
  EXPECT_FALSE(without.contains("list"));

  scratchDir dir;
  dir.copyFrom("tests/e2e/fixtures/mode30-hand");
  // Started directly because this run needs an option.
  ASSERT_EQ(runIn(dir.path(), std::string("'") + MICROANON_BIN + "' --complete-solve 2>/dev/null").status, 0);
  const json sets = json::parse(dir.read("results.json"))["figures"]["signature_sets"];
  EXPECT_EQ(sets["solved"], 3);
  // The set left unsolved by the plain run is now solved, and the three sets split into one kept
  // and two from the second phase.
  EXPECT_EQ(sets["outcomes"]["unsolved"], 0);
  EXPECT_EQ(sets["outcomes"]["kept"], 1);
  EXPECT_EQ(sets["outcomes"]["second_phase_after_iteration_limit"], 1);
  EXPECT_EQ(sets["outcomes"]["second_phase_after_inverse_failed_initial"], 1);
  const json& list = sets["list"];
  ASSERT_EQ(list.size(), 3u);
  // Both arrays follow the order of the list: the converged set keeps its first-phase result, the
  // other two go through the second phase.
  const char* firstPhase[] = {"iteration_limit", "converged", "inverse_failed_initial"};
  const char* outcome[] = {"second_phase", "first_phase", "second_phase"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list[i]["first_phase"], firstPhase[i]) << i;
    EXPECT_EQ(list[i]["outcome"], outcome[i]) << i;
    EXPECT_TRUE(list[i]["sign_condition"].get<bool>()) << i;
    EXPECT_EQ(list[i]["point"].size(), i == 2 ? 6u : i == 1 ? 6u : 4u) << i;
  }
  EXPECT_EQ(list[0]["iterations"], 100);
  EXPECT_LT(list[0]["residual"].get<double>(), 1e-9);
  EXPECT_EQ(list[0]["attributes"], "0");
  EXPECT_EQ(list[2]["attributes"], "0,1");
  // The set whose initial inverse failed was solved again and also records its first-phase point;
  // the converged set has no second point to tell apart.
  EXPECT_TRUE(list[2].contains("first_phase_point"));
  EXPECT_FALSE(list[1].contains("first_phase_point"));
}

TEST(Results, NoLinkedTupleGivesANullCredibility) {
  // Every tuple in one group of two values: nobody is linked above 1/l = 1/2.
  scratchDir dir;
  // Both tuples share QID code 0 and differ in the sensitive code, so each value has a share of
  // exactly 1/2, which is not above the bound. The average over no linked tuples is then 0/0.
  dir.write("data.txt", "0 0\n0 1\n");
  dir.write("domain.txt", "1 2\n");
  dir.write("gen.txt", "2\n2\n\n3\n0 0 0 1 0\n1 0 0 1 0\n1 0 1 1 0\n");
  dir.write("senset.txt", "1\n\n1\n1\n\n");
  confFields f;
  f.noOfTuple = 2;
  f.noOfAttr = 2;
  f.senLow = f.senHigh = 1;
  f.l = 2;
  f.mode = 30;
  dir.write("conf.txt", confText(f));
  ASSERT_EQ(runHarness(dir).status, 0);
  const json j = json::parse(dir.read("results.json"));
  EXPECT_EQ(splitLines(dir.read("debug.txt"))[1], "-nan");
  EXPECT_TRUE(j["figures"]["average_credibility"].is_null());
  EXPECT_EQ(j["figures"]["linked_tuples"], 0);
}

TEST(Results, SignatureListingCountsTheSignatures) {
  scratchDir dir;
  const json j = runAndRead("tests/e2e/fixtures/mode31", dir);
  const std::string sig = dir.read("sig.txt");
  long long signatures = 0;
  // Searching on from at + 1 keeps the loop from finding the same heading again.
  for (size_t at = sig.find("no. of attr"); at != std::string::npos; at = sig.find("no. of attr", at + 1)) ++signatures;
  // Without this, a changed heading in sig.txt would give a count of 0, which could agree with an
  // equally empty figure.
  EXPECT_GT(signatures, 0);
  EXPECT_EQ(j["figures"]["signatures"], signatures);
  EXPECT_EQ(j["mode"], 31);
}

TEST(Results, AFailedRunLeavesNone) {
  // A stale file of an earlier run goes as soon as the run starts working;
  // a run that stops on an error writes none.
  scratchDir dir;
  dir.copyFrom("tests/e2e/fixtures/mode41-hand");
  dir.write("results.json", "{}\n");
  std::string conf = dir.read("conf.txt");
  // The 10 is the length of "output.txt". The folder "missing" does not exist, so the run fails
  // when it opens the published table.
  conf.replace(conf.find("output.txt"), 10, "missing/output.txt");
  dir.write("conf.txt", conf);
  EXPECT_EQ(runHarness(dir).status, 1);
  EXPECT_FALSE(dir.exists("results.json"));
  EXPECT_FALSE(dir.exists("results.json.partial"));
  // A mode outside the table writes nothing at all.
  conf.replace(conf.rfind("41"), 2, "77");
  dir.write("conf.txt", conf);
  // An unknown mode ends with status 0, so the status does not tell whether anything was written.
  // The failed run above already removed results.json, so its absence afterwards shows that this
  // run created none.
  EXPECT_EQ(runHarness(dir).status, 0);
  EXPECT_FALSE(dir.exists("results.json"));
}

}  // namespace
