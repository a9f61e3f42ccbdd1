/*
 * Connects a study to the import and decoding tools, or refuses both jobs when
 * MICROANON_HAVE_IMPORT is not defined. An import stores the coded files and the attribute coding
 * in an importedTable; labelling a published table later reads that coding back, so it needs a
 * table whose import succeeded. Both builds define the same functions, and callers need no
 * conditional code.
 */
#include "modes/labelledTable.h"

const std::string& importedTable::file(const std::string& name) const {
  // The function returns a reference, so an unknown name needs an object that outlives the call. A
  // caller cannot tell an unknown name from a file with empty content.
  static const std::string none;
  for (const auto& [n, content] : files)
    if (n == name) return content;
  return none;
}

#ifdef MICROANON_HAVE_IMPORT

#include "decode/decoder.h"
#include "import/importer.h"
#include "services/textFormat.h"

// The header only declares this type, which keeps the tools' headers out of the files that include
// it.
struct importedCoding {
  std::vector<microanon_tools::AttributeCoding> attributes;
};

bool labelledTablesAvailable() { return true; }

bool importLabelledTable(const study& s, importedTable& table, std::string& error) {
  const labelledTableSource& t = s.table;
  const config& c = s.conf;
  microanon_import::ImportOptions o;
  o.tablePath = t.file;
  o.delimiter = t.delimiter;
  o.columns = t.columns;
  o.skipLines = t.skipLines;
  o.comment = t.comment;
  o.stripSuffixes = t.stripSuffixes;
  o.hierarchyDelimiterGiven = t.hierarchyDelimiterGiven;
  o.hierarchyDelimiter = t.hierarchyDelimiter;
  o.qids = t.qid;
  o.sensitive = t.sensitive;
  o.hierarchies = t.hierarchies;
  o.codebookPath = t.codebook;
  o.extendCodebook = t.extendCodebook;
  o.keepMissing = t.keepMissing;
  o.allLeaves = t.allLeaves;
  o.sample = t.sample;
  o.senGroup = t.sensitiveGroup;
  // Both bounds go over once the study gives senLow. Either way prepareStudyInputs afterwards
  // takes the run's range from the imported conf.txt.
  if (s.given.count("senLow")) {
    o.senRangeGiven = true;
    o.senLow = c.senLow;
    o.senHigh = c.senHigh;
  }
  o.k = c.k;
  // Fractions travel as text, narrowed to float first. The run still computes with the study's own
  // values, since only the counts and the sensitive range are read back from the import.
  o.alpha = shortestFloatText(static_cast<float>(c.alpha));
  o.l = c.l;
  o.selectivity = shortestFloatText(static_cast<float>(c.selectivity));
  o.noOfQuery = c.noOfQuery;
  o.epsilon = shortestFloatText(static_cast<float>(c.epsilon));
  o.delta = shortestFloatText(static_cast<float>(c.delta));
  o.ruleConfidence = shortestFloatText(static_cast<float>(c.ruleConfidence));
  o.supportConfidence = shortestFloatText(static_cast<float>(c.supportConfidence));
  o.mode = c.mode;
  microanon_import::ImportResult result;
  // On failure the table is left as it was and only the error is filled in.
  if (!microanon_import::runImport(o, result, error)) return false;
  table.files = result.files;
  table.summary = result.summary;
  table.warnings = result.warnings;
  auto coding = std::make_shared<importedCoding>();
  coding->attributes = result.coding;
  table.coding = coding;
  return true;
}

bool labelPublishedTable(const importedTable& table, const std::string& coded, const std::string& name,
                         std::string& labelled, std::string& error) {
  std::vector<microanon_tools::Record> records;
  // The published table is split at commas, whatever delimiter the study's labelled table uses.
  if (!microanon_tools::parseRecords(coded, name, microanon_tools::RecordOptions{',', 0, ""}, records, error))
    return false;
  return microanon_decode::decodeTable(table.coding->attributes, records, name, labelled, error);
}

#else

// Completes the type for this build; coding stays null because no import succeeds.
struct importedCoding {};

bool labelledTablesAvailable() { return false; }

bool importLabelledTable(const study&, importedTable&, std::string& error) {
  error = "this build of microanon cannot import a labelled table (it was built without the tools, which need "
          "libcsv; Debian: libcsv-dev)";
  return false;
}

bool labelPublishedTable(const importedTable&, const std::string&, const std::string&, std::string&,
                         std::string& error) {
  error = "this build of microanon cannot label a published table";
  return false;
}

#endif
