// What an import is asked to do: the table and how to read it, the chosen columns and their
// hierarchies or codebook, the sensitive range and the values of conf.txt.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace microanon_import {

struct ImportOptions {
  std::string tablePath;
  char delimiter = ';';
  std::vector<std::string> columns;  // names of the table's columns when it has no header
  long skipLines = 0;                // lines dropped at the start of the table
  std::string comment;               // table lines starting with this are skipped
  // Suffixes removed from the end of chosen values, in the order given: (column, text), the
  // column empty for every chosen column.
  std::vector<std::pair<std::string, std::string>> stripSuffixes;
  bool hierarchyDelimiterGiven = false;
  char hierarchyDelimiter = ';';
  std::vector<std::string> qids;                                 // quasi-identifier columns, in output order
  std::string sensitive;                                         // sensitive column, always the last attribute
  std::vector<std::pair<std::string, std::string>> hierarchies;  // column, file
  std::string codebookPath;                                      // code with this codebook instead of the hierarchies
  bool extendCodebook = false;  // add values missing from the codebook from the hierarchies
  std::string outDir;
  bool keepMissing = false;
  bool allLeaves = false;  // keep hierarchy leaves that do not occur in the table
  long sample = -1;        // keep this many rows, evenly spaced; -1 = all

  bool senRangeGiven = false;
  int senLow = 0;
  int senHigh = 0;
  std::string senGroup;  // a label of the sensitive hierarchy

  // conf.txt values; reals are kept as the text given, once checked to be numbers.
  int k = 10;
  std::string alpha = "0.5";
  int l = 4;
  std::string selectivity = "0.1";
  int noOfQuery = 1000;
  int queryDimension = -1;  // -1 = min(3, number of quasi-identifiers)
  std::string epsilon = "0.05";
  std::string delta = "1";
  std::string ruleConfidence = "0.95";
  std::string supportConfidence = "0.9";
  int mode = 41;
  std::string confPrefix;  // prepended to the file names written into conf.txt
};

}  // namespace microanon_import
