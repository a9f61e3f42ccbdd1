/*
 * Turns a published table of integer codes back into labels by looking each code up in the coding
 * of its column. The header row alone decides which of three layouts applies, and that choice
 * fixes the row width, the output columns and which fields are codes. Each row is checked for its
 * width, then for being all numbers, then looked up, and the first failure ends the call. The
 * output text grows row by row, so after a failed row it still holds the rows before it and the
 * caller must drop it.
 */
#include "decoder.h"

#include "messages.h"

namespace microanon_decode {

using microanon_tools::atLine;
using microanon_tools::AttributeCoding;
using microanon_tools::formatRecord;
using microanon_tools::Record;

namespace {

enum class tableKind { qid, sensitive, generalized };

// Accepts digits only, so a sign, a blank or an empty field fails. The limit of nine digits keeps
// std::stoi from overflowing a 32-bit int: 999999999 passes, 1000000000 does not.
bool parseCode(const std::string& text, int& value) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::stoi(text);
  return true;
}

std::vector<std::string> expectedHeader(tableKind kind, int noOfQID) {
  if (kind == tableKind::sensitive) return {"group", "sensitive", "count"};
  std::vector<std::string> h;
  h.push_back(kind == tableKind::qid ? "tuple" : "group");
  for (int a = 0; a < noOfQID; ++a) {
    h.push_back("qid" + std::to_string(a));
    if (kind == tableKind::generalized) h.push_back("qid" + std::to_string(a) + "_level");
  }
  h.push_back(kind == tableKind::qid ? "group" : "sensitive");
  return h;
}

}  // namespace

bool decodeTable(const std::vector<AttributeCoding>& book, const std::vector<Record>& table,
                 const std::string& tableName, std::string& decoded, std::string& error) {
  // The sensitive attribute comes last, so a book of three attributes has two QIDs, book[0] and
  // book[1]. The book must not be empty, because back() needs an element.
  const int noOfQID = static_cast<int>(book.size()) - 1;
  const AttributeCoding& sensitive = book.back();
  if (table.empty()) {
    error = atLine(tableName, 1, "empty table, expected a header row");
    return false;
  }
  const Record& headerRecord = table[0];
  tableKind kind;
  // The names must match exactly and in order. The number of QIDs comes from the book, so a table
  // with more or fewer QID columns fails here; the sensitive table's header does not depend on it.
  if (headerRecord.fields == expectedHeader(tableKind::qid, noOfQID))
    kind = tableKind::qid;
  else if (headerRecord.fields == expectedHeader(tableKind::sensitive, noOfQID))
    kind = tableKind::sensitive;
  else if (headerRecord.fields == expectedHeader(tableKind::generalized, noOfQID))
    kind = tableKind::generalized;
  else {
    error = atLine(tableName, headerRecord.line,
                   "the header is none of the published tables for " + std::to_string(noOfQID) +
                       " quasi-identifiers (" + formatRecord(expectedHeader(tableKind::qid, noOfQID), ',') + " | " +
                       formatRecord(expectedHeader(tableKind::sensitive, noOfQID), ',') + " | " +
                       formatRecord(expectedHeader(tableKind::generalized, noOfQID), ',') + ")");
    return false;
  }

  std::vector<std::string> header;
  if (kind == tableKind::sensitive) {
    header = {"group", sensitive.name, "count"};
  } else {
    // The level columns get no counterpart in the output: the label found already belongs to that
    // level.
    header.push_back(kind == tableKind::qid ? "tuple" : "group");
    for (int a = 0; a < noOfQID; ++a) header.push_back(book[a].name);
    header.push_back(kind == tableKind::qid ? "group" : sensitive.name);
  }
  decoded = formatRecord(header, ',') + "\n";

  // For two QIDs the widths are 3, 4 and 6, as a generalized QID takes two fields. The fixed
  // indexes used below rely on this check.
  const size_t width = kind == tableKind::sensitive ? 3
                       : kind == tableKind::qid     ? static_cast<size_t>(noOfQID) + 2
                                                    : 2 * static_cast<size_t>(noOfQID) + 2;
  for (size_t r = 1; r < table.size(); ++r) {
    const std::vector<std::string>& f = table[r].fields;
    const int line = table[r].line;
    if (f.size() != width) {
      error = atLine(tableName, line, "expected " + std::to_string(width) + " fields");
      return false;
    }
    // Identifiers and counts are parsed too, though only to reject rows that are not numeric; they
    // are copied out as their original text.
    std::vector<int> n(f.size());
    for (size_t i = 0; i < f.size(); ++i)
      if (!parseCode(f[i], n[i])) {
        error = atLine(tableName, line,
                       "field " + std::to_string(i + 1) + " is not a non-negative integer: \"" + f[i] + "\"");
        return false;
      }
    auto label = [&](const AttributeCoding& a, int level, int code, std::string& text) {
      // Only upper bounds are tested, since parseCode yields no negative value. The level is
      // tested first because levels[level] is read by the second test.
      if (level >= a.levelCount() || code >= static_cast<int>(a.levels[level].size())) {
        error = atLine(tableName, line,
                       "attribute " + a.name + " has no code " + std::to_string(code) + " at level " +
                           std::to_string(level) + " in the codebook");
        return false;
      }
      text = a.levels[level][code].label;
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
        if (!label(book[a], 0, n[1 + a], text)) return false;
        row.push_back(text);
      }
      row.push_back(f[noOfQID + 1]);
    } else {
      row.push_back(f[0]);
      for (int a = 0; a < noOfQID; ++a) {
        // The code of QID a is at 1 + 2a and its level right after it, so QID 1 uses fields 3 and
        // 4, and with two QIDs the sensitive code is field 5.
        if (!label(book[a], n[2 + 2 * a], n[1 + 2 * a], text)) return false;
        row.push_back(text);
      }
      if (!label(sensitive, 0, n[2 * noOfQID + 1], text)) return false;
      row.push_back(text);
    }
    decoded += formatRecord(row, ',') + "\n";
  }
  return true;
}

}  // namespace microanon_decode
