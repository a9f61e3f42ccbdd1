#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

// The figures of a run by descriptive name, collected as the run computes
// them, for the machine-readable results the run writes at its end. A name
// may hold dots ("times.total.user"), which the results file turns into
// nested objects. Recording a name again replaces its value in place.
// A list figure holds entries of named fields: counts, measures, texts,
// flags and lists of measures (a point).
using figureField = std::variant<long long, double, std::string, bool, std::vector<double>>;
using figureEntry = std::vector<std::pair<std::string, figureField>>;
using figureList = std::vector<figureEntry>;
using figureValue =
    std::variant<long long, double, std::string, std::vector<long long>, std::vector<std::string>, figureList>;

void recordCount(const std::string& name, long long value);
void recordMeasure(const std::string& name, double value);
// A single-precision figure, kept as the shortest decimal that gives the
// float back (so 0.1f is 0.1, not 0.100000001490116).
void recordMeasure(const std::string& name, float value);
void recordText(const std::string& name, const std::string& value);
// Lists (written as JSON arrays).
void recordCountList(const std::string& name, const std::vector<long long>& values);
void recordTextList(const std::string& name, const std::vector<std::string>& values);
void recordList(const std::string& name, figureList value);

// The shortest decimal that reads back as the float, as a double.
double shortestDecimal(float value);

// Every figure in the order of first recording.
const std::vector<std::pair<std::string, figureValue>>& recordedFigures();
void clearFigures();

// Facts about how the run went that no result file holds (the outcomes of the
// linkage analysis' signature sets, for one), kept apart from the figures:
// results.json lists them under its provenance. Recording a name again
// replaces its value in place.
void recordRunFact(const std::string& name, figureValue value);
const std::vector<std::pair<std::string, figureValue>>& recordedRunFacts();

// While an object of this type lives, recorded names get "NAME." in front:
// a whole evaluating driver that serves another frame as its anonymizer
// keeps its figures apart from that frame's.
class figureSection {
 public:
  explicit figureSection(const std::string& name);
  ~figureSection();
  figureSection(const figureSection&) = delete;
  figureSection& operator=(const figureSection&) = delete;

 private:
  std::string previous_;
};
