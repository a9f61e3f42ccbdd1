#pragma once

#include <cstdint>
#include <vector>

#include "setup/dataSet.h"

// Tuples grouped by their codes over chosen attributes, through mixed-radix
// keys sorted with the quicksort.

// Tuples that agree on the chosen attributes.
struct summaryGroup {
  std::vector<attrValue> value;  // own copy of the full row of the first member
  std::vector<int> member;       // tuple ids, in sorted-array order
  int noOfMember() const { return static_cast<int>(member.size()); }
};

struct summary {
  std::vector<summaryGroup> group;  // decreasing key order
  int noOfGroup() const { return static_cast<int>(group.size()); }
};

// Mixed-radix keys over chosen attributes, first chosen attribute most
// significant, larger keys first when sorted. The keys are exact whatever the
// domain sizes: 64-bit integers while the product of the radices fits, and a
// lexicographic comparison of the codes beyond that (same order, same
// grouping).
class keyList {
 public:
  keyList(const std::vector<int>& domainSize, const std::vector<int>& chosenAttr, int n);
  // Sets the key of entry i from a row of codes (indexed by attribute).
  void set(int i, const std::vector<attrValue>& row);
  int size() const { return n_; }
  bool equal(int i, int j) const;
  // quicksort over all entries, ids carried along.
  void sortDescending(std::vector<int>& ids);
  // The key as an integer (only when the radix product fits 64 bits).
  bool isWide() const { return !lexical_; }
  int64_t wideKey(int i) const { return wide_[i]; }

 private:
  std::vector<int> radix_;
  std::vector<int> chosen_;
  int n_;
  bool lexical_;
  std::vector<int64_t> wide_;
  std::vector<std::vector<int>> lex_;
};

keyList createListFromData(const dataSet& data, const std::vector<int>& chosenAttr);
keyList createListFromSummary(const dataSet& data, const summary& s, const std::vector<int>& chosenAttr);

summary createSummaryFromDataSet(const dataSet& data, const std::vector<int>& chosenAttr);
summary createSummaryFromSortedValue(const std::vector<int>& sortedId, const keyList& sortedKey, const dataSet& data);
// Groups of tuples identical in every attribute, in decreasing full-row key.
summary createSummary(const dataSet& data);
