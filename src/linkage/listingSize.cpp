/*
 * Bounds the size of the violation listing from the data and its groups alone, then decides
 * whether the run may start. The estimate adds up the text one signature set can print for all
 * groups and scales it by the number of sets, keeping the large totals in double. The check
 * applies the compressed share, compares the result with the option's limit and the free space,
 * and returns either an empty string or a message that quotes sizes as readable text.
 */
#include "linkage/listingSize.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cmath>

#include "services/textFormat.h"

namespace {

// Printed width of n, a minus sign included: 0 gives 1, 345 gives 3, -12 gives 3.
int digits(long long n) {
  int d = n < 0 ? 2 : 1;
  for (n = n < 0 ? -n : n; n >= 10; n /= 10) ++d;
  return d;
}

// Width of a probability printed with `decimals` places: a sign, one integer digit.
int probabilityWidth(int decimals) { return 3 + decimals; }

}  // namespace

listingEstimate listingSize_estimate(const dataSet& data, const equivalenceClass& groups) {
  listingEstimate e;
  const int q = data.noOfAttr - 1;
  e.groups = groups.noOfEqTuple();
  // Three quasi-identifiers give 2^3 - 1 = 7 sets; from 62 on the count is held at 2^62 so that
  // the shift stays within long long.
  e.signatureSets = q >= 62 ? (1LL << 62) : (1LL << q) - 1;
  // The codes of a tuple as the listing prints them: "a,b,c" in a record's
  // header, "a, b, c" in a member line.
  auto codesWidth = [&](int t, int separator) {
    long long w = 0;
    for (int a = 0; a < data.noOfAttr; ++a) w += digits(data.tuple[t][a].value);
    // Codes 3, 12 and 5 take 4 digits plus two separators: 6 characters as "3,12,5", 8 with ", "
    // between them.
    return w + static_cast<long long>(separator) * (data.noOfAttr - 1);
  };
  int widestCode = 1;
  for (int d : data.domainSize) widestCode = std::max(widestCode, digits(d - 1));
  // Signature ids are not known yet, so each is counted as wide as the tuple count.
  const int sigIdWidth = digits(data.noOfTuple);
  // "    (dimNo=%d, value=%d) " per attribute of the set's signature.
  const long long attributeEntry = 21 + digits(q - 1) + widestCode;
  double headers = 0, members = 0, attributeEntries = 0;
  for (int g = 0; g < groups.noOfEqTuple(); ++g) {
    const equivalenceTuple& group = groups.eqTuple[g];
    const long long n = group.noOfMember();
    double memberLines = 0;
    for (int i = 0; i < n; ++i) {
      const int t = group.member[i];
      // " ---...---\n", "  id = %d  ", " (" codes ")\n", senValue, prob., eqID, no. of Attr, "\n".
      headers += 30 + (9 + digits(t)) + 2 + codesWidth(t, 1) + 2 + 15 + (11 + probabilityWidth(10)) + (11 + digits(g)) +
                 (16 + digits(q) + 1) + 1;
      // "    Member %d. id=%d  sigID=%d  prob=%.6f  " "(" codes ")" "(0=%.10f, 1=%.10f)" "\n".
      memberLines += 4 + 7 + digits(i) + 5 + digits(t) + 8 + sigIdWidth + 7 + probabilityWidth(6) + 2 + 2 +
                     codesWidth(t, 2) + (2 + 2 * (2 + probabilityWidth(10)) + 2) + 1;
    }
    // Each of the n records repeats the lines of all n members, so this part grows with the square
    // of the group size: 3 members with 100-byte lines give 3 * 300 = 900 bytes.
    members += static_cast<double>(n) * memberLines;
    e.tuples += n;
  }
  // Sets of k attributes: C(q, k) of them, k entries in each header.
  double setsTimesSize = 0;
  // Steps from C(q, k - 1) to C(q, k) without factorials; for q = 3 it runs 3, 3, 1 and the sum is
  // 3 + 6 + 3 = 12 entries per tuple.
  double choose = 1;
  for (int k = 1; k <= q; ++k) {
    choose = choose * (q - k + 1) / k;
    setsTimesSize += choose * k;
  }
  attributeEntries = static_cast<double>(e.tuples) * attributeEntry * setsTimesSize;
  const double sets = static_cast<double>(e.signatureSets);
  e.withoutMemberLines = sets * headers + attributeEntries;
  e.withMemberLines = e.withoutMemberLines + sets * members;
  return e;
}

std::string listingSize_text(double bytes) {
  const char* units[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
  int u = 0;
  // Stops at the last unit, so larger values stay in EB; 1536 becomes "1.5 KB".
  while (bytes >= 1024 && u < 6) {
    bytes /= 1024;
    ++u;
  }
  return u == 0 ? formatText("%.0f bytes", bytes) : formatText("%.1f %s", bytes, units[u]);
}

double listingSize_freeSpace(const char* folder) {
  struct statvfs fs {};
  if (statvfs(folder, &fs) != 0) return -1;
  // f_bavail counts blocks of f_frsize bytes; converting before multiplying avoids integer
  // overflow.
  return static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize);
}

std::string listingSize_problem(const listingEstimate& estimate, const runOptions& options, double freeBytes) {
  if (options.maxListingSize == 0) return {};
  const double share = options.compressViolations ? kCompressedShare : 1.0;
  const double bytes = (options.omitMemberLines ? estimate.withoutMemberLines : estimate.withMemberLines) * share;
  const double limit = static_cast<double>(options.maxListingSize);
  const bool overLimit = bytes > limit;
  // A negative freeBytes means unknown and never stops the run.
  const bool overFree = freeBytes >= 0 && bytes > freeBytes;
  if (!overLimit && !overFree) return {};
  std::string what = formatText(
      "The violation listing may take up to %s%s (an upper bound from %lld tuples in %d group%s and %lld signature "
      "sets)",
      listingSize_text(bytes).c_str(), options.compressViolations ? " compressed" : "", estimate.tuples,
      estimate.groups, estimate.groups == 1 ? "" : "s", estimate.signatureSets);
  // When both bounds are exceeded, the message names the smaller: with 4 GB free and a 10 GB
  // limit, the free space.
  if (overFree && (!overLimit || freeBytes < limit))
    what +=
        formatText(", more than the %s free in the working folder's file system", listingSize_text(freeBytes).c_str());
  else
    what += formatText(", more than the %s that --max-listing-size allows", listingSize_text(limit).c_str());
  // Only options not already in use are suggested, and the size quoted keeps the current
  // compression share.
  std::string remedies;
  if (!options.omitMemberLines)
    remedies += formatText("--omit-member-lines leaves out the member lines (then up to %s)",
                           listingSize_text(estimate.withoutMemberLines * share).c_str());
  if (!options.compressViolations)
    remedies += formatText("%s--compress-violations writes it compressed", remedies.empty() ? "" : ", ");
  remedies += formatText("%s--max-listing-size raises the limit (unlimited: no check)", remedies.empty() ? "" : ", ");
  return what + "; " + remedies + ".\n";
}
