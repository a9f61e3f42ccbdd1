/*
 * Keeps a group's sensitive cells and the counts per code in step. The true cells and counts are
 * built from the table first, then copied to the published ones, which the two change functions
 * alter one member at a time. The sensitivity-class counts are summed from the true counts, so
 * those must exist beforehand.
 */
#include "model/sensitiveValue.h"

#include "services/random.h"

void createSenValueInEqTuple(equivalenceTuple& eqTuple, const dataSet& data, int noOfSenValue) {
  eqTuple.senValue.clear();
  // The codes index this array directly, so noOfSenValue must exceed the largest sensitive code
  // among the members.
  eqTuple.noOfEachSen.assign(noOfSenValue, 0);
  for (int m : eqTuple.member) {
    const attrValue cell = data.tuple[m][data.noOfAttr - 1];
    eqTuple.senValue.push_back(cell);
    eqTuple.noOfEachSen[cell.value] += 1;
  }
}

void createSenValueInEqClass(equivalenceClass& eqClass, const dataSet& data, int noOfSenValue) {
  for (equivalenceTuple& t : eqClass.eqTuple) createSenValueInEqTuple(t, data, noOfSenValue);
}

void copySenValueToNewSenValueInEqTuple(equivalenceTuple& eqTuple, int noOfSenValue) {
  eqTuple.newSenValue = eqTuple.senValue;
  // noOfEachSen must already hold at least noOfSenValue entries, or the copied range would run
  // past its end.
  eqTuple.newNoOfEachSen.assign(eqTuple.noOfEachSen.begin(), eqTuple.noOfEachSen.begin() + noOfSenValue);
}

void copySenValueToNewSenValueInEqClass(equivalenceClass& eqClass, int noOfSenValue) {
  for (equivalenceTuple& t : eqClass.eqTuple) copySenValueToNewSenValueInEqTuple(t, noOfSenValue);
}

int findTupleInEqTupleWithNewSenValue(const equivalenceTuple& eqTuple, attrValue cell) {
  for (int i = 0; i < static_cast<int>(eqTuple.newSenValue.size()); ++i)
    if (eqTuple.newSenValue[i].value == cell.value) return i;
  return -1;
}

int findTupleInEqTupleNotEqualNewSenValue(const equivalenceTuple& eqTuple, const dimensionSet& set) {
  for (int i = 0; i < static_cast<int>(eqTuple.newSenValue.size()); ++i)
    if (!dimensionSet_isContain(set, eqTuple.newSenValue[i])) return i;
  return -1;
}

bool changeNewSenValueToNonSenInTupleInEqTuple(equivalenceTuple& eqTuple, int position, int low, int high) {
  // Without this test an empty range would give the remainder below a zero or negative divisor.
  if (low > high) return false;
  const int r = randomNext();
  // With low 3, high 5 and a draw of 7, 7 mod 3 is 1 and the code is 4.
  const int code = low + (r % (high - low + 1));
  // The old code is read from the cell, so its count must drop before the cell is overwritten.
  // Drawing the same code again leaves the counts as they were.
  eqTuple.newNoOfEachSen[eqTuple.newSenValue[position].value] -= 1;
  eqTuple.newNoOfEachSen[code] += 1;
  eqTuple.newSenValue[position] = attrValue{code, 0};
  return true;
}

void changeNewSenValueToSenInTupleInEqTuple(equivalenceTuple& eqTuple, int position, attrValue cell) {
  // The old code is saved because the next line overwrites it.
  const int old = eqTuple.newSenValue[position].value;
  eqTuple.newSenValue[position] = cell;
  eqTuple.newNoOfEachSen[old] -= 1;
  eqTuple.newNoOfEachSen[cell.value] += 1;
}

void eq_createSenIndexForOneEqTuple(equivalenceTuple& eqTuple, const config& conf, int noOfSenValue, int n) {
  // Entries 0 and 1 are written below, so n must be at least 2.
  eqTuple.noOfEachSenIndex.assign(n, 0);
  for (int i = 0; i < noOfSenValue; ++i) {
    if (i < conf.senLow || i > conf.senHigh)
      eqTuple.noOfEachSenIndex[0] += eqTuple.noOfEachSen[i];
    else
      eqTuple.noOfEachSenIndex[1] += eqTuple.noOfEachSen[i];
  }
}

void eq_createSenIndexForAllEqTuple(equivalenceClass& eqClass, const config& conf, int noOfSenValue, int n) {
  for (equivalenceTuple& t : eqClass.eqTuple) eq_createSenIndexForOneEqTuple(t, conf, noOfSenValue, n);
}
