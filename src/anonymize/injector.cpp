#include "anonymize/injector.h"

#include <cstdio>
#include <deque>
#include <limits>
#include <map>
#include <utility>

#include "setup/runtime.h"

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

int injector_computeNIT_forMergeEqTuple(const equivalenceTuple& g, int tupleId, const config& conf,
                                        const dataSet& data, const std::vector<mySet>& ivs,
                                        const std::vector<int>& noOfSenTuple, const std::vector<ivsCounter>& counters) {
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
    inSS_.assign(s_, 0);
    inIS_.assign(s_, 0);
    rowSum_.assign(s_, 0);
    overlap_.assign(classes_.size(), 0);
    compatible_.assign(classes_.size(), 0);
  }

  injectorBuckets run(FILE* progress) {
    injectorBuckets out;
    while (remaining_ >= l_) {
      const int seed = chooseSeed();
      if (remaining_ % 100 == 0) std::fprintf(progress, " -------- Remaining elts: %d (tupldID = %d)\n", remaining_, seed);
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
    return out;
  }

 private:
  bool inRange(int y) const { return isInSensitiveRange(y, conf_); }

  static bool holds(const std::vector<int>& set, int v) {
    for (int x : set)
      if (x == v) return true;
    return false;
  }

  // Whether a tuple of class a may share a group with a tuple of class b.
  bool compatibleClasses(const tupleClass& a, const tupleClass& b) const {
    if (a.sen == b.sen) return !inRange(a.sen);
    return !holds(b.ivs, a.sen) && !holds(a.ivs, b.sen);
  }

  // Better in list order: the class's first remaining tuple comes earlier.
  int front(int k) const { return classes_[k].waiting.front(); }
  bool earlier(int k, int than) const { return than < 0 || stamp_[front(k)] < stamp_[front(than)]; }

  // The largest NIT of a single-member group, first in list order on ties.
  // For a tuple of class k with value v:
  //   NIT = sum over y in IS_k of noOfSenTuple[y]
  //       + sum over y not in IS_k of W[y][v],
  // W[y][v] = uncommitted tuples of value y whose IVS holds v.
  int chooseSeed() {
    int best = -1;
    long bestNit = std::numeric_limits<long>::min();
    for (int v = 0; v < s_; ++v) {
      bool any = false;
      for (int k : bySen_[v])
        if (!classes_[k].waiting.empty()) any = true;
      if (!any) continue;
      long total = 0;
      for (int e : byIvsValue_[v]) {
        rowSum_[classes_[e].sen] += classes_[e].count;
        total += classes_[e].count;
      }
      for (int k : bySen_[v]) {
        const tupleClass& c = classes_[k];
        if (c.waiting.empty()) continue;
        long nit = total;
        for (int y : c.is) nit += noOfSenTuple_[y] - rowSum_[y];
        if (nit > bestNit || (nit == bestNit && earlier(k, best))) {
          bestNit = nit;
          best = k;
        }
      }
      for (int e : byIvsValue_[v]) rowSum_[classes_[e].sen] = 0;
    }
    return front(best);
  }

  // The compatible tuple giving the group the smallest NIT, first in list
  // order on ties, or -1. With A[y] the uncommitted tuples of value y whose IVS
  // overlaps SS(G), a tuple of class c (value v) gives, for X = IS_c \ IS(G):
  //   NIT(G + c) = base + sum over y in X of (noOfSenTuple[y] - A[y])
  //              + [v not in SS(G)] * (uncommitted tuples whose IVS holds v
  //                but does not overlap SS(G), of a value outside IS(G) and X),
  //   base = sum over y in IS(G) of noOfSenTuple[y] + sum over y not in IS(G) of A[y].
  int chooseMember() {
    std::vector<long> a(s_, 0);
    for (size_t e = 0; e < classes_.size(); ++e) {
      const tupleClass& c = classes_[e];
      overlap_[e] = 0;
      for (int v : c.ivs)
        if (inSS_[v]) {
          overlap_[e] = 1;
          break;
        }
      if (overlap_[e]) a[c.sen] += c.count;
    }
    long base = 0;
    for (int y = 0; y < s_; ++y) base += inIS_[y] ? noOfSenTuple_[y] : a[y];

    int best = -1;
    long bestNit = std::numeric_limits<long>::max();
    for (int v = 0; v < s_; ++v) {
      bool any = false;
      for (int k : bySen_[v])
        if (compatible_[k] && !classes_[k].waiting.empty()) any = true;
      if (!any) continue;
      long total = 0;
      const bool newValue = !inSS_[v];
      if (newValue)
        for (int e : byIvsValue_[v]) {
          const tupleClass& c = classes_[e];
          if (overlap_[e] || inIS_[c.sen]) continue;
          rowSum_[c.sen] += c.count;
          total += c.count;
        }
      for (int k : bySen_[v]) {
        const tupleClass& c = classes_[k];
        if (!compatible_[k] || c.waiting.empty()) continue;
        long nit = base + (newValue ? total : 0);
        for (int y : c.is) {
          if (inIS_[y]) continue;
          nit += noOfSenTuple_[y] - a[y];
          if (newValue) nit -= rowSum_[y];
        }
        if (nit < bestNit || (nit == bestNit && earlier(k, best))) {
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
    --c.count;
    --noOfSenTuple_[c.sen];
    if (members.empty())
      for (size_t e = 0; e < classes_.size(); ++e) compatible_[e] = 1;
    for (size_t e = 0; e < classes_.size(); ++e)
      if (compatible_[e] && !compatibleClasses(classes_[e], c)) compatible_[e] = 0;
    inSS_[c.sen] = 1;
    for (int y : c.is) inIS_[y] = 1;
    members.push_back(t);
  }

  // Every member counts as uncommitted again; the seed is suppressed, the
  // others go to the end of the remaining list in member order.
  void giveUp(const std::vector<int>& members, mySet& suppressed) {
    for (size_t i = 0; i < members.size(); ++i) {
      const int t = members[i];
      tupleClass& c = classes_[classOf_[t]];
      ++c.count;
      ++noOfSenTuple_[c.sen];
      if (i == 0) {
        mySet_insert(suppressed, t);
      } else {
        stamp_[t] = nextStamp_++;
        c.waiting.push_back(t);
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
  std::vector<char> inSS_, inIS_;             // SS(G) and IS(G) of the group under construction
  std::vector<long> rowSum_;                  // scratch, zero between uses
  std::vector<char> overlap_;                 // per class: IVS overlaps SS(G)
  std::vector<char> compatible_;              // per class: compatible with every member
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
  return std::move(result.groups);
}

equivalenceClass injector_main(const dataSet& data, int l, const config& conf) {
  std::printf("~~~~~~~ Mining negative association rules....\n");
  const assocRuleTable rules = injector_findNegAssocRule(conf, data);
  std::printf("Priting assoc. Rule table (No. of Rules = %d)...\n", rules.noOfRule());
  std::printf("~~~~~~~ Doing bucketization for injector...\n");
  return injector_bucketization(rules, data, l, conf);
}
