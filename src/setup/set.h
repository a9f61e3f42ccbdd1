#pragma once

#include <vector>

// An ordered list of ints used as a set of tuple ids, sensitive values or
// attribute numbers. Elements keep their insertion order; duplicates are
// allowed unless inserted with mySet_insertNonRepeat.
struct mySet {
  std::vector<int> items;
  int count() const { return static_cast<int>(items.size()); }
};

mySet mySet_new();
mySet& mySet_insert(mySet& set, int value);
void mySet_insertNonRepeat(mySet& set, int value);
int mySet_isExist(const mySet& set, int value);
void mySet_unionNonRepeat(mySet& destination, const mySet& source);
int mySet_isOverlap(const mySet& a, const mySet& b);
// Positional comparison: {1, 2} and {2, 1} are not equal.
int mySet_isEqual(const mySet& a, const mySet& b);
mySet mySet_clone(const mySet& set);
// Removes the element at a 0-based position, keeping the order of the rest;
// a position outside 0 .. count - 1 leaves the set unchanged.
void mySet_removeIndex(mySet& set, int position);
