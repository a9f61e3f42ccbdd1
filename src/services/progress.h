#pragma once

#include <chrono>
#include <mutex>
#include <string>

// A live progress line for long runs, on standard error only. It is shown
// only when standard error is a terminal and standard output is not one
// (standard output, whose lines are the run's behaviour, never gets anything
// from here; when both go to the terminal, the run's own progress lines on
// standard output would tear a live line apart). The line is redrawn in place
// at most ten times a second and cleared when the reported work ends. The
// reporter may be called from several threads (the parallel linkage workers).
class progressReporter {
 public:
  // Decides once, from the two streams, whether anything is shown.
  progressReporter();
  ~progressReporter();
  progressReporter(const progressReporter&) = delete;
  progressReporter& operator=(const progressReporter&) = delete;

  bool shown() const { return enabled_; }

  // The linkage analysis: it solves `total` signature sets in all (of every
  // size); the time left is estimated from the sets done since this call.
  void signatureSetsTotal(int total);
  // Signature set `index` (from 1) of the `count` sets of signatures of size
  // `size`, whose system has `equations` equations, is being solved.
  void signatureSet(int size, int index, int count, int equations);
  // One more signature set is done.
  void signatureSetDone();
  // The injector: tuples still to place out of all.
  void tuplesRemaining(int remaining, int total);
  // Clears the line (the work it reported is over).
  void clear();

  // The text of a line as drawn (without the terminal controls), for tests.
  // `secondsLeft` below 0: not yet known.
  static std::string signatureSetText(int done, int total, int size, int equations, double seconds,
                                      double secondsLeft);
  static std::string tuplesRemainingText(int remaining, int total, double seconds);

 private:
  void draw(const std::string& text, bool force);
  void drawSets(bool force);
  double elapsed() const;

  bool enabled_ = false;
  std::mutex mutex_;  // guards what follows
  bool drawn_ = false;
  int setsTotal_ = 0, setsDone_ = 0;
  int setSize_ = 0, setEquations_ = 0;  // of the set last started
  std::chrono::steady_clock::time_point setsStart_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

// The reporter of this process (constructed on first use).
progressReporter& runProgress();
