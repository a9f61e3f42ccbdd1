/*
 * Scans a class once for its three extreme groups, then prints their figures and records the same
 * values by name. The result keeps only sizes and sensitive counts, so the writer recomputes the
 * coefficients from those pairs.
 */
#include "evaluate/largestGroups.h"

#include "model/combinatorics.h"
#include "services/figures.h"

largestGroups calculateMaxEqClassAndMaxNoOfSenTuple(const equivalenceClass& eqClass) {
  largestGroups r;
  double maxComb = 0;
  for (const equivalenceTuple& g : eqClass.eqTuple) {
    const int n = g.noOfMember();
    int j = 0;
    for (int flag : g.isSen) j += flag == 1 ? 1 : 0;
    // The three maxima are tracked independently: groups of 10 with 1 sensitive member and 6 with
    // 3 give C = 10 and 20, so the first is largest and the second wins the other two.
    const double b = calculateCombination(n, j);
    if (n > r.maxSize) {
      r.maxSize = n;
      r.maxSizeSen = j;
    }
    // A class without sensitive members never passes this test, which leaves both maxSen and
    // maxSenSize at 0.
    if (j > r.maxSen) {
      r.maxSen = j;
      r.maxSenSize = n;
    }
    if (b > maxComb) {
      maxComb = b;
      r.maxCombSize = n;
      r.maxCombSen = j;
    }
  }
  return r;
}

void writeLargestGroups(FILE* file, const largestGroups& f) {
  std::fprintf(file, "\n\n\n");
  std::fprintf(file, "%d\n", f.maxSize);
  std::fprintf(file, "%d\n", f.maxSizeSen);
  std::fprintf(file, "%d\n", f.maxSenSize);
  std::fprintf(file, "%d\n", f.maxSen);
  std::fprintf(file, "%d\n", f.maxCombSize);
  std::fprintf(file, "%d\n", f.maxCombSen);
  // Each coefficient is computed once and used for both the file line and the recorded measure, so
  // the two agree.
  const double largest = calculateCombination(f.maxSize, f.maxSizeSen);
  const double mostSensitive = calculateCombination(f.maxSenSize, f.maxSen);
  const double mostCombinations = calculateCombination(f.maxCombSize, f.maxCombSen);
  std::fprintf(file, "%f\n", largest);
  std::fprintf(file, "%f\n", mostSensitive);
  std::fprintf(file, "%f\n", mostCombinations);
  recordCount("largest_groups.largest.size", f.maxSize);
  recordCount("largest_groups.largest.sensitive", f.maxSizeSen);
  recordMeasure("largest_groups.largest.combinations", largest);
  recordCount("largest_groups.most_sensitive.size", f.maxSenSize);
  recordCount("largest_groups.most_sensitive.sensitive", f.maxSen);
  recordMeasure("largest_groups.most_sensitive.combinations", mostSensitive);
  recordCount("largest_groups.most_combinations.size", f.maxCombSize);
  recordCount("largest_groups.most_combinations.sensitive", f.maxCombSen);
  recordMeasure("largest_groups.most_combinations.combinations", mostCombinations);
}
