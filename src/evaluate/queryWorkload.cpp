#include "evaluate/queryWorkload.h"

#include <cmath>

#include "model/equivalence.h"
#include "services/random.h"

namespace {

// Number of values a predicate over a domain of size D draws: the ceiling of
// share * D, capped at D. The cap is applied before rounding so that a large
// share never reaches the int conversion; ceiling(x) > D exactly when x > D,
// so the result is the same.
int valuesToDraw(double share, int domainSize) {
  const double x = share * domainSize;
  if (!(x < domainSize)) return domainSize;
  return ceiling(x);
}

}  // namespace

void condition_insert(condition& c, predicate p, int attr) {
  c.predicateList.push_back(std::move(p));
  c.attrList.push_back(attr);
}

predicate predicate_generatePredicate(int noOfValue, int domainSize) {
  if (noOfValue > domainSize) noOfValue = domainSize;
  predicate p = predicate_new();
  for (int i = 0; i < noOfValue; ++i) predicate_insert(p, randomNext() % domainSize);
  return p;
}

condition predicate_generateCondition(int queryDimension, int noOfQID, double selectivity,
                                      const std::vector<int>& domainSize) {
  int d = queryDimension;
  if (d > noOfQID) d = noOfQID;
  if (d < 0) d = 0;

  // Distinct attributes in drawing order; a repeat is drawn again.
  std::vector<int> chosen;
  chosen.reserve(d);
  std::vector<char> isChosen(noOfQID > 0 ? noOfQID : 0, 0);
  for (int slot = 0; slot < d; ++slot) {
    int r = randomNext() % noOfQID;
    while (isChosen[r]) r = randomNext() % noOfQID;
    isChosen[r] = 1;
    chosen.push_back(r);
  }

  const double e = 1.0 / (d + 1);
  const double share = std::pow(selectivity, e);
  condition c = condition_new();
  for (int a : chosen)
    condition_insert(c, predicate_generatePredicate(valuesToDraw(share, domainSize[a]), domainSize[a]), a);
  condition_insert(c, predicate_generatePredicate(valuesToDraw(share, domainSize[noOfQID]), domainSize[noOfQID]),
                   noOfQID);
  return c;
}

allCondition predicate_generateAllCondition(int noOfQuery, int queryDimension, int noOfQID, double selectivity,
                                            const std::vector<int>& domainSize) {
  allCondition all = allCondition_new();
  all.conditionList.reserve(noOfQuery > 0 ? noOfQuery : 0);
  for (int q = 0; q < noOfQuery; ++q)
    allCondition_insert(all, predicate_generateCondition(queryDimension, noOfQID, selectivity, domainSize));
  return all;
}
