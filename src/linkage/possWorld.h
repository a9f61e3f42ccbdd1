#pragma once

#include <memory>
#include <vector>

#include "linkage/term.h"
#include "model/equivalence.h"
#include "signature/signature.h"

// Possible worlds of a group: every distinct way of giving the group's
// sensitive values to its members. A world holds, per member position, the
// value given to it.
using possWorld = std::vector<int>;

// n! as a product in double (1 for n <= 0).
double factorial(int n);
// C(n, k): the product of max(k, n-k)+1 .. n divided by factorial(min(k, n-k)).
// When that product or the factorial overflows (the quotient is then inf or
// NaN although the coefficient may well be finite, e.g. C(278, 139) ~ 2.3e82),
// the coefficient is the product over i = 1 .. m of (n - m + i) / i with m =
// min(k, n-k), left to right; inf only when that overflows too. Every finite
// quotient is returned as it is.
double calculateCombination(int n, int k);

// All k-element subsets of 0 .. n-1, each ascending, in ascending
// lexicographic order; none for k = 0 or k > n.
std::vector<std::vector<int>> possWorld_createAllPossPositionForOneValue(int k, int n);
// All distinct arrangements over n positions of the values depth ..
// noOfValue - 1, value i appearing counts[i] times; value `depth` is placed
// first, subset by subset, the rest filled recursively in position order.
std::vector<possWorld> possWorld_createAllPossPositionForAllValue(int depth, const std::vector<int>& counts,
                                                                  int noOfValue, int n);
// Visits the worlds of possWorld_createAllPossPositionForAllValue(0, counts,
// noOfValue, n) in the same order without building them: visit(const int*
// world) sees each world as its values by position, in a buffer that is
// reused for the next world.
template <typename Visit>
void possWorld_forEachWorld(const std::vector<int>& counts, int noOfValue, int n, Visit&& visit);

// Number of worlds the arrangement above yields, computed without building them
// (the multinomial coefficient, as a double).
double possWorld_countWorlds(const std::vector<int>& counts, int noOfValue, int n);

// The signatures the group's members carry (tupleMap: per tuple id its
// signature, or -1), ascending, and how many members carry each.
void possWorld_heldSignatures(const equivalenceTuple& group, const std::vector<int>& tupleMap, std::vector<int>& held,
                              std::vector<int>& count);
// 1 when every member has the same sigNo (also for an empty group).
int possWorld_isAllHaveSameSig(const equivalenceTuple& group);
// The group's worlds: none when every member has the same sigNo.
std::vector<possWorld> possWorld_createAllPossWorldFromOneEqClass(const equivalenceTuple& group, int a);

// The weight of one world as a monomial: the product of n(v)/N over the
// members without a signature (in single precision, member order), kept only
// when it differs from 1.0, then one variable per (signature, value) pair in
// order of the pair's first member, with the pair's multiplicity as power.
struct worldMonomial {
  bool hasCoefficient = false;
  float coefficient = 1.0f;
  std::vector<int> var;    // variable numbers, in factor order
  std::vector<int> power;  // their powers
};
worldMonomial possWorld_createMonomialFromOnePossWorld(const equivalenceTuple& group, const possWorld& world, int a,
                                                       const std::vector<int>& tupleMap);
// The same weight written into `m` (its arrays reused), for a world given as
// its values by position.
void possWorld_fillMonomial(const equivalenceTuple& group, const int* world, int a, const std::vector<int>& tupleMap,
                            worldMonomial& m);

// The weight of one world as a term: the product of an optional constant (the product of
// n(v)/N over the members without a signature, first, only when it differs
// from 1.0) and one variable literal per (signature, value) pair, in order of
// the pair's first member, with the pair's multiplicity as power.
std::unique_ptr<term> possWorld_createOneTermFromOnePossWorld(const equivalenceTuple& group, const possWorld& world,
                                                              int a, const std::vector<int>& tupleMap);
std::vector<std::unique_ptr<term>> possWorld_createAllTermFromAllPossWorld(const equivalenceTuple& group,
                                                                           const std::vector<possWorld>& worlds, int a,
                                                                           const std::vector<int>& tupleMap);
// Sum of copies of the terms (a single copy for one, null for none).
std::unique_ptr<term> possWorld_createDivisor(const std::vector<std::unique_ptr<term>>& terms);

// Probability that a member with signature s in the group has value v.
std::unique_ptr<term> createAllTermForProbLinkageWithOneEqTuple(const equivalenceTuple& group,
                                                                const std::vector<std::unique_ptr<term>>& weights,
                                                                const std::vector<possWorld>& worlds, int s, int v);
int possWorld_findNoOfMatchInOneEqClass(const equivalenceTuple& group, int s);
// The probability term scaled by the number of members with signature s.
std::unique_ptr<term> createProbLinkTermWithMultiplyCount(const equivalenceTuple& group, std::unique_ptr<term> t,
                                                          int s);

// Per group: its worlds and their weights.
struct groupWorlds {
  std::vector<possWorld> allPossWorld;
  std::vector<std::unique_ptr<term>> possWorldTerm;
  int noOfPossWorld() const { return static_cast<int>(allPossWorld.size()); }
};

// Equation of x(s, v): N(s) x(s, v) - sum over the groups holding s of
// m(g, s) P_g(s -> v). A signature held by no group gives the product
// N(s) x(s, v) alone.
std::unique_ptr<term> possWorld_createExpressionForOneVariable(int s, int v, int a, int noOfMemberOfSig,
                                                               const equivalenceClass& groups,
                                                               const std::vector<groupWorlds>& worlds);
// All S * a equations, equation v + a*s for x(s, v); the per-group worlds and
// weights go to `worlds`.
std::vector<std::unique_ptr<term>> possWorld_createExpressionForAllVariable(std::vector<groupWorlds>& worlds, int a,
                                                                            const equivalenceClass& groups,
                                                                            const sigGroup& signatures,
                                                                            const std::vector<int>& tupleMap);

namespace possWorldDetail {

// Places value `depth` on every subset of `free` (positions, ascending) in
// ascending lexicographic order, the values after it on the rest.
template <typename Visit>
void placeValue(int depth, const std::vector<int>& counts, int noOfValue, const std::vector<int>& free,
                std::vector<int>& world, Visit& visit) {
  if (depth >= noOfValue) return;
  const int n = static_cast<int>(free.size());
  const int k = counts[depth];
  if (k == 0) {
    placeValue(depth + 1, counts, noOfValue, free, world, visit);
    return;
  }
  if (k == n) {
    for (int p : free) world[p] = depth;
    visit(static_cast<const int*>(world.data()));
    return;
  }
  if (k > n) return;
  std::vector<int> subset(k), rest;
  rest.reserve(n - k);
  for (int i = 0; i < k; ++i) subset[i] = i;
  for (;;) {
    rest.clear();
    for (int i = 0, j = 0; i < n; ++i) {
      if (j < k && subset[j] == i) {
        world[free[i]] = depth;
        ++j;
      } else {
        rest.push_back(free[i]);
      }
    }
    placeValue(depth + 1, counts, noOfValue, rest, world, visit);
    int i = k - 1;
    while (i >= 0 && subset[i] == n - k + i) --i;
    if (i < 0) return;
    ++subset[i];
    for (int j = i + 1; j < k; ++j) subset[j] = subset[j - 1] + 1;
  }
}

}  // namespace possWorldDetail

template <typename Visit>
void possWorld_forEachWorld(const std::vector<int>& counts, int noOfValue, int n, Visit&& visit) {
  std::vector<int> free(n), world(n, -1);
  for (int p = 0; p < n; ++p) free[p] = p;
  possWorldDetail::placeValue(0, counts, noOfValue, free, world, visit);
}
