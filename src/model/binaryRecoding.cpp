/*
 * Replaces sensitive codes by their class, in the groups' member cells and in the table's last
 * attribute. Both are tested against the same range, so conf must not change between the two
 * loops.
 */
#include "model/binaryRecoding.h"

void transformToBinary_forEqTuple(const config& conf, equivalenceTuple& eqTuple) {
  // A group whose senValue is still empty is left as it is.
  for (attrValue& c : eqTuple.senValue) c.value = isInSensitiveRange(c.value, conf) ? 1 : 0;
}

void transformToBinary_forTuple(const config& conf, tupleTable::rowRef tuple, int noOfAttr) {
  int& code = tuple[noOfAttr - 1].value;
  code = isInSensitiveRange(code, conf) ? 1 : 0;
}

void transformToBinaryData(const config& conf, equivalenceClass& eqClass, dataSet& data) {
  for (equivalenceTuple& t : eqClass.eqTuple) transformToBinary_forEqTuple(conf, t);
  for (tupleTable::rowRef row : data.tuple) transformToBinary_forTuple(conf, row, data.noOfAttr);
}
