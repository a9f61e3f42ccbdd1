#include "services/signals.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <thread>

#include "services/runEnding.h"
#include "services/runtime.h"

namespace {

// Signals whose default action ends the process and that arrive from outside.
const int kEnding[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,  SIGALRM,
                       SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};
// Signals of a fault of the process itself.
const int kCrash[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};

struct sigaction g_previousCrashAction[NSIG];

bool ignoredAtStart(int sig) {
  struct sigaction old {};
  return sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

sigset_t endingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEnding)
    if (!ignoredAtStart(sig)) sigaddset(&set, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
    if (!ignoredAtStart(sig)) sigaddset(&set, sig);
  return set;
}

[[noreturn]] void endBySignal(int sig) {
  std::signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  _exit(128 + sig);  // not reached: the default action ends the process
}

// The watcher's end of the run: the line after what standard output holds,
// then the files, then the signal. A main thread stuck writing standard output
// (a pipe nobody reads) holds its lock; after a second the line goes to
// standard error instead, so that the signal still ends the run.
void onEndingSignal(int sig) {
  if (!runEnding_claim()) return;  // a failure is ending the run already
  char line[160];
  std::snprintf(line, sizeof line, "Interrupted by %s; the run's result files are removed.\n", signalName(sig));
  bool locked = false;
  FILE* const report = reportStream();
  for (int attempt = 0; attempt < 100 && !(locked = ftrylockfile(report) == 0); ++attempt) {
    const timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  if (locked) {
    runEnding_reportLine(line, true);  // the stream stays locked: nothing follows the line
  } else {
    const ssize_t ignored = write(STDERR_FILENO, line, std::strlen(line));
    (void)ignored;
  }
  runEnding_removeFilesForGood();
  endBySignal(sig);
}

// Where no watcher thread could be started: the same end from a handler, with
// only async-signal-safe calls (the line then goes to standard error, since
// standard output's buffer cannot be touched here).
extern "C" void onEndingSignalInHandler(int sig) {
  if (runEnding_claim()) {
    char line[160] = "Interrupted by ";
    std::strcat(line, signalName(sig));
    std::strcat(line, "; the run's result files are removed.\n");
    const ssize_t ignored = write(STDERR_FILENO, line, std::strlen(line));
    (void)ignored;
    runEnding_removeFilesFromHandler();
  }
  std::signal(sig, SIG_DFL);
  raise(sig);
}

extern "C" void onCrash(int sig, siginfo_t* info, void*) {
  runEnding_removeFilesFromHandler();
  char line[160] = "microanon: ";
  std::strcat(line, signalName(sig));
  std::strcat(line, "; the run's result files are removed.\n");
  const ssize_t ignored = write(STDERR_FILENO, line, std::strlen(line));
  (void)ignored;
  // The handler that was there before (the default, or a sanitizer's) takes it
  // from here: a fault happens again when this returns, a sent signal is sent again.
  sigaction(sig, &g_previousCrashAction[sig], nullptr);
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

}  // namespace

const char* signalName(int sig) {
  switch (sig) {
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    case SIGQUIT:
      return "SIGQUIT";
    case SIGTERM:
      return "SIGTERM";
    case SIGUSR1:
      return "SIGUSR1";
    case SIGUSR2:
      return "SIGUSR2";
    case SIGALRM:
      return "SIGALRM";
    case SIGVTALRM:
      return "SIGVTALRM";
    case SIGPROF:
      return "SIGPROF";
    case SIGXCPU:
      return "SIGXCPU";
    case SIGIO:
      return "SIGIO";
    case SIGPWR:
      return "SIGPWR";
    case SIGSTKFLT:
      return "SIGSTKFLT";
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    case SIGSYS:
      return "SIGSYS";
    default:
      break;
  }
  static thread_local char other[32];
  std::snprintf(other, sizeof other, "signal %d", sig);
  return other;
}

void installSignalHandling() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  for (int sig : kCrash) {
    struct sigaction action {};
    action.sa_sigaction = onCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    sigaction(sig, &action, &g_previousCrashAction[sig]);
  }
  const sigset_t ending = endingSet();
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  try {
    std::thread([ending] {
      for (;;) {
        int sig = 0;
        if (sigwait(&ending, &sig) == 0) onEndingSignal(sig);
      }
    }).detach();
  } catch (const std::exception&) {  // no thread (a tight address-space limit): handlers instead
    pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sigismember(&ending, sig) != 1) continue;
      struct sigaction action {};
      action.sa_handler = onEndingSignalInHandler;
      sigfillset(&action.sa_mask);
      sigaction(sig, &action, nullptr);
    }
  }
}
