// What a run leaves behind when it cannot finish: a result file that cannot be
// created or written, or an interrupt part-way. Either way no file of the run
// may remain to pose as a result; files of an earlier run stay unless this run
// had already replaced them.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

bool present(const scratchDir& dir, const std::string& name) {
  return fs::exists(fs::symlink_status(dir.path() / name));  // a dangling link counts too
}

// A mode-30 run on the Adult sample (2,000 rows) or the full table (30,162
// rows, about a minute), read from the example folders.
void writeAdultMode30(const scratchDir& dir, const std::string& table, int rows) {
  const std::string folder = std::string(MICROANON_SOURCE_DIR) + "/examples/adult/" + table + "/";
  std::string conf = readSourceFile("examples/adult/mode30/conf.txt");
  const std::string from = "../sample/";
  for (size_t at; (at = conf.find(from)) != std::string::npos;) conf.replace(at, from.size(), folder);
  conf.replace(conf.find("2000"), 4, std::to_string(rows));
  dir.write("conf.txt", conf);
}

struct writeCase {
  std::string folder;  // a fixture of the source tree, or "adult" for the Adult sample in mode 30
  std::string failing;
  std::vector<std::string> results;  // every result file of the mode
  std::string notReached;            // standard output the run must stop before, or empty
};

TEST(ResultFiles, AFailedWriteEndsTheRunWithTheFileAndTheReasonAndRemovesTheRunsFiles) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::vector<std::string> mode41 = {"debug.txt", "error.txt", "time.txt"};
  const std::vector<std::string> mode30 = {"debug.txt", "violate.txt", "violateStat.txt", "time.txt"};
  const writeCase cases[] = {
      {"tests/e2e/fixtures/mode41-hand", "debug.txt", mode41, ""},
      {"tests/e2e/fixtures/mode41-hand", "error.txt", mode41, ""},
      {"tests/e2e/fixtures/mode41-hand", "time.txt", mode41, ""},
      {"tests/e2e/fixtures/mode30-small", "debug.txt", mode30, ""},
      {"tests/e2e/fixtures/mode30-small", "violateStat.txt", mode30, ""},
      {"tests/e2e/fixtures/mode30-small", "time.txt", mode30, ""},
      {"tests/e2e/fixtures/mode43-hand", "injector.txt", {"injector.txt", "debug.txt", "error.txt", "time.txt"}, ""},
      {"tests/e2e/fixtures/mode51-hand",
       "violate.txt",
       {"injector.txt", "debug.txt", "violate.txt", "violateStat.txt", "time.txt"},
       ""},
      // 42 MB of violate.txt: the first buffer that goes out fails, and the run
      // stops there instead of computing the rest.
      {"adult", "violate.txt", mode30, "Cacluting prob ....\n"},
  };
  for (const writeCase& c : cases) {
    SCOPED_TRACE(c.folder + " " + c.failing);
    scratchDir dir;
    if (c.folder == "adult")
      writeAdultMode30(dir, "sample", 2000);
    else
      dir.copyFrom(c.folder);
    fs::create_symlink("/dev/full", dir.path() / c.failing);  // opens, but every write fails
    const commandResult r = runHarness(dir);
    EXPECT_EQ(r.status, 1);
    const std::string message = "File " + c.failing + " cannot be written: No space left on device.\n";
    ASSERT_GE(r.output.size(), message.size()) << r.output;
    EXPECT_EQ(r.output.substr(r.output.size() - message.size()), message) << r.output;
    if (!c.notReached.empty()) {
      EXPECT_EQ(r.output.find(c.notReached), std::string::npos) << r.output;
    }
    for (const std::string& name : c.results) EXPECT_FALSE(present(dir, name)) << name;
  }
}

// The fixture's expected standard output up to the first place where `text`
// stands, without it.
std::string expectedStdoutBefore(const std::string& fixture, const std::string& text) {
  const std::string all = readSourceFile(fixture + "/expected_stdout.txt");
  const size_t at = all.find(text);
  EXPECT_NE(at, std::string::npos) << fixture << ": " << text;
  return all.substr(0, at);
}

std::string expectedStdout(const std::string& fixture) { return readSourceFile(fixture + "/expected_stdout.txt"); }

// Every file and folder below the folder, by its relative path.
std::set<std::string> entriesOf(const scratchDir& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    names.insert(fs::relative(e.path(), dir.path()).string());
  return names;
}

struct unopenableCase {
  std::string fixture;
  std::string file;     // a folder stands in its place; with a '/', the published table's path in conf.txt
  std::string message;  // the run's last line
  std::string printed;  // the fixture's standard output that the run prints before it
};

// Each result file is opened at a fixed point of its mode's run: the run prints
// everything up to that point, then the one line, ends with status 1 and
// removes the files it had created, so that the folder holds just what it held
// before the run.
TEST(ResultFiles, AResultFileThatCannotBeCreatedStopsTheRunAndLeavesNoResultFile) {
  const std::string m30 = "tests/e2e/fixtures/mode30-small", m31 = "tests/e2e/fixtures/mode31",
                    m41 = "tests/e2e/fixtures/mode41-hand", m42 = "tests/e2e/fixtures/mode42-hand",
                    m43 = "tests/e2e/fixtures/mode43-hand", m44 = "tests/e2e/fixtures/mode44-hand",
                    m51 = "tests/e2e/fixtures/mode51-hand", m52 = "tests/e2e/fixtures/mode52-hand",
                    m53 = "tests/e2e/fixtures/mode53-small";
  const std::string linkage = " ~~~~ Processing signature of size 1...";  // the listing's first line
  const unopenableCase cases[] = {
      // debug.txt is open by then: it goes too.
      {m30, "violate.txt", "File violate.txt cannot be opened!", expectedStdoutBefore(m30, linkage)},
      {m31, "sig.txt", "File sig.txt cannot be opened!", expectedStdout(m31)},
      {m41, "debug.txt", "File debug.txt cannot be opened!",
       expectedStdoutThrough(m41, "Finding the global distributions...")},
      {m41, "error.txt", "File error.txt cannot be opened!", expectedStdoutThrough(m41, "No. of Sen Change:")},
      {m41, "time.txt", "File time.txt cannot be opened!", expectedStdout(m41)},
      // The published table, whose folder does not exist, is written before the workload.
      {m41, "missing/output.txt", "File missing/output.txt cannot be opened!",
       expectedStdoutBefore(m41, "Generating predicates...")},
      {m42, "error.txt", "File error.txt cannot be opened!", expectedStdoutThrough(m42, "No. of Sen Change:")},
      {m43, "injector.txt", "Injector.txt cannot be opened!",
       expectedStdoutBefore(m43, "Transform an equivalence class")},
      // debug.txt opens after the injector, whose injector.txt goes too.
      {m43, "debug.txt", "File debug.txt cannot be opened!",
       expectedStdoutBefore(m43, "Transform an equivalence class")},
      // debug.txt opens after the signatures and before the search.
      {m44, "debug.txt", "File debug.txt cannot be opened!",
       expectedStdoutThrough(m44, "Finding the global distributions...")},
      // debug.txt is open by then: it goes too.
      {m51, "injector.txt", "Injector.txt cannot be opened!", expectedStdoutBefore(m51, "Transforming ...")},
      {m52, "violate.txt", "File violate.txt cannot be opened!", expectedStdoutBefore(m52, linkage)},
      // After the whole mode-42 report: its debug.txt, error.txt and time.txt go too.
      {m53, "violate.txt", "File violate.txt cannot be opened!", expectedStdoutBefore(m53, linkage)},
  };
  for (const unopenableCase& c : cases) {
    SCOPED_TRACE(c.fixture + " " + c.file);
    scratchDir dir;
    dir.copyFrom(c.fixture);
    if (c.file.find('/') == std::string::npos) {
      fs::create_directory(dir.path() / c.file);  // a folder cannot be opened as a file
    } else {
      std::string conf = dir.read("conf.txt");
      conf.replace(conf.find("output.txt"), 10, c.file);
      dir.write("conf.txt", conf);
    }
    const std::set<std::string> before = entriesOf(dir);
    const commandResult r = runHarness(dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(maskTimes(r.output), c.printed + c.message + "\n");
    EXPECT_EQ(entriesOf(dir), before);
  }
}

// Starts the harness in the folder with its output discarded; returns its pid.
pid_t startHarness(const scratchDir& dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    execl(MICROANON_BIN, MICROANON_BIN, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

TEST(ResultFiles, AnInterruptedLinkageRunLeavesNoResultAndKeepsWhatItHadNotReplaced) {
  const char* const earlier = "an earlier run's result\n";
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
    scratchDir dir;
    writeAdultMode30(dir, "full", 30162);
    for (const char* name : {"debug.txt", "violate.txt", "violateStat.txt", "time.txt"}) dir.write(name, earlier);
    const pid_t pid = startHarness(dir);
    ASSERT_GT(pid, 0);
    // Wait until the run has replaced violate.txt, then interrupt it while it
    // computes the linkage (about a minute on this table).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    bool ended = false;
    while (dir.read("violate.txt") == earlier && std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(ended) << "the run ended before it was interrupted";
    ASSERT_EQ(kill(pid, sig), 0);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    // debug.txt and violate.txt were this run's; the other two are still the
    // earlier run's, which this run had not reached.
    EXPECT_FALSE(present(dir, "debug.txt"));
    EXPECT_FALSE(present(dir, "violate.txt"));
    EXPECT_EQ(dir.read("violateStat.txt"), earlier);
    EXPECT_EQ(dir.read("time.txt"), earlier);
  }
}

TEST(ResultFiles, AShellSeesTheConventionalStatusOfAnInterruptedRun) {
  scratchDir dir;
  writeAdultMode30(dir, "full", 30162);
  // The run kills itself with SIGTERM once violate.txt exists; the shell reports 128 + 15.
  const commandResult r = runIn(dir.path(), std::string("{ '") + MICROANON_BIN +
                                                "' > /dev/null & }; pid=$!; n=0; while [ ! -e violate.txt ] && "
                                                "[ $n -lt 12000 ]; do sleep 0.01; n=$((n + 1)); done; "
                                                "kill -TERM $pid; wait $pid; echo $?; ls");
  EXPECT_EQ(r.output, "143\nconf.txt\n");
}

}  // namespace
