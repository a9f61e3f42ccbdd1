#include "anonymize/injector.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <deque>
#include <map>
#include <unordered_map>
#include <utility>

#include "model/qidClasses.h"
#include "services/figures.h"
#include "services/progress.h"
#include "services/runtime.h"

namespace {
int senOf(const dataSet& data, int t) { return data.tuple[t][data.noOfAttr - 1].value; }
}  // namespace

mySet injector_findIVSForTuple(const assocRuleTable& rules, cellRow row) {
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

// Tuples with equal sensitive value and equal IVS as a set: one NIT as a
// single-member group, one NIT as an added member and one compatibility with
// any group, since the NIT and the compatibility read an IVS only as a set.
// (Counter entries of IVS that hold the same values in another order are
// separate entries, but every NIT adds them alike.) `waiting` holds the
// class's remaining tuples in remaining-list order; its uncommitted count,
// which also counts suppressed seeds, and its value are kept in flat arrays
// for the passes over many classes.
struct tupleClass {
  int sen = 0;
  std::vector<int> ivs;  // ascending
  std::vector<int> is;     // sen, then the IVS values other than sen
  std::vector<int> lacks;  // the values the IVS does not hold, ascending
  std::deque<int> waiting;
};

// With N[y] the uncommitted tuples of value y (noOfSenTuple) and W[y][v] those
// of value y whose IVS holds v:
//
// - a single-member group of class k (value v) has
//     NIT_k = sum over y in IS_k of N[y] + sum over y not in IS_k of W[y][v].
//   N and W only fall from one seed choice to the next (a group given up
//   restores every count it took), so every class's NIT does, and the seed is
//   found with a heap of bounds: an entry holds a class's NIT and first
//   tuple as last computed, which bound its present ones from above, and the
//   top entry whose recomputed NIT and first tuple still rank at least as
//   high as the next entry's bound is the seed (the largest NIT, the first
//   in list order on ties);
// - with F[y] the uncommitted tuples of value y whose IVS does not overlap
//   SS(G), a candidate of class c (value v) gives, for X = IS_c \ IS(G),
//     NIT(G + c) = base + sum over y in X of F[y]
//                + [v not in SS(G)] * (uncommitted tuples whose IVS holds v but
//                  does not overlap SS(G), of a value outside IS(G) and X),
//     base = sum over y in IS(G) of N[y] + sum over y not in IS(G) of
//            (N[y] - F[y]);
//   the classes that do not overlap SS(G) are listed: from the seed on, those
//   whose IVS lacks the seed's value, fewer with every further value of
//   SS(G). With IVS that hold most values, as mined rules give, the list is a
//   small part of the classes.
class bucketizer {
 public:
  // The IVS of tuple t is ivs[rowOf[t]], or ivs[t] without rowOf.
  bucketizer(const std::vector<mySet>& ivs, const std::vector<int>* rowOf, const dataSet& data, int l,
             const config& conf)
      : data_(data), conf_(conf), l_(l), s_(data.domainSize[data.noOfAttr - 1]) {
    const int n = data.noOfTuple;
    std::map<std::pair<int, std::vector<int>>, int> index;
    // Per row of ivs and sensitive value, the class found for it.
    std::unordered_map<long long, int> seen;
    classOf_.resize(n);
    stamp_.resize(n);
    noOfSenTuple_.assign(s_, 0);
    w_.assign(static_cast<size_t>(s_) * s_, 0);
    colSum_.assign(s_, 0);
    bySen_.resize(s_);
    ivsWords_ = (s_ + 63) / 64;
    seedTables_ = s_ <= kSeedTableLimit;
    if (seedTables_) {
      apartCount_.assign(static_cast<size_t>(s_) * s_, 0);
      apartHolding_.assign(static_cast<size_t>(s_) * s_ * s_, 0);
    }
    std::vector<int> sorted;
    for (int t = 0; t < n; ++t) {
      const int y = senOf(data, t);
      const int row = rowOf ? (*rowOf)[t] : t;
      if (rowOf) {
        const auto known = seen.find(static_cast<long long>(row) * s_ + y);
        if (known != seen.end()) {
          addTuple(known->second, t);
          continue;
        }
      }
      sorted = ivs[row].items;
      std::sort(sorted.begin(), sorted.end());
      auto [it, fresh] = index.try_emplace({y, sorted}, static_cast<int>(classes_.size()));
      if (rowOf) seen.emplace(static_cast<long long>(row) * s_ + y, it->second);
      if (fresh) {
        tupleClass c;
        c.sen = y;
        c.ivs = sorted;
        c.is.push_back(y);
        for (int v : c.ivs)
          if (v != y) c.is.push_back(v);
        for (int v = 0, i = 0; v < s_; ++v) {
          if (i < static_cast<int>(c.ivs.size()) && c.ivs[i] == v)
            ++i;
          else
            c.lacks.push_back(v);
        }
        const int k = it->second;
        bySen_[y].push_back(k);
        ivsBits_.resize(ivsBits_.size() + ivsWords_, 0);
        for (int v : c.ivs) ivsBits_[static_cast<size_t>(k) * ivsWords_ + v / 64] |= uint64_t{1} << (v % 64);
        if (ivsWords_ == 1) isBits_.push_back(ivsBits_.back() | uint64_t{1} << y);
        classes_.push_back(std::move(c));
        senOf_.push_back(y);
        countOf_.push_back(0);
        waitingOf_.push_back(0);
      }
      addTuple(it->second, t);
    }
    nextStamp_ = n;
    remaining_ = n;
    const size_t c = classes_.size();
    // Each list by value, so that a pass sums the counts of one value in a run.
    lacking_.resize(s_);
    lackingBySen_.resize(static_cast<size_t>(s_) * s_);
    if (seedTables_) lackingBoth_.resize(static_cast<size_t>(s_) * s_);
    for (int y = 0; y < s_; ++y)
      for (int k : bySen_[y]) {
        for (int v = 0; v < s_; ++v)
          if (!holds(k, v)) {
            lacking_[v].push_back(k);
            lackingBySen_[static_cast<size_t>(y) * s_ + v].push_back(k);
          }
        if (seedTables_)
          for (int u : classes_[k].lacks)
            for (int v : classes_[k].lacks)
              if (u != v) lackingBoth_[static_cast<size_t>(u) * s_ + v].push_back(k);
      }
    inSS_.assign(s_, 0);
    inIS_.assign(s_, 0);
    inIvs_.assign(s_, 0);
    rowSum_.assign(s_, 0);
    f_.assign(s_, 0);
    apart_.assign(c, 0);
    seedVersion_.assign(c, 0);
    for (int k = 0; k < static_cast<int>(c); ++k) pushSeed(k);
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
      // Fresh bounds for the classes the group took from or gave back to, now
      // that the counts are those of the next seed choice.
      for (int t : members) pushSeed(classOf_[t]);
    }
    runProgress().clear();
    return out;
  }

 private:
  // Better in list order: the class's first remaining tuple comes earlier.
  int front(int k) const { return classes_[k].waiting.front(); }
  bool earlier(int k, int than) const { return than < 0 || stamp_[front(k)] < stamp_[front(than)]; }

  // Whether the IVS of class k holds v.
  bool holds(int k, int v) const { return ivsBits_[static_cast<size_t>(k) * ivsWords_ + v / 64] >> (v % 64) & 1; }

  void addTuple(int k, int t) {
    classOf_[t] = k;
    stamp_[t] = t;
    classes_[k].waiting.push_back(t);
    ++waitingOf_[k];
    changeCount(k, +1);
  }

  long w(int y, int v) const { return w_[static_cast<size_t>(y) * s_ + v]; }

  // One tuple of class e more (by = +1) or less (-1) uncommitted.
  void changeCount(int e, int by) {
    const tupleClass& c = classes_[e];
    countOf_[e] += by;
    noOfSenTuple_[c.sen] += by;
    for (int v : c.ivs) {
      w_[static_cast<size_t>(c.sen) * s_ + v] += by;
      colSum_[v] += by;
    }
    if (!seedTables_) return;
    for (int u : c.lacks) {
      apartCount_[static_cast<size_t>(u) * s_ + c.sen] += by;
      long* holding = apartHolding_.data() + static_cast<size_t>(u) * s_ * s_;
      for (int v : c.ivs) holding[static_cast<size_t>(v) * s_ + c.sen] += by;
    }
  }

  long seedNit(int k) const {
    const tupleClass& c = classes_[k];
    long nit = colSum_[c.sen];
    for (int y : c.is) nit += noOfSenTuple_[y] - w(y, c.sen);
    return nit;
  }

  struct seedBound {
    long nit;
    long stamp;
    int k;
    long version;  // the class's entry only while it equals seedVersion_[k]
    // Heap order: the larger NIT, then the earlier tuple, on top.
    bool operator<(const seedBound& o) const { return nit != o.nit ? nit < o.nit : stamp > o.stamp; }
  };

  // Replaces the bound of class k (the older entry is dropped when it comes
  // to the top); an empty class has none until it gets tuples back.
  void pushSeed(int k) {
    const long version = ++seedVersion_[k];
    if (waitingOf_[k] == 0) return;
    seeds_.push_back({seedNit(k), stamp_[front(k)], k, version});
    std::push_heap(seeds_.begin(), seeds_.end());
  }

  // The largest NIT of a single-member group, first in list order on ties.
  // The top entry's class, its NIT and first tuple computed again, is the
  // seed as soon as it still ranks at least as high as the next entry's
  // bound, which bounds every other class.
  int chooseSeed() {
    for (;;) {
      std::pop_heap(seeds_.begin(), seeds_.end());
      const seedBound top = seeds_.back();
      seeds_.pop_back();
      if (top.version != seedVersion_[top.k] || waitingOf_[top.k] == 0) continue;
      const seedBound now{seedNit(top.k), stamp_[front(top.k)], top.k, ++seedVersion_[top.k]};
      const bool chosen = seeds_.empty() || !(now < seeds_.front());
      seeds_.push_back(now);
      std::push_heap(seeds_.begin(), seeds_.end());
      if (chosen) return front(top.k);
    }
  }

  // The compatible tuple giving the group the smallest NIT, first in list
  // order on ties, or -1. The candidates are grouped by value.
  int chooseMember() {
    long base = 0;
    for (int y = 0; y < s_; ++y) base += inIS_[y] ? noOfSenTuple_[y] : noOfSenTuple_[y] - f_[y];
    int best = -1;
    long bestNit = 0;
    for (size_t i = 0; i < candidates_.size();) {
      const int v = senOf_[candidates_[i]];
      size_t j = i;
      while (j < candidates_.size() && senOf_[candidates_[j]] == v) ++j;
      const bool newValue = !inSS_[v];
      long total = 0;
      std::fill(rowSum_.begin(), rowSum_.end(), 0);
      if (newValue && apartOfSeed_ >= 0) {
        // SS(G) is the seed's value: the sums are kept for it.
        const long* holding =
            apartHolding_.data() + (static_cast<size_t>(apartOfSeed_) * s_ + static_cast<size_t>(v)) * s_;
        for (int y = 0; y < s_; ++y) {
          if (inIS_[y]) continue;
          rowSum_[y] = holding[y];
          total += holding[y];
        }
      } else if (newValue) {
        // The list is ordered by value: one sum per value outside IS(G).
        const int* list = apartList_.data();
        const int n = static_cast<int>(apartList_.size());
        for (int x = 0; x < n;) {
          const int y = senOf_[list[x]];
          int end = x + 1;
          while (end < n && senOf_[list[end]] == y) ++end;
          if (!inIS_[y]) {
            long sum = 0;
            for (int at = x; at < end; ++at) sum += holds(list[at], v) ? countOf_[list[at]] : 0;
            rowSum_[y] = sum;
            total += sum;
          }
          x = end;
        }
      }
      for (; i < j; ++i) {
        const int k = candidates_[i];
        if (waitingOf_[k] == 0) continue;
        const tupleClass& c = classes_[k];
        long nit = base + total;
        if (ivsWords_ == 1) {
          // The values of IS_c outside IS(G), as bits.
          for (uint64_t bits = isBits_[k] & ~isBitsOfGroup_; bits != 0; bits &= bits - 1) {
            const int y = std::countr_zero(bits);
            nit += f_[y] - rowSum_[y];
          }
        } else {
          for (int y : c.is) {
            if (inIS_[y]) continue;
            nit += f_[y] - rowSum_[y];
          }
        }
        if (best < 0 || nit < bestNit || (nit == bestNit && earlier(k, best))) {
          bestNit = nit;
          best = k;
        }
      }
    }
    return best < 0 ? -1 : front(best);
  }

  // The tuple, the front of its class, enters the group under construction.
  void take(int t, std::vector<int>& members) {
    const int k = classOf_[t];
    tupleClass& c = classes_[k];
    c.waiting.pop_front();
    --waitingOf_[k];
    --remaining_;
    changeCount(k, -1);
    if (static_cast<int>(members.size()) + 1 == l_) {
      // The group is full: no member is chosen after this one, so the
      // candidates and the classes apart from SS(G) are not needed any more.
      inSS_[c.sen] = 1;
      members.push_back(t);
      return;
    }
    if (members.empty()) {
      // SS(G) = {the seed's value}: the classes whose IVS lacks it.
      if (seedTables_) {
        apartOfSeed_ = c.sen;
        std::copy_n(apartCount_.begin() + static_cast<size_t>(c.sen) * s_, s_, f_.begin());
      } else {
        listApart(lacking_[c.sen]);
      }
      inSS_[c.sen] = 1;
    } else {
      if (isApart(k)) --f_[c.sen];
      if (!inSS_[c.sen]) {
        inSS_[c.sen] = 1;
        if (apartOfSeed_ >= 0) {
          // A second value: the list of the classes that lack both.
          const int seedValue = apartOfSeed_;
          apartOfSeed_ = -1;
          std::fill(f_.begin(), f_.end(), 0);
          listApart(lackingBoth_[static_cast<size_t>(seedValue) * s_ + c.sen]);
          return finishTake(c, t, members);
        }
        size_t kept = 0;
        for (int e : apartList_) {
          if (holds(e, c.sen)) {
            apart_[e] = 0;
            f_[senOf_[e]] -= countOf_[e];
          } else {
            apartList_[kept++] = e;
          }
        }
        apartList_.resize(kept);
      }
    }
    finishTake(c, t, members);
  }

  void finishTake(const tupleClass& c, int t, std::vector<int>& members) {
    for (int y : c.is) inIS_[y] = 1;
    if (ivsWords_ == 1) isBitsOfGroup_ |= isBits_[classOf_[t]];
    keepCompatible(c, members.empty());
    members.push_back(t);
  }

  // Lists the classes of `from` (ordered by value) as the classes apart from
  // SS(G), with their counts.
  void listApart(const std::vector<int>& from) {
    for (int e : from) {
      apart_[e] = 1;
      apartList_.push_back(e);
      f_[senOf_[e]] += countOf_[e];
    }
  }

  bool isApart(int k) const { return apartOfSeed_ >= 0 ? !holds(k, apartOfSeed_) : apart_[k] != 0; }

  // Keeps the candidate classes compatible with a new member of class m; for
  // the seed, starts from every class that still has remaining tuples.
  void keepCompatible(const tupleClass& m, bool seed) {
    for (int v : m.ivs) inIvs_[v] = 1;
    const bool inRange = isInSensitiveRange(m.sen, conf_);
    auto fits = [&](int k) {
      const int y = senOf_[k];
      if (y == m.sen) return !inRange;
      return !inIvs_[y] && !holds(k, m.sen);  // neither IVS excludes the other's value
    };
    if (seed) {
      // Only values outside the seed's IVS can be compatible: the seed's own
      // value when it is not sensitive, and the classes of the other values
      // whose IVS lacks the seed's value.
      for (int v = 0; v < s_; ++v) {
        if (v == m.sen) {
          if (inRange) continue;
          for (int k : bySen_[v])
            if (waitingOf_[k] > 0) candidates_.push_back(k);
        } else if (!inIvs_[v]) {
          for (int k : lackingBySen_[static_cast<size_t>(v) * s_ + m.sen])
            if (waitingOf_[k] > 0) candidates_.push_back(k);
        }
      }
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
        ++waitingOf_[k];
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
    for (int e : apartList_) apart_[e] = 0;
    apartList_.clear();
    apartOfSeed_ = -1;
    isBitsOfGroup_ = 0;
    std::fill(f_.begin(), f_.end(), 0);
    candidates_.clear();
  }

  const dataSet& data_;
  const config& conf_;
  const int l_;
  const int s_;
  std::vector<tupleClass> classes_;
  std::vector<int> senOf_;     // per class: its sensitive value
  std::vector<long> countOf_;  // per class: its uncommitted count
  std::vector<int> waitingOf_;  // per class: its remaining tuples
  std::vector<int> classOf_;
  std::vector<long> stamp_;  // position key in the remaining list: later entries have larger stamps
  long nextStamp_ = 0;
  int remaining_ = 0;
  std::vector<int> noOfSenTuple_;
  std::vector<long> w_;                  // W[y][v], row y
  std::vector<long> colSum_;             // per v: the sum of W[y][v] over y
  std::vector<std::vector<int>> bySen_;  // classes of each sensitive value
  int ivsWords_ = 1;
  std::vector<uint64_t> ivsBits_;          // per class: its IVS as a bit set of ivsWords_ words
  std::vector<uint64_t> isBits_;           // per class: its IS as bits, for up to 64 values
  uint64_t isBitsOfGroup_ = 0;             // IS(G) as bits, for up to 64 values
  std::vector<std::vector<int>> lacking_;  // per value: the classes whose IVS lacks it
  std::vector<std::vector<int>> lackingBySen_;  // per value y and value v: the classes of y whose IVS lacks v
  std::vector<std::vector<int>> lackingBoth_;   // per values u and v: the classes whose IVS lacks both (by value)
  std::vector<seedBound> seeds_;           // heap of seed bounds
  std::vector<long> seedVersion_;          // per class: the version of its entry
  // The group under construction: SS(G), IS(G), the classes whose IVS does
  // not overlap SS(G) and F, and the classes compatible with every member, by
  // value.
  std::vector<char> inSS_, inIS_;
  std::vector<char> apart_;
  std::vector<int> apartList_;
  std::vector<long> f_;
  // While SS(G) holds the seed's value alone, the classes apart from it are
  // those whose IVS lacks it, and the sums chooseMember needs are kept for
  // every value u: apartCount_[u][y], the uncommitted tuples of value y whose
  // IVS lacks u, and apartHolding_[u][v][y], those whose IVS holds v too
  // (kept for up to kSeedTableLimit sensitive values).
  static constexpr int kSeedTableLimit = 64;
  bool seedTables_ = false;
  int apartOfSeed_ = -1;  // the seed's value while it is all of SS(G) and the tables are kept
  std::vector<long> apartCount_, apartHolding_;
  std::vector<int> candidates_;
  std::vector<char> inIvs_;   // scratch: the IVS of one class
  std::vector<long> rowSum_;  // scratch of chooseMember
};

}  // namespace

injectorBuckets injector_bucketize(const std::vector<mySet>& ivs, const dataSet& data, int l, const config& conf,
                                   FILE* progress) {
  return bucketizer(ivs, nullptr, data, l, conf).run(progress);
}

namespace {

// The rules by the attribute and code of their first item, so that a row is
// tested only against the rules whose first item it matches. The rules
// found are taken in rule order, so the IVS is the one of a scan of all
// rules (injector_findIVSForTuple).
class ruleIndex {
 public:
  explicit ruleIndex(const assocRuleTable& rules) : rules_(rules) {
    for (int i = 0; i < rules.noOfRule(); ++i) {
      const assocRule& r = rules.rule[i];
      if (r.noOfX() == 0)
        always_.push_back(i);
      else
        byFirstItem_[key(r.xDimNo[0], r.xValue[0].value)].push_back(i);
    }
  }

  mySet ivsOf(cellRow row) {
    found_ = always_;
    for (int a = 0; a < static_cast<int>(row.size()); ++a) {
      const auto it = byFirstItem_.find(key(a, row[a].value));
      if (it != byFirstItem_.end()) found_.insert(found_.end(), it->second.begin(), it->second.end());
    }
    std::sort(found_.begin(), found_.end());
    mySet ivs = mySet_new();
    for (int i : found_) {
      const assocRule& r = rules_.rule[i];
      if (injector_tupleIsSatisfy(r.xValue, r.xDimNo, row)) mySet_insertNonRepeat(ivs, r.y);
    }
    return ivs;
  }

 private:
  static long long key(int attr, int code) {
    return (static_cast<long long>(attr) << 32) ^ static_cast<unsigned>(code);
  }

  const assocRuleTable& rules_;
  std::vector<int> always_;  // rules with an empty X
  std::unordered_map<long long, std::vector<int>> byFirstItem_;
  std::vector<int> found_;
};

}  // namespace

injectorBuckets injector_bucketizeByRules(const assocRuleTable& rules, const dataSet& data, int l, const config& conf,
                                          FILE* progress) {
  const qidClasses classes = buildQidClasses(data);
  ruleIndex index(rules);
  std::vector<mySet> ivs;
  ivs.reserve(classes.noOfClass());
  for (int t : classes.firstTuple) ivs.push_back(index.ivsOf(data.tuple[t]));
  return bucketizer(ivs, &classes.classOf, data, l, conf).run(progress);
}

equivalenceClass injector_bucketization(const assocRuleTable& rules, const dataSet& data, int l, const config& conf) {
  injectorBuckets result = injector_bucketizeByRules(rules, data, l, conf, stdout);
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
