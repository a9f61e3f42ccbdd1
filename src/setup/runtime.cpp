/*
 * Keeps a list of the result files the run has opened, so that a fatal stop can delete them. The
 * open functions add a name only once its file is open, and fatalExit() removes every listed file
 * before it ends the process with status 1. The rest takes CPU-time snapshots, prints their
 * differences, and holds a progress stream for each thread.
 */
#include "setup/runtime.h"

#include <sys/resource.h>

#include <cstdarg>
#include <cstdlib>
#include <vector>

namespace {
std::vector<std::string>& createdFiles() {
  static std::vector<std::string> files;
  return files;
}
}  // namespace

FILE* openResultFile(const char* name, const char* failureLine) {
  FILE* f = std::fopen(name, "w");
  if (!f) {
    // Printed as it stands, so the line must bring its own newline and a percent sign in it has no
    // special meaning.
    std::fputs(failureLine, stdout);
    fatalExit();
  }
  createdFiles().emplace_back(name);
  return f;
}

FILE* openResultFile(const char* name) {
  FILE* f = std::fopen(name, "w");
  if (!f) {
    std::printf("File %s cannot be opened!\n", name);
    fatalExit();
  }
  createdFiles().emplace_back(name);
  return f;
}

void closeResultFile(FILE* file) {
  if (file) std::fclose(file);
}

FILE* reopenResultFileForAppend(FILE* open, const char* name) {
  // Closing first writes out what the old stream still buffers, so the appended text lands after
  // it.
  if (open) std::fclose(open);
  FILE* f = std::fopen(name, "a");
  if (!f) {
    std::printf("File %s cannot be opened!\n", name);
    fatalExit();
  }
  bool known = false;
  for (const std::string& n : createdFiles()) known = known || n == name;
  if (!known) createdFiles().emplace_back(name);
  return f;
}

void fatalExit() {
  // std::exit runs no destructors of local objects, so the files have to be removed here by name.
  for (const std::string& name : createdFiles()) std::remove(name.c_str());
  createdFiles().clear();
  std::fflush(stdout);
  std::exit(1);
}

void fatalMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  fatalExit();
}

timeSnapshot takeSnapshot() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  timeSnapshot s;
  s.userSeconds = usage.ru_utime.tv_sec;
  s.userMicroseconds = usage.ru_utime.tv_usec;
  s.systemSeconds = usage.ru_stime.tv_sec;
  s.systemMicroseconds = usage.ru_stime.tv_usec;
  return s;
}

float userTimeBetween(const timeSnapshot& from, const timeSnapshot& to) {
  // The microsecond part may be negative: from 1 s 900000 to 3 s 100000 gives 2 - 0.8 = 1.2
  // seconds.
  return static_cast<float>((to.userSeconds - from.userSeconds) + (to.userMicroseconds - from.userMicroseconds) * 1e-6);
}

float systemTimeBetween(const timeSnapshot& from, const timeSnapshot& to) {
  return static_cast<float>((to.systemSeconds - from.systemSeconds) +
                            (to.systemMicroseconds - from.systemMicroseconds) * 1e-6);
}

void printTimeLines(FILE* stream, float userTime, float systemTime) {
  std::fprintf(stream, "User time : %f seconds\n", userTime);
  std::fprintf(stream, "System time : %f seconds\n\n", systemTime);
}

void printExecutionTimeBlock(FILE* stream, float userTime, float systemTime) {
  std::fprintf(stream, "Execution Time\n");
  std::fprintf(stream, "--------------\n");
  printTimeLines(stream, userTime, systemTime);
}

void writeTimeFile(std::initializer_list<timePair> spans) {
  FILE* timeFile = openResultFile("time.txt");
  for (const timePair& span : spans) {
    std::fprintf(timeFile, "%.6f\n", span.user);
    std::fprintf(timeFile, "%.6f\n\n", span.system);
  }
  closeResultFile(timeFile);
}

namespace {
thread_local FILE* t_progressStream = nullptr;
}  // namespace

FILE* progressStream() { return t_progressStream ? t_progressStream : stdout; }

// Redirects nest: each one remembers the stream it replaced. They must end in reverse order, on
// the thread that created them.
progressRedirect::progressRedirect(FILE* stream) : previous_(t_progressStream) { t_progressStream = stream; }

progressRedirect::~progressRedirect() { t_progressStream = previous_; }
