#include "anonymize/candidateGroups.h"

#include <algorithm>
#include <map>
#include <unordered_map>

initialFigures computeInitialFigures(const equivalenceClass& initial, const dataSet& data, int noOfSenValue) {
  initialFigures f;
  f.noOfSenValue = noOfSenValue;
  f.noOfQID = data.noOfAttr - 1;
  f.code.reserve(initial.eqTuple.size() * f.noOfQID);
  f.offset.reserve(initial.eqTuple.size() + 1);
  f.offset.push_back(0);
  for (const equivalenceTuple& g : initial.eqTuple) {
    for (int a = 0; a < f.noOfQID; ++a) f.code.push_back(g.value[a].value);
    f.noOfMember.push_back(g.noOfMember());
    f.noOfSen.push_back(g.noOfSen);
    for (int m : g.member) f.memberSen.push_back(data.tuple[m][data.noOfAttr - 1].value);
    f.offset.push_back(static_cast<int>(f.memberSen.size()));
  }
  return f;
}

namespace {

// Numbers rows of m codes by first occurrence: one id per distinct row. Rows
// are keyed as mixed-radix integers; while the radix product is small the ids
// sit in a flat array indexed by the key (the scratch array, all -1 between
// uses), beyond that in a hash map, and when the product does not fit 64 bits
// the rows are compared as code lists.
class rowNumbering {
 public:
  rowNumbering(const std::vector<int>& radix, std::vector<int>& scratch) : radix_(radix), scratch_(scratch) {
    unsigned __int128 product = 1;
    for (int r : radix) {
      product *= static_cast<unsigned>(r);
      if (product > UINT64_MAX) {
        wide_ = false;
        break;
      }
    }
    if (wide_ && product <= kFlatLimit) {
      flat_ = true;
      if (scratch_.size() < static_cast<size_t>(product)) scratch_.resize(static_cast<size_t>(product), -1);
    }
  }
  ~rowNumbering() {
    for (uint64_t key : touched_) scratch_[key] = -1;
  }
  rowNumbering(const rowNumbering&) = delete;
  rowNumbering& operator=(const rowNumbering&) = delete;

  void reserve(size_t n) {
    if (flat_)
      touched_.reserve(n);
    else if (wide_)
      ids_.reserve(n);
  }
  // The id of the row (a new one, the next number, for an unseen row).
  int idOf(const int* row) {
    if (!wide_) {
      const int next = static_cast<int>(lexIds_.size());
      return lexIds_.try_emplace(std::vector<int>(row, row + radix_.size()), next).first->second;
    }
    uint64_t key = 0;
    for (size_t k = 0; k < radix_.size(); ++k)
      key = key * static_cast<uint64_t>(radix_[k]) + static_cast<uint64_t>(row[k]);
    if (flat_) {
      int& id = scratch_[key];
      if (id == -1) {
        id = static_cast<int>(touched_.size());
        touched_.push_back(key);
      }
      return id;
    }
    const int next = static_cast<int>(ids_.size());
    return ids_.try_emplace(key, next).first->second;
  }

 private:
  static constexpr uint64_t kFlatLimit = uint64_t{1} << 20;
  std::vector<int> radix_;
  std::vector<int>& scratch_;
  bool wide_ = true;
  bool flat_ = false;
  std::vector<uint64_t> touched_;
  std::unordered_map<uint64_t, int> ids_;
  std::map<std::vector<int>, int> lexIds_;
};

// Room for up to n groups, so that adding groups does not reallocate.
void reserveGroups(groupTable& t, size_t n, int m, int c) {
  t.code.reserve(n * m);
  t.noOfMember.reserve(n);
  t.noOfSen.reserve(n);
  t.dist.reserve(n * c);
}

// Gives back the room a table did not use.
void shrinkGroups(groupTable& t) {
  t.code.shrink_to_fit();
  t.noOfMember.shrink_to_fit();
  t.noOfSen.shrink_to_fit();
  t.dist.shrink_to_fit();
}

// Adds source group g (codes already lifted into row) into the target table.
void addGroup(groupTable& to, rowNumbering& numbering, const int* row, int m, int c, int noOfMember, int noOfSen,
              const int* dist) {
  const int id = numbering.idOf(row);
  if (id == to.noOfGroup) {
    ++to.noOfGroup;
    to.code.insert(to.code.end(), row, row + m);
    to.noOfMember.push_back(0);
    to.noOfSen.push_back(0);
    to.dist.resize(to.dist.size() + c, 0);
  }
  to.noOfMember[id] += noOfMember;
  to.noOfSen[id] += noOfSen;
  int* target = to.dist.data() + static_cast<size_t>(id) * c;
  for (int s = 0; s < c; ++s) target[s] += dist[s];
}

}  // namespace

candidateGroups::candidateGroups(const equivalenceClass& initial, const initialFigures& figures,
                                 const hierarchyLifts& lifts, const mySet& attrList, std::vector<int>& scratch,
                                 size_t cacheLimit, const projectionIndex* coarser, int addedAttr)
    : lifts_(lifts), attr_(attrList.items), c_(figures.noOfSenValue), scratch_(scratch), cacheLimit_(cacheLimit) {
  const int m = static_cast<int>(attr_.size());
  const int noOfInitial = initial.noOfEqTuple();
  groupTable base;
  base.genLevel.assign(m, 0);
  reserveGroups(base, noOfInitial, m, c_);
  index_.groupOf.assign(noOfInitial, 0);
  std::vector<int> row(m);
  // Adds initial group g to group id of the projection (a new one when id is
  // noOfGroup). An initial group holds few members: counting them one by one
  // is cheaper than adding its whole distribution.
  auto add = [&](int g, int id) {
    if (id == base.noOfGroup) {
      const int* codes = figures.code.data() + static_cast<size_t>(g) * figures.noOfQID;
      for (int k = 0; k < m; ++k) base.code.push_back(codes[attr_[k]]);
      ++base.noOfGroup;
      base.noOfMember.push_back(0);
      base.noOfSen.push_back(0);
      base.dist.resize(base.dist.size() + c_, 0);
    }
    base.noOfMember[id] += figures.noOfMember[g];
    base.noOfSen[id] += figures.noOfSen[g];
    int* target = base.dist.data() + static_cast<size_t>(id) * c_;
    const int* sen = figures.memberSen.data();
    for (int k = figures.offset[g], end = figures.offset[g + 1]; k < end; ++k) ++target[sen[k]];
    index_.groupOf[g] = id;
  };
  if (coarser) {
    // The coarser projection's groups, each with its initial groups in order
    // (a counting sort); within one of them the rows differ only in the
    // added attribute, whose code picks the group.
    std::vector<int> start(coarser->noOfGroup + 1, 0);
    for (int g = 0; g < noOfInitial; ++g) ++start[coarser->groupOf[g] + 1];
    for (int r = 0; r < coarser->noOfGroup; ++r) start[r + 1] += start[r];
    std::vector<int> order(noOfInitial), next(start.begin(), start.end() - 1);
    for (int g = 0; g < noOfInitial; ++g) order[next[coarser->groupOf[g]]++] = g;
    std::vector<int> slot(lifts_.radix(addedAttr, 0), -1);
    for (int r = 0; r < coarser->noOfGroup; ++r) {
      for (int i = start[r]; i < start[r + 1]; ++i) {
        const int g = order[i];
        int& id = slot[figures.code[static_cast<size_t>(g) * figures.noOfQID + addedAttr]];
        if (id == -1) id = base.noOfGroup;
        add(g, id);
      }
      for (int i = start[r]; i < start[r + 1]; ++i)
        slot[figures.code[static_cast<size_t>(order[i]) * figures.noOfQID + addedAttr]] = -1;
    }
  } else {
    std::vector<int> radix(m);
    for (int k = 0; k < m; ++k) radix[k] = lifts_.radix(attr_[k], 0);
    rowNumbering numbering(radix, scratch_);
    numbering.reserve(noOfInitial);
    for (int g = 0; g < noOfInitial; ++g) {
      const int* codes = figures.code.data() + static_cast<size_t>(g) * figures.noOfQID;
      for (int k = 0; k < m; ++k) row[k] = codes[attr_[k]];
      add(g, numbering.idOf(row.data()));
    }
  }
  index_.noOfGroup = base.noOfGroup;
  shrinkGroups(base);
  cache_.push_back(std::move(base));
}

const groupTable& candidateGroups::of(const std::vector<int>& genLevel) {
  const groupTable* best = nullptr;
  for (const groupTable& t : cache_) {
    if (t.genLevel == genLevel) return t;
    bool below = true;
    for (size_t k = 0; k < genLevel.size() && below; ++k) below = t.genLevel[k] <= genLevel[k];
    if (below && (!best || t.noOfGroup < best->noOfGroup)) best = &t;
  }
  groupTable next = rollUp(*best, genLevel);
  // The cache only saves work: past its bound everything but the projection
  // is dropped, which changes no result.
  const size_t size = next.code.size() + next.noOfMember.size() + next.noOfSen.size() + next.dist.size();
  if (cachedInts_ + size > cacheLimit_) {
    cache_.resize(1);
    cachedInts_ = 0;
  }
  cachedInts_ += size;
  cache_.push_back(std::move(next));
  return cache_.back();
}

groupTable candidateGroups::rollUp(const groupTable& from, const std::vector<int>& genLevel) {
  const int m = static_cast<int>(attr_.size());
  groupTable to;
  to.genLevel = genLevel;
  std::vector<int> radix(m);
  for (int k = 0; k < m; ++k) radix[k] = lifts_.radix(attr_[k], genLevel[k]);
  rowNumbering numbering(radix, scratch_);
  numbering.reserve(from.noOfGroup);
  reserveGroups(to, from.noOfGroup, m, c_);
  std::vector<int> row(m);
  for (int g = 0; g < from.noOfGroup; ++g) {
    for (int k = 0; k < m; ++k) {
      int code = from.code[static_cast<size_t>(g) * m + k];
      for (int l = from.genLevel[k]; l < genLevel[k]; ++l) code = lifts_.parent(attr_[k], l, code);
      row[k] = code;
    }
    addGroup(to, numbering, row.data(), m, c_, from.noOfMember[g], from.noOfSen[g],
             from.dist.data() + static_cast<size_t>(g) * c_);
  }
  shrinkGroups(to);
  return to;
}
