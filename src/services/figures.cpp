/*
 * Keeps a run's figures and its run facts in two separate name-value lists, each a function-local
 * static built on first use. The typed functions for figures pass through one helper, which puts
 * the current section prefix before the name and then overwrites or appends. Run facts take no
 * prefix, and clearing the figures leaves them in place.
 */
#include "services/figures.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {
std::vector<std::pair<std::string, figureValue>>& figures() {
  static std::vector<std::pair<std::string, figureValue>> all;
  return all;
}

std::string& prefix() {
  static std::string p;
  return p;
}

// Matching uses the full name, so "x" recorded inside section "report" becomes "report.x" and
// leaves a plain "x" alone.
void record(const std::string& name, figureValue value) {
  const std::string full = prefix() + name;
  for (auto& [n, v] : figures())
    if (n == full) {
      v = std::move(value);
      return;
    }
  figures().emplace_back(full, std::move(value));
}
}  // namespace

void recordCount(const std::string& name, long long value) { record(name, value); }
void recordMeasure(const std::string& name, double value) { record(name, value); }

double shortestDecimal(float value) {
  char text[32];
  // Stops at the first precision that reads back as the same float: 0.1f passes with one digit and
  // returns the double 0.1.
  for (int digits = 1; digits < 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) return std::strtod(text, nullptr);
  }
  // Nine significant digits identify every finite float, so no check is needed.
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return std::strtod(text, nullptr);
}

void recordMeasure(const std::string& name, float value) {
  if (value != value) return record(name, static_cast<double>(value));  // a NaN stays a NaN
  record(name, shortestDecimal(value));
}

void recordText(const std::string& name, const std::string& value) { record(name, value); }
void recordCountList(const std::string& name, const std::vector<long long>& values) { record(name, values); }
void recordTextList(const std::string& name, const std::vector<std::string>& values) { record(name, values); }
void recordList(const std::string& name, figureList value) { record(name, std::move(value)); }

const std::vector<std::pair<std::string, figureValue>>& recordedFigures() { return figures(); }

namespace {
std::vector<std::pair<std::string, figureValue>>& runFacts() {
  static std::vector<std::pair<std::string, figureValue>> all;
  return all;
}
}  // namespace

void recordRunFact(const std::string& name, figureValue value) {
  for (auto& [n, v] : runFacts())
    if (n == name) {
      v = std::move(value);
      return;
    }
  runFacts().emplace_back(name, std::move(value));
}

const std::vector<std::pair<std::string, figureValue>>& recordedRunFacts() { return runFacts(); }
void clearFigures() { figures().clear(); }

// The old prefix is saved before the append, so sections nest ("a" then "b" gives "a.b.") and must
// end in reverse order.
figureSection::figureSection(const std::string& name) : previous_(prefix()) { prefix() += name + "."; }
figureSection::~figureSection() { prefix() = previous_; }
