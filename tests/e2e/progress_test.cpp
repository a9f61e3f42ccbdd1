#include "services/progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <regex>
#include <string>

#include "support/harness.h"

namespace {

const std::string kFixture = "tests/e2e/fixtures/mode30-hand";

// The last linkage line drawn: sets done, sets in all, the percentage and the time left.
std::smatch lastLinkageLine(const std::string& terminal) {
  static const std::regex line(
      "linkage: ([0-9]+) of ([0-9]+) signature sets done \\(([0-9]+)%\\), size [0-9]+, system of [0-9]+ equations, "
      "[0-9.]+ s elapsed, ([a-z0-9 ]+)");
  std::smatch last;
  for (auto it = std::sregex_iterator(terminal.begin(), terminal.end(), line); it != std::sregex_iterator(); ++it)
    last = *it;
  return last;
}

struct ptyRun {
  // Stays -1 if the fork fails, and is set to -1 again if the child is ended by a signal, so a
  // check for 0 fails in both cases.
  int status = -1;
  std::string terminal;  // what the run wrote to standard error
};

// Runs the harness in the folder with standard error on a pseudo-terminal and
// standard output into stdout.txt, or on the same terminal.
ptyRun runWithTerminalStderr(const scratchDir& dir, bool stdoutToFile = true, const char* option = nullptr) {
  ptyRun result;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    if (stdoutToFile) {
      const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(126);
    }
    execl(MICROANON_BIN, MICROANON_BIN, option, static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return result;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      result.terminal.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has closed the terminal
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST(Progress, LinkageRunShowsItsShareOfAllSetsOnATerminalAndLeavesStandardOutputAlone) {
  scratchDir dir;
  dir.copyFrom(kFixture);
  const ptyRun r = runWithTerminalStderr(dir);
  ASSERT_EQ(r.status, 0) << r.terminal;
  // Every set of every size is counted up front: the last line drawn has them all done.
  const std::smatch last = lastLinkageLine(r.terminal);
  ASSERT_FALSE(last.empty()) << r.terminal;
  EXPECT_EQ(last[1], last[2]) << r.terminal;
  EXPECT_EQ(last[3], "100") << r.terminal;
  EXPECT_EQ(last[4], "about 0 s left") << r.terminal;
  EXPECT_NE(r.terminal.find("\r\033[K"), std::string::npos);  // cleared at the end
  EXPECT_EQ(maskTimes(dir.read("stdout.txt")), readSourceFile(kFixture + "/expected_stdout.txt"));
}

// A quiet run's standard output has no progress lines to tear the live line,
// so it is shown on a terminal that both streams share.
TEST(Progress, QuietRunShowsTheLineOnATerminalSharedWithStandardOutput) {
  scratchDir dir;
  dir.copyFrom(kFixture);
  const ptyRun r = runWithTerminalStderr(dir, false, "--quiet");
  ASSERT_EQ(r.status, 0) << r.terminal;
  EXPECT_FALSE(lastLinkageLine(r.terminal).empty()) << r.terminal;
  EXPECT_EQ(r.terminal.find("Cacluting prob"), std::string::npos) << r.terminal;
  // The summary comes after the line is cleared (a terminal shows \n as \r\n).
  const size_t summary = r.terminal.find("prop of violations   : ");
  ASSERT_NE(summary, std::string::npos) << r.terminal;
  EXPECT_EQ(r.terminal.rfind("\r\033[K", summary) + 4, summary) << r.terminal;
}

TEST(Progress, NothingWhenStandardErrorIsNotATerminalOrSharesItWithStandardOutput) {
  scratchDir dir;
  dir.copyFrom(kFixture);
  const commandResult r = runIn(dir.path(), std::string("'") + MICROANON_BIN + "' 2> stderr.txt");
  ASSERT_EQ(r.status, 0);
  const std::string stderrText = dir.read("stderr.txt");
  EXPECT_EQ(stderrText.find("linkage:"), std::string::npos) << stderrText;
  EXPECT_EQ(stderrText.find('\r'), std::string::npos) << stderrText;
  const ptyRun both = runWithTerminalStderr(dir, false);
  ASSERT_EQ(both.status, 0);
  // This text shows that the run got as far as the linkage computation, so the missing progress
  // line is not just an early stop.
  EXPECT_NE(both.terminal.find("Cacluting prob"), std::string::npos);
  EXPECT_EQ(both.terminal.find("linkage:"), std::string::npos);
}

TEST(Progress, InjectorShowsTheTuplesRemaining) {
  const std::string fixture = "tests/e2e/fixtures/mode43-hand";
  scratchDir dir;
  dir.copyFrom(fixture);
  const ptyRun r = runWithTerminalStderr(dir);
  ASSERT_EQ(r.status, 0) << r.terminal;
  EXPECT_NE(r.terminal.find("injector: 10 of 10 tuples remaining"), std::string::npos) << r.terminal;
  EXPECT_EQ(maskTimes(dir.read("stdout.txt")), readSourceFile(fixture + "/expected_stdout.txt"));
}

TEST(Progress, LineTexts) {
  struct Case {
    int done, total;
    double left;
    const char* text;
  } cases[] = {
      {0, 128, -1, "linkage: 0 of 128 signature sets done (0%), size 2, system of 48 equations, 12.3 s elapsed, "
                   "time left not yet known"},
      {37, 128, 41.6, "linkage: 37 of 128 signature sets done (29%), size 2, system of 48 equations, 12.3 s "
                      "elapsed, about 42 s left"},
      {100, 128, 185, "linkage: 100 of 128 signature sets done (78%), size 2, system of 48 equations, 12.3 s "
                      "elapsed, about 3 min 05 s left"},
      {127, 128, 7830, "linkage: 127 of 128 signature sets done (99%), size 2, system of 48 equations, 12.3 s "
                       "elapsed, about 2 h 10 min left"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(progressReporter::signatureSetText(c.done, c.total, 2, 48, 12.34, c.left), c.text);
  EXPECT_EQ(progressReporter::tuplesRemainingText(120, 2000, 1.0),
            "injector: 120 of 2000 tuples remaining, 1.0 s elapsed");
}

}  // namespace
