#pragma once

#include <cstdio>

// How a run ends when it does not finish: shared by the result-file registry
// and fatal stops (runtime.cpp), the signal handling (signals.cpp) and the
// folder lock (runLock.cpp). Not for the subsystems: they use runtime.h.

// Claims the end of the run for the calling thread: true for the first caller
// only. A second failure (another thread, a signal) then leaves the ending to
// the first, which is already removing the files and ending the process.
bool runEnding_claim();

// Takes the registry's lock for good (the process is ending), so that no result
// file is created after the removal below, then removes every result file of
// the run and the folder's lock file. For a thread that has claimed the end.
void runEnding_removeFilesForGood();

// Removes the result files and the lock file without taking any lock: for the
// handler of a crash signal, where nothing but async-signal-safe calls may run.
void runEnding_removeFilesFromHandler();

// Writes one message line where the run's messages go: after what standard
// output holds, on standard output, flushed; on standard error instead when
// standard output cannot be written. `stdoutLocked`: the caller holds the
// stream's lock. This is the one place every fatal line goes through.
void runEnding_reportLine(const char* line, bool stdoutLocked = false);

// The lock file of the working folder, held for the run: removed at every end.
void runEnding_adoptLockFile(const char* path, int fd);
// Removes the lock file and closes it (the run ends normally).
void runEnding_releaseLockFile();
