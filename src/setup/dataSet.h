#pragma once

#include <vector>

// One cell: a code and its generalization level (0 = as read).
struct attrValue {
  int value = 0;
  int level = 0;
  bool operator==(const attrValue&) const = default;
};

// The loaded table. A tuple's id is its 0-based row number. The last attribute
// is the sensitive one; domainSize of it is the number of sensitive codes.
struct dataSet {
  int noOfTuple = 0;
  int noOfAttr = 0;
  std::vector<int> domainSize;
  std::vector<std::vector<attrValue>> tuple;
};
