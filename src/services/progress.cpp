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

std::string progressReporter::signatureSetText(int size, int index, int count, int equations, double seconds) {
  return formatText("linkage: signatures of size %d, set %d of %d, system of %d equations, %.1f s elapsed", size, index,
                    count, equations, seconds);
}

std::string progressReporter::tuplesRemainingText(int remaining, int total, double seconds) {
  return formatText("injector: %d of %d tuples remaining, %.1f s elapsed", remaining, total, seconds);
}

void progressReporter::signatureSet(int size, int index, int count, int equations) {
  if (!enabled_) return;
  draw(signatureSetText(size, index, count, equations, elapsed()), index == 1);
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
