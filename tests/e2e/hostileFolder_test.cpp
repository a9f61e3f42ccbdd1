// A working folder prepared by someone else: result names that are symbolic
// links, stale temporaries, devices, folders and inputs given as the published
// table. A run never writes through a link or into anything but a regular file
// of its own, and refuses at start-up what it cannot write soundly.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

const char* const kPrecious = "precious data\n";

bool present(const scratchDir& dir, const std::string& name) {
  return fs::exists(fs::symlink_status(dir.path() / name));
}

// Replaces the outputFile line (the 7th) of a fixture's conf.txt.
void setOutputFile(const scratchDir& dir, const std::string& outputFile) {
  std::vector<std::string> lines = splitLines(dir.read("conf.txt"));
  lines[6] = outputFile;
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  dir.write("conf.txt", text);
}

struct linkCase {
  std::string fixture;
  std::string link;     // a result name of the mode, made a symbolic link to precious.txt
  std::string options;  // command-line options of the run
};

TEST(HostileFolder, AResultNameThatIsASymbolicLinkStopsTheRunAtStartUpAndItsTargetIsUntouched) {
  const linkCase cases[] = {
      {"tests/e2e/fixtures/mode41-hand", "debug.txt", ""},
      {"tests/e2e/fixtures/mode41-hand", "error.txt", ""},
      {"tests/e2e/fixtures/mode41-hand", "time.txt", ""},
      {"tests/e2e/fixtures/mode41-hand", "results.json", ""},
      {"tests/e2e/fixtures/mode41-hand", "output.txt", ""},
      {"tests/e2e/fixtures/mode41-hand", "output-sensitive.txt", ""},
      {"tests/e2e/fixtures/mode30-small", "violate.txt", ""},
      {"tests/e2e/fixtures/mode30-small", "violate.txt.gz", "--compress-violations"},
      {"tests/e2e/fixtures/mode30-small", "violateStat.txt", ""},
      {"tests/e2e/fixtures/mode43-hand", "injector.txt", ""},
      {"tests/e2e/fixtures/mode31", "sig.txt", ""},
  };
  for (const linkCase& c : cases) {
    SCOPED_TRACE(c.fixture + " " + c.link);
    scratchDir dir;
    dir.copyFrom(c.fixture);
    dir.write("precious.txt", kPrecious);
    fs::create_symlink("precious.txt", dir.path() / c.link);
    const commandResult r = runIn(dir.path(), std::string("'") + MICROANON_BIN + "' " + c.options);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(lastLine(r.output).find(c.link), std::string::npos) << r.output;
    EXPECT_NE(lastLine(r.output).find("symbolic link"), std::string::npos) << r.output;
    EXPECT_EQ(dir.read("precious.txt"), kPrecious);
    EXPECT_TRUE(fs::is_symlink(dir.path() / c.link));
    for (const std::string name :
         {"debug.txt", "error.txt", "time.txt", "violate.txt", "injector.txt", "results.json"}) {
      if (name != c.link) {
        EXPECT_FALSE(present(dir, name)) << name;
      }
    }
  }
}

// Stale temporaries of an earlier run under the names a run once used: the run
// writes its own temporaries under fresh names, so it finishes and the links'
// targets keep their content.
TEST(HostileFolder, StaleTemporariesThatAreLinksToAnInputAreNeverWrittenThrough) {
  for (const char* link : {"output.txt.partial", "results.json.partial", "output-sensitive.txt.partial"}) {
    SCOPED_TRACE(link);
    scratchDir dir;
    dir.copyFrom("tests/e2e/fixtures/mode41-hand");
    const std::string data = dir.read("data.txt");
    fs::create_symlink("data.txt", dir.path() / link);
    const commandResult r = runHarness(dir);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(dir.read("data.txt"), data);
    EXPECT_EQ(dir.read("output.txt"), readSourceFile("tests/e2e/fixtures/mode41-hand/expected_output.txt"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / "output.txt")));
    EXPECT_TRUE(fs::is_symlink(dir.path() / link));
  }
}

TEST(HostileFolder, AWrittenStudyNeverGoesThroughAStaleTemporaryLink) {
  scratchDir dir;
  dir.copyFrom("tests/e2e/fixtures/mode41-hand");
  const std::string data = dir.read("data.txt");
  fs::create_symlink("data.txt", dir.path() / "study.toml.partial");
  const commandResult r = runIn(dir.path(), std::string("'") + MICROANON_BIN + "' --write-study study.toml");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(dir.read("data.txt"), data);
  EXPECT_NE(dir.read("study.toml").find("algorithm = \"anatomy\""), std::string::npos);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "study.toml.partial"));
}

// A result name held by a folder, a FIFO or another non-file: refused before
// anything is written (a FIFO would otherwise block the run on its open).
TEST(HostileFolder, AResultNameThatIsNoRegularFileStopsTheRunAtStartUp) {
  struct kindCase {
    std::string name;
    bool fifo;
    std::string kind;  // what the message calls it
  };
  const kindCase cases[] = {{"debug.txt", false, "folder"}, {"error.txt", true, "FIFO"}};
  for (const kindCase& c : cases) {
    SCOPED_TRACE(c.name);
    scratchDir dir;
    dir.copyFrom("tests/e2e/fixtures/mode41-hand");
    if (c.fifo)
      ASSERT_EQ(mkfifo((dir.path() / c.name).c_str(), 0666), 0);
    else
      fs::create_directory(dir.path() / c.name);
    const commandResult r = runIn(dir.path(), std::string("timeout 20 '") + MICROANON_BIN + "'");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(lastLine(r.output).find(c.name), std::string::npos) << r.output;
    EXPECT_NE(lastLine(r.output).find(c.kind), std::string::npos) << r.output;
    EXPECT_FALSE(present(dir, "time.txt"));
  }
}

// The published table written to a device or a FIFO: straight into it, with
// no temporary beside it and no rename over it, also through a link (as
// /dev/stdout is one). A release of two tables cannot go to one device and is
// refused at start-up. The devices are made in the scratch folder, so that a
// fault could only ever replace those.
TEST(HostileFolder, APublishedTableOnADeviceIsWrittenIntoItAndTwoTablesAreRefused) {
  for (const std::string outputFile : {"table.fifo", "stdout-link"}) {
    SCOPED_TRACE(outputFile);
    scratchDir dir;
    dir.copyFrom("tests/e2e/fixtures/mode44-hand");
    ASSERT_EQ(mkfifo((dir.path() / "table.fifo").c_str(), 0666), 0);
    fs::create_symlink("table.fifo", dir.path() / "stdout-link");
    setOutputFile(dir, outputFile);
    const commandResult r =
        runIn(dir.path(), std::string("{ timeout 20 cat table.fifo > captured.csv & }; timeout 20 '") + MICROANON_BIN +
                              "'; status=$?; wait; exit $status");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(dir.read("captured.csv").rfind("group,qid0,qid0_level", 0), 0u) << dir.read("captured.csv");
    EXPECT_EQ(fs::status(dir.path() / "table.fifo").type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "stdout-link"));
    for (const auto& entry : fs::directory_iterator(dir.path()))
      EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos) << entry.path();
  }
  if (geteuid() == 0) {
    scratchDir dir;
    dir.copyFrom("tests/e2e/fixtures/mode44-hand");
    ASSERT_EQ(mknod((dir.path() / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    setOutputFile(dir, "null");
    const commandResult r = runHarness(dir);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(fs::status(dir.path() / "null").type(), fs::file_type::character);
    EXPECT_FALSE(present(dir, "null-sensitive"));
  }
  {
    scratchDir dir;
    dir.copyFrom("tests/e2e/fixtures/mode41-hand");
    ASSERT_EQ(mkfifo((dir.path() / "table.fifo").c_str(), 0666), 0);
    setOutputFile(dir, "table.fifo");
    const commandResult r = runIn(dir.path(), std::string("timeout 20 '") + MICROANON_BIN + "'");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(lastLine(r.output).find("table.fifo"), std::string::npos) << r.output;
    EXPECT_NE(lastLine(r.output).find("two tables"), std::string::npos) << r.output;
    EXPECT_FALSE(present(dir, "debug.txt"));
    EXPECT_FALSE(present(dir, "table-sensitive.fifo"));
    EXPECT_EQ(fs::symlink_status(dir.path() / "table.fifo").type(), fs::file_type::fifo);
  }
}

// outputFile naming an input, conf.txt, a result file of the run or a folder:
// one line at start-up, status 1, nothing written, the input intact.
TEST(HostileFolder, AnOutputFileThatCannotHoldTheTableStopsTheRunAtStartUp) {
  struct outputCase {
    std::string outputFile;
    std::string said;  // part of the message
  };
  const outputCase cases[] = {
      {"data.txt", "data.txt"}, {"./conf.txt", "conf.txt"}, {"debug.txt", "debug.txt"},
      {"gen.txt", "gen.txt"},   {"out", "folder"},
  };
  for (const outputCase& c : cases) {
    SCOPED_TRACE(c.outputFile);
    scratchDir dir;
    dir.copyFrom("tests/e2e/fixtures/mode41-hand");
    fs::create_directory(dir.path() / "out");
    setOutputFile(dir, c.outputFile);
    const std::string before = c.outputFile == "out" ? "" : dir.read(c.outputFile);
    const commandResult r = runHarness(dir);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(lastLine(r.output).find(c.said), std::string::npos) << r.output;
    EXPECT_NE(lastLine(r.output).find("outputFile"), std::string::npos) << r.output;
    if (c.outputFile != "out" && c.outputFile != "debug.txt") {
      EXPECT_EQ(dir.read(c.outputFile), before);
    }
    EXPECT_FALSE(present(dir, "error.txt"));
    EXPECT_FALSE(present(dir, "time.txt"));
  }
}

}  // namespace
