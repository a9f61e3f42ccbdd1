/*
 * Derives a group's remaining fields from its member ids; the sensitive counts must be rebuilt
 * before the last call, which sums them by class.
 */
#include "model/groupCompletion.h"

#include "model/generalization.h"
#include "model/sensitiveValue.h"

void completeGroups(equivalenceClass& eqClass, const dataSet& data, const config& conf,
                    const std::vector<genHierarchy>& tables, int noOfSenValue) {
  equivalenceClass_generateGeneralizedValue(eqClass, data, tables, data.noOfAttr);
  createSenValueInEqClass(eqClass, data, noOfSenValue);
  eq_createSenIndexForAllEqTuple(eqClass, conf, noOfSenValue, noOfSenClass);
}
