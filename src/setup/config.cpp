/*
 * Turns the positional text of conf.txt into a config record and back. readConfig loads the whole
 * file and hands it to parseConfig, which asks one configParser for the fields in file order and
 * stops at the first failure. The parser notes the line of each value, so that its own messages
 * and users of config::source can point at it. formatConfig writes the values in the same order,
 * so a field added to one of the two needs the same place in the other.
 */
#include "setup/config.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "services/textFormat.h"
#include "setup/tokenReader.h"

std::string configSource::at(const std::string& field) const {
  const auto it = lines.find(field);
  // A line number below 1 counts as unknown, and the text then names the file alone.
  if (it == lines.end() || it->second < 1) return "File " + file;
  return "File " + file + ", line " + std::to_string(it->second);
}

std::string configSource::entry(const std::string& field) const { return at(field) + ": " + term + " " + field; }

std::string configSource::at(const std::string& first, const std::string& second) const {
  const auto a = lines.find(first), b = lines.find(second);
  // With one line unknown, the text falls back to the field whose line is known; with both
  // unknown, at(second) gives just the file.
  if (a == lines.end() || b == lines.end()) return at(a == lines.end() ? second : first);
  if (a->second == b->second) return at(first);
  return "File " + file + ", lines " + std::to_string(a->second) + " and " + std::to_string(b->second);
}

namespace {

// Reads the fields of conf.txt in file order; the first problem stops it.
class configParser {
 public:
  configParser(tokenReader reader, std::string name) : reader_(std::move(reader)) { source_.file = std::move(name); }

  bool readInt(const char* field, int& out) {
    const auto st = reader_.nextInt(out);
    // noteLine returns true, so it also serves as the success result.
    if (st == tokenReader::status::ok) return noteLine(field);
    return fail(field, "an integer", st);
  }

  bool readReal(const char* field, float& out) {
    const auto st = reader_.nextFloat(out);
    if (st == tokenReader::status::ok) return noteLine(field);
    return fail(field, "a real number", st);
  }

  bool readReal(const char* field, double& out) {
    float f = 0;
    // The float argument picks the overload above, which notes the line and sets the message. The
    // text 0.05 therefore reaches the double as about 0.0500000007.
    if (!readReal(field, f)) return false;
    out = f;  // parsed in single precision, then widened
    return true;
  }

  bool readPath(const char* field, std::string& out) {
    const auto st = reader_.nextWord(out);
    if (st != tokenReader::status::ok) return fail(field, "a path", st);
    // The line is noted before the length check because source_.entry needs it for the message. A
    // path of 2047 characters passes, one of 2048 is refused.
    noteLine(field);
    if (out.size() >= static_cast<size_t>(MAXSTR)) {
      error_ = formatText("%s holds a path of %zu characters; a path may hold at most %d.\n",
                          source_.entry(field).c_str(), out.size(), MAXSTR - 1);
      return false;
    }
    return true;
  }

  // Reports a value that was read but is out of range. Call it after the read of the same field,
  // which notes the line that the message names.
  bool reject(const char* field, int value, const char* expected) {
    error_ = formatText("%s must be %s, found %d.\n", source_.entry(field).c_str(), expected, value);
    return false;
  }

  const std::string& error() const { return error_; }
  const std::string& lastToken() const { return reader_.lastToken(); }
  const configSource& source() const { return source_; }

 private:
  bool noteLine(const char* field) {
    source_.lines[field] = reader_.lastLine();
    return true;
  }

  // At the end of the file the message names the last line that holds a value.
  bool fail(const char* field, const char* expected, tokenReader::status st) {
    // A bad token stands on a line of its own, so that line is noted for the message. At the end
    // of the file there is no such line, and the field stays without one.
    if (st == tokenReader::status::bad) {
      noteLine(field);
      error_ = formatText("%s expects %s, found %s.\n", source_.entry(field).c_str(), expected,
                          describeFound(st, reader_).c_str());
      return false;
    }
    const std::string after = reader_.lastLine() > 0 ? " after line " + std::to_string(reader_.lastLine()) : "";
    error_ = formatText("%s expects %s, found %s%s.\n", source_.entry(field).c_str(), expected,
                        describeFound(st, reader_).c_str(), after.c_str());
    return false;
  }

  tokenReader reader_;
  configSource source_;
  std::string error_;
};

}  // namespace

readResult<config> parseConfig(const std::string& text, const std::string& name) {
  configParser p(tokenReader::fromText(text), name);
  config c;
  // Wraps the message the parser holds at the moment of the call, so it has to run after the read
  // or reject that sets it.
  auto failed = [&]() { return readResult<config>::failure(p.error()); };

  if (!p.readInt("k", c.k)) return failed();
  if (!p.readInt("noOfTuple", c.noOfTuple)) return failed();
  // The comma operator runs reject first, to set the message, and drops its false; failed() then
  // supplies the returned value.
  if (c.noOfTuple < 1) return p.reject("noOfTuple", c.noOfTuple, "at least 1"), failed();
  if (!p.readInt("noOfAttr", c.noOfAttr)) return failed();
  if (c.noOfAttr < 2) return p.reject("noOfAttr", c.noOfAttr, "at least 2"), failed();
  if (!p.readPath("dataFile", c.dataFile)) return failed();
  if (!p.readPath("domainFile", c.domainFile)) return failed();
  if (!p.readPath("genFile", c.genFile)) return failed();
  if (!p.readPath("outputFile", c.outputFile)) return failed();
  if (!p.readReal("alpha", c.alpha)) return failed();
  int noOfSenAttr = 0;
  if (!p.readInt("noOfSenAttr", noOfSenAttr)) return failed();
  if (noOfSenAttr < 1) return p.reject("noOfSenAttr", noOfSenAttr, "at least 1"), failed();
  for (int i = 0; i < noOfSenAttr; ++i) {
    const std::string entry = "senAttrList[" + std::to_string(i) + "]";
    int attr = 0;
    if (!p.readInt(entry.c_str(), attr)) return failed();
    // Relies on noOfAttr having been read and checked above: with 9 attributes, the numbers 0 to 8
    // pass.
    if (attr < 0 || attr >= c.noOfAttr) {
      const std::string range = "an attribute number from 0 to " + std::to_string(c.noOfAttr - 1);
      return p.reject(entry.c_str(), attr, range.c_str()), failed();
    }
    c.senAttrList.push_back(attr);
    // Each entry brings its own range, but config keeps one pair: the range of a second entry
    // replaces that of the first, and so do its noted lines.
    if (!p.readInt("senLow", c.senLow)) return failed();
    if (!p.readInt("senHigh", c.senHigh)) return failed();
  }
  if (!p.readInt("l", c.l)) return failed();
  if (!p.readPath("senSetFile", c.senSetFile)) return failed();
  if (!p.readReal("selectivity", c.selectivity)) return failed();
  if (!p.readInt("noOfQuery", c.noOfQuery)) return failed();
  if (!p.readInt("queryDimension", c.queryDimension)) return failed();
  if (!p.readReal("epsilon", c.epsilon)) return failed();
  // Has to come straight after the read of epsilon, since the next read replaces the last token.
  c.epsilonText = p.lastToken();
  if (!p.readReal("delta", c.delta)) return failed();
  c.deltaText = p.lastToken();
  if (!p.readReal("ruleConfidence", c.ruleConfidence)) return failed();
  if (!p.readReal("supportConfidence", c.supportConfidence)) return failed();
  if (!p.readInt("mode", c.mode)) return failed();
  c.t = 0.2;
  // Copied after the last read, so that it holds the lines of all fields.
  c.source = p.source();
  return readResult<config>::success(std::move(c));
}


std::string formatConfig(const config& c) {
  std::string s;
  auto line = [&s](const std::string& v) { s += v + "\n"; };
  line(std::to_string(c.k));
  line(std::to_string(c.noOfTuple));
  line(std::to_string(c.noOfAttr));
  line(c.dataFile);
  line(c.domainFile);
  line(c.genFile);
  line(c.outputFile);
  // The parsed double came from a float, so narrowing it loses nothing and the text is 0.05 again,
  // not the longer digits of the widened value.
  line(shortestFloatText(static_cast<float>(c.alpha)));
  line(std::to_string(c.noOfSenAttr()));
  for (int attr : c.senAttrList) {
    line(std::to_string(attr));
    line(std::to_string(c.senLow));
    line(std::to_string(c.senHigh));
  }
  // Nine lines precede the sensitive entries and each entry adds three, so this blank line is the
  // 13th with one entry and the 16th with two.
  line("");
  line(std::to_string(c.l));
  line(c.senSetFile);
  line(shortestFloatText(static_cast<float>(c.selectivity)));
  line(std::to_string(c.noOfQuery));
  line(std::to_string(c.queryDimension));
  line(shortestFloatText(c.epsilon));
  line(shortestFloatText(c.delta));
  line(shortestFloatText(static_cast<float>(c.ruleConfidence)));
  line(shortestFloatText(static_cast<float>(c.supportConfidence)));
  line(std::to_string(c.mode));
  return s;
}

readResult<config> readConfig(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return readResult<config>::failure("File " + path + " does not exist!\n");
  std::ostringstream buffer;
  // An empty file inserts nothing and sets the fail state of buffer, but str() still gives an
  // empty text, and parseConfig then fails at its first field.
  buffer << in.rdbuf();
  return parseConfig(buffer.str(), path);
}
