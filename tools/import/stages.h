// The stages of an import, in the order runImport calls them: the chosen attributes, the
// table's columns, its hierarchies, its rows, the values without a code, the sample, the
// coding, the run settings and the files. Each stage reads what the earlier ones built and
// returns false with a message naming the file, the line and what was expected (a quoted
// label in it may hold a line break; runImport writes those as \n). The table may be read
// from a file (readRecords) or parsed from text in memory (parseRecords).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "codebook.h"
#include "hierarchy.h"
#include "importOptions.h"
#include "records.h"

namespace microanon_import {

using microanon_tools::Record;

// The chosen attributes in output order, the sensitive one last, and with --codebook their
// coding (the codebook's; filled from the hierarchies by codeAttributes otherwise).
struct ChosenAttributes {
  std::vector<std::string> names;
  bool fromCodebook = false;
  std::vector<AttributeCoding> coding;
};

// The names of the chosen attributes (from --qid and --sensitive, or from the codebook,
// which they must then match) and the codebook's coding. Warns when --hierarchy is given
// with a codebook that it cannot extend.
bool resolveAttributes(const ImportOptions& options, ChosenAttributes& attributes, std::vector<std::string>& warnings,
                       std::string& error);

// Where the chosen attributes stand among the table's columns.
struct TableColumns {
  bool headerLine = true;           // the first record names the columns (no --columns)
  int headerRecordLine = 0;         // the line of that record
  std::vector<std::string> header;  // the names of the table's columns
  std::vector<size_t> column;       // per chosen attribute, the index of its column
};

// Columns: the header record (or --columns) names each chosen attribute once.
bool locateColumns(const ImportOptions& options, const std::vector<Record>& records, const ChosenAttributes& attributes,
                   TableColumns& columns, std::string& error);

// The hierarchy files given for the chosen attributes; `hierarchies[a]` is empty (no levels)
// for an attribute without one. Every attribute needs one unless a codebook does the
// coding; with a codebook that is not extended, none is read.
bool readHierarchies(const ImportOptions& options, const ChosenAttributes& attributes,
                     std::vector<Hierarchy>& hierarchies, std::string& error);

struct TableRow {
  int line;
  std::vector<std::string> values;  // the chosen columns, in attribute order
};

struct TableRows {
  std::vector<TableRow> rows;  // the kept rows in table order (after sampleRows, the sample)
  long dropped = 0;            // rows dropped for a missing value
  long keptCount = 0;          // rows kept before sampling
};

// A missing value: empty or "?".
bool isMissing(const std::string& value);

// Rows: the data records, each as wide as the header, their chosen values with the
// suffixes stripped; rows with a missing value are dropped unless --keep-missing.
bool collectRows(const ImportOptions& options, const std::vector<Record>& records, const ChosenAttributes& attributes,
                 const TableColumns& columns, TableRows& rows, std::string& error);

// Unknown values: every kept value is a leaf of its hierarchy or of the codebook (or, with
// --extend-codebook, of the hierarchy that extends it). All values without a code are
// reported together, each with its first line and the number of rows holding it.
bool checkUnknownValues(const ImportOptions& options, const ChosenAttributes& attributes,
                        const std::vector<Hierarchy>& hierarchies, const TableRows& rows, std::string& error);

// --sample N: row floor(i*M/N) of the M kept rows, for i = 0..N-1.
bool sampleRows(const ImportOptions& options, TableRows& rows, std::string& error);

// Coding: each attribute numbered from its hierarchy over the values the rows hold, or the
// codebook's coding, extended with --extend-codebook by the values it lacks; `extension`
// becomes the summary's note on the leaves added ("age 2, disease 1"; empty for none).
bool codeAttributes(const ImportOptions& options, const std::vector<Hierarchy>& hierarchies, const TableRows& rows,
                    ChosenAttributes& attributes, std::string& extension, std::string& error);

// What conf.txt holds beyond the options: the sensitive range, the query dimension, and the
// prefix of the paths it names.
struct RunSettings {
  int senLow = 0;
  int senHigh = 0;
  int queryDimension = 0;
  std::string prefix;  // empty, or ending in '/'
};

// Run settings: the sensitive range (--sensitive-range, --sensitive-group or the last group
// under the top), the values of conf.txt, and what the harness would refuse or warn about in
// the chosen mode with this coding and this number of rows.
bool chooseRunSettings(const ImportOptions& options, const ChosenAttributes& attributes, long rowCount,
                       RunSettings& settings, std::vector<std::string>& warnings, std::string& error);

struct ImportResult {
  std::vector<std::pair<std::string, std::string>> files;  // name in outDir, content
  std::string summary;                                     // the one-line summary
  std::vector<std::string> warnings;
  std::vector<AttributeCoding> coding;  // what codebook.csv holds, for decoding in memory
};

// Files: data.txt, domain.txt, gen.txt, senset.txt, codebook.csv and conf.txt, and the
// summary line.
void formatImportFiles(const ImportOptions& options, const ChosenAttributes& attributes, const TableRows& rows,
                       const RunSettings& settings, const std::string& extension, ImportResult& result);

}  // namespace microanon_import
