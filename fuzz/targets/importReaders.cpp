/*
 * Feeds arbitrary bytes to the import tool's readers of hierarchies and codebooks and to a whole
 * import, then hands what the tool produces to the harness's own readers. The central rule is
 * agreement between the two sides: whatever the tool accepts and writes, the harness has to accept
 * unchanged. The hierarchy and codebook targets reach this through a coding, which is formatted as
 * a generalization file and as a codebook and read back. The table target runs the import with
 * options taken from the parameter line, writes the resulting files to the temporary folder and
 * reads them in the order of a run. A rejection by the tool is fine if its message is a single
 * line.
 */
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "codebook.h"
#include "generalizationFile.h"
#include "hierarchy.h"
#include "importer.h"
#include "model/sensitiveSet.h"
#include "setup/config.h"
#include "setup/readData.h"
#include "setup/readGen.h"
#include "setup/tupleGrouping.h"
#include "targets/fuzzSupport.h"
#include "targets/targets.h"

namespace mi = microanon_import;
namespace mt = microanon_tools;

namespace {

// The view shares the input's memory and is valid only as long as the input is.
std::string_view bytesOf(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

// Every promise of the harness's readers about a coding the import tool made:
// its generalization file is accepted as it stands, with the coding's domain
// sizes, and every code climbs to the single top.
void requireHarnessAcceptsCoding(const char* target, const std::vector<mt::AttributeCoding>& coding) {
  config conf;
  conf.noOfAttr = static_cast<int>(coding.size());
  conf.genFile = fuzzFile("gen.txt", mi::formatGeneralizationFile(coding));
  dataSet d;
  d.noOfAttr = conf.noOfAttr;
  // The domain sizes come from the coding itself, so the reader checks the generalization file
  // against the number of leaves the tool believes it coded.
  for (const mt::AttributeCoding& a : coding) d.domainSize.push_back(a.domainSize());
  readResult<std::vector<genHierarchy>> r = readGen(conf, d);
  fuzzRequire(r.ok(), target, "the harness rejects the generalization file written for this coding: " + r.error);
  calculateCoverage(*r.value, conf.noOfAttr);
}

// The codebook written for a coding reads back as the same coding.
void requireCodebookRoundTrip(const char* target, const std::vector<mt::AttributeCoding>& coding) {
  // The comparison is between texts, not structures: the coding is formatted, read and formatted
  // again. A field that formatCodebook does not write therefore cannot show up as a difference.
  const std::string text = mt::formatCodebook(coding);
  std::vector<mt::AttributeCoding> back;
  std::string error;
  fuzzRequire(mt::readCodebook(fuzzFile("codebook.csv", text), back, error), target,
              "the codebook written for a coding is rejected: " + error);
  fuzzRequire(mt::formatCodebook(back) == text, target, "the codebook does not read back unchanged");
}

// A well-formed tree: at least two levels, one top, parents and children that
// agree, every leaf indexed.
void requireWellFormed(const char* target, const mi::Hierarchy& h) {
  // Levels run from the leaves at index 0 to the top at the back. The depth is tested first
  // because back() on an empty vector is undefined.
  const size_t depth = h.levels.size();
  fuzzRequire(depth >= 2, target, "a hierarchy of fewer than two levels accepted");
  fuzzRequire(h.levels.back().size() == 1 && h.levels.back()[0].parent == -1, target, "not a single top");
  for (size_t level = 0; level + 1 < depth; ++level) {
    const auto& above = h.levels[level + 1];
    for (size_t i = 0; i < h.levels[level].size(); ++i) {
      const mi::HierarchyNode& node = h.levels[level][i];
      // The parent index must be proven in range before the next lines use it to reach the
      // parent's list of children.
      fuzzRequire(node.parent >= 0 && node.parent < static_cast<int>(above.size()), target, "parent out of range");
      size_t listed = 0;
      // Counts the entries equal to this node: 0 means the parent does not know its child, 2 or
      // more that it would be counted repeatedly.
      for (int child : above[node.parent].children) listed += child == static_cast<int>(i);
      fuzzRequire(listed == 1, target, "a node is not listed once among its parent's children");
    }
  }
  // Equal sizes together with the lookups below make index and leaves match one to one. If leaves
  // 0 and 2 shared a label, the lookup could return only one of the two positions and the other
  // would fail.
  fuzzRequire(h.leafIndex.size() == h.levels[0].size(), target, "leaf index and leaves differ");
  for (size_t i = 0; i < h.levels[0].size(); ++i)
    fuzzRequire(mi::findHierarchyLeaf(h, h.levels[0][i].label) == static_cast<int>(i), target, "leaf not indexed");
}

// Parameter line of the table target: space-separated words.
struct tableParameters {
  mi::ImportOptions options;
  // Set when the second part of the input is a codebook rather than the first hierarchy.
  bool codebook = false;
  // Cleared by an unknown key or a bad number; the table target then drops the input without
  // running the import.
  bool ok = true;
};

// Keeps empty pieces: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece. The
// result thus has one piece more than there are separators.
std::vector<std::string> splitOn(const std::string& text, char c) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(c, start)) != std::string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

tableParameters parseTableParameters(std::string_view line) {
  tableParameters p;
  mi::ImportOptions& o = p.options;
  for (const std::string& word : splitOn(std::string(line), ' ')) {
    // Repeated spaces produce empty words, which are skipped instead of counting as unknown keys.
    if (word.empty()) continue;
    const size_t eq = word.find('=');
    // Only the first '=' separates, so "delimiter==" sets the delimiter to '='. A word without '='
    // is all key with an empty value, which is how the switches such as "extend" are written.
    const std::string key = word.substr(0, eq), value = eq == std::string::npos ? "" : word.substr(eq + 1);
    // Accepts 0 to 99999 with nothing after the digits; "5x" stops at the x and fails. A value too
    // large for long is clamped by strtol to its limit and so fails the range as well. The result
    // is combined with the earlier ok, so a later good number cannot hide an earlier bad one.
    auto number = [&](long& out) {
      char* end = nullptr;
      out = std::strtol(value.c_str(), &end, 10);
      p.ok = p.ok && !value.empty() && *end == '\0' && out >= 0 && out < 100000;
    };
    if (key == "qid")
      o.qids = splitOn(value, ',');
    else if (key == "sensitive")
      o.sensitive = value;
    else if (key == "columns")
      o.columns = splitOn(value, ',');
    else if (key == "delimiter")
      o.delimiter = value == "tab" ? '\t' : (value.size() == 1 ? value[0] : ';');
    else if (key == "comment")
      o.comment = value;
    else if (key == "strip")
      o.stripSuffixes.push_back({"", value});
    else if (key == "skip")
      number(o.skipLines);
    else if (key == "sample")
      number(o.sample);
    else if (key == "group")
      o.senGroup = value;
    else if (key == "keep-missing")
      o.keepMissing = true;
    else if (key == "all-leaves")
      o.allLeaves = true;
    else if (key == "codebook")
      p.codebook = true;
    else if (key == "extend")
      p.codebook = o.extendCodebook = true;
    else
      p.ok = false;
  }
  return p;
}

}  // namespace

int fuzzImportHierarchy(const uint8_t* data, size_t size) {
  const char* target = "import-hierarchy";
  const fuzzInput in = splitFuzzInput(data, size, 1);
  const std::string path = fuzzFile("hierarchy.csv", in.parts[0]);
  const std::string_view d = in.parameterLine;
  // An empty parameter line lets the tool detect the delimiter from the file; otherwise it is the
  // word "tab" or the first character of the line.
  const char delimiter = d.empty() ? mi::detectHierarchyDelimiter(path) : (d == "tab" ? '\t' : d[0]);
  mi::Hierarchy h;
  std::string error;
  if (!mi::readHierarchy(path, delimiter, h, error)) {
    fuzzNote(target, error);
    // The import tool's messages carry no line end at all, unlike those of the harness's readers,
    // so isMessageOfLines does not apply here.
    fuzzRequire(!error.empty() && error.find('\n') == std::string::npos, target, "rejection is not one line: " + error);
    return 0;
  }
  requireWellFormed(target, h);
  // Coded with all leaves, and with every other leaf as the only values of a
  // table, with and without the chain of missing values. The import adds that
  // chain only to a hierarchy without "?" below its top (it rejects one with
  // --keep-missing), so the chain is tried on those only.
  std::unordered_set<std::string> some;
  // Takes leaves 0, 2, 4 and so on. At least leaf 0 is included when there is one, and with two or
  // more leaves some stay out, so that coding without all leaves has something to omit.
  for (size_t i = 0; i < h.levels[0].size(); i += 2) some.insert(h.levels[0][i].label);
  bool holdsMissingLabel = false;
  for (size_t level = 0; level + 1 < h.levels.size(); ++level)
    for (const mi::HierarchyNode& node : h.levels[level]) holdsMissingLabel |= node.label == mi::kMissingLabel;
  for (bool missing : {false, true})
    for (bool all : {true, false}) {
      if (missing && holdsMissingLabel) continue;
      const mt::AttributeCoding coding = mi::codeHierarchy("a", h, some, all, missing);
      // A configuration has at least two attributes, so the same coding serves as both of them.
      const std::vector<mt::AttributeCoding> both = {coding, coding};
      requireHarnessAcceptsCoding(target, both);
      requireCodebookRoundTrip(target, both);
    }
  fuzzNote(target, "accepted");
  return 0;
}

int fuzzImportCodebook(const uint8_t* data, size_t size) {
  const char* target = "import-codebook";
  std::vector<mt::AttributeCoding> coding;
  std::string error;
  // The whole input is the codebook; there is no parameter line to cut off.
  if (!mt::readCodebook(fuzzFile("codebook.csv", bytesOf(data, size)), coding, error)) {
    fuzzNote(target, error);
    fuzzRequire(!error.empty() && error.find('\n') == std::string::npos, target, "rejection is not one line: " + error);
    return 0;
  }
  fuzzRequire(!coding.empty(), target, "an empty codebook accepted");
  // Looking a leaf up by its label must return its own code, which also rules out two leaves of
  // one attribute with the same label.
  for (const mt::AttributeCoding& a : coding)
    for (int code = 0; code < a.domainSize(); ++code)
      fuzzRequire(a.findLeaf(a.levels[0][code].label) == code, target, "leaf not found by its label");
  requireHarnessAcceptsCoding(target, coding);
  requireCodebookRoundTrip(target, coding);
  fuzzNote(target, "accepted");
  return 0;
}

int fuzzImportTable(const uint8_t* data, size_t size) {
  const char* target = "import-table";
  // Part 0 is the table, followed by the codebook if one is announced, and then the hierarchies.
  // That leaves room for eleven hierarchies, or ten after a codebook.
  const fuzzInput in = splitFuzzInput(data, size, 12);
  tableParameters p = parseTableParameters(in.parameterLine);
  if (!p.ok) return 0;
  mi::ImportOptions& o = p.options;
  o.tablePath = fuzzFile("table.csv", in.parts[0]);
  size_t part = 1;
  // Stored as book.csv so that it stays apart from the codebook.csv read back after the import.
  if (p.codebook) o.codebookPath = fuzzFile("book.csv", in.parts[part++]);
  // A codebook used as it stands already fixes the coding, so hierarchies are supplied only
  // without one or when it is to be extended.
  if (!p.codebook || o.extendCodebook) {
    std::vector<std::string> chosen = o.qids;
    if (!o.sensitive.empty()) chosen.push_back(o.sensitive);
    // Hierarchies are matched to attributes by position, the quasi-identifiers in their given
    // order and then the sensitive attribute. With "qid=a,b sensitive=c" and no codebook, parts 1,
    // 2 and 3 become h0.csv, h1.csv and h2.csv for a, b and c.
    for (size_t c = 0; c < chosen.size() && part < in.parts.size(); ++c, ++part)
      o.hierarchies.push_back({chosen[c], fuzzFile(std::string("h").append(std::to_string(c)).append(".csv"), in.parts[part])});
  }
  // The files name each other by absolute paths, so the harness's readers
  // find them where they are written.
  o.confPrefix = fuzzFolder();
  mi::ImportResult result;
  std::string error;
  if (!mi::runImport(o, result, error)) {
    fuzzNote(target, error);
    fuzzRequire(!error.empty() && error.find('\n') == std::string::npos, target, "rejection is not one line: " + error);
    return 0;
  }
  fuzzRequire(!result.summary.empty() && result.summary.find('\n') == std::string::npos, target,
              "summary is not one line: " + result.summary);
  for (const std::string& warning : result.warnings)
    fuzzRequire(warning.find('\n') == std::string::npos, target, "warning is not one line: " + warning);
  // What the import writes, the harness must read as it stands.
  for (const auto& [name, content] : result.files) fuzzFile(name, content);
  const readResult<config> conf = readConfig(o.confPrefix + "/conf.txt");
  fuzzRequire(conf.ok(), target, "the harness rejects the conf.txt of an import: " + conf.error);
  // Each reader takes the results of those before it, and the values may be dereferenced because
  // fuzzRequire has aborted on any failed read.
  const readResult<dataSet> table = readData(*conf.value);
  fuzzRequire(table.ok(), target, "the harness rejects the data of an import: " + table.error);
  readResult<std::vector<genHierarchy>> tables = readGen(*conf.value, *table.value);
  fuzzRequire(tables.ok(), target, "the harness rejects the hierarchies of an import: " + tables.error);
  const dataSet& d = *table.value;
  const readResult<dimensionSetSet> sets = readSensitiveSet(*conf.value, d.domainSize[d.noOfAttr - 1]);
  fuzzRequire(sets.ok(), target, "the harness rejects the sensitive set of an import: " + sets.error);
  const config& c = *conf.value;
  // The range is inclusive at both ends: with four sensitive codes senHigh may be at most 3, and
  // senLow may equal it.
  fuzzRequire(c.senLow >= 0 && c.senLow <= c.senHigh && c.senHigh < d.domainSize[d.noOfAttr - 1], target,
              "sensitive range outside the sensitive codes");
  std::vector<mt::AttributeCoding> book;
  fuzzRequire(mt::readCodebook(o.confPrefix + "/codebook.csv", book, error), target,
              "the codebook of an import is rejected: " + error);
  fuzzNote(target, "accepted");
  return 0;
}
