// The replacement of an earlier import: whichever rename fails, the folder afterwards holds
// exactly what it held before (or does not exist, when the import created it).
#include "importer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <map>

#include "support/harness.h"

namespace fs = std::filesystem;
using microanon_import::writeOutputs;

namespace {

using fileList = std::vector<std::pair<std::string, std::string>>;

std::map<std::string, std::string> contents(const fs::path& folder) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    found[entry.path().filename().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return found;
}

// Renames through std::filesystem, except that call number `failAt` (from 0) fails.
struct failingRename {
  int failAt;
  int* calls;
  void operator()(const fs::path& from, const fs::path& to, std::error_code& ec) const {
    if ((*calls)++ == failAt) {
      ec = std::make_error_code(std::errc::io_error);
      return;
    }
    fs::rename(from, to, ec);
  }
};

const fileList kOld = {{"data.txt", "old data"}, {"conf.txt", "old conf"}};
// The new import replaces both files and adds one the earlier import lacked.
const fileList kNew = {{"data.txt", "new data"}, {"gen.txt", "new gen"}, {"conf.txt", "new conf"}};

TEST(WriteOutputs, AFailedRenameLeavesTheEarlierImportAsItWas) {
  // A successful replacement: 2 files moved aside, 3 new files placed.
  int calls = 0;
  {
    scratchDir dir;
    const fs::path out = dir.path() / "out";
    std::string error;
    ASSERT_TRUE(writeOutputs(out.string(), kOld, error)) << error;
    ASSERT_TRUE(writeOutputs(out.string(), kNew, error, failingRename{-1, &calls})) << error;
    EXPECT_EQ(contents(out), (std::map<std::string, std::string>(kNew.begin(), kNew.end())));
  }
  ASSERT_EQ(calls, 5);
  for (int failAt = 0; failAt < calls; ++failAt) {
    scratchDir dir;
    const fs::path out = dir.path() / "out";
    std::string error;
    ASSERT_TRUE(writeOutputs(out.string(), kOld, error)) << error;
    int count = 0;
    EXPECT_FALSE(writeOutputs(out.string(), kNew, error, failingRename{failAt, &count}));
    EXPECT_NE(error.find(std::string("(").append(std::make_error_code(std::errc::io_error).message()).append(")")), std::string::npos) << error;
    EXPECT_EQ(contents(out), (std::map<std::string, std::string>(kOld.begin(), kOld.end())))
        << "rename " << failAt << " failed";
  }
  // Into a folder of its own: a failure removes the folder again.
  for (int failAt = 0; failAt < 3; ++failAt) {
    scratchDir dir;
    const fs::path out = dir.path() / "fresh";
    std::string error;
    int count = 0;
    EXPECT_FALSE(writeOutputs(out.string(), kNew, error, failingRename{failAt, &count}));
    EXPECT_FALSE(fs::exists(out)) << "rename " << failAt << " failed";
  }
}

// A signal in the middle of the replacement (here raised by the rename in the
// middle of it) takes effect only once the new import stands whole: the tool
// then ends by that signal, and the folder holds the new files and nothing else.
TEST(WriteOutputs, ASignalDuringTheReplacementLeavesTheNewImportWhole) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (int raiseAt = 0; raiseAt < 5; ++raiseAt) {
      SCOPED_TRACE(std::to_string(sig) + " at rename " + std::to_string(raiseAt));
      scratchDir dir;
      const fs::path out = dir.path() / "out";
      std::string error;
      ASSERT_TRUE(writeOutputs(out.string(), kOld, error)) << error;
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        int calls = 0;
        const auto interrupting = [&](const fs::path& from, const fs::path& to, std::error_code& ec) {
          if (calls++ == raiseAt) raise(sig);
          fs::rename(from, to, ec);
        };
        std::string childError;
        _exit(writeOutputs(out.string(), kNew, childError, interrupting) ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), sig);
      EXPECT_EQ(contents(out), (std::map<std::string, std::string>(kNew.begin(), kNew.end())));
    }
  }
}

}  // namespace
