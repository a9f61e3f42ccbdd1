/*
 * Small operations on an insertion-ordered vector of ints, where the non-repeating insert, the
 * union and the overlap test all rest on one linear membership scan.
 */
#include "setup/set.h"

#include <algorithm>

mySet mySet_new() { return mySet{}; }

mySet& mySet_insert(mySet& set, int value) {
  set.items.push_back(value);
  return set;
}

void mySet_insertNonRepeat(mySet& set, int value) {
  if (!mySet_isExist(set, value)) set.items.push_back(value);
}

int mySet_isExist(const mySet& set, int value) {
  return std::find(set.items.begin(), set.items.end(), value) != set.items.end() ? 1 : 0;
}

void mySet_unionNonRepeat(mySet& destination, const mySet& source) {
  // Each insert sees the ones before it, so repeats inside source are dropped too: {1, 2} joined
  // with {2, 3, 3} becomes {1, 2, 3}.
  for (int v : source.items) mySet_insertNonRepeat(destination, v);
}

int mySet_isOverlap(const mySet& a, const mySet& b) {
  for (int v : a.items)
    if (mySet_isExist(b, v)) return 1;
  return 0;
}

int mySet_isEqual(const mySet& a, const mySet& b) { return a.items == b.items ? 1 : 0; }

mySet mySet_clone(const mySet& set) { return set; }

void mySet_removeIndex(mySet& set, int position) {
  if (position < 0 || position >= set.count()) return;
  set.items.erase(set.items.begin() + position);
}
