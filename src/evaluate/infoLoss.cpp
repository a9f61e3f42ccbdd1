/*
 * Measures how much a grouped table loses through generalization and through changed sensitive
 * cells. The class-level function calls the per-group one for each group and normalizes the sums
 * by noOfTuple. Per group, QID cells are scored by their own coverage, while each published and
 * true sensitive pair is lifted through the hierarchy until the values meet. The tables must hold
 * noOfQID + 1 hierarchies, the sensitive one last.
 */
#include "evaluate/infoLoss.h"

#include <algorithm>

#include "model/generalization.h"

namespace {

// One lifting step of a cell; false when the cell cannot move (top level, no
// link for its value, or a level the hierarchy does not have).
bool liftOnce(attrValue& cell, const genHierarchy& h) {
  if (cell.level < 0 || cell.level >= h.noOfLevel()) return false;
  const attrValue before = cell;
  generalizeDimension(cell, h.levelTable[cell.level]);
  return !(cell == before);
}

}  // namespace

int mech_findCoverage_dim(attrValue cell, const genHierarchy& h) {
  // The top level is answered first, so a top cell needs no entry in a level table.
  if (cell.level == h.noOfLevel() - 1) return h.topCoverage;
  if (cell.level < 0 || cell.level >= h.noOfLevel()) return -1;
  for (const genEntry& e : h.levelTable[cell.level].entry)
    if (e.value == cell.value) return e.coverage;
  return -1;
}

int mech_findParentCoverage_dim(const genHierarchy& h, attrValue a, attrValue b) {
  while (a.value != b.value) {
    // Both lifts run before either result is tested, so one cell stuck at the top does not stop
    // the other from catching up.
    const bool movedA = liftOnce(a, h);
    const bool movedB = liftOnce(b, h);
    if (!movedA && !movedB) break;
  }
  return mech_findCoverage_dim(a, h);
}

void calculateQIDInfoLossAndSenDistortionInEqTuple(int noOfQID, const equivalenceTuple& eqTuple,
                                                   const std::vector<genHierarchy>& tables, double& infoLoss,
                                                   double& distortion, int& noOfSenChange) {
  const int n = eqTuple.noOfMember();
  const double oneOverD = 1.0 / noOfQID;
  double sum = 0;
  for (int j = 0; j < noOfQID; ++j) {
    const int cov = mech_findCoverage_dim(eqTuple.value[j], tables[j]);
    // With two QIDs, coverage 3 and top coverage 5, the attribute adds 2 * 0.5 / 4 = 0.25 per
    // member; coverage 1 adds nothing.
    sum += static_cast<double>(cov - 1) * oneOverD / (tables[j].topCoverage - 1);
  }
  infoLoss = n * sum;

  const genHierarchy& sen = tables[noOfQID];
  // The shortest of the three bounds i, so neither sensitive list is read past its end.
  const int members =
      std::min({n, static_cast<int>(eqTuple.senValue.size()), static_cast<int>(eqTuple.newSenValue.size())});
  distortion = 0;
  noOfSenChange = 0;
  for (int i = 0; i < members; ++i) {
    const int c = mech_findParentCoverage_dim(sen, eqTuple.newSenValue[i], eqTuple.senValue[i]);
    distortion += static_cast<double>(c - 1) / (sen.topCoverage - 1);
    if (c != 1) ++noOfSenChange;
  }
}

void calculateQIDInfoLossAndSenDistortion(int noOfQID, int noOfTuple, const equivalenceClass& eqClass,
                                          const std::vector<genHierarchy>& tables, double& infoLoss, double& distortion,
                                          int& noOfSenChange) {
  infoLoss = 0;
  distortion = 0;
  noOfSenChange = 0;
  for (const equivalenceTuple& g : eqClass.eqTuple) {
    double il = 0, sd = 0;
    int changes = 0;
    calculateQIDInfoLossAndSenDistortionInEqTuple(noOfQID, g, tables, il, sd, changes);
    infoLoss += il;
    distortion += sd;
    noOfSenChange += changes;
  }
  infoLoss = infoLoss / noOfTuple;
  distortion = distortion / noOfTuple;
}
