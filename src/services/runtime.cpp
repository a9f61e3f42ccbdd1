#include "services/runtime.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "services/figures.h"
#include "services/progress.h"
#include "services/runEnding.h"
#include "services/safeFiles.h"

namespace {

// The names of the result files this run has created, as C strings in static
// storage, so that a crash handler can remove them without allocating. A name
// is complete before the count covers it (release store, acquire load).
constexpr int kMaxResultFiles = 64;
constexpr size_t kMaxResultName = PATH_MAX;
char g_resultNames[kMaxResultFiles][kMaxResultName];
std::atomic<int> g_resultCount{0};
static_assert(std::atomic<int>::is_always_lock_free, "the crash handler reads the count");

// Held while a name is recorded and its file created, and taken for good by
// the thread that ends the run before it removes the files: no result file
// can then appear after the removal.
std::mutex g_registry;

// The folder's lock file, held for the run (see runLock.h).
char g_lockPath[kMaxResultName];
std::atomic<int> g_lockFd{-1};

// Set by the first thread that ends the run on a failure or a signal.
std::atomic<bool> g_ending{false};
// Standard output has failed: messages go to standard error from then on.
std::atomic<bool> g_stdoutBroken{false};

void unlinkResultNames() {
  const int n = g_resultCount.load(std::memory_order_acquire);
  for (int i = 0; i < n; ++i) unlink(g_resultNames[i]);
}

void unlinkLockFile() {
  const int fd = g_lockFd.exchange(-1);
  if (fd < 0) return;
  unlink(g_lockPath);  // before the lock goes with the descriptor
  close(fd);
}

// A thread that finds the end already claimed waits for the process to end:
// the claiming thread removes the files and exits.
[[noreturn]] void waitForTheEnd() {
  for (;;) pause();
}

[[noreturn]] void endWithStatus1() {
  runEnding_removeFilesForGood();
  std::fflush(stderr);
  _exit(1);
}

// Ends the run on a failed write or close of a result file: one line naming
// the file and the system's reason, the result files removed, status 1. Called
// from inside the stream's write (on whatever thread wrote), so it ends the
// process with _exit rather than flushing the result streams once more.
[[noreturn]] void writeFailed(const char* name, int error) {
  if (!runEnding_claim()) waitForTheEnd();
  char line[kMaxResultName + 128];
  std::snprintf(line, sizeof line, "File %s cannot be written: %s.\n", name, std::strerror(error));
  runEnding_reportLine(line);
  endWithStatus1();
}

// The report stream of a quiet run (null: standard output).
FILE* g_reportStream = nullptr;

// The descriptors of checked standard output and of a quiet run's report stream.
int g_standardOutput = STDOUT_FILENO;
int g_reportDescriptor = -1;

// Standard output cannot be written (a closed pipe, a full disk): the run
// cannot report, so it ends as on any failed write, its line on standard error.
// The cookie is the descriptor written to.
ssize_t standardOutputWrite(void* cookie, const char* buffer, size_t size) {
  const int fd = *static_cast<const int*>(cookie);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      g_stdoutBroken = true;
      // Ending already, or about to: nothing more reaches standard output.
      // (Waiting here would hold the stream that the ending thread flushes.)
      if (!runEnding_claim()) return 0;
      char line[256];
      std::snprintf(line, sizeof line, "Standard output cannot be written: %s.\n", std::strerror(error));
      runEnding_reportLine(line, true);
      endWithStatus1();
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(size);
}

// A result stream: the C library's buffered stream over our own write and
// close, so that every failed write is seen the moment the buffer goes out,
// with its errno, and the bytes written are exactly those of the stream.
struct resultStream {
  int fd;
  std::string name;  // as messages call it: for a temporary, the path it is renamed to
  FILE* file;
};

// Every result stream not yet closed, however it is closed (closeResultFile or
// a plain fclose): the close callback takes it off this list.
std::vector<std::unique_ptr<resultStream>>& openStreams() {
  static std::vector<std::unique_ptr<resultStream>> streams;
  return streams;
}

ssize_t streamWrite(void* cookie, const char* buffer, size_t size) {
  const resultStream& s = *static_cast<resultStream*>(cookie);
  if (g_ending) return static_cast<ssize_t>(size);  // the file is being removed
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(s.fd, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) writeFailed(s.name.c_str(), n < 0 ? errno : EIO);
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(size);
}

int streamClose(void* cookie) {
  auto& streams = openStreams();
  for (auto it = streams.begin(); it != streams.end(); ++it) {
    if (it->get() != cookie) continue;
    const int result = ::close((*it)->fd);
    const int error = errno;
    if (result != 0 && error != EINTR && !g_ending) writeFailed((*it)->name.c_str(), error);
    streams.erase(it);
    break;
  }
  return 0;
}

// A result stream still open when the run ends is closed here, with the same
// checks, before the C library's clean-up would flush it unchecked and leave
// its descriptor to the kernel.
void closeRemainingResultFiles() {
  while (!g_ending && !openStreams().empty()) std::fclose(openStreams().back()->file);
}

// Records a name among the run's result files; false when it is already
// recorded. A name that does not fit the table ends the run before any file of
// that name is touched. Called with the registry's lock held.
bool recordResultName(const char* name, std::string& problem) {
  const int n = g_resultCount.load(std::memory_order_relaxed);
  for (int i = 0; i < n; ++i)
    if (std::strcmp(g_resultNames[i], name) == 0) return false;
  if (n == kMaxResultFiles || std::strlen(name) >= kMaxResultName) {
    problem = std::string("File ") + name + " cannot be opened!\n";
    return false;
  }
  std::strcpy(g_resultNames[n], name);
  g_resultCount.store(n + 1, std::memory_order_release);
  return true;
}

void forgetLastResultName() {
  g_resultCount.store(g_resultCount.load(std::memory_order_relaxed) - 1, std::memory_order_release);
}

FILE* wrapDescriptor(int fd, const char* name, const char* mode) {
  auto stream = std::make_unique<resultStream>(resultStream{fd, name, nullptr});
  FILE* f = fopencookie(stream.get(), mode, cookie_io_functions_t{nullptr, streamWrite, nullptr, streamClose});
  if (!f) {
    ::close(fd);
    return nullptr;
  }
  stream->file = f;
  openStreams().push_back(std::move(stream));
  return f;
}

// Why a name cannot take a result file, for the message line: a link, a
// folder, a FIFO, ... (empty when the open failed for the system's reason).
std::string notARegularFile(const char* name) {
  const nameKind kind = nameKindOf(name);
  if (kind == nameKind::absent || kind == nameKind::regularFile) return {};
  return std::string("File ") + name + " is " + nameKind_describe(kind) +
         "; result files are written only as regular files of their own, so it is left as it is.\n";
}

enum class opening { fresh, append, temporary };

// Opens a result file: recorded among the run's result files before it is
// created, so that a stop at any moment removes every file this run has
// created or replaced, and no other. Never follows a link and never opens
// anything but a regular file; an existing regular file is replaced by a new
// one, so that any other name it has keeps its content.
FILE* openStream(const char* name, opening how, const char* failureLine, std::string* temporaryName) {
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    std::atexit(closeRemainingResultFiles);
  }
  std::string problem;
  FILE* f = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_registry);
    std::string temporary;
    int fd = -1;
    if (how == opening::temporary) {
      // The fresh name is unknown before it is created: made first, recorded
      // at once (a stop in between leaves at most an empty NAME.XXXXXX.partial).
      fd = createTemporaryBeside(name, temporary);
      if (fd >= 0 && !recordResultName(temporary.c_str(), problem) && !problem.empty()) {
        ::close(fd);
        ::unlink(temporary.c_str());
        fd = -1;
      }
    } else {
      const bool newName = recordResultName(name, problem);
      if (problem.empty()) {
        fd = how == opening::fresh ? createFreshFile(name)
                                   : ::open(name, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
          ::close(fd);
          fd = -1;
        }
        // Not created: what stands under the name is not this run's.
        if (fd < 0 && newName) forgetLastResultName();
      }
    }
    if (fd >= 0) {
      f = wrapDescriptor(fd, name, how == opening::append ? "a" : "w");
      if (f && temporaryName) *temporaryName = temporary;
    } else if (problem.empty()) {
      problem = notARegularFile(name);
    }
  }
  if (!f) {
    if (!problem.empty())
      fatalMessage("%s", problem.c_str());
    else if (failureLine)
      fatalMessage("%s", failureLine);
    else
      fatalMessage("File %s cannot be opened!\n", name);
  }
  return f;
}

}  // namespace

bool runEnding_claim() { return !g_ending.exchange(true); }

void runEnding_removeFilesForGood() {
  g_registry.lock();  // never released: the process ends
  unlinkResultNames();
  unlinkLockFile();
}

void runEnding_removeFilesFromHandler() {
  unlinkResultNames();
  const int fd = g_lockFd.load();
  if (fd >= 0) unlink(g_lockPath);
}

namespace {
// Standard error is the same open file as the report stream (both on one
// terminal, or 2>&1 into one log): a fatal message then appears once.
bool stderrIsReport() {
  const int report = g_reportStream ? g_reportDescriptor : g_standardOutput;
  struct stat out {
  }, err{};
  if (fstat(report, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return false;
  return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}
}  // namespace

void runEnding_reportLine(const char* line, bool stdoutLocked) {
  FILE* const report = reportStream();
  if (!g_stdoutBroken) {
    if (!stdoutLocked) flockfile(report);
    // What the run printed before, so that a log ends with the reason (in a
    // quiet run standard output goes to the null device).
    if (report != stdout) std::fflush(stdout);
    fflush_unlocked(report);
    if (!g_stdoutBroken) {
      fputs_unlocked(line, report);
      fflush_unlocked(report);
    }
    if (!stdoutLocked) funlockfile(report);
  }
  if (g_stdoutBroken || !stderrIsReport()) {
    const ssize_t ignored = ::write(STDERR_FILENO, line, std::strlen(line));
    (void)ignored;
  }
}

void printFatalLine(const char* text) { runEnding_reportLine(text); }

bool isResultFile(const std::string& name) {
  const int n = g_resultCount.load(std::memory_order_acquire);
  for (int i = 0; i < n; ++i)
    if (name == g_resultNames[i]) return true;
  return false;
}

void runEnding_adoptLockFile(const char* path, int fd) {
  std::snprintf(g_lockPath, sizeof g_lockPath, "%s", path);
  g_lockFd.store(fd);
}

void runEnding_releaseLockFile() { unlinkLockFile(); }

void installCheckedStandardOutput() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::fflush(stdout);
  FILE* checked =
      fopencookie(&g_standardOutput, "w", cookie_io_functions_t{nullptr, standardOutputWrite, nullptr, nullptr});
  if (!checked) return;  // no memory for a stream: standard output stays unchecked
  // Buffered as the C library buffers standard output: by line on a terminal.
  if (isatty(STDOUT_FILENO) == 1)
    std::setvbuf(checked, nullptr, _IOLBF, BUFSIZ);
  else
    std::setvbuf(checked, nullptr, _IOFBF, BUFSIZ);
  stdout = checked;
}

FILE* openResultFile(const char* name) { return openStream(name, opening::fresh, nullptr, nullptr); }

FILE* openResultFile(const char* name, const char* failureLine) {
  return openStream(name, opening::fresh, failureLine, nullptr);
}

FILE* openTemporaryResultFile(const std::string& path, std::string& temporaryName, const char* failureLine) {
  return openStream(path.c_str(), opening::temporary, failureLine, &temporaryName);
}

FILE* openDeviceResultFile(const std::string& path) {
  // Opening is what the run is asked to do here (a FIFO waits for its reader).
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) fatalMessage("File %s cannot be opened!\n", path.c_str());
  struct stat st {};
  if (fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    ::close(fd);
    fatalMessage("File %s cannot be opened!\n", path.c_str());
  }
  FILE* f = wrapDescriptor(fd, path.c_str(), "w");
  if (!f) fatalMessage("File %s cannot be opened!\n", path.c_str());
  return f;
}

void closeResultFile(FILE* file) {
  // fclose writes what is buffered (a failure ends the run in streamWrite) and
  // then closes the descriptor (a failure ends the run in streamClose).
  if (file) std::fclose(file);
}

FILE* reopenResultFileForAppend(FILE* open, const char* name) {
  closeResultFile(open);
  return openStream(name, opening::append, nullptr, nullptr);
}

void registerResultFile(const std::string& name) {
  std::string problem;
  {
    std::lock_guard<std::mutex> lock(g_registry);
    recordResultName(name.c_str(), problem);
  }
  if (!problem.empty()) fatalMessage("%s", problem.c_str());
}

std::string resultNameProblem(const std::string& name) { return notARegularFile(name.c_str()); }

void finishRun() {
  closeRemainingResultFiles();
  // Standard output is part of the result: a failure to write it now still
  // removes the files (standardOutputWrite).
  std::fflush(stdout);
  if (g_reportStream) std::fflush(g_reportStream);
  {
    std::lock_guard<std::mutex> lock(g_registry);
    g_resultCount.store(0, std::memory_order_release);  // the results stand
  }
  runEnding_releaseLockFile();
}

FILE* reportStream() { return g_reportStream ? g_reportStream : stdout; }

void beginQuietOutput() {
  if (g_reportStream) return;
  std::fflush(stdout);
  g_reportDescriptor = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  FILE* stream =
      g_reportDescriptor >= 0 && null >= 0
          ? fopencookie(&g_reportDescriptor, "w", cookie_io_functions_t{nullptr, standardOutputWrite, nullptr, nullptr})
          : nullptr;
  if (!stream || dup2(null, STDOUT_FILENO) < 0) {
    const int error = errno;
    if (stream) std::fclose(stream);
    if (g_reportDescriptor >= 0) close(g_reportDescriptor);
    if (null >= 0) close(null);
    std::fprintf(stderr, "microanon: --quiet: standard output cannot be silenced (%s); it stays complete.\n",
                 std::strerror(error));
    return;
  }
  close(null);
  // A terminal sees each summary line as it comes, as it would on standard output.
  std::setvbuf(stream, nullptr, isatty(g_reportDescriptor) == 1 ? _IOLBF : _IOFBF, BUFSIZ);
  g_reportStream = stream;
}

void fatalExit() {
  if (!runEnding_claim()) waitForTheEnd();
  runEnding_reportLine("");
  endWithStatus1();
}

void fatalMessage(const char* format, ...) {
  if (!runEnding_claim()) waitForTheEnd();
  // A quiet run may show the live progress line on the terminal its message goes to.
  if (g_reportStream) runProgress().clear();
  // Formatted without allocating: the stop may be for want of memory.
  static char line[16384];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n >= static_cast<int>(sizeof line)) std::memcpy(line + sizeof line - 5, "...\n", 5);
  runEnding_reportLine(line);
  endWithStatus1();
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

void recordTimes(const char* span, timePair times) {
  const std::string prefix = std::string("times.") + span;
  recordMeasure(prefix + ".user", times.user);
  recordMeasure(prefix + ".system", times.system);
}

namespace {
thread_local FILE* t_progressStream = nullptr;
}  // namespace

FILE* progressStream() { return t_progressStream ? t_progressStream : stdout; }

progressRedirect::progressRedirect(FILE* stream) : previous_(t_progressStream) { t_progressStream = stream; }

progressRedirect::~progressRedirect() { t_progressStream = previous_; }
