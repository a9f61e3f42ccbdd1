#include "evaluate/largestGroups.h"

#include "linkage/possWorld.h"
#include "setup/figures.h"

largestGroups calculateMaxEqClassAndMaxNoOfSenTuple(const equivalenceClass& eqClass) {
  largestGroups r;
  double maxComb = 0;
  for (const equivalenceTuple& g : eqClass.eqTuple) {
    const int n = g.noOfMember();
    int j = 0;
    for (int flag : g.isSen) j += flag == 1 ? 1 : 0;
    const double b = calculateCombination(n, j);
    if (n > r.maxSize) {
      r.maxSize = n;
      r.maxSizeSen = j;
    }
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
  std::fprintf(file, "%f\n", calculateCombination(f.maxSize, f.maxSizeSen));
  std::fprintf(file, "%f\n", calculateCombination(f.maxSenSize, f.maxSen));
  std::fprintf(file, "%f\n", calculateCombination(f.maxCombSize, f.maxCombSen));
  recordCount("largest_groups.largest.size", f.maxSize);
  recordCount("largest_groups.largest.sensitive", f.maxSizeSen);
  recordMeasure("largest_groups.largest.combinations", calculateCombination(f.maxSize, f.maxSizeSen));
  recordCount("largest_groups.most_sensitive.size", f.maxSenSize);
  recordCount("largest_groups.most_sensitive.sensitive", f.maxSen);
  recordMeasure("largest_groups.most_sensitive.combinations", calculateCombination(f.maxSenSize, f.maxSen));
  recordCount("largest_groups.most_combinations.size", f.maxCombSize);
  recordCount("largest_groups.most_combinations.sensitive", f.maxCombSen);
  recordMeasure("largest_groups.most_combinations.combinations", calculateCombination(f.maxCombSize, f.maxCombSen));
}
