#pragma once

#include <string>

// One run per working folder. Two runs in one folder would write the same
// result names and remove each other's files, so a run holds an exclusive lock
// (flock) on ".microanon.lock" in the working folder from start-up to its end;
// the file names the holder (its pid and mode). The lock goes with the
// process, however it ends; the file is removed at every end the run sees.

// The lock file's name in the working folder.
extern const char* const kRunLockFile;

// Takes the lock for a run of `mode`. Empty on success; otherwise the message
// line to stop with: another run holds it (naming that run), or the file
// cannot be created.
std::string acquireRunLock(int mode);
