/*
 * Turns the argument list into an ImportOptions by pairing options with small checks that write
 * straight into the caller's struct. A check returns an empty string to accept a value, or the
 * text of what was expected to refuse it. parseImportCommandLine builds the application, lets the
 * add functions register their groups, runs the parser and then tests the one rule that spans two
 * options. Mainly the form of single values is judged here; limits that depend on the table or the
 * coding are left to the import stages, so a value accepted here can still be refused later.
 */
#include "importCommandLine.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "commandLine.h"

namespace microanon_import {

namespace {

constexpr const char* kDescription =
    "Codes a labelled table for the harness. Writes data.txt, domain.txt, gen.txt, senset.txt,\n"
    "codebook.csv and conf.txt into DIR and prints a one-line summary. Nothing is written\n"
    "unless the whole import succeeds.\n";

constexpr const char* kUsage =
    "microanon-import --table FILE --qid COL,COL,... --sensitive COL\n"
    "                 --hierarchy COL=FILE [--hierarchy COL=FILE ...] --out DIR [OPTIONS]\n"
    "microanon-import --table FILE --codebook FILE --out DIR [OPTIONS]";

constexpr const char* kFooter =
    "The sensitive range (the codes senLow..senHigh, also the one set of senset.txt) is by\n"
    "default the leaves of the last group under the top, in code order.\n"
    "Exit status 0 on success, 1 on any error (one line on stderr).";

// strtol alone would also take leading blanks and a plus sign, so the characters are filtered
// first. What passes the filter can still be malformed: '12-3' stops strtol at the '-', and a lone
// '-' converts nothing, so in both cases end is not at the terminator and the text is refused.
// value is written only on success, so a caller's default survives a bad argument.
bool parseInt(std::string_view text, long low, long high, long& value) {
  const std::string copy(text);
  if (copy.empty() || copy.find_first_not_of("-0123456789") != std::string::npos) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an older error would
  // otherwise look like a new one.
  errno = 0;
  const long parsed = std::strtol(copy.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

// Takes the word tab, the two characters backslash and t, or exactly one character, which may be a
// real tab. delimiter keeps its value on refusal.
bool parseDelimiter(const std::string& text, char& delimiter) {
  if (text == "tab" || text == "\\t") {
    delimiter = '\t';
    return true;
  }
  if (text.size() != 1 || text == "\n" || text == "\r") return false;
  delimiter = text[0];
  return true;
}

// Column names separated by ',', none empty.
bool splitNames(const std::string& value, std::vector<std::string>& names) {
  // An empty value, a doubled comma and a trailing comma are all refused, as each leads to an
  // empty name. For 'a,' the second pass starts at 2, the length of the text, where substr still
  // gives an empty string. On refusal names holds what was split so far.
  names.clear();
  size_t start = 0;
  while (true) {
    const size_t comma = value.find(',', start);
    names.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (names.back().empty()) return false;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

using take = std::function<std::string(const std::string&)>;

// The returned check keeps a reference, so target must outlive the parse. An empty value is
// accepted, which for --codebook and --conf-prefix amounts to leaving the option out.
take anyText(std::string& target) {
  return [&target](const std::string& value) {
    target = value;
    return std::string();
  };
}

// expected is kept as a pointer and must stay valid until parsing ends; the callers pass string
// literals. The empty text is refused because later stages read an empty sensitive column or group
// label as not given.
take nonEmptyText(std::string& target, const char* expected) {
  return [&target, expected](const std::string& value) {
    if (value.empty()) return std::string(expected);
    target = value;
    return std::string();
  };
}

take delimiterOf(char& target, bool* given = nullptr) {
  return [&target, given](const std::string& value) {
    if (!parseDelimiter(value, target)) return std::string("expected one character or 'tab'");
    if (given != nullptr) *given = true;
    return std::string();
  };
}

take namesOf(std::vector<std::string>& target) {
  return [&target](const std::string& value) {
    return splitNames(value, target) ? std::string() : std::string("expected column names separated by ','");
  };
}

take countOf(long& target, long low, const char* expected) {
  return [&target, low, expected](const std::string& value) {
    return parseInt(value, low, LONG_MAX, target) ? std::string() : std::string(expected);
  };
}

// Parses into a long first, so the bounds are checked before the value is narrowed, and tells a
// malformed number apart from one below low. With low 0, '-2' gets belowLow while '2x' gets the
// message for malformed text.
take integerOf(int& target, int low = INT_MIN, const char* belowLow = "") {
  return [&target, low, belowLow](const std::string& value) {
    long parsed = 0;
    if (!parseInt(value, INT_MIN, INT_MAX, parsed)) return std::string("expected an integer");
    if (parsed < low) return std::string(belowLow);
    target = static_cast<int>(parsed);
    return std::string();
  };
}

void addInputOptions(CLI::App& app, ImportOptions& o) {
  using microanon_tools::addCheckedOption;
  const std::string group = "Input";
  addCheckedOption(app, "--table", anyText(o.tablePath),
                   "the table: a header line naming the columns, then one row\n"
                   "per line; LF or CRLF line ends; a field in double quotes may\n"
                   "hold the delimiter, line breaks and doubled quotes (RFC 4180);\n"
                   "fields are trimmed of surrounding spaces and tabs")
      ->type_name("FILE")
      ->group(group);
  addCheckedOption(app, "--delimiter", delimiterOf(o.delimiter),
                   "field delimiter of the table (default ';'; 'tab' for a tab)")
      ->type_name("C")
      ->group(group);
  addCheckedOption(app, "--columns", namesOf(o.columns),
                   "the names of the table's columns, for a table without a\n"
                   "header line (every row is then data)")
      ->type_name("COL,COL,...")
      ->group(group);
  addCheckedOption(app, "--skip-lines", countOf(o.skipLines, 0, "expected a line count >= 0"),
                   "drop the first N lines of the table before reading it")
      ->type_name("N")
      ->group(group);
  addCheckedOption(app, "--comment", nonEmptyText(o.comment, "expected the text that starts a comment line"),
                   "skip table lines whose first non-blank text is TEXT")
      ->type_name("TEXT")
      ->group(group);
  // COL=TEXT for one column, *=TEXT or a TEXT without '=' for every chosen column.
  addCheckedOption(
      app, "--strip-suffix",
      [&o](const std::string& value) {
        // The split is at the first '=', so the text may hold more of them but the column name
        // cannot. 'salary-class=.' gives the column salary-class and the text '.'; '.' alone gives
        // an empty column, which collectRows reads as every chosen column. A suffix that itself
        // holds '=' must therefore be written after '*=' to reach every column.
        const size_t equals = value.find('=');
        std::string column = equals == std::string::npos ? "" : value.substr(0, equals);
        const std::string text = equals == std::string::npos ? value : value.substr(equals + 1);
        if (column == "*") column.clear();
        // '=TEXT' leaves the column empty just as a plain TEXT does, so equals == 0 is tested
        // separately to refuse it.
        if (text.empty() || equals == 0) return std::string("expected TEXT, COL=TEXT or *=TEXT");
        o.stripSuffixes.emplace_back(column, text);
        return std::string();
      },
      "remove TEXT from the end of the values of column COL (of\n"
      "every chosen column without COL= or with *=) that end in\n"
      "it, e.g. 'salary-class=.'; a value is never emptied;\n"
      "may be repeated, applied in the order given")
      ->type_name("[COL=]TEXT")
      ->group(group);
  addCheckedOption(app, "--qid", namesOf(o.qids), "quasi-identifier columns, in output order")
      ->type_name("COL,COL,...")
      ->group(group);
  addCheckedOption(app, "--sensitive", nonEmptyText(o.sensitive, "expected a column name"),
                   "the sensitive column, always the last attribute")
      ->type_name("COL")
      ->group(group);
  addCheckedOption(
      app, "--hierarchy",
      [&o](const std::string& value) {
        // Splitting at the first '=' lets a file path hold that character. Whether the column is a
        // chosen one and has a single file is checked by readHierarchies, once the names are
        // known.
        const size_t equals = value.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == value.size())
          return std::string("expected COL=FILE");
        o.hierarchies.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        return std::string();
      },
      "hierarchy of a chosen column, one per chosen column: one line\n"
      "per leaf, 'leaf;level 1;...;top', all lines of one depth and\n"
      "ending in the same top value; may be repeated")
      ->type_name("COL=FILE")
      ->group(group);
  // The flag is needed because the value cannot tell a default ';' from a given one. Setting it
  // turns off the per-file detection in readHierarchies.
  addCheckedOption(app, "--hierarchy-delimiter", delimiterOf(o.hierarchyDelimiter, &o.hierarchyDelimiterGiven),
                   "delimiter of the hierarchy files (default: ';', or the first\n"
                   "of ',', tab and '|' in a file whose first line has no ';')")
      ->type_name("C")
      ->group(group);
  addCheckedOption(app, "--codebook", anyText(o.codebookPath),
                   "code with this codebook (as written by an earlier import)\n"
                   "instead of hierarchies: the domains, levels and codes are the\n"
                   "codebook's, so subsets share the full table's codes; --qid and\n"
                   "--sensitive may be left out (if given they must match it) and\n"
                   "--hierarchy is ignored (unless --extend-codebook)")
      ->type_name("FILE")
      ->group(group);
  app.add_flag("--extend-codebook", o.extendCodebook,
               "with --codebook: a value the codebook lacks is taken from the\n"
               "column's --hierarchy and added after all existing codes, so\n"
               "every existing code stays; the extended codebook is written")
      ->group(group);
  app.add_flag("--keep-missing", o.keepMissing,
               "keep rows with a missing value ('?' or empty) in a chosen\n"
               "column: it becomes the value '?' at every level below the top,\n"
               "coded after all other values (default: drop such rows)")
      ->group(group);
  app.add_flag("--all-leaves", o.allLeaves,
               "keep every hierarchy leaf in the domain, not only the values\n"
               "that occur in the table (with --extend-codebook: add every\n"
               "hierarchy leaf the codebook lacks; otherwise no effect with\n"
               "--codebook)")
      ->group(group);
  // The lower bound of 1 keeps user input clear of the default -1, which sampleRows takes as no
  // sampling.
  addCheckedOption(app, "--sample", countOf(o.sample, 1, "expected a row count >= 1"),
                   "keep N of the M kept rows, evenly spaced: row floor(i*M/N)\n"
                   "for i = 0..N-1, in table order")
      ->type_name("N")
      ->group(group);
}

void addOutputOptions(CLI::App& app, ImportOptions& o) {
  using microanon_tools::addCheckedOption;
  const std::string group = "Output";
  addCheckedOption(app, "--out", nonEmptyText(o.outDir, "expected a folder"), "output folder, created if needed")
      ->type_name("DIR")
      ->group(group);
  addCheckedOption(app, "--conf-prefix", anyText(o.confPrefix),
                   "prefix of the file paths written into conf.txt, for running\n"
                   "the harness from another folder (default: none, the files\n"
                   "sit beside conf.txt); e.g. '../sample'")
      ->type_name("PATH")
      ->group(group);
}

void addSensitiveRangeOptions(CLI::App& app, ImportOptions& o) {
  using microanon_tools::addCheckedOption;
  const std::string group = "Sensitive range";
  addCheckedOption(
      app, "--sensitive-range",
      [&o](const std::string& value) {
        // The colon is tested first because colon + 1 would wrap round to 0 without one. '3:7'
        // gives 3 and 7; '3:4:5' fails because its second part is '4:5'. Both numbers go into
        // locals, so a bad second half leaves the options untouched. Their order and upper bound
        // are checked in chooseSensitiveRange, when the domain size is known.
        const size_t colon = value.find(':');
        long low = 0, high = 0;
        if (colon == std::string::npos || !parseInt(value.substr(0, colon), 0, INT_MAX, low) ||
            !parseInt(value.substr(colon + 1), 0, INT_MAX, high))
          return std::string("expected LOW:HIGH, two codes");
        // A flag is needed because 0:0 is a valid range and equals the defaults of senLow and
        // senHigh.
        o.senRangeGiven = true;
        o.senLow = static_cast<int>(low);
        o.senHigh = static_cast<int>(high);
        return std::string();
      },
      "these sensitive codes")
      ->type_name("LOW:HIGH")
      ->group(group);
  addCheckedOption(app, "--sensitive-group", nonEmptyText(o.senGroup, "expected a label"),
                   "the leaves under this label of the sensitive hierarchy\n"
                   "(at the highest level holding the label); not with\n"
                   "--sensitive-range")
      ->type_name("LABEL")
      ->group(group);
}

void addConfOptions(CLI::App& app, ImportOptions& o) {
  using microanon_tools::addCheckedOption;
  const std::string group = "conf.txt values (default in brackets)";
  // Real values are kept as written and checked against their ranges with the rest of the
  // import.
  auto integer = [&](const char* name, take check, const char* description) {
    addCheckedOption(app, name, std::move(check), description)->type_name("N")->group(group);
  };
  auto real = [&](const char* name, std::string& target, const char* description) {
    addCheckedOption(app, name, anyText(target), description)->type_name("X")->group(group);
  };
  integer("--k", integerOf(o.k), "k, minimum group size [10]");
  real("--alpha", o.alpha, "alpha, largest sensitive share of a group [0.5]");
  integer("--l", integerOf(o.l), "l of l-diversity [4]");
  real("--selectivity", o.selectivity, "selectivity of each count query [0.1]");
  integer("--queries", integerOf(o.noOfQuery), "number of queries in the workload [1000]");
  // Negative values are refused already here because checkConf would take them for the default,
  // min(3, number of quasi-identifiers). 0 passes this check and is refused there, together with
  // values above the number of quasi-identifiers.
  integer("--query-dimension", integerOf(o.queryDimension, 0, "expected an integer >= 1"),
          "quasi-identifiers per query [3, or fewer if fewer exist]");
  real("--epsilon", o.epsilon, "error bound of the sample size [0.05]");
  real("--delta", o.delta, "failure probability of the sample size [1]");
  real("--rule-confidence", o.ruleConfidence, "minimum confidence of a negative rule [0.95]");
  real("--support-confidence", o.supportConfidence, "probability behind each minimum support [0.9]");
  // Any int is accepted: a number that is not a run mode leads to a warning in checkForMode, not
  // to an error.
  integer("--mode", integerOf(o.mode), "run mode [41]");
}

}  // namespace

// The checks hold references into options, so values land there during parseCommandLine and stay
// after app is gone. Options not given keep the defaults of ImportOptions. After an error options
// may be partly filled, so the caller must end with the returned status and not use them.
int parseImportCommandLine(int argc, const char* const* argv, ImportOptions& options) {
  CLI::App app(kDescription);
  microanon_tools::prepareCommandLine(app, "microanon-import", kUsage);
  app.footer(kFooter);
  addInputOptions(app, options);
  addOutputOptions(app, options);
  addSensitiveRangeOptions(app, options);
  addConfOptions(app, options);
  const int status = microanon_tools::parseCommandLine(app, argc, argv, {"--table", "--out"});
  if (status >= 0) return status;
  if (options.senRangeGiven && !options.senGroup.empty())
    return microanon_tools::commandLineError(app, "give either --sensitive-range or --sensitive-group, not both");
  return -1;
}

}  // namespace microanon_import
