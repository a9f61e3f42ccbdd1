#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "model/equivalence.h"
#include "model/sensitiveSet.h"
#include "setup/config.h"

// Distortion for d-nondisclosure: for every sensitive set, no group may keep
// more than the share 1/l of members whose published sensitive value lies in
// the set. A group above that bound has published values replaced, one at a
// time, by random values from low .. high (the values below the sensitive
// range) until it is at or below the bound. Only the published copies
// (newSenValue, newNoOfEachSen) change.
//
// Draws: every attempt draws a position in the set, and every replacement one
// more value, from the run's one sequence.

// Sum of newNoOfEachSen[v] over the entries v of the set, in list order (a
// value listed twice counts twice).
int findRelatedSenInEqTuple(const equivalenceTuple& eqTuple, const dimensionSet& set);

// The ids, in sorted order, whose proportion exceeds 1/l (a prefix of the
// descending order).
std::vector<int> mech_findV(const config& conf, const std::vector<double>& sortedProportion,
                            const std::vector<int>& sortedId);

// The groups above the bound for the set, largest proportion first (the
// descending quicksort of the proportions decides among equal ones). Writes
// the set's block to the debug stream: |V|, 0, "equivalenceClass", the
// proportions of V, "distribution"; nothing for a class without groups.
std::vector<int> findDistributionAndAllEqClass(const config& conf, const equivalenceClass& eqClass,
                                               const dimensionSet& set, FILE* debug);

// A copy of the entry at position draw mod (number of entries).
attrValue findRandSenValueInSensitiveSet(const dimensionSet& set);

// Distorts every group above the bound for the set (setIndex is its position
// in the file, for the message). A group above the bound whose count of the
// set no replacement can ever lower would make the loop run forever: the
// replacement range is empty, or every replacement value is in the set as
// often as any value the group still holds. Such a group is detected before
// it is distorted (and, for a set listing a value twice, again after each
// replacement) and the returned text names it, the set and the reason; the
// run then stops. Empty when every group is at or below the bound. Runs that
// end are not affected: the same draws in the same order.
std::string performDistortionForDNonDisclosure(equivalenceClass& eqClass, const dimensionSet& set, int setIndex,
                                               const config& conf, int low, int high, FILE* debug);
