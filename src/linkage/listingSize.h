#pragma once

#include <cstdint>
#include <string>

#include "model/equivalence.h"
#include "setup/dataSet.h"
#include "setup/runOptions.h"

// How large the violation listing can grow, known before the analysis starts:
// at most one record per member of a group in every signature set (one
// signature set per set of quasi-identifiers, 2^q - 1 of them), each record
// with its header and, unless left out, one line per member of its group. The
// line lengths are those of the listing's formats with the data's own codes
// and ids; a probability is counted with a sign and one integer digit.
struct listingEstimate {
  double withMemberLines = 0;     // bytes of violate.txt
  double withoutMemberLines = 0;  // with --omit-member-lines
  long long signatureSets = 0;
  long long tuples = 0;  // members of the groups
  int groups = 0;
};

listingEstimate listingSize_estimate(const dataSet& data, const equivalenceClass& groups);

// What a compressed listing is counted as: a fifth of the plain one, below
// what the listings of the Adult examples compress to.
constexpr double kCompressedShare = 0.2;

// Empty when the listing of the run fits; otherwise the message line to stop
// with: the estimate is beyond options.maxListingSize, or beyond `freeBytes`,
// the free space of the working folder's file system (negative: unknown). No
// check when the limit is 0 (--max-listing-size unlimited).
std::string listingSize_problem(const listingEstimate& estimate, const runOptions& options, double freeBytes);

// The free space of the file system that holds `folder`, in bytes (negative
// where it cannot be read).
double listingSize_freeSpace(const char* folder);

// "1.5 GB", "312.0 MB", ... (binary units).
std::string listingSize_text(double bytes);
