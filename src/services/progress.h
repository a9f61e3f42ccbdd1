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

  // The linkage analysis: signature set `index` (from 1) of the `count` sets of
  // signatures of size `size`, whose system has `equations` equations.
  void signatureSet(int size, int index, int count, int equations);
  // The injector: tuples still to place out of all.
  void tuplesRemaining(int remaining, int total);
  // Clears the line (the work it reported is over).
  void clear();

  // The text of a line as drawn (without the terminal controls), for tests.
  static std::string signatureSetText(int size, int index, int count, int equations, double seconds);
  static std::string tuplesRemainingText(int remaining, int total, double seconds);

 private:
  void draw(const std::string& text, bool force);
  double elapsed() const;

  bool enabled_ = false;
  std::mutex mutex_;  // guards what follows
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

// The reporter of this process (constructed on first use).
progressReporter& runProgress();
