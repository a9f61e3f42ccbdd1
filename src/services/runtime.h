#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>

// Process services: what every part of a run uses, whatever its inputs. This
// folder sits at the ground floor beside the input readers of setup/ and
// includes nothing outside itself.
//   runtime           result files and their removal on a fatal stop or an
//                     interrupt, fatal stops, time snapshots, the thread's
//                     progress stream (this header)
//   sha256            SHA-256 fingerprints of files
//   stagedResultFile  a result file written whole under a temporary name
//   gzipStream        gzip members written through a FILE*
//   figures           the figures collected by name for results.json
//   random            the run's one generator, randomNext()
//   progress          the live progress line on standard error
//   textFormat        printf-style formatting into a string
//
// Process-wide state, touched by the main thread only: the figures (one list
// and one section prefix per process), the registry of result files (the
// names a fatal stop or an interrupt removes, and the open result streams)
// and the generator (one sequence per process; the order of draws is the
// order of the run's steps). None of them takes a lock: worker threads of the
// parallel linkage solve record no figure, draw no number and open no result
// file (a fatal stop on a worker only reads the registry, to remove the files
// as the process ends). What the workers do use is built for it: the progress
// stream is per thread (progressRedirect), and the live progress line locks
// its own state.

// Process-level conventions shared by every driver: result files, fatal stops
// and time snapshots.

// Result files. Every result file of a run is created here, and the run
// guarantees that none of them poses as a result when it does not finish:
// - a fatal error removes them (fatalExit);
// - a failed write or close of any of them (a full disk, /dev/full) ends the
//   run at once with "File NAME cannot be written: REASON.\n" (REASON being the
//   system's text for the error), removes them and exits with status 1; the
//   streams are checked where their buffers go out, so no caller checks a
//   write of its own;
// - SIGINT and SIGTERM remove them and end the process by that signal (a
//   shell reports status 128 + the signal's number). The handler is installed
//   with the first result file and only unlinks names recorded beforehand.
// The bytes written are exactly those the caller formats.

// Creates (truncates) a result file in the working directory for writing.
// When that fails, prints "File %s cannot be opened!\n" and stops the run
// (see fatalExit). Every file created here is remembered so that a later
// fatal stop or an interrupt can remove it.
FILE* openResultFile(const char* name);
// The same with a message line of the caller's when the file cannot be created.
FILE* openResultFile(const char* name, const char* failureLine);
// Writes out and closes a result file (null: nothing); a failure ends the run
// as described above. A result file still open when the program returns is
// closed the same way.
void closeResultFile(FILE* file);
// Closes `open` (a result file of this run, or null) and opens the named
// result file again for appending, so that what follows goes after what is
// there. The name stays among the run's result files.
FILE* reopenResultFileForAppend(FILE* open, const char* name);

// Adds a file to the run's result files, so that a fatal stop removes it
// (a file written under a temporary name and renamed into place, for one).
void registerResultFile(const std::string& name);

// Whether the run has created (or registered) a result file of this name.
bool isResultFile(const std::string& name);

// The stream of the lines a quiet run keeps: the report's summary lines and
// the message of a fatal stop. Standard output, until quiet output begins.
FILE* reportStream();

// Begins quiet output (--quiet), before anything is printed: from here on
// standard output (descriptor 1) goes to the null device, so that every
// progress line is dropped, and reportStream() writes to what standard output
// was. When the null device cannot be opened, one line on standard error says
// so and standard output stays as it is.
void beginQuietOutput();

// Stops the run after a fatal error: removes every result file this run has
// created, so that none poses as a result, and exits with status 1.
[[noreturn]] void fatalExit();

// Prints a fatal message to the report stream (standard output), where a
// run's messages go, and to standard error as well, so that it reaches the
// terminal when standard output goes to a log (not a second time when both
// are the same file).
void printFatalLine(const char* text);

// Prints one message line (printf format) as printFatalLine does, then fatalExit.
[[noreturn]] void fatalMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Resource usage of the process at one moment: user and system time as
// seconds + microseconds.
struct timeSnapshot {
  long userSeconds = 0;
  long userMicroseconds = 0;
  long systemSeconds = 0;
  long systemMicroseconds = 0;
};

timeSnapshot takeSnapshot();
// (difference of seconds) + (difference of microseconds) * 1e-6, stored as float.
float userTimeBetween(const timeSnapshot& from, const timeSnapshot& to);
float systemTimeBetween(const timeSnapshot& from, const timeSnapshot& to);
// "User time : %f seconds\n" and "System time : %f seconds\n\n".
void printTimeLines(FILE* stream, float userTime, float systemTime);
// "Execution Time\n", "--------------\n", then the two time lines.
void printExecutionTimeBlock(FILE* stream, float userTime, float systemTime);

// A user and a system time of one measured span.
struct timePair {
  float user = 0;
  float system = 0;
};
// Creates time.txt with "%.6f\n" user and "%.6f\n\n" system time per span.
void writeTimeFile(std::initializer_list<timePair> spans);
// Records a span for results.json as "times.SPAN.user" and "times.SPAN.system".
void recordTimes(const char* span, timePair times);

// The stream the calling thread's progress lines go to: standard output
// unless redirected. A worker solving one signature set redirects its lines
// into the set's own buffer, so that the lines of all sets reach standard
// output in set order.
FILE* progressStream();

// Redirects the calling thread's progress stream for the object's lifetime.
class progressRedirect {
 public:
  explicit progressRedirect(FILE* stream);
  ~progressRedirect();
  progressRedirect(const progressRedirect&) = delete;
  progressRedirect& operator=(const progressRedirect&) = delete;

 private:
  FILE* previous_;
};
