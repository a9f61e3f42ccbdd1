#pragma once

// Small in-memory tables for tests: domain sizes and rows of codes.

#include <vector>

#include "setup/dataSet.h"

inline dataSet makeTable(const std::vector<int>& domainSize, const std::vector<std::vector<int>>& rows) {
  dataSet d;
  d.noOfAttr = static_cast<int>(domainSize.size());
  d.noOfTuple = static_cast<int>(rows.size());
  d.domainSize = domainSize;
  for (const auto& r : rows) {
    std::vector<attrValue> row;
    for (int v : r) row.push_back(attrValue{v, 0});
    d.tuple.push_back(row);
  }
  return d;
}
