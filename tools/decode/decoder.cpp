/*
 * Turns a published table of codes back into labels. The header row is matched against the three
 * layouts expectedHeader can build for the codebook's attribute count, and the layout found fixes
 * the output header, the row width and which columns hold codes or levels. Rows are written as
 * they are decoded, so after an error out still holds the earlier ones, and a caller that wants no
 * partial result must buffer it. The codebook must not be empty, since its last attribute is taken
 * as the sensitive one.
 */
#include "decoder.h"

#include <vector>

#include "csv.h"

namespace {
enum class tableKind { qid, sensitive, generalized };

bool parseCode(const std::string& text, int& value) {
  // At most nine digits keeps the value within 999999999, which a 32-bit int holds, so stoi has
  // nothing to throw on.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::stoi(text);
  return true;
}

// With two quasi-identifiers the qid layout is tuple,qid0,qid1,group and the generalized one
// group,qid0,qid0_level,qid1,qid1_level,sensitive.
std::string expectedHeader(tableKind kind, int noOfQID) {
  std::vector<std::string> h;
  if (kind == tableKind::sensitive) return "group,sensitive,count";
  h.push_back(kind == tableKind::qid ? "tuple" : "group");
  for (int a = 0; a < noOfQID; ++a) {
    h.push_back("qid" + std::to_string(a));
    if (kind == tableKind::generalized) h.push_back("qid" + std::to_string(a) + "_level");
  }
  h.push_back(kind == tableKind::qid ? "group" : "sensitive");
  std::string s = csvRow(h);
  s.pop_back();
  return s;
}
}  // namespace

bool decodeTable(const codebook& book, std::istream& in, const std::string& tableName, std::ostream& out,
                 std::string& error) {
  const int noOfQID = static_cast<int>(book.attribute.size()) - 1;
  const codebookAttribute& sensitive = book.attribute.back();
  std::vector<std::string> f;
  int lineNo = 0;
  std::string problem;
  if (!readCsvRecord(in, ',', f, lineNo, problem)) {
    error = tableName + ":1: " + (problem.empty() ? "empty table, expected a header row" : problem);
    return false;
  }
  // Writing the parsed header out again gives it the same form as expectedHeader's text, so
  // needless quotes around a name make no difference.
  std::string line = csvRow(f);
  line.pop_back();
  tableKind kind;
  if (line == expectedHeader(tableKind::qid, noOfQID))
    kind = tableKind::qid;
  else if (line == expectedHeader(tableKind::sensitive, noOfQID))
    kind = tableKind::sensitive;
  else if (line == expectedHeader(tableKind::generalized, noOfQID))
    kind = tableKind::generalized;
  else {
    error = tableName + ":1: the header is none of the published tables for " + std::to_string(noOfQID) +
            " quasi-identifiers (" + expectedHeader(tableKind::qid, noOfQID) + " | " +
            expectedHeader(tableKind::sensitive, noOfQID) + " | " + expectedHeader(tableKind::generalized, noOfQID) +
            ")";
    return false;
  }

  std::vector<std::string> header;
  if (kind == tableKind::sensitive) {
    header = {"group", sensitive.name, "count"};
  } else {
    header.push_back(kind == tableKind::qid ? "tuple" : "group");
    for (int a = 0; a < noOfQID; ++a) header.push_back(book.attribute[a].name);
    header.push_back(kind == tableKind::qid ? "group" : sensitive.name);
  }
  out << csvRow(header);

  // For two quasi-identifiers: 3 fields, 4 (tuple, two codes, group) or 6 (group, two pairs of
  // code and level, sensitive). The row loop refuses other widths before it indexes f and n.
  const size_t width = kind == tableKind::sensitive ? 3
                       : kind == tableKind::qid     ? static_cast<size_t>(noOfQID) + 2
                                                    : 2 * static_cast<size_t>(noOfQID) + 2;
  while (readCsvRecord(in, ',', f, lineNo, problem)) {
    if (f.size() == 1 && f[0].empty()) continue;  // a blank line
    const std::string where = tableName + ":" + std::to_string(lineNo) + ": ";
    if (f.size() != width) {
      error = where + "expected " + std::to_string(width) + " fields";
      return false;
    }
    std::vector<int> n(f.size());
    for (size_t i = 0; i < f.size(); ++i)
      if (!parseCode(f[i], n[i])) {
        error = where + "field " + std::to_string(i + 1) + " is not a non-negative integer: \"" + f[i] + "\"";
        return false;
      }
    // Sets error itself when the codebook lacks the pair, so the branches below only pass the
    // failure on.
    auto label = [&](const codebookAttribute& a, int level, int code, std::string& text) {
      const auto it = a.label.find({level, code});
      if (it == a.label.end()) {
        error = where + "attribute " + a.name + " has no code " + std::to_string(code) + " at level " +
                std::to_string(level) + " in the codebook";
        return false;
      }
      text = it->second;
      return true;
    };
    std::vector<std::string> row;
    std::string text;
    if (kind == tableKind::sensitive) {
      if (!label(sensitive, 0, n[1], text)) return false;
      row = {f[0], text, f[2]};
    } else if (kind == tableKind::qid) {
      row.push_back(f[0]);
      for (int a = 0; a < noOfQID; ++a) {
        if (!label(book.attribute[a], 0, n[1 + a], text)) return false;
        row.push_back(text);
      }
      row.push_back(f[noOfQID + 1]);
    } else {
      row.push_back(f[0]);
      // Code and level alternate from field 1: for a = 1 the code is n[3] and the level n[4], and
      // with two quasi-identifiers the sensitive code is n[5].
      for (int a = 0; a < noOfQID; ++a) {
        if (!label(book.attribute[a], n[2 + 2 * a], n[1 + 2 * a], text)) return false;
        row.push_back(text);
      }
      if (!label(sensitive, 0, n[2 * noOfQID + 1], text)) return false;
      row.push_back(text);
    }
    out << csvRow(row);
  }
  if (!problem.empty()) {
    error = tableName + ":" + std::to_string(lineNo) + ": " + problem;
    return false;
  }
  return true;
}
