/*
 * Reads delimited records character by character through a four-state machine and writes
 * comma-separated rows through quoteCsvField. A caller starts lineNo at 0 and passes the same
 * variable to each call, so that it keeps counting physical lines.
 */
#include "csv.h"

#include "csvField.h"

bool readCsvRecord(std::istream& in, char delimiter, std::vector<std::string>& fields, int& lineNo,
                   std::string& error) {
  fields.clear();
  error.clear();
  int c = in.get();
  if (c == EOF) return false;
  ++lineNo;
  std::string field;
  enum { start, plain, quoted, afterQuote } state = start;
  for (;; c = in.get()) {
    if (state == quoted) {
      if (c == EOF) {
        error = "unterminated quoted field";
        return false;
      }
      if (c == '"') {
        state = afterQuote;
      } else {
        if (c == '\n') ++lineNo;
        field += static_cast<char>(c);
      }
      continue;
    }
    if (state == afterQuote && c == '"') {  // a doubled quote inside quotes
      field += '"';
      state = quoted;
      continue;
    }
    // Quoted text was handled above, so only the CR of a CRLF line end is dropped; one inside
    // quotes stays.
    if (c == '\r' && in.peek() == '\n') continue;
    // The end of the input also closes a record, so a last line without a line break is still
    // returned and the next call reports the end. A blank line yields one empty field.
    if (c == EOF || c == '\n' || c == delimiter) {
      fields.push_back(field);
      field.clear();
      if (c != delimiter) return true;
      state = start;
      continue;
    }
    if (c == '"') {
      if (state != start) {
        error = state == afterQuote ? "text after a closing quote" : "a quote inside an unquoted field";
        return false;
      }
      state = quoted;
      continue;
    }
    if (state == afterQuote) {
      error = "text after a closing quote";
      return false;
    }
    field += static_cast<char>(c);
    state = plain;
  }
}

std::string csvRow(const std::vector<std::string>& fields) {
  std::string row;
  for (size_t i = 0; i < fields.size(); ++i) row += (i ? "," : "") + quoteCsvField(fields[i], ',');
  return row + "\n";
}
