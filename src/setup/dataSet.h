#pragma once

#include <vector>

#include "setup/tupleTable.h"

// The loaded table. A tuple's id is its 0-based row number. The last attribute
// is the sensitive one; domainSize of it is the number of sensitive codes. The
// rows are held in one flat array (setup/tupleTable.h): data.tuple[t][a] is
// the cell of tuple t and attribute a.
struct dataSet {
  int noOfTuple = 0;
  int noOfAttr = 0;
  std::vector<int> domainSize;
  tupleTable tuple;
};
