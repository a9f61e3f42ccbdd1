#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "modes/study.h"

// A labelled table of a study, coded in memory by the import tool's stages, and
// the published tables turned back into its labels (the decoding tool's work)
// in the same run. Built only with the tools (libcsv); without them a study of
// a labelled table is refused with one line.

struct importedCoding;  // the codebook of the import, for decoding

struct importedTable {
  // The coded inputs by file name: data.txt, domain.txt, gen.txt, senset.txt,
  // codebook.csv and the import's own conf.txt.
  std::vector<std::pair<std::string, std::string>> files;
  std::string summary;                // the import's one-line summary
  std::vector<std::string> warnings;  // one line each
  std::shared_ptr<const importedCoding> coding;

  const std::string& file(const std::string& name) const;
};

// Whether this build can import a labelled table.
bool labelledTablesAvailable();

// Imports the study's labelled table. False with a one-line message naming the
// file, the line and what was expected.
bool importLabelledTable(const study& s, importedTable& table, std::string& error);

// The labelled form of a published table (`coded`, the table's CSV text, named
// `name` in messages): header of attribute names, labels for codes. False with
// a one-line message.
bool labelPublishedTable(const importedTable& table, const std::string& coded, const std::string& name,
                         std::string& labelled, std::string& error);
