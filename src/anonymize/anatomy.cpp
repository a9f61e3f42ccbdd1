#include "anonymize/anatomy.h"

#include <algorithm>
#include <cstdio>

#include "model/generalization.h"
#include "model/groupCompletion.h"
#include "model/sensitiveValue.h"
#include "setup/qsort.h"

std::vector<mySet> anatomy_hashTupleWithSenValue(const dataSet& data, int noOfBucket) {
  std::vector<mySet> buckets(noOfBucket);
  for (int t = 0; t < data.noOfTuple; ++t) mySet_insert(buckets[data.tuple[t][data.noOfAttr - 1].value], t);
  return buckets;
}

std::vector<int> anatomy_getLLargestBucket(const std::vector<mySet>& buckets, int l) {
  const int b = static_cast<int>(buckets.size());
  if (b < l) return {};
  std::vector<int> ids(b), sizes(b);
  for (int i = 0; i < b; ++i) {
    ids[i] = i;
    sizes[i] = buckets[i].count();
  }
  quicksort_i(ids.data(), sizes.data(), 0, b - 1);
  // The sizes are in descending order here, so a zero at position l - 1 means fewer than l buckets
  // still hold tuples. Sizes 3, 0, 2 give buckets 0 and 2 for l = 2, and nothing for l = 3.
  if (sizes[l - 1] == 0) return {};
  return std::vector<int>(ids.begin(), ids.begin() + l);
}

int anatomy_isContainSenValue(const equivalenceTuple& eqTuple, int value) {
  for (const attrValue& c : eqTuple.senValue)
    if (c.value == value) return 1;
  return 0;
}

int anatomy_findEqTupleWithoutSenValue(const equivalenceClass& eqClass, int value) {
  for (int g = 0; g < eqClass.noOfEqTuple(); ++g)
    if (!anatomy_isContainSenValue(eqClass.eqTuple[g], value)) return g;
  return -1;
}

void anatomy_splitBucketZero(std::vector<mySet>& buckets, int l) {
  const int share = buckets[0].count() / (l - 1);
  // Nothing to hand out: the l - 1 buckets would all stay empty.
  if (share == 0) return;
  if (static_cast<int>(buckets.size()) < l) buckets.resize(l);
  for (int b = 2; b <= l - 1; ++b)
    for (int i = 0; i < share; ++i) {
      const int last = buckets[0].items.back();
      buckets[0].items.pop_back();
      mySet_insert(buckets[b], last);
    }
}

int anatomy_linkageBucketCount(const dataSet& data, int l) {
  // Beyond noOfTuple + 1 buckets the split hands out nothing (each of the l - 1
  // buckets would get count / (l - 1) = 0 tuples), and with fewer than l
  // buckets, as with fewer than l non-empty ones, no round forms a group: the
  // groups are the same, and the buckets are sized by the table, not by l.
  const int s = data.domainSize[data.noOfAttr - 1];
  return std::max(s, std::min(l, data.noOfTuple + 1));
}

namespace {

int takeLast(mySet& bucket) {
  const int id = bucket.items.back();
  bucket.items.pop_back();
  return id;
}

void appendMember(equivalenceTuple& g, int tupleId, int senCode) {
  g.member.push_back(tupleId);
  g.senValue.push_back(attrValue{senCode, 0});
}

// A lone residual tuple: the first group without the value, group 0 when every
// group has it, a group of its own while there is none.
void placeLoneTuple(equivalenceClass& eqClass, int tupleId, int senCode) {
  if (eqClass.eqTuple.empty()) {
    equivalenceTuple g;
    appendMember(g, tupleId, senCode);
    insertEqTupleIntoEqClass(eqClass, std::move(g));
    return;
  }
  int target = anatomy_findEqTupleWithoutSenValue(eqClass, senCode);
  if (target < 0) target = 0;
  appendMember(eqClass.eqTuple[target], tupleId, senCode);
}

}  // namespace

equivalenceClass anatomy_bucketize(const dataSet& data, std::vector<mySet>& buckets, int l) {
  const int s = data.domainSize[data.noOfAttr - 1];
  equivalenceClass eqClass;
  // Each round takes one id from l different buckets, so at most l - 1 buckets are non-empty at
  // the end. Sizes 3, 1, 1 with l = 2 give two rounds and leave one id in bucket 0; both groups
  // hold value 0 by then, so that id joins group 0.
  for (;;) {
    const std::vector<int> chosen = anatomy_getLLargestBucket(buckets, l);
    if (chosen.empty()) break;
    equivalenceTuple g;
    for (int b : chosen) {
      const int id = takeLast(buckets[b]);
      // The code is read from the tuple, not taken from b, because a split puts tuples of value 0
      // into other buckets.
      appendMember(g, id, data.tuple[id][data.noOfAttr - 1].value);
    }
    insertEqTupleIntoEqClass(eqClass, std::move(g));
  }
  // Residual pass over the buckets in order. A bucket of a sensitive value is
  // treated as holding its value; the buckets beyond the sensitive values
  // exist only after a split, and their tuples keep their own values.
  for (int b = 0; b < static_cast<int>(buckets.size()); ++b) {
    const mySet& bucket = buckets[b];
    auto codeOf = [&](int id) { return b < s ? b : data.tuple[id][data.noOfAttr - 1].value; };
    if (bucket.count() == 1) {
      placeLoneTuple(eqClass, bucket.items[0], codeOf(bucket.items[0]));
    } else if (bucket.count() >= 2) {
      equivalenceTuple g;
      for (int id : bucket.items) appendMember(g, id, codeOf(id));
      insertEqTupleIntoEqClass(eqClass, std::move(g));
    }
  }
  return eqClass;
}

void anatomy_finishGroups(equivalenceClass& eqClass, const dataSet& data, const config& conf,
                          const std::vector<genHierarchy>& tables) {
  completeGroups(eqClass, data, conf, tables, data.domainSize[data.noOfAttr - 1]);
}

// When l exceeds the number of sensitive values no round can run, and the residual pass places
// every tuple.
equivalenceClass anatomy_anonymize(const dataSet& data, const config& conf) {
  std::vector<mySet> buckets = anatomy_hashTupleWithSenValue(data, data.domainSize[data.noOfAttr - 1]);
  return anatomy_bucketize(data, buckets, conf.l);
}

equivalenceClass anatomy_main_output(const dataSet& data, const config& conf, const std::vector<genHierarchy>& tables,
                                     int sampleThreshold) {
  std::printf(" Sample threshold = %d\n", sampleThreshold);
  const int s = data.domainSize[data.noOfAttr - 1];
  std::vector<mySet> buckets = anatomy_hashTupleWithSenValue(data, anatomy_linkageBucketCount(data, conf.l));
  if (conf.l > s) anatomy_splitBucketZero(buckets, conf.l);
  equivalenceClass eqClass = anatomy_bucketize(data, buckets, conf.l);
  anatomy_finishGroups(eqClass, data, conf, tables);
  return eqClass;
}
