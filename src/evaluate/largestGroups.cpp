#include "evaluate/largestGroups.h"

#include "linkage/possWorld.h"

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
}
