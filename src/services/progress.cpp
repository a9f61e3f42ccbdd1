/*
 * Shows the state of a long run as one terminal line that is overwritten in place. Reporting calls
 * store their figures under the mutex, then build the text and hand it to draw(), which limits the
 * rate and writes to standard error. The mutex is not recursive, so each step releases it before
 * calling the next one that locks. When the constructor finds the streams unsuitable, reporting
 * calls return at once and drawn_ stays false, which makes clear() do nothing.
 */
#include "services/progress.h"

#include <unistd.h>

#include <cstdio>

#include "services/textFormat.h"

progressReporter::progressReporter()
    : enabled_(isatty(STDERR_FILENO) == 1 && isatty(STDOUT_FILENO) != 1),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_ - std::chrono::seconds(1)) {}

progressReporter::~progressReporter() { clear(); }

double progressReporter::elapsed() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

namespace {
// "42 s", "3 min 05 s", "2 h 10 min".
std::string durationText(double seconds) {
  // Rounding comes before the unit is chosen, so 59.6 gives "1 min 00 s" and not "60 s".
  const long s = static_cast<long>(seconds + 0.5);
  if (s < 60) return formatText("%ld s", s);
  if (s < 3600) return formatText("%ld min %02ld s", s / 60, s % 60);
  return formatText("%ld h %02ld min", s / 3600, s % 3600 / 60);
}
}  // namespace

std::string progressReporter::signatureSetText(int done, int total, int size, int equations, double seconds,
                                               double secondsLeft) {
  const double share = total > 0 ? 100.0 * done / total : 0.0;
  return formatText("linkage: %d of %d signature sets done (%.0f%%), size %d, system of %d equations, %.1f s elapsed, ",
                    done, total, share, size, equations, seconds) +
         (secondsLeft < 0 ? std::string("time left not yet known") : "about " + durationText(secondsLeft) + " left");
}

std::string progressReporter::tuplesRemainingText(int remaining, int total, double seconds) {
  return formatText("injector: %d of %d tuples remaining, %.1f s elapsed", remaining, total, seconds);
}

void progressReporter::signatureSetsTotal(int total) {
  if (!enabled_) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  setsTotal_ = total;
  setsDone_ = 0;
  setsStart_ = std::chrono::steady_clock::now();
}

void progressReporter::signatureSet(int size, int index, int /*count*/, int equations) {
  if (!enabled_) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    setSize_ = size;
    setEquations_ = equations;
  }
  drawSets(index == 1);
}

void progressReporter::signatureSetDone() {
  if (!enabled_) return;
  int done, total;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Counted and copied under one lock, so with parallel workers only the call that reaches the
    // total forces the final draw.
    done = ++setsDone_;
    total = setsTotal_;
  }
  drawSets(done == total);
}

void progressReporter::drawSets(bool force) {
  int done, total, size, equations;
  double left = -1;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    done = setsDone_;
    total = setsTotal_;
    size = setSize_;
    equations = setEquations_;
    if (done > 0 && total >= done) {
      const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - setsStart_).count();
      // Mean time per finished set times the sets left: 10 of 40 done in 20 s gives 20 / 10 * 30 =
      // 60 s.
      left = spent / done * (total - done);
    }
  }
  draw(signatureSetText(done, total, size, equations, elapsed(), left), force);
}

void progressReporter::tuplesRemaining(int remaining, int total) {
  if (!enabled_) return;
  draw(tuplesRemainingText(remaining, total, elapsed()), remaining == 0);
}

void progressReporter::draw(const std::string& text, bool force) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  // The carriage return goes back to column one, and the escape sequence erases what a longer
  // previous line left behind.
  std::fprintf(stderr, "\r%s\033[K", text.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void progressReporter::clear() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!drawn_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn_ = false;
}

progressReporter& runProgress() {
  static progressReporter reporter;
  return reporter;
}
