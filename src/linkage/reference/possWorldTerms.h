// Reference only: no run mode uses this; the tests check the run's world enumeration and flat system against it.
#pragma once

// The possible worlds of a group built as lists, and the equation trees over
// them: the literal form of a signature set's system, which the run lays out
// flat (compiledSystem.h) without building either.

#include <memory>
#include <vector>

#include "linkage/possWorld.h"
#include "linkage/reference/term.h"
#include "model/equivalence.h"
#include "signature/signature.h"

// A world: per member position, the value given to it.
using possWorld = std::vector<int>;

// All k-element subsets of 0 .. n-1, each ascending, in ascending
// lexicographic order; none for k = 0 or k > n.
std::vector<std::vector<int>> possWorld_createAllPossPositionForOneValue(int k, int n);
// All distinct arrangements over n positions of the values depth ..
// noOfValue - 1, value i appearing counts[i] times; value `depth` is placed
// first, subset by subset, the rest filled recursively in position order.
std::vector<possWorld> possWorld_createAllPossPositionForAllValue(int depth, const std::vector<int>& counts,
                                                                  int noOfValue, int n);
// 1 when every member has the same sigNo (also for an empty group).
int possWorld_isAllHaveSameSig(const equivalenceTuple& group);
// The group's worlds: none when every member has the same sigNo.
std::vector<possWorld> possWorld_createAllPossWorldFromOneEqClass(const equivalenceTuple& group, int a);
// The weight of one world as a monomial (possWorld_fillMonomial).
worldMonomial possWorld_createMonomialFromOnePossWorld(const equivalenceTuple& group, const possWorld& world, int a,
                                                       const std::vector<int>& tupleMap);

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
