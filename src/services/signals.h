#pragma once

// What a signal does to a run. Installed first thing, before any other thread
// exists, so that every thread inherits the same mask:
// - every signal whose default action ends the process (SIGHUP, SIGINT,
//   SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, the real-time
//   signals, ...) is taken by one watcher thread: it writes out what standard
//   output holds, prints one line naming the signal, removes the run's result
//   files and the folder's lock, and ends the process by that same signal, so
//   that the caller sees an interrupted run (a shell reports 128 + its
//   number). A signal that was ignored when the run started stays ignored;
// - SIGPIPE and SIGXFSZ are ignored: a write to a closed pipe or beyond the
//   file-size limit then fails, and the failed write ends the run with its
//   one line (runtime.h);
// - a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS) removes the
//   result files and the lock, prints one line on standard error and goes on
//   as it would have (a core dump, or a sanitizer's report).
void installSignalHandling();

// The name of a signal ("SIGTERM"), or "signal N".
const char* signalName(int sig);
