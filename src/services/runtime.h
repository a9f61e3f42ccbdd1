#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>

// Process services: what every part of a run uses, whatever its inputs. This
// folder sits at the ground floor beside the input readers of setup/ and
// includes nothing outside itself.
//   runtime           result files and their removal on a fatal stop or a
//                     signal, fatal stops, checked standard output, time
//                     snapshots, the thread's progress stream (this header)
//   signals           what every signal does to a run
//   runLock           one run per working folder
//   safeFiles         creating files without following links
//   memoryLimits      the address space a run may use, out-of-memory lines
//   sha256            SHA-256 fingerprints of files
//   stagedResultFile  a result file written whole under a temporary name
//   gzipStream        gzip members written through a FILE*
//   figures           the figures collected by name for results.json
//   random            the run's one generator, randomNext()
//   progress          the live progress line on standard error
//   textFormat        printf-style formatting into a string
//
// Process-wide state: the figures (one list and one section prefix per
// process) and the generator (one sequence per process; the order of draws is
// the order of the run's steps) are touched by the main thread only and take
// no lock: worker threads of the parallel linkage solve record no figure and
// draw no number. The registry of result files (the names a fatal stop or a
// signal removes, and the open result streams) is filled by the main thread
// and takes a lock of its own, since the signal thread and a worker whose write
// fails end the run through it. What the workers do use is built for it: the
// progress stream is per thread (progressRedirect), and the live progress line
// locks its own state.

// Process-level conventions shared by every driver: result files, fatal stops
// and time snapshots.

// Result files. Every result file of a run is created here, and the run
// guarantees that none of them poses as a result when it does not finish:
// - a fatal error removes them (fatalExit);
// - a failed write or close of any of them (a full disk, a file-size limit)
//   ends the run at once with "File NAME cannot be written: REASON.\n"
//   (REASON being the system's text for the error), removes them and exits
//   with status 1; the streams are checked where their buffers go out, so no
//   caller checks a write of its own. The same holds for standard output
//   (installCheckedStandardOutput), whose line goes to standard error;
// - a signal that ends the process removes them (signals.h).
// A result file is always a regular file that this run created: a name that
// stands for a link, a folder, a FIFO or a device is refused, never written
// through, and an existing regular file is replaced by a new one rather than
// truncated (so a second name of that file keeps its content).
// The bytes written are exactly those the caller formats.

// Standard output becomes a checked stream (buffered as before): a failed
// write (a closed pipe, a full disk) ends the run as a failed result file does.
void installCheckedStandardOutput();

// Creates a new result file in the working directory for writing. When that
// fails, prints "File %s cannot be opened!\n" (or, for a name that is a link,
// a folder or another non-file, a line saying so) and stops the run (see
// fatalExit). Every file created here is remembered so that a later fatal stop
// or a signal can remove it.
FILE* openResultFile(const char* name);
// The same with a message line of the caller's when the file cannot be created.
FILE* openResultFile(const char* name, const char* failureLine);
// Creates a result file under a fresh name beside `path`
// ("PATH.XXXXXX.partial", see safeFiles.h), sets `temporaryName` and returns
// the stream; `failureLine` is printed when it cannot be created.
FILE* openTemporaryResultFile(const std::string& path, std::string& temporaryName, const char* failureLine);
// Opens a character device or a FIFO that the run was asked to write into:
// writes are checked as for every result file, but it is not a result file of
// the run's own and is never removed.
FILE* openDeviceResultFile(const std::string& path);
// Writes out and closes a result file (null: nothing); a failure ends the run
// as described above. A result file still open when the run ends is closed the
// same way.
void closeResultFile(FILE* file);
// Closes `open` (a result file of this run, or null) and opens the named
// result file again for appending, so that what follows goes after what is
// there. The name stays among the run's result files.
FILE* reopenResultFileForAppend(FILE* open, const char* name);

// Adds a file to the run's result files, so that a fatal stop removes it
// (a file written under a temporary name and renamed into place, for one).
void registerResultFile(const std::string& name);

// Empty when a result file may be created under the name (nothing there, or a
// regular file that the run replaces); otherwise the message line saying what
// stands there. For the start-up check of a run's result names.
std::string resultNameProblem(const std::string& name);

// Whether the run has created (or registered) a result file of this name.
bool isResultFile(const std::string& name);

// The run has finished: closes what is still open, writes out standard output,
// and from then on the result files stand (nothing removes them any more); the
// folder's lock is released.
void finishRun();

// The stream of the lines a quiet run keeps: the report's summary lines and
// the message of a fatal stop. Standard output, until quiet output begins.
FILE* reportStream();

// Begins quiet output (--quiet), before anything is printed: from here on
// standard output (descriptor 1) goes to the null device, so that every
// progress line is dropped, and reportStream() writes to what standard output
// was, checked as standard output is. When the null device cannot be opened,
// one line on standard error says so and standard output stays as it is.
void beginQuietOutput();

// Stops the run after a fatal error: removes every result file this run has
// created, so that none poses as a result, and exits with status 1. A second
// failure on another thread meanwhile waits for the first to end the process.
[[noreturn]] void fatalExit();

// Prints a fatal message where a run's messages go: to the report stream
// (standard output), after everything that stream holds, which is written out
// first, so that a log of the run ends with the reason; and to standard error
// as well, so that it reaches the terminal when standard output goes to a log
// (not a second time when both are the same file). Only standard error when
// standard output cannot be written. The one path of every fatal line.
void printFatalLine(const char* text);

// Prints one message line (printf format) as printFatalLine does and stops as
// fatalExit does.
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
