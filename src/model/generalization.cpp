/*
 * Generalizes cells by climbing their attribute's hierarchy, and measures how far they climbed.
 * One climb, liftToCommon, serves both the common value of two cells and the distance between
 * them; a group's cells come from folding that common value over its members. Distances and
 * distortion are divided by the full height of the hierarchy, which makes attributes with
 * different numbers of levels comparable.
 */
#include "model/generalization.h"

namespace {

// Lifts the lower of the two cells to the other's level, then both together
// until the codes agree; adds the cost of every step to the distances.
void liftToCommon(const genHierarchy& h, attrValue& ca, attrValue& cb, float& distA, float& distB) {
  // At most one of the first two loops runs. The cost is added before the lift, since it belongs
  // to the level being left.
  while (cb.level < ca.level) {
    distB += distanceMeasure(cb.level, h.noOfLevel());
    generalizeDimension(cb, h.levelTable[cb.level]);
  }
  while (ca.level < cb.level) {
    distA += distanceMeasure(ca.level, h.noOfLevel());
    generalizeDimension(ca, h.levelTable[ca.level]);
  }
  // Ends only if the two codes meet somewhere in the hierarchy. A cell at level 0 and one at level
  // 2 that meet at level 3 give distances 3 and 1.
  while (ca.value != cb.value) {
    distA += distanceMeasure(ca.level, h.noOfLevel());
    generalizeDimension(ca, h.levelTable[ca.level]);
    distB += distanceMeasure(cb.level, h.noOfLevel());
    generalizeDimension(cb, h.levelTable[cb.level]);
  }
}

}  // namespace

attrValue generalizeTwoDimension(const genHierarchy& h, attrValue a, attrValue b) {
  float da = 0, db = 0;
  liftToCommon(h, a, b, da, db);
  // Both cells are equal after the climb, so either could be returned; the distances are not
  // needed here.
  return a;
}

void equivalenceTuple_generateGeneralizedValue(const dataSet& data, equivalenceTuple& eqTuple,
                                               const std::vector<genHierarchy>& tables, int noOfAttr) {
  eqTuple.value.assign(noOfAttr, attrValue{0, 0});
  if (eqTuple.member.empty()) return;
  // Starts from the first member's whole row. The loop below stops before the last slot, so that
  // member's sensitive cell stays ungeneralized.
  eqTuple.value = data.tuple[eqTuple.member[0]];
  for (int i = 1; i < eqTuple.noOfMember(); ++i) {
    const std::vector<attrValue>& row = data.tuple[eqTuple.member[i]];
    for (int j = 0; j < noOfAttr - 1; ++j)
      eqTuple.value[j] = generalizeTwoDimension(tables[j], eqTuple.value[j], row[j]);
  }
}

void equivalenceClass_generateGeneralizedValue(equivalenceClass& eqClass, const dataSet& data,
                                               const std::vector<genHierarchy>& tables, int noOfAttr) {
  for (equivalenceTuple& t : eqClass.eqTuple) equivalenceTuple_generateGeneralizedValue(data, t, tables, noOfAttr);
}

void calculateDistanceBetweenDimension(const genHierarchy& h, attrValue a, attrValue b, float& distA, float& distB) {
  distA = 0;
  distB = 0;
  liftToCommon(h, a, b, distA, distB);
  const float total = distanceMeasureTotal(h.noOfLevel());
  distA = distA / total;
  distB = distB / total;
}

// Each step costs 1 whatever its level, so the sums built on it are step counts.
float distanceMeasure(int /*level*/, int /*noOfLevel*/) { return 1; }

float distanceMeasureTotal(int noOfLevel) {
  float total = 0;
  // A hierarchy of n levels has n - 1 steps: 4 levels give a total of 3.
  for (int i = 0; i <= noOfLevel - 2; ++i) total += distanceMeasure(i, noOfLevel);
  return total;
}

double calculateDistortion(const equivalenceClass& eqClass, const config& conf,
                           const std::vector<genHierarchy>& tables) {
  double total = 0;
  for (const equivalenceTuple& g : eqClass.eqTuple) {
    // Sums the share of the height climbed over the attributes, then weights it by group size.
    // With 4 levels each, cells at levels 1 and 3 give 1/3 + 1, and a group of 6 members adds 8.
    double sum = 0;
    for (int j = 0; j <= conf.noOfAttr - 2; ++j) {
      const int noOfLevel = tables[j].noOfLevel();
      float height = 0;
      for (int level = 0; level < g.value[j].level; ++level) height += distanceMeasure(level, noOfLevel);
      const float all = distanceMeasureTotal(noOfLevel);
      sum += static_cast<double>(height) / static_cast<double>(all);
    }
    total += g.noOfMember() * sum;
  }
  return total;
}
