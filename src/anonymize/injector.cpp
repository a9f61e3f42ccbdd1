#include "anonymize/injector.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <utility>

#include "services/figures.h"
#include "services/progress.h"
#include "services/runtime.h"

namespace {
int senOf(const dataSet& data, int t) { return data.tuple[t][data.noOfAttr - 1].value; }
}  // namespace

mySet injector_findIVSForTuple(const assocRuleTable& rules, const std::vector<attrValue>& row) {
  mySet ivs = mySet_new();
  for (const assocRule& r : rules.rule)
    if (injector_tupleIsSatisfy(r.xValue, r.xDimNo, row)) mySet_insertNonRepeat(ivs, r.y);
  return ivs;
}

std::vector<mySet> injector_findIVSForAllTuple(const assocRuleTable& rules, const dataSet& data) {
  std::vector<mySet> ivs;
  ivs.reserve(data.noOfTuple);
  for (int t = 0; t < data.noOfTuple; ++t) ivs.push_back(injector_findIVSForTuple(rules, data.tuple[t]));
  return ivs;
}

mySet injector_findIVSForEqTuple(const equivalenceTuple& g, const std::vector<mySet>& ivs) {
  mySet out = mySet_new();
  for (int m : g.member) mySet_unionNonRepeat(out, ivs[m]);
  return out;
}

mySet injector_findSenSetForEqTuple(const equivalenceTuple& g) {
  mySet out = mySet_new();
  for (const attrValue& c : g.senValue) mySet_insertNonRepeat(out, c.value);
  return out;
}

mySet injector_findISForEqTuple(const equivalenceTuple& g, const std::vector<mySet>& ivs) {
  mySet out = injector_findSenSetForEqTuple(g);
  mySet_unionNonRepeat(out, injector_findIVSForEqTuple(g, ivs));
  return out;
}

void injector_specialN_build_incrementIVS(ivsCounter& counter, const mySet& tupleIvs) {
  for (int i = 0; i < counter.noOfIvs(); ++i)
    if (mySet_isEqual(counter.ivsList[i], tupleIvs)) {
      ++counter.ivsCount[i];
      return;
    }
  counter.ivsList.push_back(mySet_clone(tupleIvs));
  counter.ivsCount.push_back(1);
}

void injector_initializeDataStructure(std::vector<int>& noOfSenTuple, std::vector<ivsCounter>& counters,
                                      const dataSet& data, int noOfSenValue, const std::vector<mySet>& ivs) {
  noOfSenTuple.assign(noOfSenValue, 0);
  counters.assign(noOfSenValue, ivsCounter{});
  for (int y = 0; y < noOfSenValue; ++y) counters[y].sen = y;
  for (int t = 0; t < data.noOfTuple; ++t) {
    const int y = senOf(data, t);
    ++noOfSenTuple[y];
    injector_specialN_build_incrementIVS(counters[y], ivs[t]);
  }
}

namespace {
void changeDataStructure(int y, int tupleId, const std::vector<mySet>& ivs, std::vector<int>& noOfSenTuple,
                         std::vector<ivsCounter>& counters, int by) {
  noOfSenTuple[y] += by;
  ivsCounter& counter = counters[y];
  for (int i = 0; i < counter.noOfIvs(); ++i)
    if (mySet_isEqual(counter.ivsList[i], ivs[tupleId])) {
      counter.ivsCount[i] += by;
      return;
    }
}
}  // namespace

void injector_incrementDataStructure(int y, int tupleId, const std::vector<mySet>& ivs, std::vector<int>& noOfSenTuple,
                                     std::vector<ivsCounter>& counters) {
  changeDataStructure(y, tupleId, ivs, noOfSenTuple, counters, +1);
}

void injector_decrementDataStructure(int y, int tupleId, const std::vector<mySet>& ivs, std::vector<int>& noOfSenTuple,
                                     std::vector<ivsCounter>& counters) {
  changeDataStructure(y, tupleId, ivs, noOfSenTuple, counters, -1);
}

int injector_computeNIT_withOverlapBetweenSenSetAndIVS(const ivsCounter& counter, const mySet& set) {
  int sum = 0;
  for (int i = 0; i < counter.noOfIvs(); ++i)
    if (mySet_isOverlap(counter.ivsList[i], set)) sum += counter.ivsCount[i];
  return sum;
}

int injector_computeNIT_forEqTuple(const equivalenceTuple& g, const std::vector<mySet>& ivs,
                                   const std::vector<int>& noOfSenTuple, const std::vector<ivsCounter>& counters) {
  const mySet is = injector_findISForEqTuple(g, ivs);
  const mySet ss = injector_findSenSetForEqTuple(g);
  int nit = 0;
  for (int y = 0; y < static_cast<int>(noOfSenTuple.size()); ++y) {
    if (mySet_isExist(is, y))
      nit += noOfSenTuple[y];
    else
      nit += injector_computeNIT_withOverlapBetweenSenSetAndIVS(counters[y], ss);
  }
  return nit;
}

int injector_computeNIT_forMergeEqTuple(const equivalenceTuple& g, int tupleId, const config& conf, const dataSet& data,
                                        const std::vector<mySet>& ivs, const std::vector<int>& noOfSenTuple,
                                        const std::vector<ivsCounter>& counters) {
  equivalenceTuple copy = cloneEquivalenceTuple(g);
  equivalenceTuple_insertMember(copy, tupleId, data, conf);
  return injector_computeNIT_forEqTuple(copy, ivs, noOfSenTuple, counters);
}

int injector_isTupleCompatibleWithTuple(const config& conf, int a, int b, const dataSet& data,
                                        const std::vector<mySet>& ivs) {
  const int sa = senOf(data, a), sb = senOf(data, b);
  if (sa == sb) return isInSensitiveRange(sa, conf) ? 0 : 1;
  return mySet_isExist(ivs[b], sa) || mySet_isExist(ivs[a], sb) ? 0 : 1;
}

int injector_isTupleCompatibleWithEqTuple(const config& conf, int tupleId, const equivalenceTuple& g,
                                          const dataSet& data, const std::vector<mySet>& ivs) {
  for (int m : g.member)
    if (!injector_isTupleCompatibleWithTuple(conf, tupleId, m, data, ivs)) return 0;
  return 1;
}

namespace {

// Tuples with equal (sensitive value, IVS): one counter entry, one NIT as a
// single-member group, one NIT as an added member, one compatibility with any
// group. `waiting` holds the class's remaining tuples in remaining-list order;
// `count` is the entry's uncommitted count, which also counts suppressed seeds.
struct tupleClass {
  int sen = 0;
  std::vector<int> ivs;
  std::vector<int> is;  // sen, then the IVS values other than sen
  std::deque<int> waiting;
  int count = 0;
};

// With N[y] the uncommitted tuples of value y (noOfSenTuple):
//
// - a single-member group of class k (value v) has
//     NIT_k = sum over y in IS_k of N[y] + sum over y not in IS_k of W[y][v],
//   W[y][v] = uncommitted tuples of value y whose IVS holds v. One tuple of
//   class e more or less uncommitted changes NIT_k by one exactly when the
//   value of e is in IS_k or v is in the IVS of e, so the NIT of every class
//   is kept up to date count by count;
// - with A[y] the uncommitted tuples of value y whose IVS overlaps SS(G), a
//   candidate of class c (value v) gives, for X = IS_c \ IS(G),
//     NIT(G + c) = base + sum over y in X of (N[y] - A[y])
//                + [v not in SS(G)] * (uncommitted tuples whose IVS holds v but
//                  does not overlap SS(G), of a value outside IS(G) and X),
//     base = sum over y in IS(G) of N[y] + sum over y not in IS(G) of A[y];
//   A and the overlapping classes change only when SS(G) gains a value or a
//   count changes.
class bucketizer {
 public:
  bucketizer(const std::vector<mySet>& ivs, const dataSet& data, int l, const config& conf)
      : data_(data), conf_(conf), l_(l), s_(data.domainSize[data.noOfAttr - 1]) {
    const int n = data.noOfTuple;
    std::map<std::pair<int, std::vector<int>>, int> index;
    classOf_.resize(n);
    stamp_.resize(n);
    noOfSenTuple_.assign(s_, 0);
    bySen_.resize(s_);
    byIvsValue_.resize(s_);
    byIs_.resize(s_);
    for (int t = 0; t < n; ++t) {
      const int y = senOf(data, t);
      auto [it, fresh] = index.try_emplace({y, ivs[t].items}, static_cast<int>(classes_.size()));
      if (fresh) {
        tupleClass c;
        c.sen = y;
        c.ivs = ivs[t].items;
        c.is.push_back(y);
        for (int v : c.ivs)
          if (v != y) c.is.push_back(v);
        const int k = it->second;
        bySen_[y].push_back(k);
        for (int v : c.ivs) byIvsValue_[v].push_back(k);
        for (int v : c.is) byIs_[v].push_back(k);
        classes_.push_back(std::move(c));
      }
      const int k = it->second;
      classOf_[t] = k;
      stamp_[t] = t;
      classes_[k].waiting.push_back(t);
      ++classes_[k].count;
      ++noOfSenTuple_[y];
    }
    nextStamp_ = n;
    remaining_ = n;
    const size_t c = classes_.size();
    inSS_.assign(s_, 0);
    inIS_.assign(s_, 0);
    inIvs_.assign(s_, 0);
    rowSum_.assign(s_, 0);
    a_.assign(s_, 0);
    overlap_.assign(c, 0);
    mark_.assign(c, 0);
    seedNit_.assign(c, 0);
    for (int v = 0; v < s_; ++v) {
      long total = 0;
      for (int e : byIvsValue_[v]) {
        rowSum_[classes_[e].sen] += classes_[e].count;
        total += classes_[e].count;
      }
      for (int k : bySen_[v]) {
        seedNit_[k] = total;
        for (int y : classes_[k].is) seedNit_[k] += noOfSenTuple_[y] - rowSum_[y];
      }
      for (int e : byIvsValue_[v]) rowSum_[classes_[e].sen] = 0;
    }
  }

  injectorBuckets run(FILE* progress) {
    injectorBuckets out;
    while (remaining_ >= l_) {
      runProgress().tuplesRemaining(remaining_, data_.noOfTuple);
      const int seed = chooseSeed();
      if (remaining_ % 100 == 0)
        std::fprintf(progress, " -------- Remaining elts: %d (tupldID = %d)\n", remaining_, seed);
      std::vector<int> members;
      take(seed, members);
      bool full = true;
      while (static_cast<int>(members.size()) < l_) {
        const int next = chooseMember();
        if (next < 0) {
          full = false;
          break;
        }
        take(next, members);
      }
      if (full) {
        equivalenceTuple g = equivalenceTuple_new();
        for (int t : members) equivalenceTuple_insertMember(g, t, data_, conf_);
        insertEqTupleIntoEqClass(out.groups, std::move(g));
      } else {
        giveUp(members, out.suppressed);
      }
      clearGroup(members);
    }
    runProgress().clear();
    return out;
  }

 private:
  // Better in list order: the class's first remaining tuple comes earlier.
  int front(int k) const { return classes_[k].waiting.front(); }
  bool earlier(int k, int than) const { return than < 0 || stamp_[front(k)] < stamp_[front(than)]; }

  // One tuple of class e more (by = +1) or less (-1) uncommitted.
  void changeCount(int e, int by) {
    tupleClass& c = classes_[e];
    c.count += by;
    noOfSenTuple_[c.sen] += by;
    ++tick_;
    for (int k : byIs_[c.sen]) {
      seedNit_[k] += by;
      mark_[k] = tick_;
    }
    for (int v : c.ivs)
      for (int k : bySen_[v])
        if (mark_[k] != tick_) seedNit_[k] += by;
  }

  // The largest NIT of a single-member group, first in list order on ties.
  int chooseSeed() const {
    int best = -1;
    for (int k = 0; k < static_cast<int>(classes_.size()); ++k) {
      if (classes_[k].waiting.empty()) continue;
      if (best < 0 || seedNit_[k] > seedNit_[best] || (seedNit_[k] == seedNit_[best] && earlier(k, best))) best = k;
    }
    return front(best);
  }

  // The compatible tuple giving the group the smallest NIT, first in list
  // order on ties, or -1. The candidates are grouped by value.
  int chooseMember() {
    long base = 0;
    for (int y = 0; y < s_; ++y) base += inIS_[y] ? noOfSenTuple_[y] : a_[y];
    int best = -1;
    long bestNit = 0;
    for (size_t i = 0; i < candidates_.size();) {
      const int v = classes_[candidates_[i]].sen;
      size_t j = i;
      while (j < candidates_.size() && classes_[candidates_[j]].sen == v) ++j;
      const bool newValue = !inSS_[v];
      long total = 0;
      if (newValue)
        for (int e : byIvsValue_[v]) {
          const tupleClass& c = classes_[e];
          if (overlap_[e] || inIS_[c.sen]) continue;
          rowSum_[c.sen] += c.count;
          total += c.count;
        }
      for (; i < j; ++i) {
        const int k = candidates_[i];
        const tupleClass& c = classes_[k];
        if (c.waiting.empty()) continue;
        long nit = base + total;
        for (int y : c.is) {
          if (inIS_[y]) continue;
          nit += noOfSenTuple_[y] - a_[y] - rowSum_[y];
        }
        if (best < 0 || nit < bestNit || (nit == bestNit && earlier(k, best))) {
          bestNit = nit;
          best = k;
        }
      }
      if (newValue)
        for (int e : byIvsValue_[v]) rowSum_[classes_[e].sen] = 0;
    }
    return best < 0 ? -1 : front(best);
  }

  // The tuple, the front of its class, enters the group under construction.
  void take(int t, std::vector<int>& members) {
    const int k = classOf_[t];
    tupleClass& c = classes_[k];
    c.waiting.pop_front();
    --remaining_;
    changeCount(k, -1);
    if (overlap_[k]) --a_[c.sen];
    if (!inSS_[c.sen]) {
      inSS_[c.sen] = 1;
      for (int e : byIvsValue_[c.sen])
        if (!overlap_[e]) {
          overlap_[e] = 1;
          overlapping_.push_back(e);
          a_[classes_[e].sen] += classes_[e].count;
        }
    }
    for (int y : c.is) inIS_[y] = 1;
    keepCompatible(c, members.empty());
    members.push_back(t);
  }

  // Keeps the candidate classes compatible with a new member of class m; for
  // the seed, starts from every class that still has remaining tuples.
  void keepCompatible(const tupleClass& m, bool seed) {
    ++tick_;
    for (int k : byIvsValue_[m.sen]) mark_[k] = tick_;  // their IVS excludes m's value
    for (int v : m.ivs) inIvs_[v] = 1;
    const bool inRange = isInSensitiveRange(m.sen, conf_);
    auto fits = [&](int k) {
      const tupleClass& c = classes_[k];
      if (c.sen == m.sen) return !inRange;
      return !inIvs_[c.sen] && mark_[k] != tick_;
    };
    if (seed) {
      for (int v = 0; v < s_; ++v)
        for (int k : bySen_[v])
          if (!classes_[k].waiting.empty() && fits(k)) candidates_.push_back(k);
    } else {
      size_t kept = 0;
      for (int k : candidates_)
        if (fits(k)) candidates_[kept++] = k;
      candidates_.resize(kept);
    }
    for (int v : m.ivs) inIvs_[v] = 0;
  }

  // Every member counts as uncommitted again; the seed is suppressed, the
  // others go to the end of the remaining list in member order.
  void giveUp(const std::vector<int>& members, mySet& suppressed) {
    for (size_t i = 0; i < members.size(); ++i) {
      const int t = members[i];
      const int k = classOf_[t];
      changeCount(k, +1);
      if (i == 0) {
        mySet_insert(suppressed, t);
      } else {
        stamp_[t] = nextStamp_++;
        classes_[k].waiting.push_back(t);
        ++remaining_;
      }
    }
  }

  void clearGroup(const std::vector<int>& members) {
    for (int t : members) {
      const tupleClass& c = classes_[classOf_[t]];
      inSS_[c.sen] = 0;
      for (int y : c.is) inIS_[y] = 0;
    }
    for (int e : overlapping_) overlap_[e] = 0;
    overlapping_.clear();
    std::fill(a_.begin(), a_.end(), 0);
    candidates_.clear();
  }

  const dataSet& data_;
  const config& conf_;
  const int l_;
  const int s_;
  std::vector<tupleClass> classes_;
  std::vector<int> classOf_;
  std::vector<long> stamp_;  // position key in the remaining list: later entries have larger stamps
  long nextStamp_ = 0;
  int remaining_ = 0;
  std::vector<int> noOfSenTuple_;
  std::vector<std::vector<int>> bySen_;       // classes of each sensitive value
  std::vector<std::vector<int>> byIvsValue_;  // classes whose IVS holds each value
  std::vector<std::vector<int>> byIs_;        // classes whose IS holds each value
  std::vector<long> seedNit_;                 // per class: NIT as a single-member group
  // The group under construction: SS(G), IS(G), the classes whose IVS overlaps
  // SS(G) and A, and the classes compatible with every member, by value.
  std::vector<char> inSS_, inIS_;
  std::vector<char> overlap_;
  std::vector<int> overlapping_;
  std::vector<long> a_;
  std::vector<int> candidates_;
  std::vector<char> inIvs_;   // scratch: the IVS of one class
  std::vector<long> rowSum_;  // scratch, zero between uses
  std::vector<long> mark_;    // scratch: classes marked at tick_
  long tick_ = 0;
};

}  // namespace

injectorBuckets injector_bucketize(const std::vector<mySet>& ivs, const dataSet& data, int l, const config& conf,
                                   FILE* progress) {
  return bucketizer(ivs, data, l, conf).run(progress);
}

equivalenceClass injector_bucketization(const assocRuleTable& rules, const dataSet& data, int l, const config& conf) {
  const std::vector<mySet> ivs = injector_findIVSForAllTuple(rules, data);
  injectorBuckets result = injector_bucketize(ivs, data, l, conf, stdout);
  FILE* count = openResultFile("injector.txt", "Injector.txt cannot be opened!\n");
  std::fprintf(count, "%d\n", result.suppressed.count());
  closeResultFile(count);
  recordCount("suppressed_tuples", result.suppressed.count());
  return std::move(result.groups);
}

equivalenceClass injector_main(const dataSet& data, int l, const config& conf) {
  std::printf("~~~~~~~ Mining negative association rules....\n");
  const assocRuleTable rules = injector_findNegAssocRule(conf, data);
  std::printf("Priting assoc. Rule table (No. of Rules = %d)...\n", rules.noOfRule());
  std::printf("~~~~~~~ Doing bucketization for injector...\n");
  return injector_bucketization(rules, data, l, conf);
}
