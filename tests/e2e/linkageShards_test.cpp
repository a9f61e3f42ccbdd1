// A linkage run split into shards (--shard K/N) and put together again
// (microanon merge) gives every output of the single run, and the merge
// refuses parts that do not make up that run.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

const char* const kResultFiles[] = {"debug.txt",  "violate.txt", "violate.txt.gz", "violateStat.txt",
                                    "injector.txt", "output.txt", "output-sensitive.txt", "error.txt"};

struct runResult {
  int status = -1;
  std::string out, errors;
  std::vector<std::string> files;  // kResultFiles, then results.json, each "<missing>" when absent
};

// results.json with its times and the command line masked: the merge's
// provenance names its own.
std::string maskJsonTimes(const std::string& json) {
  static const std::regex time("(\"(user|system|inputs|run|total)\": )[-0-9.e+]+");
  static const std::regex command("(\"command_line\": )\"[^\"]*\"");
  return std::regex_replace(std::regex_replace(json, time, "$1T"), command, "$1C");
}

// The run folder: a copy of `fixture` under `parent`. A fixture names its
// files in its own folder; the Adult example's mode folders name them in
// ../sample, which is copied beside.
fs::path runFolder(const scratchDir& parent, const std::string& name, const std::string& fixture) {
  const fs::path folder = parent.path() / name;
  fs::create_directories(folder);
  const fs::path source = fs::path(MICROANON_SOURCE_DIR);
  if (fixture.rfind("examples/adult/", 0) == 0 && !fs::exists(parent.path() / "sample"))
    fs::copy(source / "examples/adult/sample", parent.path() / "sample");
  for (const auto& entry : fs::directory_iterator(source / fixture))
    if (entry.is_regular_file() && entry.path().filename().string().rfind("expected", 0) != 0)
      fs::copy_file(entry.path(), folder / entry.path().filename());
  return folder;
}

runResult run(const fs::path& folder, const std::string& arguments) {
  runResult result;
  const commandResult r = runHarnessIn(folder, arguments, result.errors);
  result.status = r.status;
  result.out = maskTimes(r.output);
  for (const char* name : kResultFiles) result.files.push_back(maskTimes(readFileOrMissing(folder / name)));
  result.files.push_back(maskJsonTimes(readFileOrMissing(folder / "results.json")));
  return result;
}

void expectSame(const runResult& single, const runResult& merged, const std::string& what) {
  EXPECT_EQ(merged.status, single.status) << what;
  EXPECT_EQ(merged.out, single.out) << what;
  EXPECT_EQ(merged.errors, single.errors) << what;
  for (size_t i = 0; i < single.files.size(); ++i) EXPECT_EQ(merged.files[i], single.files[i]) << what << ", file " << i;
}

// Runs `fixture` whole, then as `shards` shards (each with its own thread
// count) merged in a folder of its own, the parts given in reverse order.
void expectShardsMergeToTheSingleRun(const std::string& fixture, int shards, const std::string& options) {
  SCOPED_TRACE(fixture + " in " + std::to_string(shards) + " shards " + options);
  scratchDir dir;
  const runResult single = run(runFolder(dir, "single", fixture), options);
  ASSERT_EQ(single.status, 0) << single.out;
  std::string parts;
  long long written = 0;
  for (int k = 1; k <= shards; ++k) {
    const fs::path folder = runFolder(dir, "shard" + std::to_string(k), fixture);
    const runResult shard =
        run(folder, options + " --threads " + std::to_string(1 + k % 3) + " --shard " + std::to_string(k) + "/" +
                        std::to_string(shards));
    ASSERT_EQ(shard.status, 0) << shard.out;
    // A shard leaves the analysis's result files to the merge.
    EXPECT_EQ(shard.files[1], "<missing>");
    EXPECT_EQ(shard.files[3], "<missing>");
    EXPECT_EQ(shard.files.back(), "<missing>");
    long long mine = 0, all = 0;
    const size_t at = shard.out.rfind("Shard ");
    ASSERT_NE(at, std::string::npos) << shard.out;
    ASSERT_EQ(std::sscanf(shard.out.c_str() + at, "Shard %*d/%*d: %lld of %lld", &mine, &all), 2);
    written += mine;
    parts = " ../shard" + std::to_string(k) + parts;
  }
  const runResult merged = run(runFolder(dir, "merged", fixture), "merge" + parts + " " + options);
  expectSame(single, merged, "merged");
  EXPECT_GT(written, 0);
}

TEST(LinkageShards, MergedShardsGiveTheSingleRun) {
  // The Adult sample (2,000 rows, 128 signature sets) in modes 30 and 51,
  // and hand-worked fixtures with fewer sets than shards, so that some
  // shards solve none.
  struct shardCase {
    const char* fixture;
    int shards;
    const char* options;
  } cases[] = {
      {"examples/adult/mode30", 3, ""},
      {"examples/adult/mode51", 2, ""},
      {"examples/adult/mode30", 2, "--compress-violations --omit-member-lines"},
      {"tests/e2e/fixtures/mode30-hand", 5, ""},
      {"tests/e2e/fixtures/mode52-groups", 4, "--closed-form"},
      {"examples/adult/mode51", 3, "--complete-solve"},
  };
  for (const shardCase& c : cases) expectShardsMergeToTheSingleRun(c.fixture, c.shards, c.options);
}

TEST(LinkageShards, MergeRefusesPartsThatDoNotMakeUpTheRun) {
  scratchDir dir;
  const std::string fixture = "tests/e2e/fixtures/mode30-hand";
  for (const char* k : {"1", "2"})
    ASSERT_EQ(run(runFolder(dir, std::string("s") + k, fixture), std::string("--shard ") + k + "/2").status, 0);
  ASSERT_EQ(run(runFolder(dir, "other", fixture), "--shard 1/2 --closed-form").status, 0);
  ASSERT_EQ(run(runFolder(dir, "three", fixture), "--shard 2/3").status, 0);
  const fs::path cut = runFolder(dir, "cut", fixture);
  ASSERT_EQ(run(cut, "--shard 2/2").status, 0);
  fs::resize_file(cut / "linkage-part.bin", fs::file_size(cut / "linkage-part.bin") - 3);
  const fs::path junk = runFolder(dir, "junk", fixture);
  {
    FILE* f = std::fopen((junk / "linkage-part.bin").c_str(), "w");
    std::fputs("hello\n", f);
    std::fclose(f);
  }
  runFolder(dir, "none", fixture);

  struct refusal {
    std::string arguments, message;
  } refusals[] = {
      {"merge ../s1", "microanon merge: shard 2/2 is missing\n"},
      {"merge ../s1 ../s1", "microanon merge: shard 1/2 is given twice: ../s1/linkage-part.bin and ../s1/linkage-part.bin\n"},
      {"merge ../s1 ../cut", "microanon merge: ../cut/linkage-part.bin: the part is incomplete (its shard did not finish)\n"},
      {"merge ../junk ../s2", "microanon merge: ../junk/linkage-part.bin: not a linkage part of microanon\n"},
      {"merge ../none ../s2", "microanon merge: ../none/linkage-part.bin cannot be opened: no shard part there\n"},
      {"merge ../other ../s2",
       "microanon merge: ../other/linkage-part.bin: shard 1/2 was run on other inputs or with other options than this "
       "run\n"},
      {"merge ../s1 ../s2 --closed-form",
       "microanon merge: ../s1/linkage-part.bin: shard 1/2 was run on other inputs or with other options than this "
       "run\n"},
      {"merge ../s1 ../three",
       "microanon merge: ../three/linkage-part.bin is shard 2/3, but ../s1/linkage-part.bin is shard 1/2\n"},
  };
  const fs::path target = runFolder(dir, "target", fixture);
  for (const refusal& r : refusals) {
    SCOPED_TRACE(r.arguments);
    const runResult result = run(target, r.arguments);
    EXPECT_EQ(result.status, 1);
    // The start-up line before the check, then the one message; nothing written.
    EXPECT_EQ(result.out, "Calculating the coverage...\n" + r.message);
    for (const std::string& file : result.files) EXPECT_EQ(file, "<missing>");
  }
  // The merge checks the inputs of its own folder against the parts' too.
  {
    FILE* f = std::fopen((target / "data.txt").c_str(), "a");
    std::fputs("\n", f);
    std::fclose(f);
  }
  EXPECT_EQ(run(target, "merge ../s1 ../s2").out,
            "Calculating the coverage...\nmicroanon merge: ../s1/linkage-part.bin: shard 1/2 was run on other inputs "
            "or with other options than this run\n");
  EXPECT_EQ(run(target, "--shard 1/2").status, 0);
}

TEST(LinkageShards, ShardsAreForLinkageModesOnly) {
  scratchDir dir;
  const fs::path folder = runFolder(dir, "m41", "tests/e2e/fixtures/mode41-hand");
  for (const char* arguments : {"--shard 1/2", "merge ../x"}) {
    const runResult r = run(folder, arguments);
    EXPECT_EQ(r.status, 1) << arguments;
    EXPECT_NE(r.out.find("applies to the linkage modes (30, 51, 52, 53) only, not to mode 41.\n"), std::string::npos)
        << r.out;
  }
}

}  // namespace
