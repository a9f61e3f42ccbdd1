// What a run leaves behind when it cannot finish: a result file that cannot be
// written, or an interrupt part-way. Either way no file of the run may remain
// to pose as a result; files of an earlier run stay unless this run had
// already replaced them.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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
  long fileSizeLimit;  // bytes a file may hold (prlimit --fsize): the first file to grow past it fails
  std::string failing;
  std::vector<std::string> results;  // every result file of the mode
  std::string notReached;            // standard output the run must stop before, or empty
};

// A write that fails part-way, as on a full disk: the file-size limit makes
// the write that would pass it fail (EFBIG), so the file that fails is the
// first to grow past the limit. Temporaries are named by the file they become.
TEST(ResultFiles, AFailedWriteEndsTheRunWithTheFileAndTheReasonAndRemovesTheRunsFiles) {
  const std::vector<std::string> mode41 = {"debug.txt",  "error.txt", "time.txt", "output.txt", "output-sensitive.txt",
                                           "results.json"};
  const std::vector<std::string> mode30 = {"debug.txt",  "violate.txt", "violateStat.txt", "time.txt",
                                           "output.txt", "results.json"};
  const writeCase cases[] = {
      {"tests/e2e/fixtures/mode41-hand", 60, "output.txt", mode41, ""},
      {"tests/e2e/fixtures/mode41-hand", 200, "results.json", mode41, ""},
      {"tests/e2e/fixtures/mode30-small", 60, "violateStat.txt", mode30, ""},
      {"tests/e2e/fixtures/mode30-small", 200, "violate.txt", mode30, ""},
      {"tests/e2e/fixtures/mode43-hand", 1, "injector.txt", {"injector.txt", "debug.txt", "error.txt", "time.txt"}, ""},
      {"tests/e2e/fixtures/mode43-hand", 80, "debug.txt", {"injector.txt", "debug.txt", "error.txt", "time.txt"}, ""},
      {"tests/e2e/fixtures/mode51-hand", 200, "violate.txt", mode30, ""},
      // 42 MB of violate.txt, solved on several threads: the first buffer that
      // goes out past 1 MB fails, and the run stops there instead of computing the rest.
      {"adult", 1 << 20, "violate.txt", mode30, "Cacluting prob ....\n"},
  };
  for (const writeCase& c : cases) {
    SCOPED_TRACE(c.folder + " " + c.failing);
    scratchDir dir;
    if (c.folder == "adult")
      writeAdultMode30(dir, "sample", 2000);
    else
      dir.copyFrom(c.folder);
    const commandResult r =
        runIn(dir.path(), "prlimit --fsize=" + std::to_string(c.fileSizeLimit) + " '" + MICROANON_BIN + "'");
    EXPECT_EQ(r.status, 1);
    const std::string message = "File " + c.failing + " cannot be written: File too large.\n";
    ASSERT_GE(r.output.size(), message.size()) << r.output;
    EXPECT_EQ(r.output.substr(r.output.size() - message.size()), message) << r.output;
    if (!c.notReached.empty()) {
      EXPECT_EQ(r.output.find(c.notReached), std::string::npos) << r.output;
    }
    for (const std::string& name : c.results) EXPECT_FALSE(present(dir, name)) << name;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos) << entry.path();
    EXPECT_FALSE(present(dir, ".microanon.lock"));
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
