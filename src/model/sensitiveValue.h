#pragma once

#include "model/equivalence.h"
#include "model/sensitiveSet.h"

// Per member, a copy of its sensitive cell (last attribute); per code, the
// number of members holding it. Replaces what the group had.
void createSenValueInEqTuple(equivalenceTuple& eqTuple, const dataSet& data, int noOfSenValue);
void createSenValueInEqClass(equivalenceClass& eqClass, const dataSet& data, int noOfSenValue);

// The published copies start as copies of the true ones.
void copySenValueToNewSenValueInEqTuple(equivalenceTuple& eqTuple, int noOfSenValue);
void copySenValueToNewSenValueInEqClass(equivalenceClass& eqClass, int noOfSenValue);

// First member whose published code equals cell.value (levels not compared), or -1.
int findTupleInEqTupleWithNewSenValue(const equivalenceTuple& eqTuple, attrValue cell);
// First member whose published cell (code and level) is not in the set, or -1.
int findTupleInEqTupleNotEqualNewSenValue(const equivalenceTuple& eqTuple, const dimensionSet& set);

// Replaces one member's published code by low + (draw mod (high - low + 1)),
// moving one count. An empty range (low > high) is refused: nothing changes, no
// number is drawn, and the result is false, so that no cell ever holds a code
// that cannot index the counts.
bool changeNewSenValueToNonSenInTupleInEqTuple(equivalenceTuple& eqTuple, int position, int low, int high);
// Replaces one member's published cell by the given one, moving one count.
void changeNewSenValueToSenInTupleInEqTuple(equivalenceTuple& eqTuple, int position, attrValue cell);

// noOfEachSenIndex: entry 0 members outside senLow .. senHigh, entry 1 inside,
// from the true counts.
void eq_createSenIndexForOneEqTuple(equivalenceTuple& eqTuple, const config& conf, int noOfSenValue, int n);
void eq_createSenIndexForAllEqTuple(equivalenceClass& eqClass, const config& conf, int noOfSenValue, int n);
