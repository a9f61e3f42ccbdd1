/*
 * Writes results.json from the configuration, the recorded figures and the provenance of a run.
 * The objects are ordered, so keys appear in the file in the order the code inserts them. Figures
 * and run facts are read from their recorders during the call, so they must be recorded before it;
 * their dotted names become nested objects. Without the JSON library writeResultsFile is an empty
 * function, so callers need no condition of their own.
 */
#include "modes/resultsJson.h"

#ifdef MICROANON_HAVE_JSON

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "services/figures.h"
#include "services/stagedResultFile.h"

#ifndef MICROANON_VERSION
#define MICROANON_VERSION "unknown"
#endif
#ifndef MICROANON_REVISION
#define MICROANON_REVISION ""
#endif

namespace {
// The casts back to float matter for the short form: 0.1 read in single precision and held as a
// double is 0.10000000149011612, while the float itself needs only the digits 0.1.
nlohmann::ordered_json configurationObject(const config& c) {
  nlohmann::ordered_json j;
  j["k"] = c.k;
  j["noOfTuple"] = c.noOfTuple;
  j["noOfAttr"] = c.noOfAttr;
  j["dataFile"] = c.dataFile;
  j["domainFile"] = c.domainFile;
  j["genFile"] = c.genFile;
  j["outputFile"] = c.outputFile;
  j["alpha"] = shortestDecimal(static_cast<float>(c.alpha));  // read in single precision; written as read
  j["noOfSenAttr"] = c.noOfSenAttr();
  j["senAttrList"] = c.senAttrList;
  j["senLow"] = c.senLow;
  j["senHigh"] = c.senHigh;
  j["l"] = c.l;
  j["senSetFile"] = c.senSetFile;
  j["selectivity"] = shortestDecimal(static_cast<float>(c.selectivity));
  j["noOfQuery"] = c.noOfQuery;
  j["queryDimension"] = c.queryDimension;
  j["epsilon"] = shortestDecimal(c.epsilon);
  j["delta"] = shortestDecimal(c.delta);
  j["ruleConfidence"] = shortestDecimal(static_cast<float>(c.ruleConfidence));
  j["supportConfidence"] = shortestDecimal(static_cast<float>(c.supportConfidence));
  j["mode"] = c.mode;
  return j;
}

// The JSON value of a figure; a NaN or infinity (0/0 credibility) is null.
nlohmann::ordered_json measureJson(double d) { return std::isfinite(d) ? nlohmann::ordered_json(d) : nullptr; }

nlohmann::ordered_json fieldJson(const figureField& v) {
  if (const long long* n = std::get_if<long long>(&v)) return *n;
  if (const double* d = std::get_if<double>(&v)) return measureJson(*d);
  if (const bool* b = std::get_if<bool>(&v)) return *b;
  if (const std::vector<double>* list = std::get_if<std::vector<double>>(&v)) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (double d : *list) array.push_back(measureJson(d));
    return array;
  }
  // The alternative that is left. A type added to figureField without a branch above would make
  // std::get throw std::bad_variant_access.
  return std::get<std::string>(v);
}

// Scalars and plain lists convert directly; a figureList becomes an array with one object for each
// entry.
nlohmann::ordered_json figureJson(const figureValue& v) {
  if (const long long* n = std::get_if<long long>(&v)) return *n;
  if (const double* d = std::get_if<double>(&v)) return measureJson(*d);
  if (const std::string* text = std::get_if<std::string>(&v)) return *text;
  if (const std::vector<long long>* list = std::get_if<std::vector<long long>>(&v)) return *list;
  if (const std::vector<std::string>* list = std::get_if<std::vector<std::string>>(&v)) return *list;
  const figureList& list = std::get<figureList>(v);
  // Started as an array so that an empty list is written as [] and not as null.
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const figureEntry& entry : list) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [name, field] : entry) object[name] = fieldJson(field);
    array.push_back(std::move(object));
  }
  return array;
}

// Walks the dotted name from the root, and operator[] creates each object that is not there yet.
// For "a.b.c" the loop steps into a and then b, and the last line sets c; a name without a dot is
// set on the root itself. Placing the same name again replaces the value. A step into something
// that already holds a number or text throws.
void place(nlohmann::ordered_json& root, const std::string& name, nlohmann::ordered_json value) {
  nlohmann::ordered_json* at = &root;
  size_t start = 0;
  for (size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', start)) {
    at = &(*at)[name.substr(start, dot - start)];
    start = dot + 1;
  }
  (*at)[name.substr(start)] = std::move(value);
}

nlohmann::ordered_json provenanceObject(const runProvenance& p) {
  nlohmann::ordered_json j;
  j["version"] = MICROANON_VERSION;
  j["source_revision"] = std::string(MICROANON_REVISION).empty() ? nullptr : nlohmann::ordered_json(MICROANON_REVISION);
  j["command_line"] = p.commandLine;
  j["study"] = p.study.empty() ? nullptr : nlohmann::ordered_json(p.study);
  nlohmann::ordered_json options;
  options["threads"] = p.options.threads;
  options["closed_form"] = p.options.closedForm;
  options["omit_member_lines"] = p.options.omitMemberLines;
  options["compress_violations"] = p.options.compressViolations;
  options["linkage_budget"] = p.options.linkageBudget;
  options["seed"] = p.options.seeded ? nlohmann::ordered_json(p.options.seed) : nullptr;
  options["privacy_models"] = p.options.privacyModels;
  options["risk_threshold"] = p.options.riskThreshold;
  options["print_measures"] = p.options.printMeasures;
  options["quiet"] = p.options.quiet;
  j["options"] = options;
  j["threads"] = p.threads;
  // Written whether or not a seed was given, unlike the seed under options, which is null without
  // one; "seeded" tells the two cases apart.
  j["seed"] = p.options.seed;
  j["seeded"] = p.options.seeded;
  nlohmann::ordered_json inputs = nlohmann::ordered_json::array();
  // The JSON library reads a braced list of pairs that each begin with a string as an object, so
  // each input adds an object with path and sha256.
  for (const auto& [path, sha] : p.inputs) inputs.push_back({{"path", path}, {"sha256", sha}});
  j["inputs"] = inputs;
  // Keyed by phase name, so of two phases with the same name the later one would remain. With no
  // phases both values stay null.
  nlohmann::ordered_json wall, cpu;
  for (const runProvenance::phase& ph : p.phases) {
    wall[ph.name] = ph.wallSeconds;
    cpu[ph.name] = {{"user", shortestDecimal(ph.userSeconds)}, {"system", shortestDecimal(ph.systemSeconds)}};
  }
  j["wall_times"] = wall;
  j["cpu_times"] = cpu;
  // Placed last, so a fact that has the name of a key above replaces it.
  for (const auto& [name, value] : recordedRunFacts()) place(j, name, figureJson(value));
  return j;
}
}  // namespace

void writeResultsFile(const config& asRead, std::optional<int> sampleThreshold, const runProvenance& provenance,
                      const std::optional<codebookFingerprint>& codebook) {
  nlohmann::ordered_json root;
  root["microanon_version"] = MICROANON_VERSION;
  root["mode"] = asRead.mode;
  root["configuration"] = configurationObject(asRead);
  // Without a threshold the key is left out altogether, not written as null.
  if (sampleThreshold) root["sample_threshold"] = *sampleThreshold;
  nlohmann::ordered_json figures = nlohmann::ordered_json::object();
  for (const auto& [name, value] : recordedFigures()) place(figures, name, figureJson(value));
  root["figures"] = figures;
  root["provenance"] = provenanceObject(provenance);
  // Has to follow the assignment of provenance, which would otherwise replace the object and drop
  // the codebook.
  if (codebook) root["provenance"]["codebook"] = {{"fingerprint_file", codebook->file}, {"sha256", codebook->sha256}};

  stagedResultFile file("results.json");
  // dump throws on text that is not valid UTF-8; the function then ends before the commit.
  const std::string text = root.dump(2) + "\n";
  std::fputs(text.c_str(), file.stream());
  file.commit();
}

#else

// Built without the JSON library: no results.json.
void writeResultsFile(const config&, std::optional<int>, const runProvenance&,
                      const std::optional<codebookFingerprint>&) {}

#endif
