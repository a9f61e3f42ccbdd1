/*
 * Turns a TOML study file into a checked configuration, data source and set of options, and writes
 * a configuration back as such a file. Loading and parsing go through one studyReader, which keeps
 * the message of the problem that stopped it. For coded files a second step counts their values,
 * to fill in or confirm the table's dimensions; the cross-check then needs the loaded table
 * itself. The study's set of given keys links these steps: it tells a value written in the file
 * from a default. Options are merged last, with the command line taking precedence.
 */
#include "modes/study.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <toml++/toml.h>

#include "anonymize/privacyModels.h"
#include "services/textFormat.h"
#include "setup/tokenReader.h"

namespace {

namespace fs = std::filesystem;

// studyMode reads this table from name to mode and formatStudy from mode back to name, so a mode
// number may stand in one place only: formatStudy does not stop at its first match.
struct algorithmModes {
  const char* name;
  int evaluation;  // the mode without the linkage analysis
  int linkage;     // with it (0: none)
};
// For example, injector runs as mode 43, or as mode 51 with the linkage analysis, while signatures
// has 31 alone.
constexpr algorithmModes kAlgorithms[] = {
    {"anatomy", 41, 30}, {"injector", 43, 51}, {"t-closeness", 44, 52}, {"top-down", 42, 53}, {"signatures", 31, 0}};

// The keys of each part of a study file, in the order the messages list them.
const std::initializer_list<const char*> kRootKeys = {"algorithm", "linkage", "data", "table",
                                                      "parameters", "output", "options"};
const std::initializer_list<const char*> kDataKeys = {"dataFile", "domainFile", "genFile",
                                                      "senSetFile", "noOfTuple", "noOfAttr"};
const std::initializer_list<const char*> kTableKeys = {
    "file",       "delimiter", "columns",        "skipLines",      "comment",     "stripSuffix",
    "qid",        "sensitive", "hierarchies",    "hierarchyDelimiter", "codebook", "extendCodebook",
    "keepMissing", "allLeaves", "sample",        "sensitiveGroup", "noOfTuple"};
const std::initializer_list<const char*> kParameterKeys = {
    "k",          "alpha",         "senAttrList", "senLow", "senHigh", "l",          "selectivity",
    "noOfQuery",  "queryDimension", "epsilon",    "delta",  "ruleConfidence", "supportConfidence"};
const std::initializer_list<const char*> kOutputKeys = {"outputFile"};
const std::initializer_list<const char*> kOptionKeys = {
    "threads", "closedForm", "omitMemberLines", "compressViolations", "linkageBudget", "seed",
    "privacyModel", "riskThreshold", "printMeasures", "quiet"};

// Text of the file quoted in a message, with control characters written as
// escapes, so that every message stays one line.
std::string printable(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    // The unsigned copy matters where char is signed: a byte of a UTF-8 letter would be negative
    // there, pass the test for less than 0x20 and be escaped. As it is, such letters stay
    // readable, and an escape byte is written as \x1b.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c < 0x20 || c == 0x7f)
      out += formatText("\\x%02x", c);
    else
      out += ch;
  }
  return out;
}

std::string joined(std::initializer_list<const char*> names) {
  std::string s;
  for (const char* n : names) s += (s.empty() ? "" : ", ") + std::string(n);
  return s;
}

// The phrases carry their article because the messages put them straight after "found", as in
// "expects a string, found an integer".
const char* typeName(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a real number";
    case toml::node_type::boolean: return "true or false";
    case toml::node_type::array: return "an array";
    case toml::node_type::table: return "a table";
    default: return "a date or time";
  }
}

// Reads the keys of a parsed study; the first problem stops it, with a message
// naming the file, the line and the key.
class studyReader {
 public:
  // The raw lines are kept beside the parsed tree because singlePrecision goes back to the digits
  // as written. Lines are counted from 1 in toml++, so line n is lines_[n - 1].
  studyReader(const std::string& path, const std::string& text) : path_(path) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines_.push_back(line);
  }

  const std::string& error() const { return error_; }

  std::string at(int line) const {
    return line > 0 ? formatText("File %s, line %d", path_.c_str(), line) : "File " + path_;
  }
  static int lineOf(const toml::node& n) { return static_cast<int>(n.source().begin.line); }

  // Returning false lets a getter report and leave in one statement. parseStudy ignores the value
  // and calls this for the stored message. The closing newline is added here, so the texts passed
  // in must not end with one.
  bool fail(const toml::node& n, const std::string& what) {
    error_ = at(lineOf(n)) + ": " + what + "\n";
    return false;
  }
  bool failAt(int line, const std::string& what) {
    error_ = at(line) + ": " + what + "\n";
    return false;
  }

  // Every key of `t` is one of `known`.
  bool onlyKnownKeys(const toml::table& t, const std::string& where, std::initializer_list<const char*> known) {
    // Only the direct keys of t are looked at, so each section needs a call with its own list.
    // Tables in toml++ are sorted by key: of two unknown keys, the first in that order is named,
    // not the first in the file.
    for (const auto& [key, node] : t) {
      const std::string name(key.str());
      if (std::none_of(known.begin(), known.end(), [&](const char* k) { return name == k; })) {
        return fail(node, "unknown key \"" + printable(name) + "\" " + where + " (the keys there: " + joined(known) + ")");
      }
    }
    return true;
  }

  const toml::node* find(const toml::table& t, const char* key) { return t.get(key); }

  bool wrongType(const toml::node& n, const char* key, const char* expected) {
    return fail(n, formatText("key %s expects %s, found %s.", key, expected, typeName(n)));
  }

  // Each getter leaves `out` alone when the key is absent.
  bool getString(const toml::table& t, const char* key, std::string& out, int* line = nullptr) {
    // An absent key is a success that leaves *line alone as well. Callers therefore set their line
    // to 0 beforehand and read a 0 afterwards as "not in the file".
    const toml::node* n = find(t, key);
    if (!n) return true;
    if (!n->is_string()) return wrongType(*n, key, "a string");
    out = n->as_string()->get();
    if (line) *line = lineOf(*n);
    return true;
  }

  // The value goes through a local, so out changes only once the path has passed the checks. An
  // absent key leaves at at 0 and is accepted, whereas a key that is present with an empty string
  // is an error.
  bool getPath(const toml::table& t, const char* key, std::string& out, int* line = nullptr) {
    std::string value;
    int at = 0;
    if (!getString(t, key, value, &at)) return false;
    if (at == 0) return true;
    if (value.empty()) return failAt(at, formatText("key %s expects a path, found an empty string.", key));
    // The size is in bytes, so a letter outside ASCII counts for two or more of them in UTF-8.
    if (value.size() >= static_cast<size_t>(MAXSTR))
      return failAt(at, formatText("key %s holds a path of %zu characters; a path may hold at most %d.", key,
                                   value.size(), MAXSTR - 1));
    if (std::any_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
      return failAt(at, formatText("key %s holds a control character: \"%s\".", key, printable(value).c_str()));
    out = value;
    if (line) *line = at;
    return true;
  }

  // Accepts a value of exactly one byte, which rules out the empty string and any letter outside
  // ASCII. The flag given is set only when the key is present, so that a caller can tell a chosen
  // character from the default already in out.
  bool getChar(const toml::table& t, const char* key, char& out, bool* given = nullptr) {
    std::string value;
    int at = 0;
    if (!getString(t, key, value, &at)) return false;
    if (at == 0) return true;
    // In a TOML literal string, '\t' arrives as a backslash and a t. Mapping it here makes single
    // and double quotes mean the same tab; otherwise the size test would refuse the first form.
    if (value == "\\t") value = "\t";
    if (value.size() != 1)
      return failAt(at, formatText("key %s expects one character, found \"%s\".", key, printable(value).c_str()));
    out = value[0];
    if (given) *given = true;
    return true;
  }

  bool getBool(const toml::table& t, const char* key, bool& out) {
    const toml::node* n = find(t, key);
    if (!n) return true;
    if (!n->is_boolean()) return wrongType(*n, key, "true or false");
    out = n->as_boolean()->get();
    return true;
  }

  bool getInt(const toml::table& t, const char* key, long long low, long long high, long long& out, int* line = nullptr) {
    const toml::node* n = find(t, key);
    if (!n) return true;
    if (!n->is_integer()) return wrongType(*n, key, "an integer");
    const long long v = n->as_integer()->get();
    if (v < low || v > high) {
      if (high == LLONG_MAX || high == INT_MAX)
        return fail(*n, formatText("key %s must be at least %lld, found %lld.", key, low, v));
      return fail(*n, formatText("key %s must lie between %lld and %lld, found %lld.", key, low, high, v));
    }
    out = v;
    if (line) *line = lineOf(*n);
    return true;
  }

  // The upper limit is cut to INT_MAX, so the cast back to int cannot lose anything. v starts from
  // out, so an absent key writes the old value back.
  bool getInt(const toml::table& t, const char* key, long long low, long long high, int& out, int* line = nullptr) {
    long long v = out;
    if (!getInt(t, key, low, std::min<long long>(high, INT_MAX), v, line)) return false;
    out = static_cast<int>(v);
    return true;
  }

  // A real parameter, parsed in single precision from the text of the file
  // (as conf.txt's values are), so that a study and its conf.txt agree to
  // the bit. An integer is taken as the real of the same value.
  bool getReal(const toml::table& t, const char* key, float& out, int* line = nullptr) {
    const toml::node* n = find(t, key);
    if (!n) return true;
    if (!n->is_integer() && !n->is_floating_point()) return wrongType(*n, key, "a real number");
    // This double is what singlePrecision falls back on when it cannot use the text of the file.
    const double value = n->is_integer() ? static_cast<double>(n->as_integer()->get()) : n->as_floating_point()->get();
    out = singlePrecision(*n, value);
    if (line) *line = lineOf(*n);
    return true;
  }

  bool getStrings(const toml::table& t, const char* key, std::vector<std::string>& out) {
    const toml::node* n = find(t, key);
    if (!n) return true;
    const toml::array* a = n->as_array();
    if (!a) return wrongType(*n, key, "an array of strings");
    // Values are gathered in a local and replace out at the end, so an element of the wrong type
    // leaves the old list whole.
    std::vector<std::string> values;
    for (const toml::node& e : *a) {
      if (!e.is_string()) return fail(e, formatText("key %s expects an array of strings, found %s in it.", key, typeName(e)));
      values.push_back(e.as_string()->get());
    }
    out = values;
    return true;
  }

  // A table of column = text.
  bool getStringTable(const toml::table& t, const char* key, std::vector<std::pair<std::string, std::string>>& out) {
    const toml::node* n = find(t, key);
    if (!n) return true;
    const toml::table* inner = n->as_table();
    if (!inner) return wrongType(*n, key, "a table of column = text");
    for (const auto& [column, value] : *inner) {
      // A column name with a dot in it must be quoted in the file. Written bare, TOML takes it for
      // a nested table, which is refused here.
      if (!value.is_string())
        return fail(value, formatText("key %s.%s expects a string, found %s.", key, printable(column.str()).c_str(),
                                      typeName(value)));
      // Pairs are appended as they come, in the sorted key order of toml++. After an error out may
      // hold some of them, which does no harm as parseStudy then drops the study.
      out.emplace_back(std::string(column.str()), value.as_string()->get());
    }
    return true;
  }

 private:
  // Going from decimal text to double and then to float rounds twice, and can end one bit away
  // from rounding once. The number is therefore cut out of its line again and handed to strtof,
  // with the rounded double as the fallback.
  float singlePrecision(const toml::node& n, double value) const {
    const auto begin = n.source().begin;
    const size_t line = begin.line, column = begin.column;
    if (line >= 1 && line <= lines_.size() && column >= 1) {
      const std::string& text = lines_[line - 1];
      // The column from toml++ counts characters while the string is indexed by bytes; the two
      // agree only if everything before the value is ASCII. In "alpha = 0.5" the value is at
      // column 9, so the scan starts at index 8.
      const bool ascii = std::all_of(text.begin(), text.begin() + std::min(text.size(), column - 1),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      if (ascii && column - 1 < text.size()) {
        std::string token;
        for (size_t i = column - 1; i < text.size(); ++i) {
          const char c = text[i];
          // TOML allows 1_000 for 1000, but strtof would stop at the underscore.
          if (c == '_') continue;
          // The set covers digits, signs, exponents and the letters of inf and nan. A space, a
          // comma, a comment sign or a carriage return ends the token.
          if (std::string_view("0123456789+-.eEinfa").find(c) == std::string_view::npos) break;
          token += c;
        }
        // An i or n can only come from inf or nan, for which the double from the parser serves as
        // well.
        if (!token.empty() && token.find_first_of("in") == std::string::npos) {
          char* end = nullptr;
          const float f = std::strtof(token.c_str(), &end);
          // A token that strtof reads only in part falls through to the double.
          if (end == token.c_str() + token.size()) return f;
        }
      }
    }
    return static_cast<float>(value);
  }

  std::string path_;
  std::vector<std::string> lines_;
  std::string error_;
};

// Input paths in a study are relative to the folder of the study, not to the working folder. From
// the folder studies/a, "../data/x.txt" becomes "studies/data/x.txt". The dots are resolved on the
// text alone, without asking the disk, and an absolute path stays as written.
std::string resolveInput(const fs::path& folder, const std::string& path) {
  if (folder.empty() || fs::path(path).is_absolute()) return path;
  return (folder / path).lexically_normal().string();
}

float realOf(const char* text) { return std::strtof(text, nullptr); }

}  // namespace

// Returns 0 both for an unknown name and for an algorithm without a linkage analysis. Asking with
// linkage false tells them apart: signatures gives 31 then and 0 with linkage true, while an
// unknown name gives 0 both times.
int studyMode(const std::string& algorithm, bool linkage) {
  for (const algorithmModes& a : kAlgorithms)
    if (algorithm == a.name) return linkage ? a.linkage : a.evaluation;
  return 0;
}

std::string studyAlgorithmList() {
  std::string s;
  for (const algorithmModes& a : kAlgorithms) s += (s.empty() ? "" : ", ") + std::string(a.name);
  return s;
}

readResult<study> readStudy(const std::string& path) {
  // Binary mode passes the bytes on as they stand on disk, without translating line ends.
  std::ifstream in(path, std::ios::binary);
  if (!in) return readResult<study>::failure("File " + path + " does not exist!\n");
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return parseStudy(buffer.str(), path);
}

// Works down the file in a fixed order and returns at the first problem, so later parts can rely
// on what earlier ones settled. The data files are only named here, not opened: bounds that depend
// on their contents are left to studyCountCodedInputs and studyCrossCheck.
readResult<study> parseStudy(const std::string& text, const std::string& path) {
  using R = readResult<study>;
  studyReader r(path, text);
  toml::table root;
  // The exception of toml++ ends here, so a syntax error reaches the caller as an ordinary
  // failure. A key written twice is such an error in TOML, so the code below need not deal with
  // duplicates.
  try {
    root = toml::parse(text, path);
  } catch (const toml::parse_error& e) {
    const auto begin = e.source().begin;
    return R::failure(formatText("File %s, line %u, column %u: not a TOML file as written: %s\n", path.c_str(),
                                 static_cast<unsigned>(begin.line), static_cast<unsigned>(begin.column),
                                 printable(e.description()).c_str()));
  }
  // Reads the message at the moment of the call. In "return r.fail(...), failed();" the comma
  // operator makes sure that the message is stored before it is picked up.
  auto failed = [&]() { return R::failure(r.error()); };
  study s;
  s.path = path;
  // The study file counts as an input itself and comes first, followed by the data files in the
  // order in which they are read below.
  s.inputFiles.push_back(path);
  const fs::path folder = fs::path(path).parent_path();
  config& c = s.conf;
  c.source.file = path;
  c.source.term = "key";
  // The line of a key outlives the parsed tree in here, so that checks made after parsing can
  // still point into the file through c.source.
  auto& lines = c.source.lines;

  if (!r.onlyKnownKeys(root, "at the top of the study", kRootKeys)) return failed();
  // The type is tested before the sections are used, because as_table() gives null for a missing
  // section and for one of the wrong type alike. Without this loop, "parameters = 3" would pass as
  // if the section were absent.
  for (const char* section : {"data", "table", "parameters", "output", "options"}) {
    const toml::node* n = root.get(section);
    if (n && !n->is_table())
      return r.fail(*n, formatText("key %s expects a table ([%s]), found %s.", section, section, typeName(*n))),
             failed();
  }

  int algorithmLine = 0;
  if (!r.getString(root, "algorithm", s.algorithm, &algorithmLine)) return failed();
  if (algorithmLine == 0)
    return r.failAt(0, "key algorithm is missing; it names one of " + studyAlgorithmList() + "."), failed();
  if (!r.getBool(root, "linkage", s.linkage)) return failed();
  // Asking without linkage first tests the name alone, since each algorithm in the table has a
  // mode without it.
  if (studyMode(s.algorithm, false) == 0)
    return r.failAt(algorithmLine, "key algorithm must be one of " + studyAlgorithmList() + ", found \"" +
                                       printable(s.algorithm) + "\"."),
           failed();
  c.mode = studyMode(s.algorithm, s.linkage);
  // The name is known by now, so 0 means that linkage was asked of an algorithm that has none. The
  // message points at the linkage key if it is there, else at the algorithm.
  if (c.mode == 0) {
    const int at = root.get("linkage") ? studyReader::lineOf(*root.get("linkage")) : algorithmLine;
    return r.failAt(at, "key linkage: the algorithm " + s.algorithm + " has no linkage analysis."), failed();
  }
  lines["mode"] = algorithmLine;

  // The data: coded files or a labelled table, exactly one of them.
  const toml::table* data = root["data"].as_table();
  const toml::table* table = root["table"].as_table();
  if (data && table)
    return r.failAt(studyReader::lineOf(*root.get("table")),
                    "a study reads either coded files ([data]) or a labelled table ([table]), not both."),
           failed();
  if (!data && !table)
    return r.failAt(0, "the data are missing: a [data] table with the coded files or a [table] with a labelled "
                       "table."),
           failed();
  // This variable is shared by the reads below and doubles as the sign that a key was present. It
  // must be 0 before a read that looks at it afterwards; otherwise an absent key would pass for
  // given, with the line of an earlier one.
  int line = 0;
  if (data) {
    if (!r.onlyKnownKeys(*data, "in [data]", kDataKeys)) return failed();
    // The pointers go straight to the fields of the configuration, so one loop reads, checks and
    // resolves all the paths. A missing senSetFile is no error: it leaves its field alone and adds
    // nothing to the input files.
    struct {
      const char* key;
      std::string* field;
      bool required;
    } paths[] = {{"dataFile", &c.dataFile, true},
                 {"domainFile", &c.domainFile, true},
                 {"genFile", &c.genFile, true},
                 {"senSetFile", &c.senSetFile, false}};
    for (auto& p : paths) {
      line = 0;
      if (!r.getPath(*data, p.key, *p.field, &line)) return failed();
      if (line == 0) {
        if (p.required)
          return r.failAt(studyReader::lineOf(*root.get("data")), formatText("key %s is missing in [data].", p.key)),
                 failed();
        continue;
      }
      lines[p.key] = line;
      *p.field = resolveInput(folder, *p.field);
      s.inputFiles.push_back(*p.field);
    }
    for (const char* key : {"noOfTuple", "noOfAttr"}) {
      int* field = std::string(key) == "noOfTuple" ? &c.noOfTuple : &c.noOfAttr;
      line = 0;
      // A table needs at least two attributes, as the last one is the sensitive one. Either count
      // may be left out; studyCountCodedInputs then finds it from the files, which is why a count
      // that is present must be entered in s.given.
      if (!r.getInt(*data, key, std::string(key) == "noOfTuple" ? 1 : 2, INT_MAX, *field, &line)) return failed();
      if (line) {
        lines[key] = line;
        s.given.insert(key);
      }
    }
  } else {
    s.labelled = true;
    labelledTableSource& t = s.table;
    if (!r.onlyKnownKeys(*table, "in [table]", kTableKeys)) return failed();
    line = 0;
    if (!r.getPath(*table, "file", t.file, &line)) return failed();
    if (line == 0)
      return r.failAt(studyReader::lineOf(*root.get("table")), "key file is missing in [table]."), failed();
    t.file = resolveInput(folder, t.file);
    s.inputFiles.push_back(t.file);
    if (!r.getChar(*table, "delimiter", t.delimiter)) return failed();
    if (!r.getStrings(*table, "columns", t.columns)) return failed();
    // getInt has no form for long, so the value passes through a long long. The limit of INT_MAX
    // makes the cast fit where long has 32 bits too.
    long long skip = 0;
    if (!r.getInt(*table, "skipLines", 0, INT_MAX, skip)) return failed();
    t.skipLines = static_cast<long>(skip);
    if (!r.getString(*table, "comment", t.comment)) return failed();
    if (!r.getStringTable(*table, "stripSuffix", t.stripSuffixes)) return failed();
    if (!r.getStrings(*table, "qid", t.qid)) return failed();
    if (!r.getString(*table, "sensitive", t.sensitive)) return failed();
    if (!r.getChar(*table, "hierarchyDelimiter", t.hierarchyDelimiter, &t.hierarchyDelimiterGiven)) return failed();
    line = 0;
    if (!r.getPath(*table, "codebook", t.codebook, &line)) return failed();
    // An absent codebook must stay an empty string: joined to a folder it would become the
    // folder's own path, and the test for an empty codebook below would no longer hold.
    if (line) {
      t.codebook = resolveInput(folder, t.codebook);
      s.inputFiles.push_back(t.codebook);
    }
    if (!r.getBool(*table, "extendCodebook", t.extendCodebook)) return failed();
    if (!r.getBool(*table, "keepMissing", t.keepMissing)) return failed();
    if (!r.getBool(*table, "allLeaves", t.allLeaves)) return failed();
    // The file may only give 1 or more, so -1 is left to mean that no sample was asked for.
    long long sample = -1;
    if (!r.getInt(*table, "sample", 1, INT_MAX, sample)) return failed();
    t.sample = static_cast<long>(sample);
    if (!r.getString(*table, "sensitiveGroup", t.sensitiveGroup)) return failed();
    line = 0;
    if (!r.getInt(*table, "noOfTuple", 1, INT_MAX, c.noOfTuple, &line)) return failed();
    if (line) {
      lines["noOfTuple"] = line;
      s.given.insert("noOfTuple");
    }
    if (t.codebook.empty() && (t.qid.empty() || t.sensitive.empty())) {
      return r.failAt(studyReader::lineOf(*root.get("table")),
                      "[table] needs qid and sensitive (the columns to code), or a codebook that names them."),
             failed();
    }
    // The hierarchies: a table column = file, or one path with {column} in it.
    if (const toml::node* h = table->get("hierarchies")) {
      // With the pattern "h/{column}.csv", qid of age and zip and the sensitive column illness,
      // the list becomes h/age.csv, h/zip.csv and h/illness.csv.
      if (const toml::value<std::string>* pattern = h->as_string()) {
        const std::string text = pattern->get();
        const size_t at = text.find("{column}");
        if (at == std::string::npos)
          return r.fail(*h, "key hierarchies expects a table of column = file, or one path holding {column}."),
                 failed();
        // A codebook in place of qid and sensitive passes the earlier test, but it has not been
        // read at this point, so its columns cannot fill the pattern.
        if (t.qid.empty() || t.sensitive.empty())
          return r.fail(*h, "key hierarchies as a pattern needs qid and sensitive, which name the columns."), failed();
        std::vector<std::string> names = t.qid;
        names.push_back(t.sensitive);
        for (const std::string& column : names) {
          std::string file = text;
          // 8 is the length of "{column}". The position at fits each name because each copy starts
          // from the unchanged text.
          file.replace(at, 8, column);
          t.hierarchies.emplace_back(column, file);
        }
      } else if (!r.getStringTable(*table, "hierarchies", t.hierarchies)) {
        return failed();
      }
      // Both forms meet here, so a pattern is resolved against the study's folder only after its
      // column has been put in.
      for (auto& [column, file] : t.hierarchies) {
        file = resolveInput(folder, file);
        s.inputFiles.push_back(file);
      }
    }
  }

  // The parameters, each with the default the examples use.
  c.k = 10;
  c.alpha = realOf("0.5");
  c.l = 4;
  c.selectivity = realOf("0.1");
  c.noOfQuery = 1000;
  c.queryDimension = 3;
  c.epsilon = realOf("0.05");
  c.delta = realOf("1");
  c.ruleConfidence = realOf("0.95");
  c.supportConfidence = realOf("0.9");
  c.outputFile = "output.txt";
  c.t = 0.2;
  if (const toml::table* p = root["parameters"].as_table()) {
    if (!r.onlyKnownKeys(*p, "in [parameters]", kParameterKeys)) return failed();
    // Must follow the read of each key: it files the line and marks the key as given, then clears
    // line for the next read.
    auto note = [&](const char* key) {
      if (line) {
        lines[key] = line;
        s.given.insert(key);
      }
      line = 0;
    };
    line = 0;
    if (!r.getInt(*p, "k", 1, INT_MAX, c.k, &line)) return failed();
    note("k");
    float f = 0;
    // The fields are doubles but hold single-precision values: the number is read as a float and
    // widened. A default makes the trip through float unchanged and is not range-tested. NaN fails
    // the range tests passed in below, since comparisons with it are false.
    auto real = [&](const char* key, double& field, bool (*inRange)(float), const char* range) {
      f = static_cast<float>(field);
      if (!r.getReal(*p, key, f, &line)) return false;
      // The range applies to the rounded value. A supportConfidence of 0.99999999 becomes 1 in
      // single precision and is refused, as it must lie below 1.
      if (line && !inRange(f))
        return r.failAt(line, formatText("key %s must %s, found %g.", key, range, static_cast<double>(f)));
      field = f;
      note(key);
      return true;
    };
    if (!real("alpha", c.alpha, [](float v) { return v > 0 && v <= 1; }, "lie above 0 and at most 1")) return failed();
    if (const toml::node* n = p->get("senAttrList")) {
      const toml::array* a = n->as_array();
      if (!a || a->empty()) return r.wrongType(*n, "senAttrList", "an array of attribute numbers"), failed();
      for (const toml::node& e : *a) {
        // Only the lower bound and the fit in an int are tested here. The number of attributes may
        // not be known until the files are counted, so studyCrossCheck compares the numbers with
        // it.
        if (!e.is_integer() || e.as_integer()->get() < 0 || e.as_integer()->get() > INT_MAX)
          return r.fail(e, "key senAttrList expects attribute numbers (integers from 0)."), failed();
        c.senAttrList.push_back(static_cast<int>(e.as_integer()->get()));
      }
      lines["senAttrList"] = studyReader::lineOf(*n);
      s.given.insert("senAttrList");
    }
    if (!r.getInt(*p, "senLow", 0, INT_MAX, c.senLow, &line)) return failed();
    note("senLow");
    if (!r.getInt(*p, "senHigh", 0, INT_MAX, c.senHigh, &line)) return failed();
    note("senHigh");
    if (!r.getInt(*p, "l", 1, INT_MAX, c.l, &line)) return failed();
    note("l");
    if (!real("selectivity", c.selectivity, [](float v) { return v > 0 && v <= 1; }, "lie above 0 and at most 1"))
      return failed();
    if (!r.getInt(*p, "noOfQuery", 0, INT_MAX, c.noOfQuery, &line)) return failed();
    note("noOfQuery");
    if (!r.getInt(*p, "queryDimension", 0, INT_MAX, c.queryDimension, &line)) return failed();
    note("queryDimension");
    // epsilon and delta are floats in the configuration while the helper takes a double, hence the
    // two copies. A float survives the way to double and back exactly.
    double eps = c.epsilon, del = c.delta;
    if (!real("epsilon", eps, [](float v) { return v > 0; }, "be greater than 0")) return failed();
    if (!real("delta", del, [](float v) { return v > 0; }, "be greater than 0")) return failed();
    c.epsilon = static_cast<float>(eps);
    c.delta = static_cast<float>(del);
    if (!real("ruleConfidence", c.ruleConfidence, [](float v) { return v >= 0 && v <= 1; }, "lie between 0 and 1"))
      return failed();
    if (!real("supportConfidence", c.supportConfidence, [](float v) { return v > 0 && v < 1; },
              "lie strictly between 0 and 1"))
      return failed();
  }
  const bool rangeGiven = s.given.count("senLow") > 0 || s.given.count("senHigh") > 0;
  // A labelled table may leave the range out; coded files may not, and the next test then asks for
  // both ends.
  if (!s.labelled && !rangeGiven)
    return r.failAt(0, "keys senLow and senHigh are missing in [parameters]; with coded data they give the "
                       "sensitive range."),
           failed();
  // Each count is 0 or 1, so they differ exactly when one key stands without the other.
  if (s.given.count("senLow") != s.given.count("senHigh")) {
    const char* missing = s.given.count("senLow") ? "senHigh" : "senLow";
    const char* present = s.given.count("senLow") ? "senLow" : "senHigh";
    return r.failAt(lines[present], formatText("key %s is given without key %s; the sensitive range needs both.",
                                               present, missing)),
           failed();
  }
  // One key without the other was refused above, so senLow is sure to have a line to point at.
  if (s.labelled && rangeGiven && !s.table.sensitiveGroup.empty())
    return r.failAt(lines["senLow"], "keys senLow and senHigh and key sensitiveGroup of [table] both give the "
                                     "sensitive range; give one of them."),
           failed();

  if (const toml::table* o = root["output"].as_table()) {
    if (!r.onlyKnownKeys(*o, "in [output]", kOutputKeys)) return failed();
    line = 0;
    // Unlike the input paths, this one is kept as written: it is not joined to the study's folder,
    // nor listed among the input files.
    if (!r.getPath(*o, "outputFile", c.outputFile, &line)) return failed();
    if (line) lines["outputFile"] = line;
  }

  if (const toml::table* o = root["options"].as_table()) {
    if (!r.onlyKnownKeys(*o, "in [options]", kOptionKeys)) return failed();
    studyOptions& opt = s.options;
    // An option that is not in the file must stay unset, so that studyMergeOptions does not
    // overwrite a setting with a default. The start value of -1 lies outside the accepted 0 to
    // 1024 and marks the absent key.
    int threads = -1;
    if (!r.getInt(*o, "threads", 0, 1024, threads)) return failed();
    if (threads >= 0) opt.threads = threads;
    bool flag = false;
    // getBool answers true for an absent key as well, so presence is asked first; otherwise an
    // omitted switch would count as written.
    if (o->get("closedForm")) {
      if (!r.getBool(*o, "closedForm", flag)) return failed();
      opt.closedForm = flag;
    }
    if (o->get("omitMemberLines")) {
      if (!r.getBool(*o, "omitMemberLines", flag)) return failed();
      opt.omitMemberLines = flag;
    }
    if (o->get("compressViolations")) {
      if (!r.getBool(*o, "compressViolations", flag)) return failed();
      opt.compressViolations = flag;
    }
    // Accepted budgets start at 1, which leaves 0 to mark an absent key.
    long long budget = 0;
    if (!r.getInt(*o, "linkageBudget", 1, runOptions::maxLinkageBudget, budget)) return failed();
    if (budget > 0) opt.linkageBudget = budget;
    // 0 is a valid seed, so -1 marks the absent key. The upper limit is the largest 32-bit
    // unsigned number, too large for an int, hence the long long.
    long long seed = -1;
    if (!r.getInt(*o, "seed", 0, 4294967295LL, seed)) return failed();
    if (seed >= 0) opt.seed = static_cast<unsigned>(seed);
    std::vector<std::string> models;
    // One model may be written as a plain string and is treated as a list of one. An empty array
    // counts as written: when merged, it replaces the list of models with an empty one.
    if (const toml::node* n = o->get("privacyModel")) {
      if (n->is_string()) {
        models.push_back(n->as_string()->get());
      } else if (!r.getStrings(*o, "privacyModel", models)) {
        return failed();
      }
      for (const std::string& written : models) {
        // Parsing serves as a check here, to report a malformed model with its place in the study.
        // The parsed model is dropped and the text is what the options keep.
        privacyModel model;
        std::string problem;
        if (!parsePrivacyModel(written, model, problem))
          return r.fail(*n, "key privacyModel: " + printable(problem)), failed();
      }
      opt.privacyModels = models;
    }
    if (const toml::node* n = o->get("riskThreshold")) {
      float risk = 0;
      // The call is there for its type check; the float is not used. The threshold is kept in
      // double precision, and once the check has passed, the node is an integer or a real, so one
      // of the two reads below applies.
      if (!r.getReal(*o, "riskThreshold", risk)) return failed();
      const double value = n->is_integer() ? static_cast<double>(n->as_integer()->get()) : n->as_floating_point()->get();
      // The test is negated so that NaN, for which both comparisons are false, is refused too.
      if (!(value >= 0 && value <= 1))
        return r.fail(*n, formatText("key riskThreshold must lie between 0 and 1, found %g.", value)), failed();
      opt.riskThreshold = value;
    }
    if (o->get("printMeasures")) {
      if (!r.getBool(*o, "printMeasures", flag)) return failed();
      opt.printMeasures = flag;
    }
    if (o->get("quiet")) {
      if (!r.getBool(*o, "quiet", flag)) return failed();
      opt.quiet = flag;
    }
  }
  return R::success(std::move(s));
}

// Counts the values in the two coded files and either fills in noOfAttr and noOfTuple or holds
// them against what the study says. With 5 values in the domain file and 500 in the data file, the
// table has 5 attributes and 100 rows. Needs the paths that parseStudy sets for a [data] study.
// Returns a message, or an empty string when all is well.
std::string studyCountCodedInputs(study& s) {
  config& c = s.conf;
  auto countValues = [](const std::string& path, long long& n) {
    auto reader = tokenReader::open(path);
    if (!reader) return false;
    std::string token;
    n = 0;
    while (reader->nextWord(token) == tokenReader::status::ok) ++n;
    return true;
  };
  long long domainValues = 0, dataValues = 0;
  if (!countValues(c.domainFile, domainValues)) return "File " + c.domainFile + " does not exist!\n";
  if (!countValues(c.dataFile, dataValues)) return "File " + c.dataFile + " does not exist!\n";
  // The attributes are settled before the rows, because the row count is a division by them.
  if (s.given.count("noOfAttr") == 0) {
    if (domainValues < 2 || domainValues > INT_MAX)
      return formatText("File %s holds %lld values; a domain file holds one per attribute, at least two.\n",
                        c.domainFile.c_str(), domainValues);
    c.noOfAttr = static_cast<int>(domainValues);
  } else if (domainValues != c.noOfAttr) {
    return formatText("%s is %d, but the domain file %s holds %lld values (one per attribute).\n",
                      c.source.entry("noOfAttr").c_str(), c.noOfAttr, c.domainFile.c_str(), domainValues);
  }
  // noOfAttr is at least 2 here, whether counted above or limited by parseStudy, so the division
  // is sound. Of 502 values with 5 attributes, 2 would be left over, which the next test reports.
  const long long rows = dataValues / c.noOfAttr;
  if (dataValues % c.noOfAttr != 0)
    return formatText("File %s holds %lld values, which are not whole rows of %d attributes.\n", c.dataFile.c_str(),
                      dataValues, c.noOfAttr);
  if (s.given.count("noOfTuple") == 0) {
    // An empty data file gets this far, since 0 values divide evenly into rows.
    if (rows < 1 || rows > INT_MAX)
      return formatText("File %s holds %lld rows; a table needs at least one.\n", c.dataFile.c_str(), rows);
    c.noOfTuple = static_cast<int>(rows);
  } else if (rows != c.noOfTuple) {
    return formatText("%s is %d, but the data file %s holds %lld rows.\n", c.source.entry("noOfTuple").c_str(),
                      c.noOfTuple, c.dataFile.c_str(), rows);
  }
  return {};
}

// Checks what needs the loaded table: attribute numbers, the sensitive range and l. noOfAttr must
// be settled by then. Returns a message, or an empty string when nothing is wrong.
std::string studyCrossCheck(const study& s, const dataSet& data, bool modeUsesL) {
  const config& c = s.conf;
  for (int attr : c.senAttrList)
    if (attr >= c.noOfAttr)
      return formatText("%s holds the attribute number %d; the table's attributes are 0 to %d.\n",
                        c.source.entry("senAttrList").c_str(), attr, c.noOfAttr - 1);
  // The sensitive attribute is the last one. Its codes run from 0 to codes - 1, so with 10 codes a
  // senHigh of 10 is refused. senLow needs no upper test of its own, as it is at most senHigh by
  // then.
  const int codes = data.domainSize[data.noOfAttr - 1];
  if (c.senLow > c.senHigh)
    return formatText("%s: key senLow (%d) must not exceed key senHigh (%d).\n",
                      c.source.at("senLow", "senHigh").c_str(), c.senLow, c.senHigh);
  if (c.senHigh > codes - 1)
    return formatText("%s must be a code of the sensitive attribute, from 0 to %d, found %d.\n",
                      c.source.entry("senHigh").c_str(), codes - 1, c.senHigh);
  // The values are counted from the rows because the domain may list codes that no row uses. With
  // 14 codes of which 3 occur, an l of 4 is refused.
  if (modeUsesL) {
    std::vector<bool> seen(codes, false);
    int distinct = 0;
    for (const auto& row : data.tuple)
      if (!seen[row[data.noOfAttr - 1].value]) {
        seen[row[data.noOfAttr - 1].value] = true;
        ++distinct;
      }
    if (c.l > distinct)
      return formatText("%s must not exceed the number of distinct sensitive values in the table, %d, found %d.\n",
                        c.source.entry("l").c_str(), distinct, c.l);
  }
  return {};
}

// An option on the command line wins over the study, and one in neither keeps its value in
// options. The set given holds option names as typed, such as --threads; it is not the study's own
// set of keys.
void studyMergeOptions(const study& s, const std::set<std::string>& given, runOptions& options) {
  const studyOptions& o = s.options;
  if (o.threads && !given.count("--threads")) options.threads = *o.threads;
  // This asks whether the key was written, not whether it is true, so "closedForm = false" in a
  // study takes effect as well.
  if (o.closedForm && !given.count("--closed-form")) options.closedForm = *o.closedForm;
  if (o.omitMemberLines && !given.count("--omit-member-lines")) options.omitMemberLines = *o.omitMemberLines;
  if (o.compressViolations && !given.count("--compress-violations"))
    options.compressViolations = *o.compressViolations;
  if (o.linkageBudget && !given.count("--linkage-budget")) options.linkageBudget = *o.linkageBudget;
  if (o.seed && !given.count("--seed")) {
    options.seed = *o.seed;
    // The flag goes with the value, so that a seed equal to the default still counts as chosen;
    // formatStudy writes the seed only when it is set.
    options.seeded = true;
  }
  if (o.privacyModels && !given.count("--privacy-model")) options.privacyModels = *o.privacyModels;
  if (o.riskThreshold && !given.count("--risk-threshold")) {
    options.riskThreshold = *o.riskThreshold;
    options.riskThresholdGiven = true;
  }
  if (o.printMeasures && !given.count("--print-measures")) options.printMeasures = *o.printMeasures;
  if (o.quiet && !given.count("--quiet")) options.quiet = *o.quiet;
}

namespace {
std::string tomlString(const std::string& text) {
  std::string s = "\"";
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      s += '\\';
      s += ch;
    } else if (c < 0x20 || c == 0x7f) {
      s += formatText("\\u%04x", c);
    } else {
      s += ch;
    }
  }
  return s + "\"";
}


// The counterpart of resolveInput: a path seen from the working folder is rewritten as seen from
// the folder of the study. With the working folder /w and the study in studies, data/x.txt becomes
// ../data/x.txt. If an absolute path cannot be formed, the path is returned as it came.
std::string relativeTo(const std::string& path, const fs::path& folder) {
  if (folder.empty() || fs::path(path).is_absolute()) return path;
  std::error_code ec;
  const fs::path base = fs::absolute(folder, ec);
  if (ec) return path;
  const fs::path target = fs::absolute(path, ec);
  if (ec) return path;
  return target.lexically_normal().lexically_proximate(base.lexically_normal()).string();
}
}  // namespace

// Writes a configuration on coded files as a study, so there is a [data] section and no [table].
// Parameters are written even at their defaults, options only where they depart from them.
// studyFolder is the folder that the input paths are made relative to.
std::string formatStudy(const config& c, const runOptions& options, const std::string& studyFolder) {
  const char* algorithm = "";
  bool linkage = false;
  // The search runs backwards from the mode: 51 gives injector with linkage true, 43 injector with
  // linkage false.
  for (const algorithmModes& a : kAlgorithms) {
    if (a.evaluation == c.mode) algorithm = a.name;
    if (a.linkage == c.mode) {
      algorithm = a.name;
      linkage = true;
    }
  }
  const fs::path folder(studyFolder);
  std::string s = "# The study of a conf.txt: every parameter by its name.\n";
  s += "algorithm = " + tomlString(algorithm) + "\n";
  s += std::string("linkage = ") + (linkage ? "true" : "false") + "\n\n";
  s += "[data]\n";
  s += "dataFile = " + tomlString(relativeTo(c.dataFile, folder)) + "\n";
  s += "domainFile = " + tomlString(relativeTo(c.domainFile, folder)) + "\n";
  s += "genFile = " + tomlString(relativeTo(c.genFile, folder)) + "\n";
  s += "senSetFile = " + tomlString(relativeTo(c.senSetFile, folder)) + "\n";
  s += "noOfTuple = " + std::to_string(c.noOfTuple) + "\n";
  s += "noOfAttr = " + std::to_string(c.noOfAttr) + "\n\n";
  s += "[parameters]\n";
  s += "k = " + std::to_string(c.k) + "\n";
  // The double fields are cast down before printing because parseStudy reads them in single
  // precision. A selectivity of 0.1 read that way sits in its double as about 0.10000000149, and
  // those digits would otherwise reach the file.
  s += "alpha = " + shortestFloatText(static_cast<float>(c.alpha)) + "\n";
  // A list of just the last attribute is left out: with five attributes, a senAttrList holding
  // only 4 is not written.
  if (c.senAttrList != std::vector<int>{c.noOfAttr - 1}) {
    s += "senAttrList = [";
    for (size_t i = 0; i < c.senAttrList.size(); ++i) s += (i ? ", " : "") + std::to_string(c.senAttrList[i]);
    s += "]\n";
  }
  s += "senLow = " + std::to_string(c.senLow) + "\n";
  s += "senHigh = " + std::to_string(c.senHigh) + "\n";
  s += "l = " + std::to_string(c.l) + "\n";
  s += "selectivity = " + shortestFloatText(static_cast<float>(c.selectivity)) + "\n";
  s += "noOfQuery = " + std::to_string(c.noOfQuery) + "\n";
  s += "queryDimension = " + std::to_string(c.queryDimension) + "\n";
  s += "epsilon = " + shortestFloatText(c.epsilon) + "\n";
  s += "delta = " + shortestFloatText(c.delta) + "\n";
  s += "ruleConfidence = " + shortestFloatText(static_cast<float>(c.ruleConfidence)) + "\n";
  s += "supportConfidence = " + shortestFloatText(static_cast<float>(c.supportConfidence)) + "\n\n";
  s += "[output]\n";
  s += "outputFile = " + tomlString(c.outputFile) + "\n";
  // A default-made set of options to compare with, so that a change of a default is followed here
  // without an edit.
  const runOptions plain;
  std::string opts;
  if (options.threads != plain.threads) opts += "threads = " + std::to_string(options.threads) + "\n";
  if (options.closedForm) opts += "closedForm = true\n";
  if (options.omitMemberLines) opts += "omitMemberLines = true\n";
  if (options.compressViolations) opts += "compressViolations = true\n";
  if (options.linkageBudget != plain.linkageBudget)
    opts += "linkageBudget = " + std::to_string(options.linkageBudget) + "\n";
  // The flag decides, not the value: a chosen seed may happen to equal the default.
  if (options.seeded) opts += "seed = " + std::to_string(options.seed) + "\n";
  if (!options.privacyModels.empty()) {
    opts += "privacyModel = [";
    for (size_t i = 0; i < options.privacyModels.size(); ++i)
      opts += (i ? ", " : "") + tomlString(options.privacyModels[i]);
    opts += "]\n";
  }
  if (options.riskThresholdGiven) {
    char buffer[64];
    // Without a precision, to_chars gives the shortest text that reads back as the same value,
    // whatever the locale. That is far shorter than 64 characters, so the result's error code
    // needs no test.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, options.riskThreshold);
    std::string text(buffer, r.ptr);
    // A threshold of 1 comes out as "1", which TOML takes for an integer, so it becomes "1.0". A
    // text such as 1e-05 is a real already, and inf or nan must not get a suffix.
    if (text.find_first_of(".eE") == std::string::npos && text.find_first_of("in") == std::string::npos) text += ".0";
    opts += "riskThreshold = " + text + "\n";
  }
  if (options.printMeasures) opts += "printMeasures = true\n";
  if (options.quiet) opts += "quiet = true\n";
  // The heading is added only if some option was written, so a run with plain options gives a
  // study without that section.
  if (!opts.empty()) s += "\n[options]\n" + opts;
  return s;
}
