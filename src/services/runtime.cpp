#include "services/runtime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "services/figures.h"
#include "services/progress.h"

namespace {

// Standard error is the same open file as the report stream, standard output
// (both on one terminal, or 2>&1 into one log): a fatal message then appears
// once.
bool stderrIsReport(FILE* report) {
  struct stat out {}, err {};
  if (fstat(fileno(report), &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return false;
  return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

// The names of the result files this run has created, as C strings in static
// storage, so that the interrupt handler can remove them without allocating.
// A name is complete before the count covers it (release store, acquire load).
constexpr int kMaxResultFiles = 64;
constexpr size_t kMaxResultName = PATH_MAX;
char g_resultNames[kMaxResultFiles][kMaxResultName];
std::atomic<int> g_resultCount{0};
static_assert(std::atomic<int>::is_always_lock_free, "the interrupt handler reads the count");

// Set once the run stops on a fatal error: from then on nothing is written to
// the result files any more (they are being removed), and no second error is
// reported while the process ends.
volatile std::sig_atomic_t g_stopping = 0;

// The report stream of a quiet run (null: standard output).
FILE* g_reportStream = nullptr;

void removeResultFiles() {
  const int n = g_resultCount.load(std::memory_order_acquire);
  for (int i = 0; i < n; ++i) unlink(g_resultNames[i]);
}

// SIGINT and SIGTERM: remove this run's result files, then end by the same
// signal with its default action, so that the parent sees the signal (a shell
// reports 128 + its number). Only async-signal-safe calls: unlink, signal, raise.
extern "C" void onInterrupt(int sig) {
  removeResultFiles();
  std::signal(sig, SIG_DFL);
  std::raise(sig);  // blocked while the handler runs; delivered when it returns
}

sigset_t interruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Installed when the first result file is created; before that an interrupt
// has nothing to remove. A signal that was ignored when the run started (a
// job started in the background of a non-interactive shell) stays ignored.
void installInterruptHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
  }
}

// Records a name among the run's result files; false when it is already
// recorded. A name that does not fit the table ends the run before any file of
// that name is touched.
bool recordResultName(const char* name) {
  const int n = g_resultCount.load(std::memory_order_relaxed);
  for (int i = 0; i < n; ++i)
    if (std::strcmp(g_resultNames[i], name) == 0) return false;
  if (n == kMaxResultFiles || std::strlen(name) >= kMaxResultName) fatalMessage("File %s cannot be opened!\n", name);
  std::strcpy(g_resultNames[n], name);
  g_resultCount.store(n + 1, std::memory_order_release);
  return true;
}

// Ends the run on a failed write or close of a result file: one line naming
// the file and the system's reason, the result files removed, status 1. Called
// from inside the stream's write, so it ends the process with _exit rather
// than flushing the result streams once more.
[[noreturn]] void writeFailed(const char* name, int error) {
  sigset_t set = interruptSignals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
  g_stopping = 1;
  printFatalLine(("File " + std::string(name) + " cannot be written: " + std::strerror(error) + ".\n").c_str());
  removeResultFiles();
  std::fflush(stdout);
  if (g_reportStream) std::fflush(g_reportStream);
  _exit(1);
}

// A result stream: the C library's buffered stream over our own write and
// close, so that every failed write is seen the moment the buffer goes out,
// with its errno, and the bytes written are exactly those of the stream.
struct resultStream {
  int fd;
  std::string name;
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
  if (g_stopping) return static_cast<ssize_t>(size);  // the file is being removed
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
    if (result != 0 && error != EINTR && !g_stopping) writeFailed((*it)->name.c_str(), error);
    streams.erase(it);
    break;
  }
  return 0;
}

// A result stream still open when the program returns is closed here, with
// the same checks, before the C library's clean-up would flush it unchecked
// and leave its descriptor to the kernel.
void closeRemainingResultFiles() {
  while (!g_stopping && !openStreams().empty()) std::fclose(openStreams().back()->file);
}

FILE* openStream(const char* name, int flags, const char* mode, const char* failureLine) {
  sigset_t set = interruptSignals(), previous;
  // The name is recorded and the file created with interrupts held back, so
  // that an interrupt removes every file this run has created or replaced,
  // and no other.
  sigprocmask(SIG_BLOCK, &set, &previous);
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    std::atexit(closeRemainingResultFiles);
  }
  installInterruptHandlers();
  const bool newName = recordResultName(name);
  FILE* f = nullptr;
  const int fd = ::open(name, flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd >= 0) {
    auto stream = std::make_unique<resultStream>(resultStream{fd, name, nullptr});
    f = fopencookie(stream.get(), mode, cookie_io_functions_t{nullptr, streamWrite, nullptr, streamClose});
    if (f) {
      stream->file = f;
      openStreams().push_back(std::move(stream));
    } else {
      ::close(fd);
    }
  } else if (newName) {
    // Not created: a file of that name belongs to someone else.
    g_resultCount.store(g_resultCount.load(std::memory_order_relaxed) - 1, std::memory_order_release);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (!f) {
    if (failureLine) fatalMessage("%s", failureLine);
    fatalMessage("File %s cannot be opened!\n", name);
  }
  return f;
}

}  // namespace

FILE* openResultFile(const char* name) { return openStream(name, O_TRUNC, "w", nullptr); }

FILE* openResultFile(const char* name, const char* failureLine) { return openStream(name, O_TRUNC, "w", failureLine); }

void closeResultFile(FILE* file) {
  // fclose writes what is buffered (a failure ends the run in streamWrite) and
  // then closes the descriptor (a failure ends the run in streamClose).
  if (file) std::fclose(file);
}

FILE* reopenResultFileForAppend(FILE* open, const char* name) {
  closeResultFile(open);
  return openStream(name, O_APPEND, "a", nullptr);
}

void registerResultFile(const std::string& name) {
  sigset_t set = interruptSignals(), previous;
  sigprocmask(SIG_BLOCK, &set, &previous);
  installInterruptHandlers();
  recordResultName(name.c_str());
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

bool isResultFile(const std::string& name) {
  const int n = g_resultCount.load(std::memory_order_acquire);
  for (int i = 0; i < n; ++i)
    if (name == g_resultNames[i]) return true;
  return false;
}

void fatalExit() {
  sigset_t set = interruptSignals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
  g_stopping = 1;
  removeResultFiles();
  std::fflush(stdout);
  std::exit(1);
}

FILE* reportStream() { return g_reportStream ? g_reportStream : stdout; }

void beginQuietOutput() {
  if (g_reportStream) return;
  std::fflush(stdout);
  const int report = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  FILE* stream = report >= 0 && null >= 0 ? fdopen(report, "w") : nullptr;
  if (!stream || dup2(null, STDOUT_FILENO) < 0) {
    const int error = errno;
    if (stream) std::fclose(stream);
    else if (report >= 0) close(report);
    if (null >= 0) close(null);
    std::fprintf(stderr, "microanon: --quiet: standard output cannot be silenced (%s); it stays complete.\n",
                 std::strerror(error));
    return;
  }
  close(null);
  // A terminal sees each summary line as it comes, as it would on standard output.
  if (isatty(report) == 1) setvbuf(stream, nullptr, _IOLBF, BUFSIZ);
  g_reportStream = stream;
}

void printFatalLine(const char* text) {
  FILE* report = reportStream();
  std::fputs(text, report);
  if (stderrIsReport(report)) return;
  std::fflush(report);
  std::fputs(text, stderr);
}

void fatalMessage(const char* format, ...) {
  // A quiet run may show the live progress line on the terminal its message goes to.
  if (g_reportStream) runProgress().clear();
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  printFatalLine(text.c_str());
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
