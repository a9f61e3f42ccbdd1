#pragma once

#include <string>
#include <vector>

#include "model/equivalence.h"
#include "setup/config.h"
#include "setup/dataSet.h"

// The release an anonymizer produced, written as CSV (header row, comma
// separated, LF line ends; every field is an integer, so none needs quoting).
//
// Bucketization (anatomy, injector): two tables. The quasi-identifier table
// at the output path: "tuple,qid0,...,group", one row per member in group
// order and member order, with the member's own QID codes. The sensitive
// table beside it (sensitiveTablePath): "group,sensitive,count", per group
// its distinct sensitive codes in increasing order with their counts.
//
// Generalization (t-closeness, top-down with distortion): one table,
// "group,qid0,qid0_level,...,sensitive", one row per member in group order
// and member order, with the group's generalized QID cells (code and level).
//
// The QID attributes are all but the last; the sensitive value is a
// member's code in the data set, or its published (distorted) code.
struct publicationVariant {
  enum class layout { bucketization, generalization };
  layout form = layout::bucketization;
  // The published sensitive values are the members' newSenValue codes.
  bool distortedValues = false;
  // Whether this frame writes the release at all (false where an inner
  // frame has already written it).
  bool write = true;
};

// The sensitive table's path: "-sensitive" inserted before the extension of
// the file name (the part from its last '.', unless that '.' starts the name),
// or appended when the name has none: out/release.csv -> out/release-sensitive.csv.
std::string sensitiveTablePath(const std::string& outputFile);

// Empty when a release of `form` can be written to conf.outputFile (and the
// sensitive table beside it); otherwise the message line for the start-up
// check: a path that names a file the run reads (conf.txt, the data, domain,
// generalization or sensitive-set file) or one of `resultFiles`, a folder, a
// symbolic link to anything but a device or FIFO, or a device or FIFO for a
// release of two tables.
std::string publishedTableProblem(const config& conf, publicationVariant::layout form, int mode,
                                  const std::vector<std::string>& resultFiles);

// The labelled form of a published table beside it: "-labelled" inserted as
// sensitiveTablePath inserts "-sensitive": output.txt -> output-labelled.txt.
std::string labelledTablePath(const std::string& tablePath);

// Writes the release to conf.outputFile (and the sensitive table beside it),
// each under a temporary name renamed into place when complete, or straight
// into a device or FIFO (publishedTableProblem has been asked at start-up).
// What a frame saved before it changed the groups or the data set.
struct publicationSnapshot {
  // Every tuple's sensitive code before a recoding of the data set.
  const std::vector<int>* sensitiveCodes = nullptr;
  // Every group's generalized cells as the anonymizer left them, before the
  // report replaced them by the lowest common generalization of the members.
  const std::vector<std::vector<attrValue>>* groupValues = nullptr;
};

void writePublishedTable(const config& conf, const dataSet& data, const equivalenceClass& groups,
                         const publicationVariant& variant, const publicationSnapshot& saved = {});

// Every tuple's sensitive code, as the data set holds it now.
std::vector<int> sensitiveCodesOf(const dataSet& data);
// Every group's generalized cells, in group order.
std::vector<std::vector<attrValue>> groupValuesOf(const equivalenceClass& groups);
