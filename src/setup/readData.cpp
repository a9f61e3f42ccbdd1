#include "setup/readData.h"

#include <cstdio>
#include <limits>

#include "services/textFormat.h"
#include "setup/qsort.h"
#include "setup/tokenReader.h"

namespace {

// Lexicographic key: the chosen codes, first chosen attribute first.
struct lexKey {
  const std::vector<int>* codes = nullptr;
  bool operator<(const lexKey& o) const { return *codes < *o.codes; }
  bool operator>(const lexKey& o) const { return *codes > *o.codes; }
};

}  // namespace

readResult<dataSet> readData(const config& conf) {
  using R = readResult<dataSet>;
  auto dataReader = tokenReader::open(conf.dataFile);
  if (!dataReader) return R::failure("File " + conf.dataFile + " does not exist!\n");
  auto domainReader = tokenReader::open(conf.domainFile);
  if (!domainReader) return R::failure("File " + conf.domainFile + " does not exist!\n");

  dataSet d;
  d.noOfTuple = conf.noOfTuple;
  d.noOfAttr = conf.noOfAttr;
  // Storage grows with what the files really hold, so that a count in conf.txt
  // far beyond the files ends with a message rather than a failed allocation.
  for (int a = 0; a < d.noOfAttr; ++a) {
    int size = 0;
    const auto st = domainReader->nextInt(size);
    if (st != tokenReader::status::ok)
      return R::failure(formatText("File %s: domain entry %d (attribute %d) expects an integer, found %s.\n",
                                   conf.domainFile.c_str(), a, a, describeFound(st, *domainReader).c_str()));
    if (size < 1)
      return R::failure(formatText("File %s: domain entry %d (attribute %d) must be at least 1, found %d.\n",
                                   conf.domainFile.c_str(), a, a, size));
    d.domainSize.push_back(size);
  }

  for (int t = 0; t < d.noOfTuple; ++t) {
    std::vector<attrValue> row(d.noOfAttr);
    for (int a = 0; a < d.noOfAttr; ++a) {
      int code = 0;
      const auto st = dataReader->nextInt(code);
      if (st != tokenReader::status::ok)
        return R::failure(formatText("File %s: row %d, attribute %d expects an integer code, found %s.\n",
                                     conf.dataFile.c_str(), t, a, describeFound(st, *dataReader).c_str()));
      if (code < 0 || code >= d.domainSize[a])
        return R::failure(formatText("File %s: row %d, attribute %d holds %d, expected a code from 0 to %d.\n",
                                     conf.dataFile.c_str(), t, a, code, d.domainSize[a] - 1));
      row[a] = attrValue{code, 0};
    }
    d.tuple.push_back(std::move(row));
  }
  return R::success(std::move(d));
}

keyList::keyList(const std::vector<int>& domainSize, const std::vector<int>& chosenAttr, int n)
    : chosen_(chosenAttr), n_(n), lexical_(false) {
  // The key stays exact in 64 bits while the product of the radices does.
  int64_t product = 1;
  for (int a : chosenAttr) {
    radix_.push_back(domainSize[a]);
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
    if (i == 0 || !sortedKey.equal(i, i - 1)) {
      summaryGroup g;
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
