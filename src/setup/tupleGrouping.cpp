/*
 * Groups tuples by giving each one a key over the chosen attributes, sorting ids and keys
 * together, and cutting the sorted sequence wherever the key changes. The keyList constructor
 * picks one of two key forms for all its entries, and the later calls follow that choice. Every
 * key must be set before sorting, and the summary needs the ids and keys as the same sort left
 * them.
 */
#include "setup/tupleGrouping.h"

#include <cstddef>
#include <limits>

#include "setup/qsort.h"

namespace {

// Lexicographic key: the chosen codes, first chosen attribute first.
struct lexKey {
  const std::vector<int>* codes = nullptr;
  bool operator<(const lexKey& o) const { return *codes < *o.codes; }
  bool operator>(const lexKey& o) const { return *codes > *o.codes; }
};

}  // namespace

keyList::keyList(const std::vector<int>& domainSize, const std::vector<int>& chosenAttr, int n)
    : chosen_(chosenAttr), n_(n), lexical_(false) {
  // The key stays exact in 64 bits while the product of the radices does.
  int64_t product = 1;
  for (int a : chosenAttr) {
    radix_.push_back(domainSize[a]);
    // Dividing the limit tests for overflow without causing it. Once lexical_ is true it stays
    // true, whatever radices follow.
    if (product > std::numeric_limits<int64_t>::max() / domainSize[a])
      lexical_ = true;
    else
      product *= domainSize[a];
  }
  if (lexical_)
    lex_.resize(n);
  else
    wide_.resize(n);
}

void keyList::set(int i, const std::vector<attrValue>& row) {
  if (lexical_) {
    std::vector<int>& codes = lex_[i];
    codes.clear();
    for (int a : chosen_) codes.push_back(row[a].value);
    return;
  }
  int64_t key = 0;
  // With radices 3 and 4, the codes 2 and 1 give (0 * 3 + 2) * 4 + 1 = 9. Keys are unique only
  // while each code lies in 0 .. radix - 1.
  for (size_t c = 0; c < chosen_.size(); ++c) key = key * radix_[c] + row[chosen_[c]].value;
  wide_[i] = key;
}

bool keyList::equal(int i, int j) const { return lexical_ ? lex_[i] == lex_[j] : wide_[i] == wide_[j]; }

void keyList::sortDescending(std::vector<int>& ids) {
  if (n_ == 0) return;
  if (!lexical_) {
    quicksortKeys(ids.data(), wide_.data(), 0, n_ - 1);
    return;
  }
  // The sort moves pointers instead of whole code vectors. They point into lex_, so the sorted
  // copy must be complete before it replaces lex_.
  std::vector<lexKey> keys(n_);
  for (int i = 0; i < n_; ++i) keys[i].codes = &lex_[i];
  quicksortKeys(ids.data(), keys.data(), 0, n_ - 1);
  std::vector<std::vector<int>> sorted(n_);
  for (int i = 0; i < n_; ++i) sorted[i] = *keys[i].codes;
  lex_ = std::move(sorted);
}

keyList createListFromData(const dataSet& data, const std::vector<int>& chosenAttr) {
  keyList keys(data.domainSize, chosenAttr, data.noOfTuple);
  for (int t = 0; t < data.noOfTuple; ++t) keys.set(t, data.tuple[t]);
  return keys;
}

keyList createListFromSummary(const dataSet& data, const summary& s, const std::vector<int>& chosenAttr) {
  keyList keys(data.domainSize, chosenAttr, s.noOfGroup());
  for (int g = 0; g < s.noOfGroup(); ++g) keys.set(g, s.group[g].value);
  return keys;
}

summary createSummaryFromSortedValue(const std::vector<int>& sortedId, const keyList& sortedKey, const dataSet& data) {
  summary s;
  const int n = static_cast<int>(sortedId.size());
  for (int i = 0; i < n; ++i) {
    // Equal keys are adjacent after sorting, so comparing with the previous entry is enough: keys
    // 9, 9, 4 with ids 3, 0, 5 give the groups {3, 0} and {5}.
    if (i == 0 || !sortedKey.equal(i, i - 1)) {
      summaryGroup g;
      // Attributes outside the chosen ones keep this first member's codes, which other members
      // need not share.
      g.value = data.tuple[sortedId[i]];
      s.group.push_back(std::move(g));
    }
    s.group.back().member.push_back(sortedId[i]);
  }
  return s;
}

summary createSummaryFromDataSet(const dataSet& data, const std::vector<int>& chosenAttr) {
  std::vector<int> ids(data.noOfTuple);
  for (int t = 0; t < data.noOfTuple; ++t) ids[t] = t;
  keyList keys = createListFromData(data, chosenAttr);
  keys.sortDescending(ids);
  return createSummaryFromSortedValue(ids, keys, data);
}

summary createSummary(const dataSet& data) {
  std::vector<int> all(data.noOfAttr);
  for (int a = 0; a < data.noOfAttr; ++a) all[a] = a;
  return createSummaryFromDataSet(data, all);
}
