// microanon-import: turns a labelled table and label-path hierarchies into the integer-coded
// input files of the harness (data, domain, generalization, sensitive-set, conf.txt) and a
// codebook that maps every code back to its label.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "importer.h"

namespace {

using microanon_import::ImportOptions;

// Printed on stdout by --help. The defaults shown in brackets are plain text, not read from
// ImportOptions, so a changed default or option name has to be changed here, in that struct and in
// main's chain of comparisons together.
constexpr const char* kUsage =
    "Usage: microanon-import --table FILE --qid COL,COL,... --sensitive COL\n"
    "                        --hierarchy COL=FILE [--hierarchy COL=FILE ...] --out DIR [OPTIONS]\n"
    "       microanon-import --table FILE --codebook FILE --out DIR [OPTIONS]\n"
    "\n"
    "Codes a labelled table for the harness. Writes data.txt, domain.txt, gen.txt, senset.txt,\n"
    "codebook.csv and conf.txt into DIR and prints a one-line summary. Nothing is written\n"
    "unless the whole import succeeds.\n"
    "\n"
    "Input:\n"
    "  --table FILE              the table: a header line naming the columns, then one row\n"
    "                            per line; LF or CRLF line ends; a field in double quotes may\n"
    "                            hold the delimiter, line breaks and doubled quotes (RFC 4180);\n"
    "                            fields are trimmed of surrounding spaces and tabs\n"
    "  --delimiter C             field delimiter of the table (default ';'; 'tab' for a tab)\n"
    "  --columns COL,COL,...     the names of the table's columns, for a table without a\n"
    "                            header line (every row is then data)\n"
    "  --skip-lines N            drop the first N lines of the table before reading it\n"
    "  --comment TEXT            skip table lines whose first non-blank text is TEXT\n"
    "  --strip-suffix [COL=]TEXT remove TEXT from the end of the values of column COL (of\n"
    "                            every chosen column without COL= or with *=) that end in\n"
    "                            it, e.g. 'salary-class=.'; a value is never emptied;\n"
    "                            may be repeated, applied in the order given\n"
    "  --qid COL,COL,...         quasi-identifier columns, in output order\n"
    "  --sensitive COL           the sensitive column, always the last attribute\n"
    "  --hierarchy COL=FILE      hierarchy of a chosen column, one per chosen column: one line\n"
    "                            per leaf, 'leaf;level 1;...;top', all lines of one depth and\n"
    "                            ending in the same top value\n"
    "  --hierarchy-delimiter C   delimiter of the hierarchy files (default: ';', or the first\n"
    "                            of ',', tab and '|' in a file whose first line has no ';')\n"
    "  --codebook FILE           code with this codebook (as written by an earlier import)\n"
    "                            instead of hierarchies: the domains, levels and codes are the\n"
    "                            codebook's, so subsets share the full table's codes; --qid and\n"
    "                            --sensitive may be left out (if given they must match it) and\n"
    "                            --hierarchy is ignored (unless --extend-codebook)\n"
    "  --extend-codebook         with --codebook: a value the codebook lacks is taken from the\n"
    "                            column's --hierarchy and added after all existing codes, so\n"
    "                            every existing code stays; the extended codebook is written\n"
    "  --keep-missing            keep rows with a missing value ('?' or empty) in a chosen\n"
    "                            column: it becomes the value '?' at every level below the top,\n"
    "                            coded after all other values (default: drop such rows)\n"
    "  --all-leaves              keep every hierarchy leaf in the domain, not only the values\n"
    "                            that occur in the table (with --extend-codebook: add every\n"
    "                            hierarchy leaf the codebook lacks; otherwise no effect with\n"
    "                            --codebook)\n"
    "  --sample N                keep N of the M kept rows, evenly spaced: row floor(i*M/N)\n"
    "                            for i = 0..N-1, in table order\n"
    "\n"
    "Output:\n"
    "  --out DIR                 output folder, created if needed\n"
    "  --conf-prefix PATH        prefix of the file paths written into conf.txt, for running\n"
    "                            the harness from another folder (default: none, the files\n"
    "                            sit beside conf.txt); e.g. '../sample'\n"
    "\n"
    "Sensitive range (the codes senLow..senHigh, also the one set of senset.txt):\n"
    "  --sensitive-range LOW:HIGH  these sensitive codes\n"
    "  --sensitive-group LABEL     the leaves under this label of the sensitive hierarchy\n"
    "                              (at the highest level holding the label)\n"
    "  default: the leaves of the last group under the top, in code order\n"
    "\n"
    "conf.txt values (default in brackets):\n"
    "  --k N                     k, minimum group size [10]\n"
    "  --alpha X                 alpha, largest sensitive share of a group [0.5]\n"
    "  --l N                     l of l-diversity [4]\n"
    "  --selectivity X           selectivity of each count query [0.1]\n"
    "  --queries N               number of queries in the workload [1000]\n"
    "  --query-dimension N       quasi-identifiers per query [3, or fewer if fewer exist]\n"
    "  --epsilon X               error bound of the sample size [0.05]\n"
    "  --delta X                 failure probability of the sample size [1]\n"
    "  --rule-confidence X       minimum confidence of a negative rule [0.95]\n"
    "  --support-confidence X    probability behind each minimum support [0.9]\n"
    "  --mode N                  run mode [41]\n"
    "\n"
    "  --help                    this text\n"
    "\n"
    "Exit status 0 on success, 1 on any error (one line on stderr).\n";

// Strict whole-number reader: the text must consist of digits and '-' alone, which refuses the
// leading blanks and '+' that strtol would accept. A misplaced sign passes that filter but not the
// end check: for "1-2" strtol stops at '-', so *end is not the terminator. `low` and `high` are
// both inclusive, and `value` is left untouched on failure.
bool parseInt(std::string_view text, long low, long high, long& value) {
  // A string_view need not end in a null character, which strtol relies on, hence the copy.
  const std::string copy(text);
  if (copy.empty() || copy.find_first_not_of("-0123456789") != std::string::npos) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not reset it on success, so a value left by an earlier
  // call would make a good number look out of range.
  errno = 0;
  const long parsed = std::strtol(copy.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

// Takes the word tab, the two characters \t as typed in a shell, or exactly one byte. The size
// counts bytes, so a character that UTF-8 codes in several bytes is refused.
bool parseDelimiter(const std::string& text, char& delimiter) {
  if (text == "tab" || text == "\\t") {
    delimiter = '\t';
    return true;
  }
  // A line break cannot separate fields, since it already ends a row.
  if (text.size() != 1 || text == "\n" || text == "\r") return false;
  delimiter = text[0];
  return true;
}

// Column names separated by ',', none empty.
bool splitNames(const std::string& value, std::vector<std::string>& names) {
  // Clearing first means that a repeated --qid or --columns replaces the earlier list instead of
  // adding to it.
  names.clear();
  size_t start = 0;
  while (true) {
    const size_t comma = value.find(',', start);
    names.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    // Catches an empty name in any position. For "a," the first round stores "a" and sets start to
    // 2, the length of the text; substr then yields an empty name and the list is refused. An
    // empty value fails in the first round.
    if (names.back().empty()) return false;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// Returns the exit status, so that main can report an error and leave in one statement.
int fail(const std::string& message) {
  std::fprintf(stderr, "microanon-import: %s\n", message.c_str());
  return 1;
}

}  // namespace

// Works in three steps: the loop turns the arguments into ImportOptions, runImport builds the
// result in memory, and writeOutputs puts it on disk. The first bad argument ends the run with
// status 1. When an option is repeated the last one wins, except for --hierarchy and
// --strip-suffix, which add an entry each time.
int main(int argc, char** argv) {
  ImportOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    std::string value;
    bool hasValue = false;
    // Allows --option=value beside --option value. The split is at the first '=', so
    // --hierarchy=age=age.txt gives the option --hierarchy and the value age=age.txt.
    if (option.rfind("--", 0) == 0) {
      const size_t equals = option.find('=');
      if (equals != std::string::npos) {
        value = option.substr(equals + 1);
        option = option.substr(0, equals);
        hasValue = true;
      }
    }
    // Acts as soon as it is met, so arguments after it are not looked at and --out is not
    // required.
    if (option == "--help" || option == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Switches are dealt with before a value is fetched; further down they would swallow the next
    // argument as theirs.
    if (option == "--keep-missing" || option == "--all-leaves" || option == "--extend-codebook") {
      if (hasValue) return fail(option + " takes no value");
      (option == "--keep-missing" ? options.keepMissing
       : option == "--all-leaves" ? options.allLeaves
                                  : options.extendCodebook) = true;
      continue;
    }
    // The next argument is taken whatever it starts with, which lets a negative number through: in
    // --mode -1 the value is "-1". The ++i keeps the loop from reading the value as an option.
    if (!hasValue) {
      if (i + 1 >= argc) return fail(option + ": expected a value (see --help)");
      value = argv[++i];
    }
    long number = 0;
    // Writes the target only after a successful parse, so a refused value leaves the default in
    // place. The lambda sees `value` by reference and has to be called after it is set.
    auto intOption = [&](long low, long high, long& target) {
      if (!parseInt(value, low, high, number)) return false;
      target = number;
      return true;
    };
    // Parses as long but with the limits of int, so an oversized number is refused rather than cut
    // down by the cast.
    auto asInt = [&](int& target) {
      long parsed = 0;
      if (!intOption(INT_MIN, INT_MAX, parsed)) return false;
      target = static_cast<int>(parsed);
      return true;
    };
    // Common start of the error messages below, repeating what was typed, as in "--k ten: expected
    // an integer".
    const std::string bad = option + " " + value + ": ";
    if (option == "--table") {
      options.tablePath = value;
    } else if (option == "--delimiter") {
      if (!parseDelimiter(value, options.delimiter)) return fail(bad + "expected one character or 'tab'");
    } else if (option == "--hierarchy-delimiter") {
      if (!parseDelimiter(value, options.hierarchyDelimiter)) return fail(bad + "expected one character or 'tab'");
      // The flag is needed because ';' is also the default character: without it, a ';' asked for
      // explicitly could not be told from no choice at all.
      options.hierarchyDelimiterGiven = true;
    } else if (option == "--qid" || option == "--columns") {
      // Both options hold a list of column names and differ only in where it is stored, so the
      // reference picks the target and splitNames fills it in place.
      std::vector<std::string>& list = option == "--qid" ? options.qids : options.columns;
      if (!splitNames(value, list)) return fail(bad + "expected column names separated by ','");
    } else if (option == "--skip-lines") {
      if (!intOption(0, LONG_MAX, options.skipLines)) return fail(bad + "expected a line count >= 0");
    } else if (option == "--comment") {
      // An empty text is a prefix of every line and is also the default that stands for no comment
      // lines, so it is refused as an explicit value.
      if (value.empty()) return fail(bad + "expected the text that starts a comment line");
      options.comment = value;
    } else if (option == "--strip-suffix") {
      // COL=TEXT for one column, *=TEXT or a TEXT without '=' for every chosen column.
      const size_t equals = value.find('=');
      // Split at the first '=': "salary-class=." gives the column salary-class and the text ".",
      // while a plain "." has no column. A text that itself holds '=' needs the star form, as in
      // "*=a=b", which strips "a=b".
      std::string column = equals == std::string::npos ? "" : value.substr(0, equals);
      const std::string text = equals == std::string::npos ? value : value.substr(equals + 1);
      // An empty column is the stored mark for every chosen column, so the star is turned into it.
      if (column == "*") column.clear();
      // "=x" is refused because its column is empty without a star, and "age=" or "*=" because
      // there would be nothing to strip.
      if (text.empty() || (equals == 0)) return fail(bad + "expected TEXT, COL=TEXT or *=TEXT");
      // Appended rather than merged, since the suffixes are applied in the order given.
      options.stripSuffixes.emplace_back(column, text);
    } else if (option == "--sensitive") {
      if (value.empty()) return fail(bad + "expected a column name");
      options.sensitive = value;
    } else if (option == "--hierarchy") {
      const size_t equals = value.find('=');
      // Both sides must be non-empty: "=f.txt" and "age=" fail. Only the first '=' counts, so the
      // file name may contain more of them.
      if (equals == std::string::npos || equals == 0 || equals + 1 == value.size())
        return fail(bad + "expected COL=FILE");
      options.hierarchies.emplace_back(value.substr(0, equals), value.substr(equals + 1));
    } else if (option == "--codebook") {
      options.codebookPath = value;
    } else if (option == "--out") {
      options.outDir = value;
    } else if (option == "--conf-prefix") {
      options.confPrefix = value;
    } else if (option == "--sample") {
      // The lower limit of 1 keeps the default -1, which means all rows, from being confused with
      // a requested count.
      if (!intOption(1, LONG_MAX, options.sample)) return fail(bad + "expected a row count >= 1");
    } else if (option == "--sensitive-range") {
      const size_t colon = value.find(':');
      long low = 0, high = 0;
      // The colon is tested first, because substr with npos would not split anything. "3:7" gives
      // 3 and 7; "3:" fails, as parseInt refuses an empty text. The limits 0 and INT_MAX make the
      // casts below exact.
      if (colon == std::string::npos || !parseInt(value.substr(0, colon), 0, INT_MAX, low) ||
          !parseInt(value.substr(colon + 1), 0, INT_MAX, high))
        return fail(bad + "expected LOW:HIGH, two codes");
      options.senRangeGiven = true;
      options.senLow = static_cast<int>(low);
      options.senHigh = static_cast<int>(high);
    } else if (option == "--sensitive-group") {
      if (value.empty()) return fail(bad + "expected a label");
      options.senGroup = value;
    } else if (option == "--k") {
      if (!asInt(options.k)) return fail(bad + "expected an integer");
    } else if (option == "--l") {
      if (!asInt(options.l)) return fail(bad + "expected an integer");
    } else if (option == "--queries") {
      if (!asInt(options.noOfQuery)) return fail(bad + "expected an integer");
    } else if (option == "--query-dimension") {
      if (!asInt(options.queryDimension)) return fail(bad + "expected an integer");
      if (options.queryDimension < 0) return fail(bad + "expected an integer >= 1");
    } else if (option == "--mode") {
      if (!asInt(options.mode)) return fail(bad + "expected an integer");
    } else if (option == "--alpha") {
      // The real-valued settings are passed on as typed, here and in the branches below. Keeping
      // the text avoids a round trip through floating point that could change how the number is
      // written.
      options.alpha = value;
    } else if (option == "--selectivity") {
      options.selectivity = value;
    } else if (option == "--epsilon") {
      options.epsilon = value;
    } else if (option == "--delta") {
      options.delta = value;
    } else if (option == "--rule-confidence") {
      options.ruleConfidence = value;
    } else if (option == "--support-confidence") {
      options.supportConfidence = value;
    } else {
      return fail("unknown option " + option + " (see --help)");
    }
  }
  // Checked after the loop, so that the order of the options does not matter.
  if (options.outDir.empty()) return fail("expected --out DIR (see --help)");
  if (options.senRangeGiven && !options.senGroup.empty())
    return fail("give either --sensitive-range or --sensitive-group, not both");

  microanon_import::ImportResult result;
  std::string error;
  // Nothing is on disk at this point, so a failed import leaves the output folder as it was.
  if (!microanon_import::runImport(options, result, error)) return fail(error);
  // Warnings come before the writing, so they are seen even if that fails. They go to stderr,
  // which leaves stdout to the summary.
  for (const std::string& warning : result.warnings)
    std::fprintf(stderr, "microanon-import: warning: %s\n", warning.c_str());
  if (!microanon_import::writeOutputs(options.outDir, result.files, error)) return fail(error);
  // Reached only once the files are in place, so a printed summary means that the import was
  // written.
  std::printf("%s\n", result.summary.c_str());
  return 0;
}
