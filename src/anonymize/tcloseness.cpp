/*
 * Measures how far a group's distribution of sensitive values lies from the whole table's and
 * tests that distance against t. Counting turns rows into two histograms indexed by sensitive
 * code, and one shared greedy transport turns these into a distance. Its ground distances are
 * either climbed from the hierarchy on demand, as the group and class tests do, or read from a
 * table built beforehand. The transport overwrites its histograms, so both entry points hand it
 * copies.
 */
#include "anonymize/tcloseness.h"

#include "model/generalization.h"

std::vector<int> tclose_getWholeDist(const dataSet& data) {
  std::vector<int> dist(data.domainSize[data.noOfAttr - 1], 0);
  for (const cellRow row : data.tuple) ++dist[row.value(data.noOfAttr - 1)];
  return dist;
}

// noOfSenValue must equal the length of the table's histogram, because the transport walks both
// with one bound, and must exceed every code, since codes index the counts directly.
std::vector<int> tclose_getDistFromEqTuple(const equivalenceTuple& eqTuple, const dataSet& data, int noOfSenValue) {
  std::vector<int> dist(noOfSenValue, 0);
  for (int m : eqTuple.member) ++dist[data.tuple[m][data.noOfAttr - 1].value];
  return dist;
}

namespace {

// The greedy transport of both distributions (already copied into w and g,
// which it changes), ground(i, j) giving the float ground distance. One body
// for the climbing and the tabled form, so that both do the same arithmetic.
template <class Ground>
double transport(int c, int noOfTuple, int* w, int* g, int groupSize, Ground ground) {
  // With 10 tuples and a group {3, 1} of 4, the ratio is 2.5 and the group becomes {7, 2};
  // truncation loses one unit. Equal sizes give ratio 1 and change nothing.
  if (noOfTuple > groupSize) {
    const double ratio = static_cast<double>(noOfTuple) / groupSize;
    for (int i = 0; i < c; ++i) g[i] = static_cast<int>(g[i] * ratio);
  } else {
    const double ratio = static_cast<double>(groupSize) / noOfTuple;
    for (int i = 0; i < c; ++i) w[i] = static_cast<int>(w[i] * ratio);
  }
  double distance = 0;
  int i = 0, j = 0;
  // Continuing with a table {5, 5}: 5 units move 0 to 0, 2 move 1 to 0, 2 move 1 to 1, and one
  // stays unmatched. If only unequal values cost, 1 each, the result is 2 / 10 = 0.2.
  while (i < c && j < c) {
    const float d = ground(i, j);
    if (w[i] < g[j]) {
      distance += static_cast<float>(w[i]) * d;
      g[j] -= w[i];
      ++i;
    } else if (w[i] > g[j]) {
      distance += static_cast<float>(g[j]) * d;
      w[i] -= g[j];
      ++j;
    } else {
      // Both entries are used up together, so either count serves; two zeros also land here and
      // cost nothing.
      distance += static_cast<float>(g[j]) * d;
      ++i;
      ++j;
    }
  }
  return distance / noOfTuple;
}

float climbedDistance(const genHierarchy& h, int i, int j) {
  float distA = 0, distB = 0;
  calculateDistanceBetweenDimension(h, attrValue{i, 0}, attrValue{j, 0}, distA, distB);
  return distA;
}

}  // namespace

double tclose_getSimilarValue(const std::vector<genHierarchy>& tables, int noOfAttr, int noOfTuple, int noOfSenValue,
                              const std::vector<int>& wholeDist, const std::vector<int>& groupDist, int groupSize) {
  std::vector<int> w = wholeDist, g = groupDist;
  const genHierarchy& h = tables[noOfAttr - 1];
  return transport(noOfSenValue, noOfTuple, w.data(), g.data(), groupSize,
                   [&h](int i, int j) { return climbedDistance(h, i, j); });
}

std::vector<float> tclose_groundDistanceTable(const genHierarchy& senHierarchy, int noOfSenValue) {
  // Widening before multiplying keeps the product out of int range limits: 50000 values need 2.5
  // billion entries.
  std::vector<float> ground(static_cast<size_t>(noOfSenValue) * noOfSenValue);
  for (int i = 0; i < noOfSenValue; ++i)
    for (int j = 0; j < noOfSenValue; ++j)
      ground[static_cast<size_t>(i) * noOfSenValue + j] = climbedDistance(senHierarchy, i, j);
  return ground;
}

double tclose_distanceWithTable(const std::vector<float>& ground, int noOfSenValue, int noOfTuple, const int* wholeDist,
                                const int* groupDist, int groupSize, int* wholeCopy, int* groupCopy) {
  // Refilling on each call lets a caller reuse the scratch arrays across groups without clearing
  // them.
  for (int i = 0; i < noOfSenValue; ++i) {
    wholeCopy[i] = wholeDist[i];
    groupCopy[i] = groupDist[i];
  }
  const float* row = ground.data();
  return transport(noOfSenValue, noOfTuple, wholeCopy, groupCopy, groupSize,
                   [row, noOfSenValue](int i, int j) { return row[static_cast<size_t>(i) * noOfSenValue + j]; });
}

int isSatisfyTCloseness_fromEqTuple(double t, const dataSet& data, const std::vector<int>& wholeDist,
                                    const equivalenceTuple& eqTuple, int noOfSenValue,
                                    const std::vector<genHierarchy>& tables, int noOfAttr, int noOfTuple) {
  const std::vector<int> groupDist = tclose_getDistFromEqTuple(eqTuple, data, noOfSenValue);
  const double distance =
      tclose_getSimilarValue(tables, noOfAttr, noOfTuple, noOfSenValue, wholeDist, groupDist, eqTuple.noOfMember());
  return distance > t ? 0 : 1;
}

int isSatisfyTCloseness(double t, const dataSet& data, const std::vector<int>& wholeDist,
                        const equivalenceClass& eqClass, int noOfSenValue, int noOfAttr, int noOfTuple,
                        const std::vector<genHierarchy>& tables) {
  // A class without groups passes.
  for (const equivalenceTuple& g : eqClass.eqTuple)
    if (!isSatisfyTCloseness_fromEqTuple(t, data, wholeDist, g, noOfSenValue, tables, noOfAttr, noOfTuple)) return 0;
  return 1;
}
