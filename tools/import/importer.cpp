/*
 * Turns a delimited table into integer-coded input files for the harness, with a conf file and a
 * codebook. importInMemory does the work without writing anything: it settles the columns, reads
 * the table and the hierarchies, filters the rows, checks that each value can be coded, samples,
 * codes and formats. The order matters, since values are checked before sampling but codes are
 * assigned after it. Failures travel as a false return with a message in `error`, while warnings
 * collect in the result. runImport wraps this step, and writeOutputs separately puts name and
 * content pairs on disk as one set, undoing its steps on failure.
 */
#include "importer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "coding.h"
#include "hierarchy.h"
#include "text.h"

namespace microanon_import {

namespace {

// The line number is stored because dropping and sampling rows shifts their positions, and
// messages must still point into the table.
struct TableRow {
  int line;
  std::vector<std::string> values;  // the chosen columns, in attribute order
};

// Empty and "?" count as the same missing value; before a lookup in a coding both are mapped to
// kMissingLabel.
bool isMissing(const std::string& value) { return value.empty() || value == kMissingLabel; }

std::string joinInts(const std::vector<int>& values, const char* separator) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += separator;
    text += std::to_string(values[i]);
  }
  return text;
}

// A real-valued conf entry: any finite number strtod reads in full, kept as written.
bool checkReal(const std::string& option, const std::string& text, double low, bool lowOpen, double high, bool highOpen,
               std::string& error) {
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old value would
  // make a good number look bad.
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  // For an empty text strtod leaves `end` at the terminator, which would pass as read in full,
  // hence the separate test. strtod also skips leading blanks, and since the text goes into
  // conf.txt as written, spaces and tabs are refused here.
  const bool parsed = !text.empty() && end != nullptr && *end == '\0' && errno == 0 && std::isfinite(value) &&
                      text.find_first_of(" \t") == std::string::npos;
  // An open bound excludes its own value: with low 0 open and high 1 closed, "0" is refused and
  // "1" accepted.
  const bool inside = parsed && (lowOpen ? value > low : value >= low) && (highOpen ? value < high : value <= high);
  if (!inside) {
    char range[96];
    // Prints the interval in the usual notation, such as (0, 1], or (0, inf) for an upper bound of
    // HUGE_VAL.
    std::snprintf(range, sizeof range, "%c%g, %g%c", lowOpen ? '(' : '[', low, high, highOpen ? ')' : ']');
    error = option + " " + quoteLabel(text) + ": expected a number in " + range;
    return false;
  }
  return true;
}

// noOfQid leaves out the sensitive attribute. queryDimension is an output: the caller must write
// this value to the conf, not the option, which may stand for the default.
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
  // A negative option selects the default of 3, capped by the number of quasi-identifiers: with 2
  // of them it becomes 2.
  queryDimension = options.queryDimension < 0 ? std::min(3, noOfQid) : options.queryDimension;
  if (queryDimension < 1 || queryDimension > noOfQid) {
    error = "--query-dimension " + std::to_string(queryDimension) +
            ": expected an integer from 1 to the number of quasi-identifiers (" + std::to_string(noOfQid) + ")";
    return false;
  }
  // The chain stops at the first entry that fails, so the message names that one and is not
  // overwritten by a later one.
  return checkReal("--alpha", options.alpha, 0, true, 1, false, error) &&
         checkReal("--selectivity", options.selectivity, 0, true, 1, false, error) &&
         checkReal("--epsilon", options.epsilon, 0, true, inf, true, error) &&
         checkReal("--delta", options.delta, 0, true, inf, true, error) &&
         checkReal("--rule-confidence", options.ruleConfidence, 0, false, 1, false, error) &&
         checkReal("--support-confidence", options.supportConfidence, 0, true, 1, true, error);
}

// A path may have at most 2047 characters. The caller passes the prefix joined to senset.txt; no
// other prefixed name in the conf is longer, so one call covers them all.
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
    // Once this passes, 0 <= low <= high < domainSize, and both ends belong to the range.
    if (low < 0 || low > high || high >= sensitive.domainSize()) {
      error = "--sensitive-range " + std::to_string(low) + ":" + std::to_string(high) +
              ": expected codes LOW <= HIGH within 0.." + std::to_string(sensitive.domainSize() - 1) +
              " (the codes of " + sensitive.name + ")";
      return false;
    }
    return true;
  }
  // -1 means not found yet. It also ends the search over the levels, because the break below
  // leaves only the inner loop.
  int level = -1, code = -1;
  if (!options.senGroup.empty()) {
    // The highest level holding the label: the widest group of that name.
    for (int at = top; at >= 0 && level < 0; --at) {
      for (size_t c = 0; c < sensitive.levels[at].size(); ++c) {
        if (sensitive.levels[at][c].label == options.senGroup) {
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
    // The level just below the top. In a coding of two levels that is the leaf level, so the
    // default range is a single leaf.
    level = top - 1;
    const std::vector<CodeNode>& groups = sensitive.levels[level];
    // Starts at the last code and steps back over "?", which codeHierarchy appends after the other
    // codes. The step stops at code 0, so the index stays inside the level.
    code = static_cast<int>(groups.size()) - 1;
    while (code > 0 && groups[code].label == kMissingLabel) --code;
  }
  const AttributeCoding::LeafRange range = sensitive.leavesUnder(level, code);
  // A range is only a low and a high code. If a group holds leaves 1, 2 and 5 after an extension,
  // 1 to 5 would also take in 3 and 4, which belong elsewhere.
  if (!range.consecutive) {
    error = "the leaves under " + quoteLabel(sensitive.levels[level][code].label) + " of " + sensitive.name +
            " are not consecutive codes, so they cannot form a sensitive range";
    return false;
  }
  low = range.low;
  high = range.high;
  return true;
}

// Leaves the names in attribute order, with the quasi-identifiers first and the sensitive column
// last. Later code relies on this: it takes coding.back() as the sensitive attribute and attrCount
// - 1 as the number of quasi-identifiers.
bool resolveAttributes(const ImportOptions& options, std::vector<std::string>& names,
                       std::vector<AttributeCoding>& codebook, ImportResult& result, std::string& error) {
  names = options.qids;
  if (!options.sensitive.empty()) names.push_back(options.sensitive);
  if (options.extendCodebook && options.codebookPath.empty()) {
    error = "--extend-codebook: expected --codebook FILE, the codebook to extend";
    return false;
  }
  if (!options.codebookPath.empty()) {
    if (!readCodebook(options.codebookPath, codebook, error)) return false;
    std::vector<std::string> bookNames;
    for (const AttributeCoding& attribute : codebook) bookNames.push_back(attribute.name);
    // The last attribute of a codebook is taken as the sensitive one, so with fewer than two no
    // quasi-identifier would be left.
    if (bookNames.size() < 2) {
      error = options.codebookPath + ": holds " + std::to_string(bookNames.size()) +
              " attribute; expected at least one quasi-identifier and the sensitive attribute";
      return false;
    }
    // The comparison covers order as well as names, because the codebook's order becomes the order
    // of the columns in data.txt. An option left empty matches anything.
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
    // A warning and not an error: the import goes on, and the hierarchy files are not opened.
    if (!options.hierarchies.empty() && !options.extendCodebook)
      result.warnings.push_back(
          "--hierarchy is ignored with --codebook unless --extend-codebook is given: the "
          "codebook defines the coding");
    names = bookNames;
    return true;
  }
  if (options.qids.empty() || options.sensitive.empty()) {
    error = "expected --qid (at least one column) and --sensitive, or a --codebook that names them";
    return false;
  }
  // Names must be distinct because readHierarchies maps each name to a single position. Since the
  // list includes the sensitive column, this also catches a column given as both --qid and
  // --sensitive.
  std::unordered_set<std::string> seen;
  for (const std::string& name : names) {
    if (!seen.insert(name).second) {
      error = "column " + quoteLabel(name) + " is chosen twice; expected distinct columns";
      return false;
    }
  }
  return true;
}

// When a line was read as a single field holding one of the other common delimiters, the
// hint that names it; `what` is "header" or "line".
std::string delimiterHint(const std::vector<std::string>& fields, char delimiter, const char* what) {
  // Only a single field suggests a wrong delimiter. The header "age;sex;zip" read with ',' is one
  // field holding ';', so the hint proposes ';'.
  if (fields.size() != 1) return std::string();
  for (char candidate : {';', ',', '\t', '|'}) {
    if (candidate != delimiter && fields[0].find(candidate) != std::string::npos)
      return std::string("; the ") + what + " was read as one column (delimiter " + delimiterName(delimiter) +
             "); is the delimiter " + delimiterName(candidate) + "? (--delimiter)";
  }
  return std::string();
}

// The hierarchy files given for chosen columns; `hierarchies[a]` is empty (no levels) for a
// column without one. Every chosen column needs one unless a codebook does the coding.
bool readHierarchies(const ImportOptions& options, const std::vector<std::string>& names, bool required,
                     std::vector<Hierarchy>& hierarchies, std::string& error) {
  // Makes a slot for each attribute up front, so that index a is valid in `hierarchies` even when
  // no file is given for it.
  hierarchies.assign(names.size(), Hierarchy());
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
    // Detection runs for each file on its own, so the files may use different delimiters unless
    // the option fixes one for all.
    const char delimiter =
        options.hierarchyDelimiterGiven ? options.hierarchyDelimiter : detectHierarchyDelimiter(path);
    if (!readHierarchy(path, delimiter, hierarchy, error)) return false;
    // With --keep-missing the coding may add its own "?" at each level below the top, and a label
    // "?" from the file would collide with it. The loop leaves out the top because the chain adds
    // nothing there.
    if (options.keepMissing) {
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
  // `required` in the loop condition skips the check altogether when a codebook does the coding.
  for (size_t a = 0; a < names.size() && required; ++a) {
    if (!given[a]) {
      error = "expected --hierarchy " + names[a] + "=FILE for the chosen column " + quoteLabel(names[a]);
      return false;
    }
  }
  return true;
}

// Table values without a code, per attribute: each distinct value with its first line and
// the number of kept rows holding it, in order of first appearance.
struct UnknownValue {
  std::string value;
  int firstLine;
  long rows;
};

// The caller makes sure that at least one list is not empty. The message is placed at the smallest
// first line over all columns, so it points to the earliest problem in the table even when that
// lies in a later column.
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
      // 0 means that no line has been taken yet.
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

// The run modes of the harness, and those among them that measure information loss and
// distortion, which need at least two codes in every attribute.
constexpr int kRunModes[] = {30, 31, 41, 42, 43, 44, 51, 52, 53};
// A mode added here must also stand in kRunModes, because checkForMode returns before looking at
// this list when the mode is not a run mode.
constexpr int kTwoCodeModes[] = {41, 42, 43, 44, 53};

bool contains(const int* first, const int* last, int mode) { return std::find(first, last, mode) != last; }

// The support threshold of signatures exactly as the harness computes it from the values it
// reads in single precision: ceiling(ln(2 / delta) * (1 / (2 epsilon^2))).
long supportThreshold(const std::string& epsilonText, const std::string& deltaText) {
  // The types are part of the result: epsilon and the quotient are single precision, while the
  // logarithm is taken in double. Changing either could push a value across a whole number. With
  // epsilon 0.1 and delta 0.1 the quotient is about 50 and ln(20) about 2.996, which gives about
  // 149.8 and a threshold of 150.
  const float epsilon = std::strtof(epsilonText.c_str(), nullptr);
  const float delta = std::strtof(deltaText.c_str(), nullptr);
  const float quotient = 1 / (2 * epsilon * epsilon);
  const double value = std::log(2.0 / delta) * quotient;
  // Converting a double outside the range of long is undefined, so huge values are clamped before
  // the cast. A tiny epsilon makes the quotient infinite and ends here as LONG_MAX. The negated
  // test also catches NaN.
  if (!(value < 4e18 && value > -4e18)) return value > 0 ? LONG_MAX : LONG_MIN;
  const long whole = static_cast<long>(value);
  // The cast cuts the fraction off, so 149.8 becomes 149 and then 150, while a whole value stays
  // as it is.
  return value - whole == 0 ? whole : whole + 1;
}

// Checks that only the mode and the row count decide: the threshold of the signatures, which
// every run mode builds over several attributes, and the attributes' codes.
bool checkForMode(const ImportOptions& options, const std::vector<AttributeCoding>& coding, bool fromCodebook,
                  long rows, ImportResult& result, std::string& error) {
  // Needs the final coding and the number of rows after sampling, so it must run after both are
  // settled.
  const int mode = options.mode;
  if (!contains(std::begin(kRunModes), std::end(kRunModes), mode)) {
    result.warnings.push_back("--mode " + std::to_string(mode) +
                              " is not a run mode (30, 31, 41, 42, 43, 44, 51, 52, 53): the "
                              "harness will only read and check the inputs");
    return true;
  }
  const long threshold = supportThreshold(options.epsilon, options.delta);
  // A delta of 2 gives ln(1) = 0 and so a threshold of 0; larger deltas make the logarithm
  // negative.
  if (threshold < 1) {
    error = "--epsilon " + options.epsilon + " and --delta " + options.delta + " give a support threshold of " +
            std::to_string(threshold) + " = ceiling(ln(2/" + options.delta + ") / (2*" + options.epsilon +
            "^2)); mode " + std::to_string(mode) + " needs at least 1, which any delta below 2 gives";
    return false;
  }
  // Too few rows do not make the input invalid, so this only warns.
  if (threshold > rows)
    result.warnings.push_back("the support threshold " + std::to_string(threshold) +
                              " (--epsilon, --delta) exceeds the " + std::to_string(rows) + " rows imported, so mode " +
                              std::to_string(mode) + " will find no signature");
  if (!contains(std::begin(kTwoCodeModes), std::end(kTwoCodeModes), mode)) return true;
  for (size_t a = 0; a < coding.size(); ++a) {
    // Codes are counted, not labels seen in the table: in a fresh coding a "?" for missing values
    // counts too, so one label plus missing values is enough to pass.
    if (coding[a].domainSize() >= 2) continue;
    // The reason differs by where the single code came from. Only a fresh coding limited to the
    // used leaves can gain codes from --all-leaves, so only that case suggests it.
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

namespace {

// The result is reset first, and its files and summary are filled only at the end, after the last
// check. A false return therefore leaves no files in it, though it may hold warnings.
bool importInMemory(const ImportOptions& options, ImportResult& result, std::string& error) {
  result = ImportResult();
  const std::string& table = options.tablePath;
  if (table.empty()) {
    error = "expected --table FILE";
    return false;
  }
  std::vector<std::string> names;
  std::vector<AttributeCoding> coding;  // filled from the codebook, or later from hierarchies
  if (!resolveAttributes(options, names, coding, result, error)) return false;
  const bool fromCodebook = !options.codebookPath.empty();
  const size_t attrCount = names.size();

  // The table: a header (or the names of --columns), then one record per row with as many
  // fields as there are columns.
  std::vector<Record> records;
  if (!readRecords(table, RecordOptions{options.delimiter, options.skipLines, options.comment}, records, error))
    return false;
  // Without --columns the first record is the header and not data; firstRow below skips it.
  const bool headerLine = options.columns.empty();
  if (headerLine && records.empty()) {
    error = atLine(table, 1, "expected a header line naming the columns, found an empty file");
    return false;
  }
  // Refers to the first record or to the options without copying, so `records` must stay unchanged
  // while the header is in use.
  const std::vector<std::string>& header = headerLine ? records[0].fields : options.columns;
  const std::string headerPlace =
      headerLine ? table + ":" + std::to_string(records[0].line) + ": the header" : "--columns";
  // column[a] is the position in the table of attribute a. The values of a row are picked through
  // it, so they follow the attribute order whatever the order in the table.
  std::vector<size_t> column(attrCount);
  for (size_t a = 0; a < attrCount; ++a) {
    int found = -1;
    // The scan goes on after a match in order to find a second column of the same name. Repeated
    // names among columns that were not chosen do no harm and pass.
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
      error = headerPlace + " has no column named " + quoteLabel(names[a]) + " (columns: " + listed + ")" +
              (headerLine ? delimiterHint(header, options.delimiter, "header") : "");
      return false;
    }
    column[a] = static_cast<size_t>(found);
  }
  // With a codebook alone the hierarchies are not read (the codebook does the coding).
  std::vector<Hierarchy> hierarchies(attrCount);
  // The last condition reads the files only when they are needed. When a codebook is extended, a
  // column may go without a hierarchy, so required is false then.
  if ((!fromCodebook || options.extendCodebook) && !readHierarchies(options, names, !fromCodebook, hierarchies, error))
    return false;

  const size_t firstRow = headerLine ? 1 : 0;
  if (records.size() <= firstRow) {
    // records[0] exists when there is a header line, because an empty file was refused above; with
    // --columns there may be no record at all.
    error = headerLine
                ? atLine(table, records[0].line + 1, "expected a data row after the header, found the end of the file")
                : atLine(table, 1, "expected a data row, found none");
    return false;
  }
  // The suffixes each attribute loses, in the order given.
  std::vector<std::vector<std::string>> suffixes(attrCount);
  // An empty name applies the suffix to every attribute. Suffixes for all columns and for a single
  // one end up in one list per attribute, in the order given.
  for (const auto& [name, text] : options.stripSuffixes) {
    const auto chosen = std::find(names.begin(), names.end(), name);
    if (!name.empty() && chosen == names.end()) {
      error = "--strip-suffix " + name + "=" + text + ": " + quoteLabel(name) + " is not one of the chosen columns";
      return false;
    }
    for (size_t a = 0; a < attrCount; ++a)
      if (name.empty() || names[a] == name) suffixes[a].push_back(text);
  }
  std::vector<TableRow> rows;
  long dropped = 0;
  for (size_t i = firstRow; i < records.size(); ++i) {
    const std::vector<std::string>& fields = records[i].fields;
    // Checked before anything is dropped, so a row of the wrong length fails the import even if a
    // value in it is missing.
    if (fields.size() != header.size()) {
      error = atLine(table, records[i].line,
                     std::to_string(fields.size()) + " fields; expected " + std::to_string(header.size()) +
                         (headerLine ? " as in the header (line " + std::to_string(records[0].line) + ")"
                                     : " as named by --columns") +
                         delimiterHint(fields, options.delimiter, "line"));
      return false;
    }
    TableRow row{records[i].line, {}};
    bool missing = false;
    for (size_t a = 0; a < attrCount; ++a) {
      std::string value = fields[column[a]];
      // Each suffix is tried once, in order, on what the one before it left. With "." and then
      // "K", "50K." becomes "50K" and then "50"; in the opposite order it stops at "50K". A value
      // equal to the suffix is kept, since it must be longer than the suffix to lose it.
      for (const std::string& suffix : suffixes[a])
        if (value.size() > suffix.size() && value.compare(value.size() - suffix.size(), suffix.size(), suffix) == 0)
          value = trim(std::string_view(value).substr(0, value.size() - suffix.size()));
      // Tested after the suffixes are gone, so "?." with the suffix "." counts as missing.
      missing = missing || isMissing(value);
      row.values.push_back(std::move(value));
    }
    // One missing value in a chosen column drops the whole row; columns that were not chosen are
    // not looked at.
    if (missing && !options.keepMissing) {
      ++dropped;
      continue;
    }
    rows.push_back(std::move(row));
  }
  if (rows.empty()) {
    error = atLine(table, records.back().line,
                   "all " + std::to_string(dropped) +
                       " data rows have a missing value in a chosen column; expected at least one "
                       "complete row (--keep-missing keeps them)");
    return false;
  }

  // Every kept value must be a leaf of its hierarchy or of the codebook; with
  // --extend-codebook a value the codebook lacks may come from the column's hierarchy. All
  // values without a code are collected and reported together.
  std::vector<std::vector<UnknownValue>> unknown(attrCount);
  std::vector<std::unordered_map<std::string, size_t>> unknownIndex(attrCount);
  std::vector<std::string> where(attrCount);
  // The explanation depends only on the options and the column, so it is built once for each
  // attribute and not for each unknown value.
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
  for (const TableRow& row : rows) {
    for (size_t a = 0; a < attrCount; ++a) {
      const std::string& value = row.values[a];
      bool known;
      if (!fromCodebook) {
        // Without a codebook a missing value can always be coded, because codeHierarchy adds the
        // "?" chain when the rows need it.
        known = isMissing(value) || findHierarchyLeaf(hierarchies[a], value) >= 0;
      } else {
        // With a codebook a missing value needs a "?" leaf there, or an extension that may add
        // one. An ordinary value may come from the codebook or, when extending, from the column's
        // hierarchy.
        const std::string label = isMissing(value) ? std::string(kMissingLabel) : value;
        known = coding[a].findLeaf(label) >= 0 ||
                (options.extendCodebook &&
                 (isMissing(value) ? options.keepMissing : findHierarchyLeaf(hierarchies[a], value) >= 0));
      }
      if (known) continue;
      // The position offered is the one a new entry is about to take in unknown[a]; for a value
      // seen before, the slot gives its old entry, whose row count goes up. The raw value is the
      // key, so an empty field and "?" are listed apart.
      const auto [slot, fresh] = unknownIndex[a].emplace(value, unknown[a].size());
      if (fresh)
        unknown[a].push_back({value, row.line, 1});
      else
        ++unknown[a][slot->second].rows;
    }
  }
  // This runs before sampling, so a value without a code fails the import even if its row would
  // not be sampled.
  if (std::any_of(unknown.begin(), unknown.end(), [](const auto& u) { return !u.empty(); })) {
    error = describeUnknown(table, names, where, unknown);
    return false;
  }

  // Sample: row floor(i*M/N) of the M kept rows, for i = 0..N-1.
  const long keptCount = static_cast<long>(rows.size());
  // A negative sample size means that all kept rows are used.
  if (options.sample >= 0) {
    // These limits keep the division below from dividing by zero and, with N no larger than M,
    // keep it from picking a row twice.
    if (options.sample < 1 || options.sample > keptCount) {
      error = "--sample " + std::to_string(options.sample) + ": expected 1 to " + std::to_string(keptCount) +
              " (the rows kept from " + table + ")";
      return false;
    }
    std::vector<TableRow> sampled;
    // With 10 kept rows and a sample of 4 this takes rows 0, 2, 5 and 7, spread over the table and
    // in its order. The result is the same on each run, as no random choice is involved.
    for (long i = 0; i < options.sample; ++i) sampled.push_back(rows[(i * keptCount) / options.sample]);
    rows = std::move(sampled);
  }

  std::string extension;  // the summary's note on leaves added to the codebook
  for (size_t a = 0; a < attrCount; ++a) {
    // Collected after sampling, so without --all-leaves a label found only in rows left out of the
    // sample gets no code.
    std::unordered_set<std::string> used;
    bool anyMissing = false;
    for (const TableRow& row : rows) {
      if (isMissing(row.values[a]))
        anyMissing = true;
      else
        used.insert(row.values[a]);
    }
    // Attributes are appended in order of a, which keeps coding[a] in step with names[a].
    if (!fromCodebook) {
      coding.push_back(codeHierarchy(names[a], hierarchies[a], used, options.allLeaves, anyMissing));
      continue;
    }
    if (!options.extendCodebook) continue;
    // New leaves in the order of the hierarchy file.
    std::vector<int> newLeaves;
    // Takes the leaves the codebook lacks and, unless all are wanted, only those the rows use.
    // Going through the hierarchy and not the rows makes the new codes independent of the row
    // order. A column without a hierarchy leaves the list empty but may still gain the "?" chain
    // below.
    if (!hierarchies[a].levels.empty()) {
      const std::vector<HierarchyNode>& leaves = hierarchies[a].levels[0];
      for (size_t leaf = 0; leaf < leaves.size(); ++leaf)
        if (coding[a].findLeaf(leaves[leaf].label) < 0 && (options.allLeaves || used.count(leaves[leaf].label) > 0))
          newLeaves.push_back(static_cast<int>(leaf));
    }
    // The difference in size counts a newly added "?" as well as the new leaves.
    const int before = coding[a].domainSize();
    if (!extendCoding(coding[a], hierarchies[a], newLeaves, anyMissing && options.keepMissing, options.codebookPath,
                      error))
      return false;
    if (coding[a].domainSize() > before)
      extension +=
          std::string(extension.empty() ? "" : ", ") + names[a] + " " + std::to_string(coding[a].domainSize() - before);
  }
  if (!checkForMode(options, coding, fromCodebook, static_cast<long>(rows.size()), result, error)) return false;

  int senLow = 0, senHigh = 0;
  if (!chooseSensitiveRange(options, coding.back(), senLow, senHigh, error)) return false;
  if (senLow == 0)
    result.warnings.push_back(
        "the sensitive range starts at code 0, so distortion has no code "
        "below it to replace sensitive values with");
  int queryDimension = 0;
  if (!checkConf(options, static_cast<int>(attrCount) - 1, queryDimension, error)) return false;
  // The prefix is treated as a folder: "in" becomes "in/", while an empty prefix stays empty and
  // leaves the bare file names.
  std::string prefix = options.confPrefix;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  if (!checkConfPath(prefix + "senset.txt", error)) return false;

  // The files.
  std::string data;
  std::vector<int> codes(attrCount);
  for (const TableRow& row : rows) {
    for (size_t a = 0; a < attrCount; ++a) {
      const std::string& value = row.values[a];
      // The value check and the coding above leave every remaining value with a leaf code, so the
      // result is not tested for -1 here. A step added in between must keep that true.
      codes[a] = coding[a].findLeaf(isMissing(value) ? std::string(kMissingLabel) : value);
    }
    data += joinInts(codes, " ") + "\n";
  }
  std::vector<int> domainSizes, levelCounts;
  for (const AttributeCoding& attribute : coding) {
    domainSizes.push_back(attribute.domainSize());
    levelCounts.push_back(attribute.levelCount());
  }
  // For codes 3 to 5 the lines are 1, an empty one, 3 as the count, then 3, 4 and 5, and an empty
  // one at the end.
  std::string senset = "1\n\n" + std::to_string(senHigh - senLow + 1) + "\n";
  for (int code = senLow; code <= senHigh; ++code) senset += std::to_string(code) + "\n";
  senset += "\n";
  // The entries have no keys, so their order is the format, and the empty string must stay as a
  // blank line of its own. The real-valued options go in as the user wrote them, after checkConf
  // has accepted them. queryDimension is the resolved value, and the row count is the one after
  // sampling.
  const std::vector<std::string> conf = {
      std::to_string(options.k),
      std::to_string(rows.size()),
      std::to_string(attrCount),
      prefix + "data.txt",
      prefix + "domain.txt",
      prefix + "gen.txt",
      "output.txt",
      options.alpha,
      "1",
      std::to_string(attrCount - 1),
      std::to_string(senLow),
      std::to_string(senHigh),
      "",
      std::to_string(options.l),
      prefix + "senset.txt",
      options.selectivity,
      std::to_string(options.noOfQuery),
      std::to_string(queryDimension),
      options.epsilon,
      options.delta,
      options.ruleConfidence,
      options.supportConfidence,
      std::to_string(options.mode),
  };
  std::string confText;
  for (const std::string& line : conf) confText += line + "\n";

  // The names of the data, domain, gen and senset files must match those joined to the prefix in
  // conf above. The codebook is not named there; it serves a later import through --codebook.
  result.files = {
      {"data.txt", data},
      {"domain.txt", joinInts(domainSizes, " ") + "\n"},
      {"gen.txt", formatGeneralizationFile(coding)},
      {"senset.txt", senset},
      {"codebook.csv", formatCodebook(coding)},
      {"conf.txt", confText},
  };
  result.summary = "Imported " + std::to_string(rows.size()) + (rows.size() == 1 ? " row (" : " rows (");
  // keptCount was taken before sampling, so the summary shows both the sample size and the number
  // of rows it was drawn from.
  if (options.sample >= 0) result.summary += "an even sample of " + std::to_string(keptCount) + " kept rows; ";
  result.summary += std::to_string(dropped) + " dropped with a missing value): domain sizes " +
                    joinInts(domainSizes, " ") + ", levels " + joinInts(levelCounts, " ") + ", sensitive codes " +
                    std::to_string(senLow) + "-" + std::to_string(senHigh);
  if (!extension.empty()) result.summary += "; leaves added to the codebook: " + extension;
  result.summary += ".";
  return true;
}

}  // namespace

// Labels and column names may hold line breaks (in quotes); the message, the summary and the
// warnings stay one line each.
bool runImport(const ImportOptions& options, ImportResult& result, std::string& error) {
  if (!importInMemory(options, result, error)) {
    error = singleLine(error);
    return false;
  }
  // Only the messages are flattened; result.files keeps its line breaks, which belong to the
  // formats.
  result.summary = singleLine(result.summary);
  for (std::string& warning : result.warnings) warning = singleLine(warning);
  return true;
}

// Replaces a set of files in steps that can be undone: write all new contents under temporary
// names, move the old files aside, rename the new ones into place, then delete the old ones. No
// old file is touched until all new contents are written and closed. The temporary names lie in
// the output folder itself, so each rename stays within one folder.
bool writeOutputs(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& files,
                  std::string& error, const renameFunction& renameFile) {
  namespace fs = std::filesystem;
  // An empty renameFile selects the standard rename. The rollback goes through the same function,
  // so a replacement must also be able to move files back.
  const renameFunction rename =
      renameFile ? renameFile
                 : [](const fs::path& from, const fs::path& to, std::error_code& ec) { fs::rename(from, to, ec); };
  std::error_code ec;
  const fs::path folder(dir);
  // Remembered so that a failure removes the folder only if this call made it. Parent folders
  // created along with it are left in place.
  const bool existed = fs::exists(folder, ec);
  if (!existed) {
    fs::create_directories(folder, ec);
    if (ec) {
      error = dir + ": cannot create the output folder (" + ec.message() + ")";
      return false;
    }
  } else if (!fs::is_directory(folder, ec)) {
    error = dir + ": exists and is not a folder";
    return false;
  }
  // A name held by a folder or another non-file is refused before anything is written:
  // moving it aside and removing it later would take what it holds with it.
  for (const auto& [name, content] : files) {
    // symlink_status looks at a link itself and not at its target, so a link to a folder counts as
    // a link and may be replaced.
    const fs::file_status status = fs::symlink_status(folder / name, ec);
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_symlink(status)) {
      error = (folder / name).string() +
              ": exists and is not a file, so the import cannot replace it; expected a file of "
              "an earlier import or nothing";
      if (!existed) fs::remove(folder, ec);
      return false;
    }
  }
  std::vector<fs::path> temporaries;                      // new files under their temporary names
  std::vector<std::pair<fs::path, fs::path>> asideFiles;  // old file, its name aside
  std::vector<fs::path> placed;                           // new files under their final names
  // The order matters: new files go first to free the final names, then the old files return to
  // them. Temporaries that were already renamed no longer exist, and removing a path that does not
  // exist is no error. The folder comes last because fs::remove deletes only an empty one. Errors
  // are ignored here so that `error` keeps the first cause.
  auto rollback = [&]() {
    std::error_code ignored;
    for (const fs::path& path : placed) fs::remove(path, ignored);
    for (const auto& [original, aside] : asideFiles) rename(aside, original, ignored);
    for (const fs::path& path : temporaries) fs::remove(path, ignored);
    if (!existed) fs::remove(folder, ignored);
  };
  for (const auto& [name, content] : files) {
    const fs::path temporary = folder / ("." + name + ".import-new");
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
      // The message is built before the rollback, whose file operations could change errno.
      error = temporary.string() + ": cannot be written (" + std::strerror(errno) + ")";
      rollback();
      return false;
    }
    // Recorded before the write, so that a half-written file is removed too. The list stays in
    // step with `files`, which the final renames rely on.
    temporaries.push_back(temporary);
    const bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    // The file is closed even after a failed write. Buffered data may reach the disk only at this
    // point, so a full disk can first show up in the result of fclose.
    const bool closed = std::fclose(file) == 0;
    if (!ok || !closed) {
      error = temporary.string() + ": write failed";
      rollback();
      return false;
    }
  }
  for (const auto& [name, content] : files) {
    const fs::path target = folder / name;
    // Looks at the link itself again, so a link whose target is gone is still moved aside and can
    // be restored.
    if (!fs::exists(fs::symlink_status(target, ec))) continue;
    const fs::path aside = folder / ("." + name + ".import-old");
    rename(target, aside, ec);
    if (ec) {
      error = target.string() + ": cannot be moved aside for the new import (" + ec.message() + ")";
      rollback();
      return false;
    }
    // Recorded only once the move has succeeded, so the rollback moves back just the files that
    // were really moved.
    asideFiles.emplace_back(target, aside);
  }
  // temporaries[i] holds the content of files[i], hence the loop by index.
  for (size_t i = 0; i < files.size(); ++i) {
    const fs::path target = folder / files[i].first;
    rename(temporaries[i], target, ec);
    if (ec) {
      error = target.string() + ": cannot be written (" + ec.message() + ")";
      rollback();
      return false;
    }
    placed.push_back(target);
  }
  std::error_code ignored;
  // By now every new file is in place, so a failure to delete an old one is ignored: the import
  // has succeeded, and at worst an .import-old file stays behind.
  for (const auto& [original, aside] : asideFiles) fs::remove(aside, ignored);
  return true;
}

}  // namespace microanon_import
