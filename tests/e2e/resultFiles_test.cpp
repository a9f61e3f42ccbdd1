// What a run leaves behind when it cannot finish: a result file that cannot be
// created or written, or an interrupt part-way. Either way no file of the run
// may remain to pose as a result; files of an earlier run stay unless this run
// had already replaced them.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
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
  long fileSizeLimit;  // bytes a file may hold (prlimit --fsize): the first file to grow past it fails
  std::string failing;
  std::vector<std::string> results;  // every result file of the mode
  std::string notReached;            // standard output the run must stop before, or empty
};

// A write that fails part-way, as on a full disk: the file-size limit makes
// the write that would pass it fail (EFBIG), so the file that fails is the
// first to grow past the limit. Temporaries are named by the file they become.
TEST(ResultFiles, AFailedWriteEndsTheRunWithTheFileAndTheReasonAndRemovesTheRunsFiles) {
  const std::vector<std::string> mode41 = {"debug.txt",   "error.txt", "time.txt", "output.txt", "output-sensitive.txt",
                                           "results.json"};
  const std::vector<std::string> mode30 = {"debug.txt", "violate.txt", "violateStat.txt",
                                           "time.txt",  "output.txt",  "results.json"};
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

// The fixture's expected standard output up to the first place where `text`
// stands, without it.
std::string expectedStdoutBefore(const std::string& fixture, const std::string& text) {
  const std::string all = readSourceFile(fixture + "/expected_stdout.txt");
  const size_t at = all.find(text);
  EXPECT_NE(at, std::string::npos) << fixture << ": " << text;
  return all.substr(0, at);
}

// Every file and folder below the folder, by its relative path.
std::set<std::string> entriesOf(const scratchDir& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    names.insert(fs::relative(e.path(), dir.path()).string());
  return names;
}

// A result name held by a folder is refused at start-up, before anything is
// computed or written, with one line naming it; the folder holds just what it
// held before the run. (The published table's folder that does not exist is
// only found where the table is opened: the run prints everything up to that
// point, then the one line, and removes the files it had created.)
TEST(ResultFiles, AResultFileThatCannotBeCreatedStopsTheRunAndLeavesNoResultFile) {
  const std::string m30 = "tests/e2e/fixtures/mode30-small", m31 = "tests/e2e/fixtures/mode31",
                    m41 = "tests/e2e/fixtures/mode41-hand", m42 = "tests/e2e/fixtures/mode42-hand",
                    m43 = "tests/e2e/fixtures/mode43-hand", m44 = "tests/e2e/fixtures/mode44-hand",
                    m51 = "tests/e2e/fixtures/mode51-hand", m52 = "tests/e2e/fixtures/mode52-hand",
                    m53 = "tests/e2e/fixtures/mode53-small";
  const std::pair<std::string, std::string> folders[] = {
      {m30, "violate.txt"}, {m31, "sig.txt"},      {m41, "debug.txt"},    {m41, "error.txt"}, {m41, "time.txt"},
      {m42, "error.txt"},   {m43, "injector.txt"}, {m43, "debug.txt"},    {m44, "debug.txt"}, {m51, "injector.txt"},
      {m52, "violate.txt"}, {m53, "violate.txt"},  {m41, "results.json"},
  };
  for (const auto& [fixture, file] : folders) {
    SCOPED_TRACE(fixture + " " + file);
    scratchDir dir;
    dir.copyFrom(fixture);
    fs::create_directory(dir.path() / file);  // a folder cannot take the file
    const std::set<std::string> before = entriesOf(dir);
    const commandResult r = runHarness(dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "Calculating the coverage...\nFile " + file +
                            " is a folder; result files are written only as regular files of their own, so it is "
                            "left as it is.\n");
    EXPECT_EQ(entriesOf(dir), before);
  }
  scratchDir dir;
  dir.copyFrom(m41);
  std::string conf = dir.read("conf.txt");
  conf.replace(conf.find("output.txt"), 10, "missing/output.txt");
  dir.write("conf.txt", conf);
  const std::set<std::string> before = entriesOf(dir);
  const commandResult r = runHarness(dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(maskTimes(r.output),
            expectedStdoutBefore(m41, "Generating predicates...") + "File missing/output.txt cannot be opened!\n");
  EXPECT_EQ(entriesOf(dir), before);
}

// Starts the harness in the folder, its standard output and error into
// stdout.log and stderr.log (or discarded), without core dumps; returns its pid.
pid_t startHarness(const scratchDir& dir, bool logged = false) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (!freopen(logged ? "stdout.log" : "/dev/null", "w", stdout)) _exit(127);
    if (logged && !freopen("stderr.log", "w", stderr)) _exit(127);
    execl(MICROANON_BIN, MICROANON_BIN, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Waits until the run has created `name` (and so is well into its work);
// false when it ended first or took longer than two minutes.
bool waitUntilCreated(const scratchDir& dir, pid_t pid, const std::string& name) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int status = 0;
  while (!present(dir, name) && std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return present(dir, name);
}

// Every signal that ends a process ends a run the same way: what standard
// output held is written out and followed by one line naming the signal, the
// run's result files and its folder lock are removed, and the process ends by
// that signal. A crash names itself on standard error (standard output's
// buffer cannot be touched by then).
TEST(ResultFiles, EverySignalThatEndsTheRunRemovesItsFilesAndEndsWithOneLine) {
  struct signalCase {
    int sig;
    bool lineOnStdout;
  };
  const signalCase cases[] = {{SIGHUP, true},  {SIGINT, true},   {SIGTERM, true}, {SIGUSR1, true},
                              {SIGALRM, true}, {SIGSEGV, false}, {SIGABRT, false}};
  for (const signalCase& c : cases) {
    SCOPED_TRACE(strsignal(c.sig));
    scratchDir dir;
    writeAdultMode30(dir, "full", 30162);
    const pid_t pid = startHarness(dir, true);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitUntilCreated(dir, pid, "violate.txt")) << "the run ended before it was interrupted";
    ASSERT_EQ(kill(pid, c.sig), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's own handler takes a fault over after ours and ends the
    // process with its report and status 1.
    if (!c.lineOnStdout && WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 1);
    } else
#endif
    {
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), c.sig);
    }
    for (const char* name : {"debug.txt", "violate.txt", ".microanon.lock"}) EXPECT_FALSE(present(dir, name)) << name;
    const std::string log = dir.read(c.lineOnStdout ? "stdout.log" : "stderr.log");
    const char* const name = c.sig == SIGHUP    ? "SIGHUP"
                             : c.sig == SIGINT  ? "SIGINT"
                             : c.sig == SIGTERM ? "SIGTERM"
                             : c.sig == SIGUSR1 ? "SIGUSR1"
                             : c.sig == SIGALRM ? "SIGALRM"
                             : c.sig == SIGSEGV ? "SIGSEGV"
                                                : "SIGABRT";
    if (c.lineOnStdout) {
      EXPECT_EQ(lastLine(log), "Interrupted by " + std::string(name) + "; the run's result files are removed.");
    } else {
      // Last, unless a sanitizer's report follows it.
      EXPECT_NE(log.find("microanon: " + std::string(name) + "; the run's result files are removed.\n"),
                std::string::npos)
          << log;
    }
    if (c.lineOnStdout) {
      // The log is whole up to the line: it starts as every run does.
      EXPECT_EQ(log.rfind("Calculating the coverage...\n", 0), 0u);
    }
  }
}

// Standard output that cannot be written (here a pipe whose reader has gone)
// is a failed write of the run: one line on standard error, the files
// removed, status 1; also when the only write to fail is the last one.
TEST(ResultFiles, AClosedStandardOutputEndsTheRunAsAFailedWrite) {
  struct pipeCase {
    std::string folder;  // a fixture, or "adult" for the Adult sample
    int mode;            // the Adult sample's mode
    std::vector<std::string> results;
  };
  const std::vector<std::string> linkage = {"debug.txt", "violate.txt", "violateStat.txt", "time.txt", "results.json"};
  const std::vector<std::string> report = {"debug.txt", "error.txt", "time.txt", "results.json", "output.txt"};
  const pipeCase cases[] = {{"adult", 30, linkage},
                            {"adult", 42, report},
                            {"adult", 44, report},
                            {"tests/e2e/fixtures/mode41-hand", 0, report}};
  for (const pipeCase& c : cases) {
    SCOPED_TRACE(c.folder + " " + std::to_string(c.mode));
    scratchDir dir;
    if (c.folder == "adult") {
      writeAdultMode30(dir, "sample", 2000);
      std::string conf = dir.read("conf.txt");
      conf.replace(conf.rfind("30"), 2, std::to_string(c.mode));
      dir.write("conf.txt", conf);
    } else {
      dir.copyFrom(c.folder);
    }
    // `true` reads nothing and is gone long before the run writes out its output.
    const commandResult r = runIn(dir.path(), std::string("{ '") + MICROANON_BIN +
                                                  "' 2> stderr.log; echo $? > status.txt; } | true; cat status.txt");
    EXPECT_EQ(r.output, "1\n");
    EXPECT_EQ(lastLine(dir.read("stderr.log")), "Standard output cannot be written: Broken pipe.")
        << dir.read("stderr.log");
    for (const std::string& name : c.results) EXPECT_FALSE(present(dir, name)) << name;
    EXPECT_FALSE(present(dir, ".microanon.lock"));
  }
}

// A second run in a folder where one is working stops at start-up, naming the
// running one, and touches nothing of it; the first goes on.
TEST(ResultFiles, OneRunPerFolder) {
  scratchDir dir;
  writeAdultMode30(dir, "full", 30162);
  const pid_t first = startHarness(dir);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(waitUntilCreated(dir, first, "violate.txt"));
  const commandResult second = runHarness(dir);
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(lastLine(second.output),
            "Another run (pid " + std::to_string(first) +
                ", mode 30) is working in this folder; one run per folder at a time, so this one stops before "
                "writing anything.");
  EXPECT_TRUE(present(dir, "debug.txt"));
  EXPECT_TRUE(present(dir, "violate.txt"));
  EXPECT_TRUE(present(dir, ".microanon.lock"));
  int status = 0;
  EXPECT_EQ(waitpid(first, &status, WNOHANG), 0) << "the first run ended";
  ASSERT_EQ(kill(first, SIGTERM), 0);
  ASSERT_EQ(waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(present(dir, ".microanon.lock"));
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
