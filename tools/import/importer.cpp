#include "importer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "coding.h"
#include "hierarchy.h"
#include "text.h"

namespace microanon_import {

namespace {

struct TableRow {
  int line;
  std::vector<std::string> values;  // the chosen columns, in attribute order
};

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
bool checkReal(const std::string& option, const std::string& text, double low, bool lowOpen,
               double high, bool highOpen, std::string& error) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  const bool parsed = !text.empty() && end != nullptr && *end == '\0' && errno == 0 &&
                      std::isfinite(value) && text.find_first_of(" \t") == std::string::npos;
  const bool inside =
      parsed && (lowOpen ? value > low : value >= low) && (highOpen ? value < high : value <= high);
  if (!inside) {
    char range[96];
    std::snprintf(range, sizeof range, "%c%g, %g%c", lowOpen ? '(' : '[', low, high,
                  highOpen ? ')' : ']');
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
  queryDimension = options.queryDimension < 0 ? std::min(3, noOfQid) : options.queryDimension;
  if (queryDimension < 1 || queryDimension > noOfQid) {
    error = "--query-dimension " + std::to_string(queryDimension) +
            ": expected an integer from 1 to the number of quasi-identifiers (" +
            std::to_string(noOfQid) + ")";
    return false;
  }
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
bool chooseSensitiveRange(const ImportOptions& options, const AttributeCoding& sensitive, int& low,
                          int& high, std::string& error) {
  const int top = sensitive.levelCount() - 1;
  if (options.senRangeGiven) {
    low = options.senLow;
    high = options.senHigh;
    if (low < 0 || low > high || high >= sensitive.domainSize()) {
      error = "--sensitive-range " + std::to_string(low) + ":" + std::to_string(high) +
              ": expected codes LOW <= HIGH within 0.." +
              std::to_string(sensitive.domainSize() - 1) + " (the codes of " + sensitive.name + ")";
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
          level = at;
          code = static_cast<int>(c);
          break;
        }
      }
    }
    if (level < 0) {
      error = "--sensitive-group " + quoteLabel(options.senGroup) + ": no value of " +
              sensitive.name + " has this label";
      return false;
    }
  } else {
    level = top - 1;
    const std::vector<CodeNode>& groups = sensitive.levels[level];
    code = static_cast<int>(groups.size()) - 1;
    while (code > 0 && groups[code].label == kMissingLabel) --code;
  }
  const AttributeCoding::LeafRange range = sensitive.leavesUnder(level, code);
  if (!range.consecutive) {
    error = "the leaves under " + quoteLabel(sensitive.levels[level][code].label) + " of " +
            sensitive.name + " are not consecutive codes, so they cannot form a sensitive range";
    return false;
  }
  low = range.low;
  high = range.high;
  return true;
}

bool resolveAttributes(const ImportOptions& options, std::vector<std::string>& names,
                       std::vector<AttributeCoding>& codebook, ImportResult& result,
                       std::string& error) {
  names = options.qids;
  if (!options.sensitive.empty()) names.push_back(options.sensitive);
  if (!options.codebookPath.empty()) {
    if (!readCodebook(options.codebookPath, codebook, error)) return false;
    std::vector<std::string> bookNames;
    for (const AttributeCoding& attribute : codebook) bookNames.push_back(attribute.name);
    if (bookNames.size() < 2) {
      error = options.codebookPath + ": holds " + std::to_string(bookNames.size()) +
              " attribute; expected at least one quasi-identifier and the sensitive attribute";
      return false;
    }
    const bool qidsMatch =
        options.qids.empty() ||
        std::vector<std::string>(bookNames.begin(), bookNames.end() - 1) == options.qids;
    const bool sensitiveMatches =
        options.sensitive.empty() || options.sensitive == bookNames.back();
    if (!qidsMatch || !sensitiveMatches) {
      std::string listed;
      for (size_t i = 0; i + 1 < bookNames.size(); ++i) listed += (i ? "," : "") + bookNames[i];
      error = options.codebookPath + ": codes the quasi-identifiers " + listed +
              " and the sensitive column " + bookNames.back() +
              "; --qid and --sensitive, when given with --codebook, must name the same columns";
      return false;
    }
    if (!options.hierarchies.empty())
      result.warnings.push_back(
          "--hierarchy is ignored with --codebook: the codebook defines the coding");
    names = bookNames;
    return true;
  }
  if (options.qids.empty() || options.sensitive.empty()) {
    error = "expected --qid (at least one column) and --sensitive, or a --codebook that names them";
    return false;
  }
  std::unordered_set<std::string> seen;
  for (const std::string& name : names) {
    if (!seen.insert(name).second) {
      error = "column " + quoteLabel(name) + " is chosen twice; expected distinct columns";
      return false;
    }
  }
  return true;
}

}  // namespace

bool runImport(const ImportOptions& options, ImportResult& result, std::string& error) {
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

  // The table: header, then one row per line with as many fields as the header.
  std::vector<TextLine> lines;
  if (!readTextLines(table, lines, error)) return false;
  if (lines.empty()) {
    error = atLine(table, 1, "expected a header line naming the columns, found an empty file");
    return false;
  }
  const std::vector<std::string> header = splitFields(lines[0].text, options.delimiter);
  std::vector<size_t> column(attrCount);
  for (size_t a = 0; a < attrCount; ++a) {
    int found = -1;
    for (size_t c = 0; c < header.size(); ++c) {
      if (header[c] != names[a]) continue;
      if (found >= 0) {
        error =
            atLine(table, lines[0].number,
                   "the header names column " + quoteLabel(names[a]) + " twice; expected it once");
        return false;
      }
      found = static_cast<int>(c);
    }
    if (found < 0) {
      std::string listed;
      for (size_t c = 0; c < header.size(); ++c) listed += (c ? ", " : "") + header[c];
      error = atLine(
          table, lines[0].number,
          "no column named " + quoteLabel(names[a]) + " in the header (columns: " + listed + ")");
      return false;
    }
    column[a] = static_cast<size_t>(found);
  }
  // Hierarchy files, one per chosen column.
  std::vector<Hierarchy> hierarchies(fromCodebook ? 0 : attrCount);
  if (!fromCodebook) {
    std::unordered_map<std::string, size_t> position;
    for (size_t a = 0; a < attrCount; ++a) position[names[a]] = a;
    std::vector<bool> given(attrCount, false);
    const char delimiter =
        options.hierarchyDelimiterGiven ? options.hierarchyDelimiter : options.delimiter;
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
      if (!readHierarchy(path, delimiter, hierarchy, error)) return false;
      if (options.keepMissing) {
        for (size_t level = 0; level + 1 < hierarchy.levels.size(); ++level) {
          for (const HierarchyNode& node : hierarchy.levels[level]) {
            if (node.label == kMissingLabel) {
              error = atLine(path, node.line,
                             "the label ? is reserved for missing values with --keep-missing");
              return false;
            }
          }
        }
      }
    }
    for (size_t a = 0; a < attrCount; ++a) {
      if (!given[a]) {
        error = "expected --hierarchy " + names[a] + "=FILE for the chosen column " +
                quoteLabel(names[a]);
        return false;
      }
    }
  }

  if (lines.size() < 2) {
    error = atLine(table, lines[0].number + 1,
                   "expected a data row after the header, found the end of the file");
    return false;
  }
  std::vector<TableRow> rows;
  long dropped = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = splitFields(lines[i].text, options.delimiter);
    if (fields.size() != header.size()) {
      error = atLine(table, lines[i].number,
                     std::to_string(fields.size()) + " fields; expected " +
                         std::to_string(header.size()) + " as in the header (line " +
                         std::to_string(lines[0].number) + ")");
      return false;
    }
    TableRow row{lines[i].number, {}};
    bool missing = false;
    for (size_t a = 0; a < attrCount; ++a) {
      row.values.push_back(fields[column[a]]);
      missing = missing || isMissing(fields[column[a]]);
    }
    if (missing && !options.keepMissing) {
      ++dropped;
      continue;
    }
    rows.push_back(std::move(row));
  }
  if (rows.empty()) {
    error = atLine(table, lines.back().number,
                   "all " + std::to_string(dropped) +
                       " data rows have a missing value in a chosen column; expected at least one "
                       "complete row (--keep-missing keeps them)");
    return false;
  }

  // Every kept value must be a leaf of its hierarchy, or of the codebook.
  for (const TableRow& row : rows) {
    for (size_t a = 0; a < attrCount; ++a) {
      const std::string& value = row.values[a];
      if (fromCodebook) {
        const std::string label = isMissing(value) ? std::string(kMissingLabel) : value;
        if (coding[a].findLeaf(label) < 0) {
          error = atLine(table, row.line,
                         "value " + quoteLabel(value) + " of column " + names[a] +
                             " is not a leaf code of the codebook " + options.codebookPath);
          return false;
        }
      } else if (!isMissing(value) && findHierarchyLeaf(hierarchies[a], value) < 0) {
        error = atLine(table, row.line,
                       "value " + quoteLabel(value) + " of column " + names[a] +
                           " is not a leaf of the hierarchy " + hierarchies[a].path);
        return false;
      }
    }
  }

  // Sample: row floor(i*M/N) of the M kept rows, for i = 0..N-1.
  const long keptCount = static_cast<long>(rows.size());
  if (options.sample >= 0) {
    if (options.sample < 1 || options.sample > keptCount) {
      error = "--sample " + std::to_string(options.sample) + ": expected 1 to " +
              std::to_string(keptCount) + " (the rows kept from " + table + ")";
      return false;
    }
    std::vector<TableRow> sampled;
    for (long i = 0; i < options.sample; ++i)
      sampled.push_back(rows[(i * keptCount) / options.sample]);
    rows = std::move(sampled);
  }

  if (!fromCodebook) {
    for (size_t a = 0; a < attrCount; ++a) {
      std::unordered_set<std::string> used;
      bool anyMissing = false;
      for (const TableRow& row : rows) {
        if (isMissing(row.values[a]))
          anyMissing = true;
        else
          used.insert(row.values[a]);
      }
      coding.push_back(
          codeHierarchy(names[a], hierarchies[a], used, options.allLeaves, anyMissing));
    }
  }

  int senLow = 0, senHigh = 0;
  if (!chooseSensitiveRange(options, coding.back(), senLow, senHigh, error)) return false;
  if (senLow == 0)
    result.warnings.push_back(
        "the sensitive range starts at code 0, so distortion has no code "
        "below it to replace sensitive values with");
  int queryDimension = 0;
  if (!checkConf(options, static_cast<int>(attrCount) - 1, queryDimension, error)) return false;
  std::string prefix = options.confPrefix;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  if (!checkConfPath(prefix + "senset.txt", error)) return false;

  // The files.
  std::string data;
  std::vector<int> codes(attrCount);
  for (const TableRow& row : rows) {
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
  std::string codebookText;
  if (!formatCodebook(coding, codebookText, error)) return false;
  std::string senset = "1\n\n" + std::to_string(senHigh - senLow + 1) + "\n";
  for (int code = senLow; code <= senHigh; ++code) senset += std::to_string(code) + "\n";
  senset += "\n";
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

  result.files = {
      {"data.txt", data},
      {"domain.txt", joinInts(domainSizes, " ") + "\n"},
      {"gen.txt", formatGeneralizationFile(coding)},
      {"senset.txt", senset},
      {"codebook.csv", codebookText},
      {"conf.txt", confText},
  };
  result.summary =
      "Imported " + std::to_string(rows.size()) + (rows.size() == 1 ? " row (" : " rows (");
  if (options.sample >= 0)
    result.summary += "an even sample of " + std::to_string(keptCount) + " kept rows; ";
  result.summary += std::to_string(dropped) + " dropped with a missing value): domain sizes " +
                    joinInts(domainSizes, " ") + ", levels " + joinInts(levelCounts, " ") +
                    ", sensitive codes " + std::to_string(senLow) + "-" + std::to_string(senHigh) +
                    ".";
  return true;
}

bool writeOutputs(const std::string& dir,
                  const std::vector<std::pair<std::string, std::string>>& files,
                  std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder(dir);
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
  std::vector<fs::path> written;  // temporary files, then final files
  auto rollback = [&]() {
    std::error_code ignored;
    for (const fs::path& path : written) fs::remove(path, ignored);
    if (!existed) fs::remove(folder, ignored);
  };
  for (const auto& [name, content] : files) {
    const fs::path temporary = folder / ("." + name + ".import-tmp");
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
      error = temporary.string() + ": cannot be written (" + std::strerror(errno) + ")";
      rollback();
      return false;
    }
    written.push_back(temporary);
    const bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    const bool closed = std::fclose(file) == 0;
    if (!ok || !closed) {
      error = temporary.string() + ": write failed";
      rollback();
      return false;
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    const fs::path target = folder / files[i].first;
    fs::rename(written[i], target, ec);
    if (ec) {
      error = target.string() + ": cannot be written (" + ec.message() + ")";
      rollback();
      return false;
    }
    written[i] = target;
  }
  return true;
}

}  // namespace microanon_import
