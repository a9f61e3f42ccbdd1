/*
 * Runs the harness binary as a shell command in a temporary folder and compares what it prints and
 * writes with expected files of the source tree. Tests fill a scratchDir with write or copyFrom,
 * start the program through runIn or its wrappers, and pass the result to the expect functions.
 * MICROANON_BIN and MICROANON_SOURCE_DIR must be string literals defined on the compile line. Run
 * times differ between runs, so they are masked or checked by their form.
 */
#include "support/harness.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

scratchDir::scratchDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "microanon-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable string, and path_ is taken
  // from it afterwards.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

scratchDir::~scratchDir() {
  std::error_code ec;
  // The overload with an error code does not throw, which matters in a destructor, where an
  // exception would end the program.
  std::filesystem::remove_all(path_, ec);
}

void scratchDir::write(const std::string& name, const std::string& content) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out << content;
}

// A file that cannot be opened reads as empty text; readFileOrMissing tells the two cases apart.
std::string scratchDir::read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool scratchDir::exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

void scratchDir::copyFrom(const std::string& sourceFolder) const {
  // Subfolders are skipped. copy_file throws when the target exists, so two source folders with a
  // file name in common cannot both be copied here.
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(MICROANON_SOURCE_DIR) / sourceFolder))
    if (e.is_regular_file()) std::filesystem::copy_file(e.path(), path_ / e.path().filename());
}

commandResult runIn(const std::filesystem::path& folder, const std::string& command) {
  // The command runs only if the cd succeeds. It is passed to the shell as it stands, which lets
  // runHarnessIn add a redirection.
  const std::string line = "cd '" + folder.string() + "' && " + command;
  commandResult r;
  FILE* p = popen(line.c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.output.append(buffer, n);
  const int st = pclose(p);
  // An exit code of 3 gives 3. A shell ended by a signal gives -1, the same status as a command
  // that could not be started.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

commandResult runHarness(const scratchDir& dir) { return runIn(dir.path(), std::string("'") + MICROANON_BIN + "'"); }

commandResult runHarnessIn(const std::filesystem::path& folder, const std::string& arguments, std::string& errors) {
  // The folder should be an absolute path, because the shell resolves the redirection after the
  // cd.
  const std::filesystem::path errorFile = folder / ".stderr";
  const commandResult r =
      runIn(folder, std::string("'") + MICROANON_BIN + "' " + arguments + " 2>'" + errorFile.string() + "'");
  // Read before the file is removed below. The shell creates the file even if nothing is written
  // to it, so a quiet run gives empty text instead of the missing marker.
  errors = readFileOrMissing(errorFile);
  std::error_code ignored;
  std::filesystem::remove(errorFile, ignored);
  return r;
}

std::string readFileOrMissing(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string maskTimes(const std::string& text) {
  static const std::regex times("(User|System) time : [0-9.]+ seconds");
  return std::regex_replace(text, times, "$1 time : TIME seconds");
}

std::string readSourceFile(const std::string& relativePath) {
  std::ifstream in(std::filesystem::path(MICROANON_SOURCE_DIR) / relativePath, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Values are identified by their position alone, so the order of these lines is the file format. A
// negative senAttr selects the last attribute: with 5 attributes, 4 is written.
std::string confText(const confFields& f) {
  std::ostringstream s;
  s << f.k << "\n"
    << f.noOfTuple << "\n"
    << f.noOfAttr << "\n"
    << f.dataFile << "\n"
    << f.domainFile << "\n"
    << f.genFile << "\n"
    << f.outputFile << "\n"
    << f.alpha << "\n1\n"
    << (f.senAttr < 0 ? f.noOfAttr - 1 : f.senAttr) << "\n"
    << f.senLow << "\n"
    << f.senHigh << "\n\n"
    << f.l << "\n"
    << f.senSetFile << "\n"
    << f.selectivity << "\n"
    << f.noOfQuery << "\n"
    << f.queryDimension << "\n"
    << f.epsilon << "\n"
    << f.delta << "\n"
    << f.ruleConfidence << "\n"
    << f.supportConfidence << "\n"
    << f.mode << "\n";
  return s.str();
}

// Empty lines inside the text are kept, but a final line break adds none: "a", an empty line and
// "b" give three entries.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string lastLine(const std::string& text) {
  const std::vector<std::string> lines = splitLines(text);
  return lines.empty() ? std::string() : lines.back();
}

void expectLinkageFilesMatch(const scratchDir& dir, const commandResult& run, const std::string& fixture) {
  // EXPECT lets the comparison go on after a difference, so one run reports every file that
  // deviates.
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(maskTimes(run.output), readSourceFile(fixture + "/expected_stdout.txt"));
  EXPECT_EQ(maskTimes(dir.read("debug.txt")), readSourceFile(fixture + "/expected_debug.txt"));
  EXPECT_EQ(dir.read("violate.txt"), readSourceFile(fixture + "/expected_violate.txt"));
  EXPECT_EQ(dir.read("violateStat.txt"), readSourceFile(fixture + "/expected_violateStat.txt"));
  // Times cannot be compared, so the form is: two pairs with six decimals, each followed by an
  // empty line. The second number of a pair may be negative. regex_match must cover the whole
  // file, so a third pair fails.
  static const std::regex timeFile("([0-9]+\\.[0-9]{6}\n-?[0-9]+\\.[0-9]{6}\n\n){2}");
  EXPECT_TRUE(std::regex_match(dir.read("time.txt"), timeFile)) << dir.read("time.txt");
}

void expectReportFilesMatch(const scratchDir& dir, const commandResult& run, const std::string& fixture) {
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(maskTimes(run.output), readSourceFile(fixture + "/expected_stdout.txt"));
  EXPECT_EQ(dir.read("error.txt"), readSourceFile(fixture + "/expected_error.txt"));
  EXPECT_EQ(maskTimes(dir.read("debug.txt")), readSourceFile(fixture + "/expected_debug.txt"));
  static const std::regex timeFile("([0-9]+\\.[0-9]{6}\n-?[0-9]+\\.[0-9]{6}\n\n){3}");
  EXPECT_TRUE(std::regex_match(dir.read("time.txt"), timeFile)) << dir.read("time.txt");
}

std::string expectedStdoutThrough(const std::string& fixture, const std::string& line) {
  const std::string all = readSourceFile(fixture + "/expected_stdout.txt");
  const size_t at = all.find(line);
  EXPECT_NE(at, std::string::npos) << line;
  // When the line is not found, npos + 1 wraps round to 0 and the result is empty, with the
  // failure already recorded above.
  return all.substr(0, all.find('\n', at) + 1);
}
