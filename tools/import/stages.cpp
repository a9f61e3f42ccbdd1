/*
 * Holds the steps that turn labelled records into integer codes and the texts of the harness's
 * input files. The tables run in parallel: one index a stands for the same attribute in names,
 * column, hierarchies, the values of a row and coding, with the sensitive attribute last. Columns
 * are resolved and located, rows collected, checked and perhaps sampled, then coded.
 * chooseRunSettings checks what is left before formatImportFiles, which has no way to refuse,
 * builds the output. A step that can fail returns false with error set, and the steps after it
 * must not run.
 */
#include "stages.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "generalizationFile.h"
#include "messages.h"
#include "services/sha256.h"

namespace microanon_import {

using microanon_tools::atLine;
using microanon_tools::CodeNode;
using microanon_tools::delimiterName;
using microanon_tools::quoteLabel;
using microanon_tools::trim;

namespace {

std::string joinInts(const std::vector<int>& values, const char* separator) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += separator;
    text += std::to_string(values[i]);
  }
  return text;
}

// When a line was read as a single field holding one of the other common delimiters, the
// hint that names it; `what` is "header" or "line".
std::string delimiterHint(const std::vector<std::string>& fields, char delimiter, const char* what) {
  // More than one field shows that the delimiter did split the line, so no hint is due. 'age,sex'
  // read with ';' is one field holding a comma, and the hint names the comma. Candidates are tried
  // in the order listed and the first one found wins.
  if (fields.size() != 1) return std::string();
  for (char candidate : {';', ',', '\t', '|'}) {
    if (candidate != delimiter && fields[0].find(candidate) != std::string::npos)
      return std::string("; the ") + what + " was read as one column (delimiter " + delimiterName(delimiter) +
             "); is the delimiter " + delimiterName(candidate) + "? (--delimiter)";
  }
  return std::string();
}

// Table values without a code, per attribute: each distinct value with its first line and
// the number of kept rows holding it, in order of first appearance.
struct UnknownValue {
  std::string value;
  int firstLine;
  long rows;
};

// Builds one message from the findings of all attributes, placed at the earliest line among them.
// The same text unknown in two columns counts as two values. At least one list must be non-empty,
// otherwise the line would stay 0.
std::string describeUnknown(const std::string& table, const std::vector<std::string>& names,
                            const std::vector<std::string>& where,
                            const std::vector<std::vector<UnknownValue>>& unknown) {
  int firstLine = 0;
  size_t distinct = 0;
  std::string listed;
  for (size_t a = 0; a < unknown.size(); ++a) {
    if (unknown[a].empty()) continue;
    listed += std::string(listed.empty() ? "" : "; ") + "column " + names[a] + ", " + where[a] + ":";
    for (size_t i = 0; i < unknown[a].size(); ++i) {
      const UnknownValue& u = unknown[a][i];
      if (firstLine == 0 || u.firstLine < firstLine) firstLine = u.firstLine;
      listed +=
          std::string(i ? ", " : " ") + quoteLabel(u.value) +
          (u.rows == 1 ? " (line " + std::to_string(u.firstLine) + ", 1 row)"
                       : " (first on line " + std::to_string(u.firstLine) + ", " + std::to_string(u.rows) + " rows)");
    }
    distinct += unknown[a].size();
  }
  return atLine(table, firstLine,
                std::to_string(distinct) +
                    (distinct == 1 ? " value without a code, nothing is imported: "
                                   : " distinct values without a code, nothing is imported: ") +
                    listed);
}

}  // namespace

// Row collection, the check for unknown values and the coding share this test, so an empty field
// and the missing label are treated alike and end up under the same code.
bool isMissing(const std::string& value) { return value.empty() || value == kMissingLabel; }

// Takes the attributes from --qid and --sensitive, or from the codebook when one is given. In the
// first case coding stays empty for codeAttributes to fill; in the second it is read here and
// later stages look values up in it.
bool resolveAttributes(const ImportOptions& options, ChosenAttributes& attributes, std::vector<std::string>& warnings,
                       std::string& error) {
  std::vector<std::string>& names = attributes.names;
  attributes.fromCodebook = !options.codebookPath.empty();
  // codeAttributes appends to this list, so entries left from before would shift it against names.
  attributes.coding.clear();
  names = options.qids;
  if (!options.sensitive.empty()) names.push_back(options.sensitive);
  if (options.extendCodebook && options.codebookPath.empty()) {
    error = "--extend-codebook: expected --codebook FILE, the codebook to extend";
    return false;
  }
  if (!options.codebookPath.empty()) {
    if (!readCodebook(options.codebookPath, attributes.coding, error)) return false;
    std::vector<std::string> bookNames;
    for (const AttributeCoding& attribute : attributes.coding) bookNames.push_back(attribute.name);
    // The codebook's last attribute is the sensitive one, so all but the last are compared with
    // --qid, order included: a row's codes are written in the codebook's order.
    const bool qidsMatch =
        options.qids.empty() || std::vector<std::string>(bookNames.begin(), bookNames.end() - 1) == options.qids;
    const bool sensitiveMatches = options.sensitive.empty() || options.sensitive == bookNames.back();
    if (!qidsMatch || !sensitiveMatches) {
      std::string listed;
      for (size_t i = 0; i + 1 < bookNames.size(); ++i) listed += (i ? "," : "") + bookNames[i];
      error = options.codebookPath + ": codes the quasi-identifiers " + listed + " and the sensitive column " +
              bookNames.back() + "; --qid and --sensitive, when given with --codebook, must name the same columns";
      return false;
    }
    if (!options.hierarchies.empty() && !options.extendCodebook)
      warnings.push_back(
          "--hierarchy is ignored with --codebook unless --extend-codebook is given: the "
          "codebook defines the coding");
    names = bookNames;
    return true;
  }
  if (options.qids.empty() || options.sensitive.empty()) {
    error = "expected --qid (at least one column) and --sensitive, or a --codebook that names them";
    return false;
  }
  std::unordered_set<std::string> seen;
  for (const std::string& name : names) {
    // names includes the sensitive column here, so '--qid age,sex --sensitive sex' is refused just
    // like a repeated quasi-identifier.
    if (!seen.insert(name).second) {
      error = "column " + quoteLabel(name) + " is chosen twice; expected distinct columns";
      return false;
    }
  }
  return true;
}

bool locateColumns(const ImportOptions& options, const std::vector<Record>& records, const ChosenAttributes& attributes,
                   TableColumns& columns, std::string& error) {
  const std::string& table = options.tablePath;
  const std::vector<std::string>& names = attributes.names;
  columns.headerLine = options.columns.empty();
  if (columns.headerLine && records.empty()) {
    error = atLine(table, 1, "expected a header line naming the columns, found an empty file");
    return false;
  }
  columns.headerRecordLine = columns.headerLine ? records[0].line : 0;
  columns.header = columns.headerLine ? records[0].fields : options.columns;
  const std::vector<std::string>& header = columns.header;
  const std::string headerPlace =
      columns.headerLine ? table + ":" + std::to_string(columns.headerRecordLine) + ": the header" : "--columns";
  columns.column.assign(names.size(), 0);
  for (size_t a = 0; a < names.size(); ++a) {
    int found = -1;
    // The whole header is scanned even after a match, to refuse a chosen name that occurs twice.
    // Repeated names among the columns not chosen are let through.
    for (size_t c = 0; c < header.size(); ++c) {
      if (header[c] != names[a]) continue;
      if (found >= 0) {
        error = headerPlace + " names column " + quoteLabel(names[a]) + " twice; expected it once";
        return false;
      }
      found = static_cast<int>(c);
    }
    if (found < 0) {
      std::string listed;
      for (size_t c = 0; c < header.size(); ++c) listed += (c ? ", " : "") + header[c];
      // The delimiter hint is left out for --columns, whose names were split at commas and not by
      // the table's delimiter.
      error = headerPlace + " has no column named " + quoteLabel(names[a]) + " (columns: " + listed + ")" +
              (columns.headerLine ? delimiterHint(header, options.delimiter, "header") : "");
      return false;
    }
    columns.column[a] = static_cast<size_t>(found);
  }
  return true;
}

bool readHierarchies(const ImportOptions& options, const ChosenAttributes& attributes,
                     std::vector<Hierarchy>& hierarchies, std::string& error) {
  const std::vector<std::string>& names = attributes.names;
  // An attribute without a file keeps an empty levels list, which checkUnknownValues and
  // codeAttributes test to see whether it has a hierarchy.
  hierarchies.assign(names.size(), Hierarchy());
  // With a codebook alone the hierarchies are not read (the codebook does the coding).
  if (attributes.fromCodebook && !options.extendCodebook) return true;
  // Without a codebook every chosen column needs a hierarchy. When a codebook is extended, only
  // columns that are to gain leaves from a file need one, so the loop at the end is skipped.
  const bool required = !attributes.fromCodebook;
  std::unordered_map<std::string, size_t> position;
  for (size_t a = 0; a < names.size(); ++a) position[names[a]] = a;
  std::vector<bool> given(names.size(), false);
  for (const auto& [column, path] : options.hierarchies) {
    const auto found = position.find(column);
    if (found == position.end()) {
      error = "--hierarchy " + column + "=" + path + ": " + quoteLabel(column) +
              " is not one of the chosen columns (--qid, --sensitive)";
      return false;
    }
    if (given[found->second]) {
      error = "--hierarchy: column " + quoteLabel(column) + " has two hierarchy files";
      return false;
    }
    given[found->second] = true;
    Hierarchy& hierarchy = hierarchies[found->second];
    const char delimiter =
        options.hierarchyDelimiterGiven ? options.hierarchyDelimiter : detectHierarchyDelimiter(path);
    if (!readHierarchy(path, delimiter, hierarchy, error)) return false;
    if (options.keepMissing) {
      // Missing values get this label at each level below the top, so a hierarchy using it there
      // would mix with them. The top is left out because missing values share it with all others.
      // Writing level + 1 < size also avoids wrapping below 0 for an empty list.
      for (size_t level = 0; level + 1 < hierarchy.levels.size(); ++level) {
        for (const HierarchyNode& node : hierarchy.levels[level]) {
          if (node.label == kMissingLabel) {
            error = atLine(path, node.line, "the label ? is reserved for missing values with --keep-missing");
            return false;
          }
        }
      }
    }
  }
  for (size_t a = 0; a < names.size() && required; ++a) {
    if (!given[a]) {
      error = "expected --hierarchy " + names[a] + "=FILE for the chosen column " + quoteLabel(names[a]);
      return false;
    }
  }
  return true;
}

bool collectRows(const ImportOptions& options, const std::vector<Record>& records, const ChosenAttributes& attributes,
                 const TableColumns& columns, TableRows& rows, std::string& error) {
  const std::string& table = options.tablePath;
  const std::vector<std::string>& names = attributes.names;
  const size_t attrCount = names.size();
  const size_t firstRow = columns.headerLine ? 1 : 0;
  if (records.size() <= firstRow) {
    error = columns.headerLine ? atLine(table, columns.headerRecordLine + 1,
                                        "expected a data row after the header, found the end of the file")
                               : atLine(table, 1, "expected a data row, found none");
    return false;
  }
  // The suffixes each attribute loses, in the order given.
  std::vector<std::vector<std::string>> suffixes(attrCount);
  for (const auto& [name, text] : options.stripSuffixes) {
    const auto chosen = std::find(names.begin(), names.end(), name);
    if (!name.empty() && chosen == names.end()) {
      error = "--strip-suffix " + name + "=" + text + ": " + quoteLabel(name) + " is not one of the chosen columns";
      return false;
    }
    // Each attribute gets its own list, in which rules for one column and rules for all columns
    // keep the order they were given in.
    for (size_t a = 0; a < attrCount; ++a)
      if (name.empty() || names[a] == name) suffixes[a].push_back(text);
  }
  rows = TableRows();
  for (size_t i = firstRow; i < records.size(); ++i) {
    const std::vector<std::string>& fields = records[i].fields;
    // Checked for rows that would be dropped later too. It also keeps the column indexes used
    // below within fields, since they were found in a header of this length.
    if (fields.size() != columns.header.size()) {
      error =
          atLine(table, records[i].line,
                 std::to_string(fields.size()) + " fields; expected " + std::to_string(columns.header.size()) +
                     (columns.headerLine ? " as in the header (line " + std::to_string(columns.headerRecordLine) + ")"
                                         : " as named by --columns") +
                     delimiterHint(fields, options.delimiter, "line"));
      return false;
    }
    TableRow row{records[i].line, {}};
    bool missing = false;
    for (size_t a = 0; a < attrCount; ++a) {
      std::string value = fields[columns.column[a]];
      // Each suffix works on the result of the one before. With '.' then 'K', '50K.' becomes '50K'
      // and then '50'; in the reverse order only the dot goes. The length test is strict, so a
      // value equal to the suffix stays whole. Trimming removes blanks that stood before the
      // suffix.
      for (const std::string& suffix : suffixes[a])
        if (value.size() > suffix.size() && value.compare(value.size() - suffix.size(), suffix.size(), suffix) == 0)
          value = trim(std::string_view(value).substr(0, value.size() - suffix.size()));
      // Tested after stripping, so with the suffix '.' the value '?.' counts as missing.
      missing = missing || isMissing(value);
      row.values.push_back(std::move(value));
    }
    // A row counts once in dropped, however many of its values are missing.
    if (missing && !options.keepMissing) {
      ++rows.dropped;
      continue;
    }
    rows.rows.push_back(std::move(row));
  }
  // sampleRows leaves this count alone, so the summary can name the kept rows next to the number
  // imported.
  rows.keptCount = static_cast<long>(rows.rows.size());
  if (rows.rows.empty()) {
    error = atLine(table, records.back().line,
                   "all " + std::to_string(rows.dropped) +
                       " data rows have a missing value in a chosen column; expected at least one "
                       "complete row (--keep-missing keeps them)");
    return false;
  }
  return true;
}

// Goes through every kept row before failing, so one run reports all values lacking a code. Later
// stages count on this check: formatImportFiles writes what findLeaf returns without testing it.
bool checkUnknownValues(const ImportOptions& options, const ChosenAttributes& attributes,
                        const std::vector<Hierarchy>& hierarchies, const TableRows& rows, std::string& error) {
  const size_t attrCount = attributes.names.size();
  const bool fromCodebook = attributes.fromCodebook;
  std::vector<std::vector<UnknownValue>> unknown(attrCount);
  std::vector<std::unordered_map<std::string, size_t>> unknownIndex(attrCount);
  std::vector<std::string> where(attrCount);
  for (size_t a = 0; a < attrCount; ++a) {
    const bool hasHierarchy = !hierarchies[a].levels.empty();
    if (!fromCodebook)
      where[a] = "not in the hierarchy " + hierarchies[a].path;
    else if (!options.extendCodebook)
      where[a] = "not in the codebook " + options.codebookPath + " (--extend-codebook with --hierarchy adds leaves)";
    else if (hasHierarchy)
      where[a] = "in neither the codebook " + options.codebookPath + " nor the hierarchy " + hierarchies[a].path;
    else
      where[a] = "not in the codebook " + options.codebookPath + " (no --hierarchy for this column to extend it with)";
  }
  for (const TableRow& row : rows.rows) {
    for (size_t a = 0; a < attrCount; ++a) {
      const std::string& value = row.values[a];
      bool known;
      // Missing values are still in the rows only with --keep-missing, and codeHierarchy is then
      // told of them, so they count as known.
      if (!fromCodebook) {
        known = isMissing(value) || findHierarchyLeaf(hierarchies[a], value) >= 0;
      } else {
        // A codebook may already hold the missing label, and then no extension is needed.
        // Otherwise a value is known only when the codebook is being extended and either
        // --keep-missing or the column's hierarchy can supply it.
        const std::string label = isMissing(value) ? std::string(kMissingLabel) : value;
        known = attributes.coding[a].findLeaf(label) >= 0 ||
                (options.extendCodebook &&
                 (isMissing(value) ? options.keepMissing : findHierarchyLeaf(hierarchies[a], value) >= 0));
      }
      if (known) continue;
      // emplace leaves an existing entry alone, and the size passed is the index the new element
      // is about to get. fresh tells the cases apart: a new value starts with 1 row, a repeated
      // one has its count raised.
      const auto [slot, fresh] = unknownIndex[a].emplace(value, unknown[a].size());
      if (fresh)
        unknown[a].push_back({value, row.line, 1});
      else
        ++unknown[a][slot->second].rows;
    }
  }
  if (std::any_of(unknown.begin(), unknown.end(), [](const auto& u) { return !u.empty(); })) {
    error = describeUnknown(options.tablePath, attributes.names, where, unknown);
    return false;
  }
  return true;
}

bool sampleRows(const ImportOptions& options, TableRows& rows, std::string& error) {
  if (options.sample < 0) return true;
  const long keptCount = static_cast<long>(rows.rows.size());
  if (options.sample < 1 || options.sample > keptCount) {
    error = "--sample " + std::to_string(options.sample) + ": expected 1 to " + std::to_string(keptCount) +
            " (the rows kept from " + options.tablePath + ")";
    return false;
  }
  std::vector<TableRow> sampled;
  // The index is i*M/N rounded down: for M = 10 kept rows and N = 4 it picks rows 0, 2, 5 and 7.
  // As N is at most M, successive indexes differ by at least 1 and no row is taken twice. Rows are
  // copied and the table is replaced only after the loop, because the loop indexes the full list.
  for (long i = 0; i < options.sample; ++i) sampled.push_back(rows.rows[(i * keptCount) / options.sample]);
  rows.rows = std::move(sampled);
  return true;
}

// Brings coding to its final state in one of three ways: built from the hierarchies, left as read
// from the codebook, or extended. Only the last can fill extension, the text on added leaves that
// goes into the summary.
bool codeAttributes(const ImportOptions& options, const std::vector<Hierarchy>& hierarchies, const TableRows& rows,
                    ChosenAttributes& attributes, std::string& extension, std::string& error) {
  const std::vector<std::string>& names = attributes.names;
  std::vector<AttributeCoding>& coding = attributes.coding;
  extension.clear();
  for (size_t a = 0; a < names.size(); ++a) {
    std::unordered_set<std::string> used;
    bool anyMissing = false;
    for (const TableRow& row : rows.rows) {
      if (isMissing(row.values[a]))
        anyMissing = true;
      else
        used.insert(row.values[a]);
    }
    if (!attributes.fromCodebook) {
      // Attributes are appended in the order of names, which keeps coding[a] and names[a] in step.
      coding.push_back(codeHierarchy(names[a], hierarchies[a], used, options.allLeaves, anyMissing));
      continue;
    }
    if (!options.extendCodebook) continue;
    // New leaves in the order of the hierarchy file.
    std::vector<int> newLeaves;
    if (!hierarchies[a].levels.empty()) {
      const std::vector<HierarchyNode>& leaves = hierarchies[a].levels[0];
      // A leaf the codebook already has is passed over and so keeps its code. Of the rest, those
      // used by the rows are added, or all of them with --all-leaves.
      for (size_t leaf = 0; leaf < leaves.size(); ++leaf)
        if (coding[a].findLeaf(leaves[leaf].label) < 0 && (options.allLeaves || used.count(leaves[leaf].label) > 0))
          newLeaves.push_back(static_cast<int>(leaf));
    }
    // Taken before extendCoding changes the domain; the difference is the number of codes added,
    // reported as in 'age 2, zip 1' for two columns.
    const int before = coding[a].domainSize();
    if (!extendCoding(coding[a], hierarchies[a], newLeaves, anyMissing && options.keepMissing, options.codebookPath,
                      error))
      return false;
    if (coding[a].domainSize() > before)
      extension +=
          std::string(extension.empty() ? "" : ", ") + names[a] + " " + std::to_string(coding[a].domainSize() - before);
  }
  return true;
}

namespace {

// A real-valued conf entry: any finite number strtod reads in full, kept as written.
bool checkReal(const std::string& option, const std::string& text, double low, bool lowOpen, double high, bool highOpen,
               std::string& error) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  // strtod skips leading blanks and reads 'inf' and 'nan', so these are refused by tests of their
  // own. An empty text converts nothing yet ends at the terminator, hence the separate test for
  // it.
  const bool parsed = !text.empty() && end != nullptr && *end == '\0' && errno == 0 && std::isfinite(value) &&
                      text.find_first_of(" \t") == std::string::npos;
  // Each bound is open or closed by itself. With 0 open and 1 closed, as for --alpha, '0' is
  // refused and '1' accepted, and the message shows the range as (0, 1].
  const bool inside = parsed && (lowOpen ? value > low : value >= low) && (highOpen ? value < high : value <= high);
  if (!inside) {
    char range[96];
    std::snprintf(range, sizeof range, "%c%g, %g%c", lowOpen ? '(' : '[', low, high, highOpen ? ')' : ']');
    error = option + " " + quoteLabel(text) + ": expected a number in " + range;
    return false;
  }
  return true;
}

bool checkConf(const ImportOptions& options, int noOfQid, int& queryDimension, std::string& error) {
  const double inf = HUGE_VAL;
  if (options.k < 1) {
    error = "--k " + std::to_string(options.k) + ": expected an integer >= 1";
    return false;
  }
  if (options.l < 1) {
    error = "--l " + std::to_string(options.l) + ": expected an integer >= 1";
    return false;
  }
  if (options.noOfQuery < 0) {
    error = "--queries " + std::to_string(options.noOfQuery) + ": expected an integer >= 0";
    return false;
  }
  // A negative value is the default of ImportOptions. With two quasi-identifiers it becomes min(3,
  // 2) = 2, so the default also fits a table with few columns.
  queryDimension = options.queryDimension < 0 ? std::min(3, noOfQid) : options.queryDimension;
  if (queryDimension < 1 || queryDimension > noOfQid) {
    error = "--query-dimension " + std::to_string(queryDimension) +
            ": expected an integer from 1 to the number of quasi-identifiers (" + std::to_string(noOfQid) + ")";
    return false;
  }
  // The chain stops at the first failure, so error speaks of one option. Of these values only
  // --rule-confidence may be 0, and --support-confidence must lie strictly between 0 and 1.
  return checkReal("--alpha", options.alpha, 0, true, 1, false, error) &&
         checkReal("--selectivity", options.selectivity, 0, true, 1, false, error) &&
         checkReal("--epsilon", options.epsilon, 0, true, inf, true, error) &&
         checkReal("--delta", options.delta, 0, true, inf, true, error) &&
         checkReal("--rule-confidence", options.ruleConfidence, 0, false, 1, false, error) &&
         checkReal("--support-confidence", options.supportConfidence, 0, true, 1, true, error);
}

bool checkConfPath(const std::string& path, std::string& error) {
  if (path.find_first_of(" \t\r\n\v\f") != std::string::npos || path.size() >= 2048) {
    error = "--conf-prefix: the path " + quoteLabel(path) +
            " cannot be written to conf.txt (it must hold no white space and stay under 2048 "
            "characters)";
    return false;
  }
  return true;
}

// The sensitive range: the given codes, the leaves under a label, or by default the leaves
// of the last group below the top (the missing-value chain is never that group).
bool chooseSensitiveRange(const ImportOptions& options, const AttributeCoding& sensitive, int& low, int& high,
                          std::string& error) {
  const int top = sensitive.levelCount() - 1;
  if (options.senRangeGiven) {
    low = options.senLow;
    high = options.senHigh;
    if (low < 0 || low > high || high >= sensitive.domainSize()) {
      error = "--sensitive-range " + std::to_string(low) + ":" + std::to_string(high) +
              ": expected codes LOW <= HIGH within 0.." + std::to_string(sensitive.domainSize() - 1) +
              " (the codes of " + sensitive.name + ")";
      return false;
    }
    return true;
  }
  int level = -1, code = -1;
  if (!options.senGroup.empty()) {
    // The highest level holding the label: the widest group of that name.
    for (int at = top; at >= 0 && level < 0; --at) {
      for (size_t c = 0; c < sensitive.levels[at].size(); ++c) {
        if (sensitive.levels[at][c].label == options.senGroup) {
          // Setting level also ends the outer loop, so lower levels with the same label are not
          // looked at; break ends the inner loop at the first match.
          level = at;
          code = static_cast<int>(c);
          break;
        }
      }
    }
    if (level < 0) {
      error =
          "--sensitive-group " + quoteLabel(options.senGroup) + ": no value of " + sensitive.name + " has this label";
      return false;
    }
  } else {
    level = top - 1;
    const std::vector<CodeNode>& groups = sensitive.levels[level];
    // Starts from the last group and steps back over a missing-value entry, which is coded after
    // the others: with groups A, B and ? the choice falls on B. The bound code > 0 stops the
    // search at the first group.
    code = static_cast<int>(groups.size()) - 1;
    while (code > 0 && groups[code].label == kMissingLabel) --code;
  }
  const AttributeCoding::LeafRange range = sensitive.leavesUnder(level, code);
  // Extending a codebook can lead here: new leaves get codes after all existing ones, so a group
  // of the codes 0 to 2 that gains code 9 has a gap.
  if (!range.consecutive) {
    error = "the leaves under " + quoteLabel(sensitive.levels[level][code].label) + " of " + sensitive.name +
            " are not consecutive codes, so they cannot form a sensitive range";
    return false;
  }
  low = range.low;
  high = range.high;
  return true;
}

// The run modes of the harness, and those among them that measure information loss and
// distortion, which need at least two codes in every attribute.
constexpr int kRunModes[] = {30, 31, 41, 42, 43, 44, 51, 52, 53};
constexpr int kTwoCodeModes[] = {41, 42, 43, 44, 53};

bool contains(const int* first, const int* last, int mode) { return std::find(first, last, mode) != last; }

// The support threshold of signatures exactly as the harness computes it from the values it
// reads in single precision: ceiling(ln(2 / delta) * (1 / (2 epsilon^2))).
long supportThreshold(const std::string& epsilonText, const std::string& deltaText) {
  // Reading the texts as double could round differently and give a threshold one off from the
  // harness's. With epsilon 0.05 and delta 1 the quotient is about 200, ln(2) * 200 is about
  // 138.6, and the result is 139.
  const float epsilon = std::strtof(epsilonText.c_str(), nullptr);
  const float delta = std::strtof(deltaText.c_str(), nullptr);
  const float quotient = 1 / (2 * epsilon * epsilon);
  const double value = std::log(2.0 / delta) * quotient;
  // checkForMode runs before checkConf, so the texts may still be out of range here. Written as a
  // negated test, the condition also catches NaN, which gives LONG_MIN and so a refusal; with
  // delta 1, an epsilon whose square rounds to 0 gives infinity and LONG_MAX. Casting such values
  // to long would be undefined.
  if (!(value < 4e18 && value > -4e18)) return value > 0 ? LONG_MAX : LONG_MIN;
  const long whole = static_cast<long>(value);
  return value - whole == 0 ? whole : whole + 1;
}

// Checks that only the mode and the row count decide: the threshold of the signatures, which
// every run mode builds over several attributes, and the attributes' codes.
bool checkForMode(const ImportOptions& options, const std::vector<AttributeCoding>& coding, bool fromCodebook,
                  long rows, std::vector<std::string>& warnings, std::string& error) {
  const int mode = options.mode;
  if (!contains(std::begin(kRunModes), std::end(kRunModes), mode)) {
    warnings.push_back("--mode " + std::to_string(mode) +
                       " is not a run mode (30, 31, 41, 42, 43, 44, 51, 52, 53): the "
                       "harness will only read and check the inputs");
    return true;
  }
  const long threshold = supportThreshold(options.epsilon, options.delta);
  if (threshold < 1) {
    error = "--epsilon " + options.epsilon + " and --delta " + options.delta + " give a support threshold of " +
            std::to_string(threshold) + " = ceiling(ln(2/" + options.delta + ") / (2*" + options.epsilon +
            "^2)); mode " + std::to_string(mode) + " needs at least 1, which any delta below 2 gives";
    return false;
  }
  if (threshold > rows)
    warnings.push_back("the support threshold " + std::to_string(threshold) + " (--epsilon, --delta) exceeds the " +
                       std::to_string(rows) + " rows imported, so mode " + std::to_string(mode) +
                       " will find no signature");
  if (!contains(std::begin(kTwoCodeModes), std::end(kTwoCodeModes), mode)) return true;
  for (size_t a = 0; a < coding.size(); ++a) {
    // The sensitive attribute is checked too. This has to wait for the coding, since a domain may
    // shrink to the values the imported rows hold.
    if (coding[a].domainSize() >= 2) continue;
    std::string remedy;
    if (fromCodebook)
      remedy = "the codebook gives it one leaf";
    else if (options.allLeaves)
      remedy = "its hierarchy has one leaf";
    else
      remedy = "--all-leaves keeps every leaf of its hierarchy";
    error = "attribute " + std::to_string(a) + " (" + coding[a].name + ") has a single code, " +
            quoteLabel(coding[a].levels[0][0].label) + ", in the imported rows; mode " + std::to_string(mode) +
            " measures information loss and distortion relative to at least two codes per "
            "attribute, so the harness would refuse this import (" +
            remedy + "; or choose another --mode)";
    return false;
  }
  return true;
}

}  // namespace

// Runs after coding, as the mode and range checks need the domain sizes. The sensitive attribute
// is coding.back(), so the size less one is the number of quasi-identifiers that limits the query
// dimension.
bool chooseRunSettings(const ImportOptions& options, const ChosenAttributes& attributes, long rowCount,
                       RunSettings& settings, std::vector<std::string>& warnings, std::string& error) {
  const std::vector<AttributeCoding>& coding = attributes.coding;
  if (!checkForMode(options, coding, attributes.fromCodebook, rowCount, warnings, error)) return false;
  if (!chooseSensitiveRange(options, coding.back(), settings.senLow, settings.senHigh, error)) return false;
  if (settings.senLow == 0)
    warnings.push_back(
        "the sensitive range starts at code 0, so distortion has no code "
        "below it to replace sensitive values with");
  if (!checkConf(options, static_cast<int>(coding.size()) - 1, settings.queryDimension, error)) return false;
  settings.prefix = options.confPrefix;
  // '../sample' becomes '../sample/'. An empty prefix stays empty, as a lone '/' would point the
  // paths at the root folder.
  if (!settings.prefix.empty() && settings.prefix.back() != '/') settings.prefix += '/';
  // One path stands for all: the prefix is shared and no other file name added to it is longer
  // than senset.txt.
  return checkConfPath(settings.prefix + "senset.txt", error);
}

// Builds every file as text and leaves the writing to writeOutputs. Each value must have a code by
// now, which checkUnknownValues and codeAttributes together provide.
void formatImportFiles(const ImportOptions& options, const ChosenAttributes& attributes, const TableRows& rows,
                       const RunSettings& settings, const std::string& extension, ImportResult& result) {
  const std::vector<AttributeCoding>& coding = attributes.coding;
  const size_t attrCount = coding.size();
  const std::string& prefix = settings.prefix;
  std::string data;
  std::vector<int> codes(attrCount);
  for (const TableRow& row : rows.rows) {
    for (size_t a = 0; a < attrCount; ++a) {
      const std::string& value = row.values[a];
      codes[a] = coding[a].findLeaf(isMissing(value) ? std::string(kMissingLabel) : value);
    }
    data += joinInts(codes, " ") + "\n";
  }
  std::vector<int> domainSizes, levelCounts;
  for (const AttributeCoding& attribute : coding) {
    domainSizes.push_back(attribute.domainSize());
    levelCounts.push_back(attribute.levelCount());
  }
  // The text is a 1, a blank line, the size of the range, one code per line and a blank line. The
  // range 3 to 5 gives 1, blank, 3, 3, 4, 5, blank. Both ends belong to the range, hence the + 1.
  std::string senset = "1\n\n" + std::to_string(settings.senHigh - settings.senLow + 1) + "\n";
  for (int code = settings.senLow; code <= settings.senHigh; ++code) senset += std::to_string(code) + "\n";
  senset += "\n";
  // The lines carry no names, so each value is known only by its position. Entries may not be
  // reordered or left out, and the empty one must stay to keep those after it in place.
  const std::vector<std::string> conf = {
      std::to_string(options.k),
      std::to_string(rows.rows.size()),
      std::to_string(attrCount),
      prefix + "data.txt",
      prefix + "domain.txt",
      prefix + "gen.txt",
      "output.txt",
      options.alpha,
      "1",
      std::to_string(attrCount - 1),
      std::to_string(settings.senLow),
      std::to_string(settings.senHigh),
      "",
      std::to_string(options.l),
      prefix + "senset.txt",
      options.selectivity,
      std::to_string(options.noOfQuery),
      std::to_string(settings.queryDimension),
      options.epsilon,
      options.delta,
      options.ruleConfidence,
      options.supportConfidence,
      std::to_string(options.mode),
  };
  std::string confText;
  for (const std::string& line : conf) confText += line + "\n";

  // The codebook's fingerprint, in the form sha256sum prints and checks: it
  // ties every table released from this folder's data to this codebook.
  const std::string codebook = formatCodebook(coding);
  // The codebook text is built once and used for both its file and its digest, so the two agree.
  // Names are relative, and writeOutputs puts them under the output folder.
  result.files = {
      {"data.txt", data},
      {"domain.txt", joinInts(domainSizes, " ") + "\n"},
      {"gen.txt", formatGeneralizationFile(coding)},
      {"senset.txt", senset},
      {"codebook.csv", codebook},
      {"codebook.sha256", sha256_ofText(codebook) + "  codebook.csv\n"},
      {"conf.txt", confText},
  };
  const size_t rowCount = rows.rows.size();
  result.summary = "Imported " + std::to_string(rowCount) + (rowCount == 1 ? " row (" : " rows (");
  if (options.sample >= 0) result.summary += "an even sample of " + std::to_string(rows.keptCount) + " kept rows; ";
  result.summary += std::to_string(rows.dropped) + " dropped with a missing value): domain sizes " +
                    joinInts(domainSizes, " ") + ", levels " + joinInts(levelCounts, " ") + ", sensitive codes " +
                    std::to_string(settings.senLow) + "-" + std::to_string(settings.senHigh);
  if (!extension.empty()) result.summary += "; leaves added to the codebook: " + extension;
  result.summary += ".";
}

}  // namespace microanon_import
