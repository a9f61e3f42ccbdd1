#pragma once

#include <string>
#include <vector>

#include "codebook.h"
#include "records.h"

namespace microanon_decode {

// Decodes one table the harness published (see the harness's README), given as its records
// (comma-delimited): the kind is told by the header row.
// - "tuple,qid0,...,group" (quasi-identifier table of a bucketization): each QID code
//   becomes its leaf label;
// - "group,sensitive,count" (sensitive table): the sensitive code becomes its leaf label;
// - "group,qid0,qid0_level,...,sensitive" (generalization): each (code, level) becomes the
//   label of that level ("*" or whatever the top is called at the top), the sensitive code
//   its leaf label.
// The result, in `decoded`, is comma-delimited with a header naming the codebook's columns,
// labels quoted where they need to be. Returns false with "TABLE:LINE: what" in error on a
// malformed row or a code the codebook lacks.
bool decodeTable(const std::vector<microanon_tools::AttributeCoding>& book,
                 const std::vector<microanon_tools::Record>& table, const std::string& tableName, std::string& decoded,
                 std::string& error);

}  // namespace microanon_decode
