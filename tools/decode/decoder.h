#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "codebook.h"

// Decodes one table the harness published (see the harness's README): the
// kind is told by the header row.
// - "tuple,qid0,...,group" (quasi-identifier table of a bucketization): each
//   QID code becomes its leaf label;
// - "group,sensitive,count" (sensitive table): the sensitive code becomes its
//   leaf label;
// - "group,qid0,qid0_level,...,sensitive" (generalization): each (code, level)
//   becomes the label of that level ("*" or whatever the top is called at the
//   top), the sensitive code its leaf label.
// The header of the result names the codebook's columns. Returns false with
// "TABLE:LINE: what" in error on a malformed row or a code the codebook lacks.
bool decodeTable(const codebook& book, std::istream& in, const std::string& tableName, std::ostream& out,
                 std::string& error);
