#include "model/binaryRecoding.h"

void transformToBinary_forEqTuple(const config& conf, equivalenceTuple& eqTuple) {
  for (attrValue& c : eqTuple.senValue) c.value = isInSensitiveRange(c.value, conf) ? 1 : 0;
}

void transformToBinary_forTuple(const config& conf, std::vector<attrValue>& tuple, int noOfAttr) {
  attrValue& c = tuple[noOfAttr - 1];
  c.value = isInSensitiveRange(c.value, conf) ? 1 : 0;
}

void transformToBinaryData(const config& conf, equivalenceClass& eqClass, dataSet& data) {
  for (equivalenceTuple& t : eqClass.eqTuple) transformToBinary_forEqTuple(conf, t);
  for (std::vector<attrValue>& row : data.tuple) transformToBinary_forTuple(conf, row, data.noOfAttr);
}
