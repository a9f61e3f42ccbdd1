#include "services/progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/harness.h"

namespace {

const std::string kFixture = "tests/e2e/fixtures/mode30-hand";

struct ptyRun {
  int status = -1;
  std::string terminal;  // what the run wrote to standard error
};

// Runs the harness in the folder with standard error on a pseudo-terminal and
// standard output into stdout.txt, or on the same terminal.
ptyRun runWithTerminalStderr(const scratchDir& dir, bool stdoutToFile = true) {
  ptyRun result;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    if (stdoutToFile) {
      const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(126);
    }
    execl(MICROANON_BIN, MICROANON_BIN, static_cast<char*>(nullptr));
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

TEST(Progress, LinkageRunShowsItsSetsOnATerminalAndLeavesStandardOutputAlone) {
  scratchDir dir;
  dir.copyFrom(kFixture);
  const ptyRun r = runWithTerminalStderr(dir);
  ASSERT_EQ(r.status, 0) << r.terminal;
  EXPECT_NE(r.terminal.find("linkage: signatures of size 1, set 1 of "), std::string::npos) << r.terminal;
  EXPECT_NE(r.terminal.find("\r\033[K"), std::string::npos);  // cleared at the end
  EXPECT_EQ(maskTimes(dir.read("stdout.txt")), readSourceFile(kFixture + "/expected_stdout.txt"));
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
  EXPECT_EQ(progressReporter::signatureSetText(2, 3, 7, 48, 12.34),
            "linkage: signatures of size 2, set 3 of 7, system of 48 equations, 12.3 s elapsed");
  EXPECT_EQ(progressReporter::tuplesRemainingText(120, 2000, 1.0),
            "injector: 120 of 2000 tuples remaining, 1.0 s elapsed");
}

}  // namespace
