#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "model/equivalence.h"
#include "model/hierarchyLifts.h"
#include "setup/dataSet.h"
#include "setup/hierarchy.h"
#include "setup/set.h"

// The groups a candidate generalization forms, as figures only: per group its
// size, its members inside senLow .. senHigh and its sensitive distribution.
// They equal the groups of the literal evaluation (project a copy of the
// initial class onto the set's attributes, lift every group to the candidate's
// levels, merge equal rows), in another order; the group tests only need the
// figures, so no class is copied per candidate.
struct groupTable {
  std::vector<int> genLevel;  // the candidate's level per attribute of the set
  int noOfGroup = 0;
  std::vector<int> code;        // noOfGroup x m generalized codes (m = attributes of the set)
  std::vector<int> noOfMember;  // per group
  std::vector<int> noOfSen;     // per group
  std::vector<int> dist;        // noOfGroup x c counts per sensitive code
};

// The initial groups' figures, computed once per search in flat arrays that
// every attribute set's projection reads in order: each group's QID codes,
// size and sensitive members, and the sensitive code of every member, group
// after group (group g's members at offset[g] .. offset[g + 1] - 1), from the
// members' rows.
struct initialFigures {
  int noOfSenValue = 0;
  int noOfQID = 0;
  std::vector<int> code;  // noOfEqTuple x noOfQID
  std::vector<int> noOfMember, noOfSen;
  std::vector<int> memberSen;
  std::vector<int> offset;  // noOfEqTuple + 1
};
initialFigures computeInitialFigures(const equivalenceClass& initial, const dataSet& data, int noOfSenValue);

// Which group of an attribute set's projection (all levels 0) every initial
// group falls in.
struct projectionIndex {
  int noOfGroup = 0;
  std::vector<int> groupOf;  // per initial group
};

// The candidates of one attribute set. Each candidate's groups are derived
// from the cached candidate of the set with the fewest groups among those it
// generalizes (the ungeneralized projection at worst) by lifting the codes and
// adding up the figures of groups that become equal.
class candidateGroups {
 public:
  // scratch: a flat array shared by the sets of one search, all -1 between
  // uses (it grows to at most 2^20 entries).
  // cacheLimit bounds the ints the cache holds besides the projection; past
  // it the cache is emptied (only work changes, no result).
  // coarser: the index of the projection onto attrList without its attribute
  // addedAttr, when the search has it; the projection is then found by
  // splitting each of its groups by that one attribute's code, which keeps
  // every lookup inside small arrays.
  candidateGroups(const equivalenceClass& initial, const initialFigures& figures, const hierarchyLifts& lifts,
                  const mySet& attrList, std::vector<int>& scratch, size_t cacheLimit,
                  const projectionIndex* coarser = nullptr, int addedAttr = -1);
  // The groups of a candidate (levels per attribute of the set). The reference
  // stays valid until the next call.
  const groupTable& of(const std::vector<int>& genLevel);
  size_t noOfCached() const { return cache_.size(); }
  // The index of the set's projection, for the sets of the next level (the
  // object keeps none).
  projectionIndex takeIndex() { return std::move(index_); }

 private:
  groupTable rollUp(const groupTable& from, const std::vector<int>& genLevel);

  const hierarchyLifts& lifts_;
  std::vector<int> attr_;
  int c_;
  std::vector<int>& scratch_;
  std::deque<groupTable> cache_;
  projectionIndex index_;
  size_t cachedInts_ = 0;  // held by the entries after the projection
  size_t cacheLimit_;      // entry 0: the projection (all levels 0); references stay valid
};
