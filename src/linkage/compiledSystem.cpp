#include "linkage/compiledSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "linkage/closedForm.h"
#include "services/runtime.h"
#include "services/textFormat.h"

namespace {

float factorValue(float x, int power) {
  float r = 1.0f;
  for (int i = 0; i < power; ++i) r = r * x;
  return r;
}

bool allHaveSameSignature(const equivalenceTuple& group, const std::vector<int>& tupleMap) {
  for (int p = 1; p < group.noOfMember(); ++p)
    if (tupleMap[group.member[p]] != tupleMap[group.member[0]]) return false;
  return true;
}

// A product folded left to right: the coefficient (if present) first.
float monomialValue(const worldMonomial& m, const float* x) {
  size_t i = 0;
  float acc;
  if (m.hasCoefficient) {
    acc = m.coefficient;
  } else {
    acc = factorValue(x[m.var[0]], m.power[0]);
    i = 1;
  }
  for (; i < m.var.size(); ++i) acc = acc * factorValue(x[m.var[i]], m.power[i]);
  return acc;
}

}  // namespace

// One group's worlds while it is laid out: their weights as monomials, per
// world the values given to the first member of every held signature, and the
// group's quotient entries.
struct compiledSystem::groupScratch {
  std::vector<float> coefficient;   // 1.0 for a world without one: its bits tell both
  std::vector<int> factorStart{0};  // per world, and one more
  std::vector<int> factorVar, factorPower;
  std::vector<int> firstValue;  // [k * held + h]
  std::vector<int> entryRow, entryMemberCount;
  std::vector<int> matchStart{0}, matchList;
  worldMonomial monomial;  // the world being added

  int worldCount() const { return static_cast<int>(coefficient.size()); }
  int entryCount() const { return static_cast<int>(entryRow.size()); }
  void clear() {
    coefficient.clear();
    factorStart.assign(1, 0);
    factorVar.clear();
    factorPower.clear();
    firstValue.clear();
    entryRow.clear();
    entryMemberCount.clear();
    matchStart.assign(1, 0);
    matchList.clear();
  }
  // The weight of one world, as possWorld_fillMonomial forms it.
  void addWorld(const equivalenceTuple& group, const int* world, int a, const std::vector<int>& tupleMap) {
    possWorld_fillMonomial(group, world, a, tupleMap, monomial);
    coefficient.push_back(monomial.coefficient);
    factorVar.insert(factorVar.end(), monomial.var.begin(), monomial.var.end());
    factorPower.insert(factorPower.end(), monomial.power.begin(), monomial.power.end());
    factorStart.push_back(static_cast<int>(factorVar.size()));
  }
  // Identical hashes are compared in full (sameStructure).
  uint64_t hash() const {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint32_t v) {
      for (int i = 0; i < 4; ++i, v >>= 8) h = (h ^ (v & 0xffu)) * 1099511628211ull;
    };
    for (int k = 0; k < worldCount(); ++k) {
      uint32_t bits;
      std::memcpy(&bits, &coefficient[k], sizeof bits);
      mix(bits);
      for (int f = factorStart[k]; f < factorStart[k + 1]; ++f) {
        mix(static_cast<uint32_t>(factorVar[f]));
        mix(static_cast<uint32_t>(factorPower[f]));
      }
      mix(0xffffffffu);
    }
    for (int e = 0; e < entryCount(); ++e) {
      mix(static_cast<uint32_t>(entryRow[e]));
      mix(static_cast<uint32_t>(entryMemberCount[e]));
      for (int i = matchStart[e]; i < matchStart[e + 1]; ++i) mix(static_cast<uint32_t>(matchList[i]));
      mix(0xffffffffu);
    }
    return h;
  }
};

// A distinct group shape in closed form. Entry e = 2h + v is the term of
// x(held[h], v), scaled by the signature's member count; its derivatives are
// taken with respect to the variables 2 held[h'] + w, ascending.
struct compiledSystem::closedStructure {
  closedFormShape shape;
  size_t valueOffset = 0, derivativeOffset = 0;
  int entryCount() const { return 2 * static_cast<int>(shape.held.size()); }
};

compiledSystem::compiledSystem(const equivalenceClass& groups, const sigGroup& signatures,
                               const std::vector<int>& tupleMap, int a, const linkageBudget& budget,
                               const std::string& setName)
    : groups_(groups), tupleMap_(tupleMap), n_(signatures.count() * a), a_(a) {
  const int noOfGroup = groups.noOfEqTuple();
  groupKind_.assign(noOfGroup, groupKind::noWorlds);
  closedGroupStructure_.assign(noOfGroup, -1);
  // Work units so far: the Jacobian's n² entries, then every group's worlds
  // and structures as they are laid out.
  long long units = static_cast<long long>(n_) * n_;
  std::vector<double> worldCount(noOfGroup, 0.0);
  if (!countWorlds(budget, setName, units, worldCount)) return;
  if (!layOutEquations(signatures, budget, setName, units, worldCount)) return;
  allocateValues();
}

bool compiledSystem::countWorlds(const linkageBudget& budget, const std::string& setName, long long& units,
                                 std::vector<double>& worldCount) {
  const int a = a_;
  const int noOfGroup = groups_.noOfEqTuple();
  std::vector<int> highest(n_, 0), held, carrying;
  for (int g = 0; g < noOfGroup; ++g) {
    const equivalenceTuple& group = groups_.eqTuple[g];
    const int size = group.noOfMember();
    if (allHaveSameSignature(group, tupleMap_)) continue;
    const double count = possWorld_countWorlds(group.noOfEachSen, a, size);
    // Negated, so that a count beyond the double range (infinite, or the NaN
    // of an infinite numerator over an infinite denominator) is over the budget too.
    const bool overBudget = !(count * size <= static_cast<double>(budget.limit - units));
    // Groups to evaluate in closed form: two sensitive values and two or more worlds.
    if (a == 2 && !(count < 2) && (overBudget || budget.closedFormForAll)) {
      groupKind_[g] = groupKind::closedForm;
      continue;
    }
    if (overBudget) {
      std::string counts;
      for (int v = 0; v < a; ++v) counts += (v ? " and " : "") + std::to_string(group.noOfEachSen[v]);
      const std::string worlds = std::isfinite(count) ? formatText("%.0f", count) : std::string("more than 1e308");
      error_ = formatText(
          "Linkage analysis stopped: signature set %s, group %d (%d members, value counts %s) has %s possible "
          "worlds, beyond the work budget of %lld (MICROANON_LINKAGE_BUDGET raises it).\n",
          setName.c_str(), g, size, counts.c_str(), worlds.c_str(), budget.limit);
      return false;
    }
    // Within the budget the count is an integer well inside the double range.
    groupKind_[g] = groupKind::enumerated;
    worldCount[g] = std::round(count);
    units += static_cast<long long>(worldCount[g]) * size;
    if (worldCount[g] < 2) continue;
    // The power of x(s, v) in a world is the number of members with
    // signature s given v: at most m(s) and at most the count of v.
    possWorld_heldSignatures(group, tupleMap_, held, carrying);
    for (size_t h = 0; h < held.size(); ++h)
      for (int v = 0; v < a; ++v) {
        int& most = highest[v + a * held[h]];
        most = std::max(most, std::min(carrying[h], group.noOfEachSen[v]));
      }
  }
  // Each variable's powers 0 .. its highest power in a weight.
  powerStart_.assign(1, 0);
  for (int v = 0; v < n_; ++v) powerStart_.push_back(powerStart_.back() + highest[v] + 1);
  powerTable_.resize(powerStart_.back());
  return true;
}

bool compiledSystem::layOutEquations(const sigGroup& signatures, const linkageBudget& budget,
                                     const std::string& setName, long long& units,
                                     const std::vector<double>& worldCount) {
  const int a = a_;
  const int noOfGroup = groups_.noOfEqTuple();
  noOfMemberOfSig_.resize(signatures.count());
  for (int s = 0; s < signatures.count(); ++s)
    noOfMemberOfSig_[s] = static_cast<float>(signatures.items[s].noOfMember());
  equationOperands_.resize(n_);
  worldFactorStart_.assign(1, 0);
  matchStart_.assign(1, 0);
  std::unordered_map<std::string, int> closedIndex;
  size_t closedValueTotal = 0, closedDerivativeTotal = 0;
  // Structures by hash; structures of equal hash are chained through `nextOfHash`.
  std::unordered_map<uint64_t, int> firstOfHash;
  std::vector<int> nextOfHash;
  groupScratch scratch;
  // (row, constant) or (row, entry) per (signature, value), in equation order.
  struct slot {
    int row;
    float constant;
    int entry;
  };
  std::vector<slot> slots;
  std::vector<int> held, first, carrying;
  for (int g = 0; g < noOfGroup; ++g) {
    const equivalenceTuple& group = groups_.eqTuple[g];
    const int size = group.noOfMember();
    possWorld_heldSignatures(group, tupleMap_, held, carrying);
    // A closed-form group adds one quotient operand per (held signature, value).
    auto addClosedForm = [&]() {
      groupKind_[g] = groupKind::closedForm;
      closedFormShape shape = closedForm_shape(group, tupleMap_);
      const auto [it, inserted] =
          closedIndex.emplace(closedForm_key(shape), static_cast<int>(closedStructures_.size()));
      if (inserted) {
        closedStructure cs{std::move(shape)};
        cs.valueOffset = closedValueTotal;
        cs.derivativeOffset = closedDerivativeTotal;
        closedValueTotal += cs.entryCount();
        closedDerivativeTotal += static_cast<size_t>(cs.entryCount()) * cs.entryCount();
        closedStructures_.push_back(std::move(cs));
      }
      const int structure = it->second;
      closedGroupStructure_[g] = structure;
      closedFormGroups_.push_back(g);
      quotientGroups_.push_back(quotientGroup{structure, true, false});
      const int valueOffset = static_cast<int>(closedStructures_[structure].valueOffset);
      for (size_t h = 0; h < held.size(); ++h)
        for (int v = 0; v < 2; ++v)
          equationOperands_[v + 2 * held[h]].push_back(operand{-2 - (valueOffset + static_cast<int>(2 * h) + v), 0.0f});
    };
    if (groupKind_[g] == groupKind::closedForm) {
      addClosedForm();
      continue;
    }
    const double noOfWorlds = worldCount[g];
    // The first member of every held signature.
    first.assign(held.size(), -1);
    for (int p = 0; p < size; ++p) {
      const int s = tupleMap_[group.member[p]];
      if (s == -1) continue;
      const size_t h = std::lower_bound(held.begin(), held.end(), s) - held.begin();
      if (first[h] < 0) first[h] = p;
    }
    scratch.clear();
    if (noOfWorlds >= 2) {
      possWorld_forEachWorld(group.noOfEachSen, a, size, [&](const int* world) {
        scratch.addWorld(group, world, a, tupleMap_);
        for (int p : first) scratch.firstValue.push_back(world[p]);
      });
    }
    slots.clear();
    const int noOfHeld = static_cast<int>(held.size());
    for (int h = 0; h < noOfHeld; ++h) {
      const int m = carrying[h];
      for (int v = 0; v < a; ++v) {
        const int row = v + a * held[h];
        float constant = 0.0f;
        if (groupKind_[g] == groupKind::noWorlds) {
          constant = static_cast<float>(group.noOfEachSen[v]) / static_cast<float>(size);
        } else if (noOfWorlds < 2) {
          constant = group.senValue[0].value == v ? 1.0f : 0.0f;
        } else {
          const size_t matchBegin = scratch.matchList.size();
          for (int k = 0; k < scratch.worldCount(); ++k)
            if (scratch.firstValue[static_cast<size_t>(k) * noOfHeld + h] == v) scratch.matchList.push_back(k);
          if (scratch.matchList.size() > matchBegin) {
            slots.push_back(slot{row, 0.0f, scratch.entryCount()});
            scratch.entryRow.push_back(row);
            scratch.entryMemberCount.push_back(m);
            scratch.matchStart.push_back(static_cast<int>(scratch.matchList.size()));
            continue;
          }
        }
        if (m > 1) constant = constant * m;
        slots.push_back(slot{row, constant, -1});
      }
    }
    int structure = -1;
    const int noOfEntry = scratch.entryCount();
    if (noOfEntry > 0) {
      const uint64_t hash = scratch.hash();
      const auto head = firstOfHash.find(hash);
      int found = -1;
      for (int c = head == firstOfHash.end() ? -1 : head->second; c >= 0 && found < 0; c = nextOfHash[c])
        if (sameStructure(structures_[c], scratch)) found = c;
      const long long noOfWorld = scratch.worldCount();
      if (a == 2) {
        // The enumerated structure's work, as counted below; beyond the
        // budget the group goes to the closed form instead. With two values
        // and two or more worlds its weights hold both variables of every
        // signature it holds.
        const long long noOfVar = 2 * static_cast<long long>(noOfHeld);
        long long cost = noOfEntry * noOfVar;
        if (found < 0) cost += noOfWorld * noOfVar * (1 + noOfEntry);
        if (units + cost > budget.limit) {
          addClosedForm();
          continue;
        }
      }
      if (found < 0) {
        found = static_cast<int>(structures_.size());
        nextOfHash.push_back(head == firstOfHash.end() ? -1 : head->second);
        firstOfHash[hash] = found;
        addStructure(scratch);
        units += noOfWorld * structures_.back().varCount * (1 + noOfEntry);
      }
      structure = found;
      quotientGroups_.push_back(quotientGroup{structure, false, structures_[structure].uses == 0});
      ++structures_[structure].uses;
      units += static_cast<long long>(noOfEntry) * structures_[structure].varCount;
      if (units > budget.limit) {
        error_ = formatText(
            "Linkage analysis stopped: signature set %s (%d equations) needs more than the work budget of %lld at "
            "group %d of %d (MICROANON_LINKAGE_BUDGET raises it).\n",
            setName.c_str(), n_, budget.limit, g, noOfGroup);
        return false;
      }
    }
    for (const slot& sl : slots)
      equationOperands_[sl.row].push_back(
          operand{sl.entry < 0 ? -1 : structures_[structure].entryBegin + sl.entry, sl.constant});
  }
  // A worker holds its set's system for all its iterations: no growth slack is kept.
  for (auto* v : {&worldFactorStart_, &structureVar_, &entryRow_, &entryMemberCount_, &matchStart_, &matchList_})
    v->shrink_to_fit();
  worldCoefficient_.shrink_to_fit();
  factors_.shrink_to_fit();
  structures_.shrink_to_fit();
  for (std::vector<operand>& ops : equationOperands_) ops.shrink_to_fit();
  return true;
}

bool compiledSystem::sameStructure(const structure& st, const groupScratch& s) const {
  if (st.worldCount != s.worldCount() || st.entryCount != s.entryCount()) return false;
  for (int k = 0; k < st.worldCount; ++k) {
    const int wi = st.worldBegin + k;
    // A coefficient is present exactly when it differs from 1.0: its bits decide both.
    if (std::memcmp(&worldCoefficient_[wi], &s.coefficient[k], sizeof(float)) != 0) return false;
    const int fb = worldFactorStart_[wi], noOfFactor = worldFactorStart_[wi + 1] - fb;
    if (noOfFactor != s.factorStart[k + 1] - s.factorStart[k]) return false;
    // A slot stands for the variable and its power together.
    for (int f = 0; f < noOfFactor; ++f) {
      const int f2 = s.factorStart[k] + f;
      if (factors_[fb + f].slot != powerStart_[s.factorVar[f2]] + s.factorPower[f2]) return false;
    }
  }
  for (int e = 0; e < st.entryCount; ++e) {
    const int ei = st.entryBegin + e;
    if (entryRow_[ei] != s.entryRow[e] || entryMemberCount_[ei] != s.entryMemberCount[e]) return false;
    const int mb = matchStart_[ei], noOfMatch = matchStart_[ei + 1] - mb;
    if (noOfMatch != s.matchStart[e + 1] - s.matchStart[e]) return false;
    if (!std::equal(matchList_.begin() + mb, matchList_.begin() + mb + noOfMatch,
                    s.matchList.begin() + s.matchStart[e]))
      return false;
  }
  return true;
}

void compiledSystem::addStructure(const groupScratch& s) {
  structure st{};
  st.derivativeOffset = -1;
  st.worldBegin = static_cast<int>(worldCoefficient_.size());
  st.worldCount = s.worldCount();
  st.varBegin = static_cast<int>(structureVar_.size());
  std::vector<int> vars(s.factorVar);
  std::sort(vars.begin(), vars.end());
  vars.erase(std::unique(vars.begin(), vars.end()), vars.end());
  structureVar_.insert(structureVar_.end(), vars.begin(), vars.end());
  st.varCount = static_cast<int>(vars.size());
  for (int k = 0; k < s.worldCount(); ++k) {
    worldCoefficient_.push_back(s.coefficient[k]);
    for (int f = s.factorStart[k]; f < s.factorStart[k + 1]; ++f) {
      const int position = static_cast<int>(std::lower_bound(vars.begin(), vars.end(), s.factorVar[f]) - vars.begin());
      factors_.push_back(factor{powerStart_[s.factorVar[f]] + s.factorPower[f], position});
    }
    worldFactorStart_.push_back(static_cast<int>(factors_.size()));
  }
  st.entryBegin = static_cast<int>(entryRow_.size());
  st.entryCount = s.entryCount();
  for (int e = 0; e < s.entryCount(); ++e) {
    entryRow_.push_back(s.entryRow[e]);
    entryMemberCount_.push_back(s.entryMemberCount[e]);
    matchList_.insert(matchList_.end(), s.matchList.begin() + s.matchStart[e],
                      s.matchList.begin() + s.matchStart[e + 1]);
    matchStart_.push_back(static_cast<int>(matchList_.size()));
  }
  structures_.push_back(st);
}

void compiledSystem::allocateValues() {
  size_t derivativeTotal = 0;
  for (structure& st : structures_) {
    if (st.uses < 2) continue;
    st.derivativeOffset = static_cast<long long>(derivativeTotal);
    derivativeTotal += static_cast<size_t>(st.entryCount) * st.varCount;
  }
  quotientValue_.resize(entryRow_.size());
  derivativeValue_.resize(derivativeTotal);
  size_t closedTotal = 0, closedDerivativeTotal = 0;
  for (const closedStructure& cs : closedStructures_) {
    closedTotal += cs.entryCount();
    closedDerivativeTotal += static_cast<size_t>(cs.entryCount()) * cs.entryCount();
  }
  closedValue_.resize(closedTotal);
  closedDerivative_.resize(closedDerivativeTotal);
}

compiledSystem::~compiledSystem() = default;

std::size_t compiledSystem::footprint() const {
  auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
  std::size_t total = bytes(groupKind_) + bytes(noOfMemberOfSig_) + bytes(structures_) + bytes(worldCoefficient_) +
                      bytes(powerStart_) + bytes(powerTable_) + bytes(worldFactorStart_) + bytes(factors_) +
                      bytes(structureVar_) + bytes(entryRow_) + bytes(entryMemberCount_) + bytes(matchStart_) +
                      bytes(matchList_) + bytes(equationOperands_) + bytes(closedStructures_) + bytes(quotientGroups_) +
                      bytes(closedGroupStructure_) + bytes(closedFormGroups_) + bytes(quotientValue_) +
                      bytes(derivativeValue_) + bytes(closedValue_) + bytes(closedDerivative_);
  for (const std::vector<operand>& ops : equationOperands_) total += bytes(ops);
  return total;
}

void compiledSystem::memberProbabilities(int g, const float* x, std::vector<float>& out) const {
  const equivalenceTuple& group = groups_.eqTuple[g];
  const int size = group.noOfMember();
  out.clear();
  if (groupKind_[g] == groupKind::closedForm) {
    const closedFormShape& shape = closedStructures_[closedGroupStructure_[g]].shape;
    const closedFormValues values = closedForm_evaluate(shape, x, false);
    for (int t : group.member) {
      const int s = tupleMap_[t];
      for (int v = 0; v < 2; ++v) {
        const double p = s == -1 ? values.unsignedProb[v] : values.prob[2 * shape.heldIndex(s) + v];
        out.push_back(static_cast<float>(p));
      }
    }
    return;
  }
  if (groupKind_[g] != groupKind::enumerated) return;
  out.assign(static_cast<size_t>(size) * a_, 0.0f);
  float total = 0.0f;
  worldMonomial m;
  possWorld_forEachWorld(group.noOfEachSen, a_, size, [&](const int* values) {
    possWorld_fillMonomial(group, values, a_, tupleMap_, m);
    const float w = monomialValue(m, x);
    total += w;
    for (int p = 0; p < size; ++p) out[static_cast<size_t>(p) * a_ + values[p]] += w;
  });
  for (float& p : out) p = p / total;
}

void compiledSystem::evaluatePowers(const float* x) {
  for (int v = 0; v < n_; ++v) {
    float* p = powerTable_.data() + powerStart_[v];
    const int count = powerStart_[v + 1] - powerStart_[v];
    p[0] = 1.0f;
    for (int i = 1; i < count; ++i) p[i] = p[i - 1] * x[v];
  }
}

void compiledSystem::evaluateStructure(const structure& st, float* derivatives) {
  const int nw = st.worldCount;
  const float* power = powerTable_.data();
  const float* coefficient = worldCoefficient_.data() + st.worldBegin;
  const int* factorStart = worldFactorStart_.data() + st.worldBegin;
  const factor* factors = factors_.data();
  weight_.resize(nw);
  float* w = weight_.data();
  for (int k = 0; k < nw; ++k) {
    float acc = coefficient[k];
    for (int f = factorStart[k]; f < factorStart[k + 1]; ++f) acc = acc * power[factors[f].slot];
    w[k] = acc;
  }
  // The divisor: all weights, folded from the first.
  float b = w[0];
  for (int k = 1; k < nw; ++k) b = b + w[k];
  const int ne = st.entryCount;
  const int* memberCount = entryMemberCount_.data() + st.entryBegin;
  const int* matchStart = matchStart_.data() + st.entryBegin;
  const int* matchList = matchList_.data();
  numerator_.resize(ne);
  float* numerator = numerator_.data();
  float* quotient = quotientValue_.data() + st.entryBegin;
  for (int e = 0; e < ne; ++e) {
    int i = matchStart[e];
    float a = w[matchList[i]];
    for (++i; i < matchStart[e + 1]; ++i) a = a + w[matchList[i]];
    numerator[e] = a;
    float t = a / b;
    if (memberCount[e] > 1) t = static_cast<float>(memberCount[e]) * t;
    quotient[e] = t;
  }
  if (!derivatives) return;

  // Every weight's derivative by each of its variables, per factor of the
  // structure, and the divisor's derivative: the surviving terms folded in
  // world order from the first, 0.0 when none.
  const int nv = st.varCount;
  const int* vars = structureVar_.data() + st.varBegin;
  const int* powerStart = powerStart_.data();
  const int f0 = factorStart[0];
  const int noOfFactor = factorStart[nw] - f0;
  factorDerivative_.resize(noOfFactor);
  factorSurvives_.resize(noOfFactor);
  // Folds start from -0.0, which leaves the first term exactly as it is
  // (-0.0 + v is v for every v), so that the first term needs no test; a fold
  // that took no term is 0.0, as its flag tells afterwards.
  divisorDerivative_.assign(nv, -0.0f);
  divisorStarted_.assign(nv, 0);
  float* dw = factorDerivative_.data();
  int* survives = factorSurvives_.data();
  float* bp = divisorDerivative_.data();
  int* bpStarted = divisorStarted_.data();
  for (int k = 0; k < nw; ++k) {
    const int fb = factorStart[k], fe = factorStart[k + 1];
    for (int j = fb; j < fe; ++j) {
      const int q = factors[j].position;
      const int exponent = factors[j].slot - powerStart[vars[q]];
      float acc = coefficient[k];
      if (exponent != 1) acc = static_cast<float>(exponent) * acc;
      // The constant 0.0 (the variable's own factor alone, at power 1) is left out.
      survives[j - f0] = !(fe - fb == 1 && exponent == 1 && acc == 0.0f) ? 1 : 0;
      if (!survives[j - f0]) continue;
      for (int f = fb; f < fe; ++f) acc = acc * power[factors[f].slot - (f == j ? 1 : 0)];
      dw[j - f0] = acc;
      bp[q] = bp[q] + acc;
      bpStarted[q] = 1;
    }
  }
  // Per entry, the derivative of its numerator likewise over its matching worlds.
  const size_t terms = static_cast<size_t>(ne) * nv;
  for (int q = 0; q < nv; ++q)
    if (!bpStarted[q]) bp[q] = 0.0f;
  partial_.assign(terms, -0.0f);
  partialStarted_.assign(terms, 0);
  for (int e = 0; e < ne; ++e) {
    float* ap = partial_.data() + static_cast<size_t>(e) * nv;
    int* started = partialStarted_.data() + static_cast<size_t>(e) * nv;
    for (int i = matchStart[e]; i < matchStart[e + 1]; ++i) {
      const int k = matchList[i];
      for (int j = factorStart[k] - f0; j < factorStart[k + 1] - f0; ++j) {
        if (!survives[j]) continue;
        const int q = factors[f0 + j].position;
        ap[q] = ap[q] + dw[j];
        started[q] = 1;
      }
    }
  }
  for (size_t i = 0; i < terms; ++i)
    if (!partialStarted_[i]) partial_[i] = 0.0f;
  // (B A' - A B') / B^2, scaled by the member count.
  const float d = b * b;  // (1.0f * B) * B: the divisor squared
  for (int e = 0; e < ne; ++e) {
    const float a = numerator[e];
    const float* ap = partial_.data() + static_cast<size_t>(e) * nv;
    float* out = derivatives + static_cast<size_t>(e) * nv;
    for (int q = 0; q < nv; ++q) {
      const float p = b * ap[q];
      const float qq = a * bp[q];
      out[q] = p - qq;
    }
  }
  for (size_t i = 0; i < terms; ++i) derivatives[i] = derivatives[i] / d;
  for (int e = 0; e < ne; ++e) {
    if (memberCount[e] <= 1) continue;
    const float count = static_cast<float>(memberCount[e]);
    float* out = derivatives + static_cast<size_t>(e) * nv;
    for (int q = 0; q < nv; ++q) out[q] = count * out[q];
  }
}

void compiledSystem::evaluateClosedForm(const float* x, bool derivatives) {
  // Closed-form terms: each scaled by its signature's member count in double
  // and rounded once, where the enumeration's quotient is rounded.
  for (const closedStructure& cs : closedStructures_) {
    const closedFormValues values = closedForm_evaluate(cs.shape, x, derivatives);
    const int ne = cs.entryCount();
    for (int e = 0; e < ne; ++e) {
      const double m = cs.shape.count[e / 2];
      closedValue_[cs.valueOffset + e] = static_cast<float>(m * values.prob[e]);
      if (!derivatives) continue;
      float* out = closedDerivative_.data() + cs.derivativeOffset + static_cast<size_t>(e) * ne;
      for (int q = 0; q < ne; ++q) out[q] = static_cast<float>(m * values.derivative[static_cast<size_t>(e) * ne + q]);
    }
  }
}

void compiledSystem::evaluateF(const float* x, float* f) {
  // The solver asks for F at the point of the Jacobian just evaluated.
  const bool same = lastPoint_.size() == static_cast<size_t>(n_) && n_ > 0 &&
                    std::memcmp(lastPoint_.data(), x, sizeof(float) * n_) == 0;
  if (!same) {
    evaluatePowers(x);
    for (const structure& st : structures_) evaluateStructure(st, nullptr);
    evaluateClosedForm(x, false);
    lastPoint_.assign(x, x + n_);
  }
  for (int i = 0; i < n_; ++i) {
    const int s = i / a_;
    float acc = noOfMemberOfSig_[s] * x[i];
    for (const operand& o : equationOperands_[i])
      acc = acc - (o.index >= 0 ? quotientValue_[o.index] : o.index == -1 ? o.constant : closedValue_[-2 - o.index]);
    f[i] = acc;
  }
}

void compiledSystem::evaluateJacobian(const float* x, float* j) {
  evaluatePowers(x);
  evaluateClosedForm(x, true);
  std::fill(j, j + static_cast<size_t>(n_) * n_, 0.0f);
  // d (N(s) x_i) / d x_i is the constant N(s); a term 0.0 when N(s) is 0.
  for (int i = 0; i < n_; ++i) j[static_cast<size_t>(i) * n_ + i] = noOfMemberOfSig_[i / a_];
  // Every entry subtracts its groups' terms in group order (a first term with
  // a minus sign starts from 0.0, as the sum of the trees does). A structure
  // is evaluated at its first group; a shared one keeps its terms for the
  // others.
  for (const quotientGroup& qg : quotientGroups_) {
    if (qg.closed) {
      const closedStructure& cs = closedStructures_[qg.structure];
      const int ne = cs.entryCount();
      const float* values = closedDerivative_.data() + cs.derivativeOffset;
      for (int e = 0; e < ne; ++e) {
        float* row = j + static_cast<size_t>(e % 2 + 2 * cs.shape.held[e / 2]) * n_;
        for (int q = 0; q < ne; ++q) {
          const int var = q % 2 + 2 * cs.shape.held[q / 2];
          row[var] = row[var] - values[e * ne + q];
        }
      }
      continue;
    }
    const structure& st = structures_[qg.structure];
    const int nv = st.varCount;
    float* values;
    if (st.derivativeOffset >= 0) {
      values = derivativeValue_.data() + st.derivativeOffset;
    } else {
      derivative_.resize(static_cast<size_t>(st.entryCount) * nv);
      values = derivative_.data();
    }
    if (qg.firstUse) evaluateStructure(st, values);
    const int* vars = structureVar_.data() + st.varBegin;
    for (int e = 0; e < st.entryCount; ++e) {
      float* row = j + static_cast<size_t>(entryRow_[st.entryBegin + e]) * n_;
      for (int q = 0; q < nv; ++q) row[vars[q]] = row[vars[q]] - values[e * nv + q];
    }
  }
  lastPoint_.assign(x, x + n_);
}

newtonResult compiledNewton(compiledSystem& system, const std::vector<float>& x0, helperPool* helpers) {
  FILE* out = progressStream();
  std::fprintf(out, "Creating the matrix expression...\n");
  const int n = system.size();
  for (int i = 0; i < n; ++i) std::fprintf(out, "  For the %d-th expression (of %d terms)...\n", i, n);
  return newton_solve(system, x0, helpers);
}
