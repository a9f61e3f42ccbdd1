#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A fresh temporary working folder, removed when the object goes away.
class scratchDir {
 public:
  scratchDir();
  ~scratchDir();
  scratchDir(const scratchDir&) = delete;
  scratchDir& operator=(const scratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Copies every file of a folder of the source tree (relative to the
  // repository root) into this folder.
  void copyFrom(const std::string& sourceFolder) const;

 private:
  std::filesystem::path path_;
};

struct commandResult {
  int status = -1;     // exit status
  std::string output;  // standard output
};

// Runs a command line in a folder and captures its standard output.
commandResult runIn(const std::filesystem::path& folder, const std::string& command);

// Runs the harness (build/microanon) in the folder.
commandResult runHarness(const scratchDir& dir);

// Runs the harness in `folder` with the command-line tail `arguments`; its
// standard error goes to `errors` (through a file that is removed after).
commandResult runHarnessIn(const std::filesystem::path& folder, const std::string& arguments, std::string& errors);

// The contents of a file, or "<missing>" when it cannot be read.
std::string readFileOrMissing(const std::filesystem::path& path);

// The text with the numbers of its "User time : %f seconds" and "System time"
// lines replaced by TIME, so that runs compare byte for byte.
std::string maskTimes(const std::string& text);

// The lines of a text, without their line breaks.
std::vector<std::string> splitLines(const std::string& text);

// The last line of a text, "" for none.
std::string lastLine(const std::string& text);

// Checks the files of a finished linkage run in `dir` against the fixture's
// expected files: standard output and debug.txt with their times masked,
// violate.txt and violateStat.txt byte for byte, and a time.txt of two
// (user, system) pairs.
void expectLinkageFilesMatch(const scratchDir& dir, const commandResult& run, const std::string& fixture);

// Checks the files of a finished evaluation report in `dir` against the
// fixture's expected files: standard output and debug.txt with their times
// masked, error.txt byte for byte, and a time.txt of three (user, system)
// pairs.
void expectReportFilesMatch(const scratchDir& dir, const commandResult& run, const std::string& fixture);

// A fixture's expected standard output up to and including the line that
// starts with `line`.
std::string expectedStdoutThrough(const std::string& fixture, const std::string& line);

// Contents of a file of the source tree (relative to the repository root).
std::string readSourceFile(const std::string& relativePath);

// A conventional conf.txt for one sensitive attribute; fields as named by the
// configuration record.
struct confFields {
  int k = 2, noOfTuple = 0, noOfAttr = 0;
  std::string dataFile = "data.txt", domainFile = "domain.txt", genFile = "gen.txt", outputFile = "output.txt";
  std::string alpha = "0.5";
  int senAttr = -1;  // -1: the last attribute
  int senLow = 0, senHigh = 0;
  int l = 2;
  std::string senSetFile = "senset.txt";
  std::string selectivity = "0.5";
  int noOfQuery = 10, queryDimension = 2;
  std::string epsilon = "0.5", delta = "1", ruleConfidence = "0.95", supportConfidence = "0.9";
  int mode = 31;
};
std::string confText(const confFields& f);
