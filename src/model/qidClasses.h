#pragma once

#include <vector>

#include "setup/readData.h"

// The distinct combinations of QID codes (attributes 0 .. noOfAttr - 2) of the
// table. Every figure that depends on a tuple only through its QID codes (its
// signature in every attribute set, whether a query's QID part admits it) is
// the same for all tuples of a class, so such figures are computed and held
// once per class and looked up through classOf. A census table of a million
// rows has about a tenth as many classes.
//
// Classes are numbered in order of their first tuple; the codes of a class are
// those of its first tuple in the table.
struct qidClasses {
  std::vector<int> classOf;     // per tuple: its class
  std::vector<int> firstTuple;  // per class: the lowest tuple id of the class
  std::vector<int> size;        // per class: its number of tuples
  int noOfClass() const { return static_cast<int>(firstTuple.size()); }
};

qidClasses buildQidClasses(const dataSet& data);
