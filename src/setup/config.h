#pragma once

#include <map>
#include <string>
#include <vector>

#include "setup/readResult.h"

// Largest path buffer of the configuration: a path holds at most MAXSTR - 1
// characters.
constexpr int MAXSTR = 2048;

// Where the values of a configuration were written, for messages: the file,
// the word for an entry of it ("field" in conf.txt, "key" in a study file)
// and, per field name, the line that holds its value (absent for a value the
// file does not hold, such as a default of a study file).
struct configSource {
  std::string file = "conf.txt";
  std::string term = "field";
  std::map<std::string, int> lines;

  // "File conf.txt, line 14" (without the line when it is not known).
  std::string at(const std::string& field) const;
  // "File conf.txt, line 14: field l".
  std::string entry(const std::string& field) const;
  // "File conf.txt, lines 19 and 20" for a message about two fields.
  std::string at(const std::string& first, const std::string& second) const;
};

// The run configuration, read once from conf.txt.
struct config {
  int k = 0;
  int noOfTuple = 0;
  int noOfAttr = 0;
  std::string dataFile;
  std::string domainFile;
  std::string genFile;
  std::string outputFile;  // the published table of the anonymizing modes
  std::string senSetFile;
  double alpha = 0;
  std::vector<int> senAttrList;  // only entry 0 decides sensitivity
  int senLow = 0;                // range of the last sensitive entry
  int senHigh = 0;
  int l = 0;
  double selectivity = 0;
  int noOfQuery = 0;
  int queryDimension = 0;
  float epsilon = 0;
  float delta = 0;
  // epsilon and delta as conf.txt writes them, for messages: single precision
  // turns some values into others (1e-46 into 0).
  std::string epsilonText, deltaText;
  double ruleConfidence = 0;
  double supportConfidence = 0;
  double t = 0.2;  // never read from the file
  int mode = 0;
  configSource source;  // where each value was read, for messages

  int noOfSenAttr() const { return static_cast<int>(senAttrList.size()); }
};

// Reads the positional configuration. Real values are parsed in single
// precision and then widened. Checks that every field is present and of its
// kind, that paths fit, and the ranges every mode relies on (noOfTuple >= 1,
// noOfAttr >= 2, noOfSenAttr >= 1, sensitive attribute numbers within the
// attributes); ranges of values only some modes use are checked by those
// modes (see validateForMode).
readResult<config> readConfig(const std::string& path);

// Parses the configuration from text; `name` is the file name used in messages.
// Every message names the line of the token it is about.
readResult<config> parseConfig(const std::string& text, const std::string& name);

// The conventional conf.txt of a configuration, one value per line (the 13th
// empty for one sensitive entry): reals as the shortest decimal that reads back
// as the same float, so that parseConfig gives the same record again. Every
// sensitive entry gets the range senLow ... senHigh (only the last one counts).
std::string formatConfig(const config& c);
