// Reference only: no run mode uses this; the tests check the run's world enumeration and flat system against it.
#include "linkage/reference/possWorldTerms.h"

#include <algorithm>

std::vector<std::vector<int>> possWorld_createAllPossPositionForOneValue(int k, int n) {
  std::vector<std::vector<int>> out;
  if (k <= 0 || k > n) return out;
  // Ascending lexicographic order, the order of the recursive construction.
  std::vector<int> s(k);
  for (int i = 0; i < k; ++i) s[i] = i;
  for (;;) {
    out.push_back(s);
    int i = k - 1;
    while (i >= 0 && s[i] == n - k + i) --i;
    if (i < 0) break;
    ++s[i];
    for (int j = i + 1; j < k; ++j) s[j] = s[j - 1] + 1;
  }
  return out;
}

std::vector<possWorld> possWorld_createAllPossPositionForAllValue(int depth, const std::vector<int>& counts,
                                                                  int noOfValue, int n) {
  std::vector<possWorld> out;
  if (depth >= noOfValue) return out;
  if (counts[depth] == 0) return possWorld_createAllPossPositionForAllValue(depth + 1, counts, noOfValue, n);
  if (counts[depth] == n) {
    out.emplace_back(n, depth);
    return out;
  }
  const std::vector<possWorld> inner =
      possWorld_createAllPossPositionForAllValue(depth + 1, counts, noOfValue, n - counts[depth]);
  for (const std::vector<int>& subset : possWorld_createAllPossPositionForOneValue(counts[depth], n)) {
    possWorld base(n, -1);
    for (int p : subset) base[p] = depth;
    std::vector<int> rest;
    for (int p = 0; p < n; ++p)
      if (base[p] < 0) rest.push_back(p);
    for (const possWorld& w : inner) {
      possWorld world = base;
      for (size_t r = 0; r < rest.size(); ++r) world[rest[r]] = w[r];
      out.push_back(std::move(world));
    }
  }
  return out;
}

int possWorld_isAllHaveSameSig(const equivalenceTuple& group) {
  for (size_t i = 1; i < group.sigNo.size(); ++i)
    if (group.sigNo[i] != group.sigNo[0]) return 0;
  return 1;
}

std::vector<possWorld> possWorld_createAllPossWorldFromOneEqClass(const equivalenceTuple& group, int a) {
  if (possWorld_isAllHaveSameSig(group)) return {};
  return possWorld_createAllPossPositionForAllValue(0, group.noOfEachSen, a, group.noOfMember());
}

worldMonomial possWorld_createMonomialFromOnePossWorld(const equivalenceTuple& group, const possWorld& world, int a,
                                                       const std::vector<int>& tupleMap) {
  worldMonomial m;
  possWorld_fillMonomial(group, world.data(), a, tupleMap, m);
  return m;
}

std::unique_ptr<term> possWorld_createOneTermFromOnePossWorld(const equivalenceTuple& group, const possWorld& world,
                                                              int a, const std::vector<int>& tupleMap) {
  const worldMonomial m = possWorld_createMonomialFromOnePossWorld(group, world, a, tupleMap);
  std::vector<std::unique_ptr<term>> factors;
  if (m.hasCoefficient) factors.push_back(makeConstant(m.coefficient));
  for (size_t i = 0; i < m.var.size(); ++i) factors.push_back(makeVariable(m.var[i], m.power[i]));
  // A product of a single variable is that literal itself.
  if (factors.size() == 1 && !m.hasCoefficient) return std::move(factors[0]);
  return makeUniformOperation(std::move(factors), TERM_OP_MUL);
}

std::vector<std::unique_ptr<term>> possWorld_createAllTermFromAllPossWorld(const equivalenceTuple& group,
                                                                           const std::vector<possWorld>& worlds, int a,
                                                                           const std::vector<int>& tupleMap) {
  std::vector<std::unique_ptr<term>> terms;
  for (const possWorld& w : worlds) terms.push_back(possWorld_createOneTermFromOnePossWorld(group, w, a, tupleMap));
  return terms;
}

namespace {
std::unique_ptr<term> sumOfCopies(const std::vector<const term*>& terms) {
  if (terms.empty()) return nullptr;
  if (terms.size() == 1) return term_clone(terms[0]);
  std::vector<std::unique_ptr<term>> copies;
  for (const term* t : terms) copies.push_back(term_clone(t));
  return makeUniformOperation(std::move(copies), TERM_OP_ADD);
}

int firstMemberWithSig(const equivalenceTuple& group, int s) {
  for (int p = 0; p < group.noOfMember(); ++p)
    if (group.sigNo[p] == s) return p;
  return -1;
}
}  // namespace

std::unique_ptr<term> possWorld_createDivisor(const std::vector<std::unique_ptr<term>>& terms) {
  std::vector<const term*> all;
  for (const auto& t : terms) all.push_back(t.get());
  return sumOfCopies(all);
}

std::unique_ptr<term> createAllTermForProbLinkageWithOneEqTuple(const equivalenceTuple& group,
                                                                const std::vector<std::unique_ptr<term>>& weights,
                                                                const std::vector<possWorld>& worlds, int s, int v) {
  const int p = firstMemberWithSig(group, s);
  if (worlds.empty())
    return makeConstant(static_cast<float>(group.noOfEachSen[v]) / static_cast<float>(group.noOfMember()));
  if (worlds.size() == 1) return makeConstant(group.senValue[0].value == v ? 1.0f : 0.0f);
  std::vector<const term*> matching;
  for (size_t k = 0; k < worlds.size(); ++k)
    if (worlds[k][p] == v) matching.push_back(weights[k].get());
  if (matching.empty()) return makeConstant(0.0f);
  return makeUniformOperation(termList(sumOfCopies(matching), possWorld_createDivisor(weights)), TERM_OP_DIV);
}

int possWorld_findNoOfMatchInOneEqClass(const equivalenceTuple& group, int s) {
  return static_cast<int>(std::count(group.sigNo.begin(), group.sigNo.end(), s));
}

std::unique_ptr<term> createProbLinkTermWithMultiplyCount(const equivalenceTuple& group, std::unique_ptr<term> t,
                                                          int s) {
  const int m = possWorld_findNoOfMatchInOneEqClass(group, s);
  if (m == 0) return makeConstant(0.0f);
  if (m == 1) return t;
  if (literal* lit = term_getLiteral(t.get()); lit && lit->isConstant) {
    lit->value = lit->value * m;
    return t;
  }
  if (t->noOfOperand() > 1) {
    if (literal* first = term_getLiteral(t->operand[0].get()); first && first->isConstant) {
      first->value = first->value * m;
      return t;
    }
  }
  return makeUniformOperation(termList(makeConstant(static_cast<float>(m)), std::move(t)), TERM_OP_MUL);
}

std::unique_ptr<term> possWorld_createExpressionForOneVariable(int s, int v, int a, int noOfMemberOfSig,
                                                               const equivalenceClass& groups,
                                                               const std::vector<groupWorlds>& worlds) {
  const std::vector<int> holding = sig_findEqClassWithSignature(groups, s);
  auto own = makeUniformOperation(
      termList(makeConstant(static_cast<float>(noOfMemberOfSig)), makeVariable(v + a * s, 1)), TERM_OP_MUL);
  if (holding.empty()) return own;
  std::vector<std::unique_ptr<term>> operands;
  operands.push_back(std::move(own));
  for (int g : holding) {
    const equivalenceTuple& group = groups.eqTuple[g];
    auto p = createAllTermForProbLinkageWithOneEqTuple(group, worlds[g].possWorldTerm, worlds[g].allPossWorld, s, v);
    operands.push_back(createProbLinkTermWithMultiplyCount(group, std::move(p), s));
  }
  return makeUniformOperation(std::move(operands), TERM_OP_SUB);
}

std::vector<std::unique_ptr<term>> possWorld_createExpressionForAllVariable(std::vector<groupWorlds>& worlds, int a,
                                                                            const equivalenceClass& groups,
                                                                            const sigGroup& signatures,
                                                                            const std::vector<int>& tupleMap) {
  worlds.clear();
  worlds.resize(groups.noOfEqTuple());
  for (int g = 0; g < groups.noOfEqTuple(); ++g) {
    worlds[g].allPossWorld = possWorld_createAllPossWorldFromOneEqClass(groups.eqTuple[g], a);
    worlds[g].possWorldTerm =
        possWorld_createAllTermFromAllPossWorld(groups.eqTuple[g], worlds[g].allPossWorld, a, tupleMap);
  }
  std::vector<std::unique_ptr<term>> equations;
  for (int s = 0; s < signatures.count(); ++s)
    for (int v = 0; v < a; ++v)
      equations.push_back(
          possWorld_createExpressionForOneVariable(s, v, a, signatures.items[s].noOfMember(), groups, worlds));
  return equations;
}
