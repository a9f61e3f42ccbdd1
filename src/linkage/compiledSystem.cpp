#include "linkage/compiledSystem.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "linkage/closedForm.h"
#include "setup/runtime.h"
#include "setup/textFormat.h"

namespace {

float factorValue(float x, int power) {
  float r = 1.0f;
  for (int i = 0; i < power; ++i) r = r * x;
  return r;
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

void appendInt(std::string& key, int v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); }
void appendFloat(std::string& key, float v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); }

}  // namespace

// The distinct structure of a group with two or more worlds, in flat arrays.
//
// Weights: products folded left to right (coefficient first when present).
// Derivative of weight k by variable vars[q], as the product rule builds it:
// the coefficient (times the exponent of the variable), then the other
// factors, the variable's own factor with its power lowered (dropped at power
// 1). A derivative that is the constant 0.0, or a weight without the variable,
// counts as zero in a sum and is left out of it ("survives" is false).
struct compiledGroup {
  int worldCount = 0;
  std::vector<char> weightHasCoefficient;
  std::vector<float> weightCoefficient;
  std::vector<int> weightStart;  // worldCount + 1 offsets into weightVar / weightPower
  std::vector<int> weightVar, weightPower;

  std::vector<int> vars;  // variables of its weights, ascending
  // [q * worldCount + k]
  std::vector<char> derivativeSurvives, derivativeConstantOnly;
  std::vector<float> derivativeCoefficient;
  std::vector<int> derivativeStart;  // offsets into derivativeVar / derivativePower (one more entry)
  std::vector<int> derivativeVar, derivativePower;
  std::vector<int> survivingStart, survivingList;  // per q: the surviving worlds, in order

  // Quotient terms: per entry the equation row, its scaling and its matching
  // worlds; per (entry, q) the matching worlds whose derivative survives.
  std::vector<int> entryRow;
  std::vector<char> entryScaled;
  std::vector<float> entryCount;
  std::vector<int> matchingStart, matchingList;
  std::vector<int> partStart, partList;  // index e * vars.size() + q

  // Where the values of this structure sit in the per-point arrays.
  size_t weightOffset = 0, quotientOffset = 0, derivativeOffset = 0;

  int entryCountTotal() const { return static_cast<int>(entryRow.size()); }
};

// A distinct group shape in closed form. Entry e = 2h + v is the term of
// x(held[h], v), scaled by the signature's member count; its derivatives are
// taken with respect to the variables 2 held[h'] + w, ascending.
struct compiledSystem::closedStructure {
  closedFormShape shape;
  size_t valueOffset = 0, derivativeOffset = 0;
  int entryCount() const { return 2 * static_cast<int>(shape.held.size()); }
};

linkageBudget linkageBudget::fromEnvironment() {
  linkageBudget b{defaultLimit};
  if (const char* env = std::getenv("MICROANON_LINKAGE_BUDGET")) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(env, &end, 10);
    if (end != env && *end == '\0' && errno == 0 && v > b.limit) b.limit = v;
  }
  return b;
}

namespace {

// One quotient entry of a group while it is laid out.
struct pendingEntry {
  int row;
  int count;
  std::vector<int> matching;
};

compiledGroup buildStructure(const std::vector<worldMonomial>& weights, const std::vector<pendingEntry>& entries) {
  compiledGroup cg;
  const int w = static_cast<int>(weights.size());
  cg.worldCount = w;
  cg.weightStart.push_back(0);
  for (const worldMonomial& m : weights) {
    cg.weightHasCoefficient.push_back(m.hasCoefficient ? 1 : 0);
    cg.weightCoefficient.push_back(m.coefficient);
    cg.weightVar.insert(cg.weightVar.end(), m.var.begin(), m.var.end());
    cg.weightPower.insert(cg.weightPower.end(), m.power.begin(), m.power.end());
    cg.weightStart.push_back(static_cast<int>(cg.weightVar.size()));
    for (int var : m.var)
      if (std::find(cg.vars.begin(), cg.vars.end(), var) == cg.vars.end()) cg.vars.push_back(var);
  }
  std::sort(cg.vars.begin(), cg.vars.end());
  const size_t nv = cg.vars.size();
  cg.derivativeStart.push_back(0);
  cg.survivingStart.push_back(0);
  for (size_t q = 0; q < nv; ++q) {
    for (int k = 0; k < w; ++k) {
      const worldMonomial& m = weights[k];
      const auto it = std::find(m.var.begin(), m.var.end(), cg.vars[q]);
      char survives = 0, constantOnly = 0;
      float coefficient = 0.0f;
      if (it != m.var.end()) {
        coefficient = m.hasCoefficient ? m.coefficient : 1.0f;
        size_t kept = 0;
        for (size_t f = 0; f < m.var.size(); ++f) {
          if (m.var[f] != cg.vars[q]) {
            cg.derivativeVar.push_back(m.var[f]);
            cg.derivativePower.push_back(m.power[f]);
            ++kept;
          } else if (m.power[f] != 1) {
            cg.derivativeVar.push_back(m.var[f]);
            cg.derivativePower.push_back(m.power[f] - 1);
            coefficient = static_cast<float>(m.power[f]) * coefficient;
            ++kept;
          }
        }
        constantOnly = kept == 0 ? 1 : 0;
        survives = (constantOnly && coefficient == 0.0f) ? 0 : 1;
      }
      cg.derivativeSurvives.push_back(survives);
      cg.derivativeConstantOnly.push_back(constantOnly);
      cg.derivativeCoefficient.push_back(coefficient);
      cg.derivativeStart.push_back(static_cast<int>(cg.derivativeVar.size()));
      if (survives) cg.survivingList.push_back(k);
    }
    cg.survivingStart.push_back(static_cast<int>(cg.survivingList.size()));
  }
  cg.matchingStart.push_back(0);
  cg.partStart.push_back(0);
  for (const pendingEntry& e : entries) {
    cg.entryRow.push_back(e.row);
    cg.entryScaled.push_back(e.count > 1 ? 1 : 0);
    cg.entryCount.push_back(static_cast<float>(e.count));
    cg.matchingList.insert(cg.matchingList.end(), e.matching.begin(), e.matching.end());
    cg.matchingStart.push_back(static_cast<int>(cg.matchingList.size()));
    for (size_t q = 0; q < nv; ++q) {
      for (int k : e.matching)
        if (cg.derivativeSurvives[q * w + k]) cg.partList.push_back(k);
      cg.partStart.push_back(static_cast<int>(cg.partList.size()));
    }
  }
  // A system holds thousands of structures for all its iterations, and a
  // worker thread holds one system: no growth slack is kept.
  for (auto* v : {&cg.weightStart, &cg.weightVar, &cg.weightPower, &cg.vars, &cg.derivativeStart, &cg.derivativeVar,
                  &cg.derivativePower, &cg.survivingStart, &cg.survivingList, &cg.entryRow, &cg.matchingStart,
                  &cg.matchingList, &cg.partStart, &cg.partList})
    v->shrink_to_fit();
  for (auto* v : {&cg.weightHasCoefficient, &cg.derivativeSurvives, &cg.derivativeConstantOnly, &cg.entryScaled})
    v->shrink_to_fit();
  for (auto* v : {&cg.weightCoefficient, &cg.derivativeCoefficient, &cg.entryCount}) v->shrink_to_fit();
  return cg;
}

}  // namespace

compiledSystem::compiledSystem(const equivalenceClass& groups, const sigGroup& signatures,
                               const std::vector<int>& tupleMap, int a, const linkageBudget& budget,
                               const std::string& setName)
    : n_(signatures.count() * a), a_(a) {
  const int noOfGroup = groups.noOfEqTuple();
  worlds_.resize(noOfGroup);
  weights_.resize(noOfGroup);
  closedGroupStructure_.assign(noOfGroup, -1);
  // Work units so far: the Jacobian's n² entries, then every group's worlds
  // and structures as they are laid out.
  long long units = static_cast<long long>(n_) * n_;
  // Groups to evaluate in closed form: two sensitive values and two or more worlds.
  std::vector<char> closed(noOfGroup, 0);
  if (!enumerateWorlds(groups, tupleMap, budget, setName, units, closed)) return;
  if (!layOutEquations(groups, signatures, budget, setName, units, closed)) return;
  allocateValues();
}

bool compiledSystem::enumerateWorlds(const equivalenceClass& groups, const std::vector<int>& tupleMap,
                                     const linkageBudget& budget, const std::string& setName, long long& units,
                                     std::vector<char>& closed) {
  const int a = a_;
  const int noOfGroup = groups.noOfEqTuple();
  for (int g = 0; g < noOfGroup; ++g) {
    const equivalenceTuple& group = groups.eqTuple[g];
    const int size = group.noOfMember();
    if (possWorld_isAllHaveSameSig(group)) continue;
    const double count = possWorld_countWorlds(group.noOfEachSen, a, size);
    // Negated, so that a count beyond the double range (infinite, or the NaN
    // of an infinite numerator over an infinite denominator) is over the budget too.
    const bool overBudget = !(count * size <= static_cast<double>(budget.limit - units));
    if (a == 2 && !(count < 2) && (overBudget || budget.closedFormForAll)) {
      closed[g] = 1;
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
    worlds_[g] = possWorld_createAllPossWorldFromOneEqClass(group, a);
    units += static_cast<long long>(worlds_[g].size()) * size;
    for (const possWorld& w : worlds_[g])
      weights_[g].push_back(possWorld_createMonomialFromOnePossWorld(group, w, a, tupleMap));
  }
  return true;
}

bool compiledSystem::layOutEquations(const equivalenceClass& groups, const sigGroup& signatures,
                                     const linkageBudget& budget, const std::string& setName, long long& units,
                                     const std::vector<char>& closed) {
  const int a = a_;
  const int noOfGroup = groups.noOfEqTuple();
  noOfMemberOfSig_.resize(signatures.count());
  for (int s = 0; s < signatures.count(); ++s)
    noOfMemberOfSig_[s] = static_cast<float>(signatures.items[s].noOfMember());
  equationOperands_.resize(n_);
  std::unordered_map<std::string, int> structureIndex, closedIndex;
  for (int g = 0; g < noOfGroup; ++g) {
    const equivalenceTuple& group = groups.eqTuple[g];
    const int size = group.noOfMember();
    // Signatures held by the group, ascending.
    std::vector<int> held;
    for (int p = 0; p < size; ++p)
      if (group.sigNo[p] != -1 && std::find(held.begin(), held.end(), group.sigNo[p]) == held.end())
        held.push_back(group.sigNo[p]);
    std::sort(held.begin(), held.end());
    // A closed-form group adds one quotient operand per (held signature, value).
    auto addClosedForm = [&]() {
      closedFormShape shape = closedForm_shape(group);
      const auto [it, inserted] =
          closedIndex.emplace(closedForm_key(shape), static_cast<int>(closedStructures_.size()));
      if (inserted) closedStructures_.push_back(closedStructure{std::move(shape)});
      const int structure = it->second;
      closedGroupStructure_[g] = structure;
      closedFormGroups_.push_back(g);
      quotientGroups_.push_back(quotientGroup{structure, true});
      for (size_t h = 0; h < held.size(); ++h)
        for (int v = 0; v < 2; ++v)
          equationOperands_[v + 2 * held[h]].push_back(operand{0.0f, structure, static_cast<int>(2 * h) + v, true});
    };
    if (closed[g]) {
      addClosedForm();
      continue;
    }
    const std::vector<possWorld>& worlds = worlds_[g];
    std::vector<pendingEntry> entries;
    // (row, constant) or (row, entry) per (signature, value), in equation order.
    struct slot {
      int row;
      float constant;
      int entry;
    };
    std::vector<slot> slots;
    for (int s : held) {
      int first = -1, m = 0;
      for (int p = 0; p < size; ++p)
        if (group.sigNo[p] == s) {
          if (first < 0) first = p;
          ++m;
        }
      for (int v = 0; v < a; ++v) {
        const int row = v + a * s;
        float constant = 0.0f;
        if (worlds.empty()) {
          constant = static_cast<float>(group.noOfEachSen[v]) / static_cast<float>(size);
        } else if (worlds.size() == 1) {
          constant = group.senValue[0].value == v ? 1.0f : 0.0f;
        } else {
          pendingEntry e{row, m, {}};
          for (size_t k = 0; k < worlds.size(); ++k)
            if (worlds[k][first] == v) e.matching.push_back(static_cast<int>(k));
          if (!e.matching.empty()) {
            slots.push_back(slot{row, 0.0f, static_cast<int>(entries.size())});
            entries.push_back(std::move(e));
            continue;
          }
        }
        if (m > 1) constant = constant * m;
        slots.push_back(slot{row, constant, -1});
      }
    }
    int structure = -1;
    if (!entries.empty()) {
      std::string key;
      for (const worldMonomial& m : weights_[g]) {
        appendInt(key, m.hasCoefficient);
        appendFloat(key, m.coefficient);
        appendInt(key, static_cast<int>(m.var.size()));
        for (size_t f = 0; f < m.var.size(); ++f) {
          appendInt(key, m.var[f]);
          appendInt(key, m.power[f]);
        }
      }
      appendInt(key, -1);
      for (const pendingEntry& e : entries) {
        appendInt(key, e.row);
        appendInt(key, e.count);
        appendInt(key, static_cast<int>(e.matching.size()));
        for (int k : e.matching) appendInt(key, k);
      }
      auto found = structureIndex.find(key);
      if (a == 2) {
        // The enumerated structure's work, as counted below; beyond the
        // budget the group goes to the closed form instead. With two values
        // and two or more worlds its weights hold both variables of every
        // signature it holds.
        const long long noOfVar = 2 * static_cast<long long>(held.size());
        long long cost = static_cast<long long>(entries.size()) * noOfVar;
        if (found == structureIndex.end())
          cost += static_cast<long long>(worlds.size()) * noOfVar * (1 + static_cast<long long>(entries.size()));
        if (units + cost > budget.limit) {
          worlds_[g] = {};
          weights_[g] = {};
          addClosedForm();
          continue;
        }
      }
      if (found == structureIndex.end()) {
        found = structureIndex.emplace(std::move(key), static_cast<int>(structures_.size())).first;
        structures_.push_back(buildStructure(weights_[g], entries));
        const compiledGroup& cg = structures_.back();
        units += static_cast<long long>(cg.worldCount) * cg.vars.size() * (1 + entries.size());
      }
      structure = found->second;
      quotientGroups_.push_back(quotientGroup{structure, false});
      units += static_cast<long long>(entries.size()) * structures_[structure].vars.size();
      if (units > budget.limit) {
        error_ = formatText(
            "Linkage analysis stopped: signature set %s (%d equations) needs more than the work budget of %lld at "
            "group %d of %d (MICROANON_LINKAGE_BUDGET raises it).\n",
            setName.c_str(), n_, budget.limit, g, noOfGroup);
        return false;
      }
    }
    for (const slot& sl : slots)
      equationOperands_[sl.row].push_back(operand{sl.constant, sl.entry < 0 ? -1 : structure, sl.entry, false});
  }
  return true;
}

void compiledSystem::allocateValues() {
  size_t weightTotal = 0, quotientTotal = 0, derivativeTotal = 0;
  for (compiledGroup& cg : structures_) {
    cg.weightOffset = weightTotal;
    cg.quotientOffset = quotientTotal;
    cg.derivativeOffset = derivativeTotal;
    weightTotal += cg.worldCount;
    quotientTotal += cg.entryCountTotal();
    derivativeTotal += static_cast<size_t>(cg.entryCountTotal()) * cg.vars.size();
  }
  quotientValue_.resize(quotientTotal);
  derivativeValue_.resize(derivativeTotal);
  size_t closedTotal = 0, closedDerivativeTotal = 0;
  for (closedStructure& cs : closedStructures_) {
    cs.valueOffset = closedTotal;
    cs.derivativeOffset = closedDerivativeTotal;
    closedTotal += cs.entryCount();
    closedDerivativeTotal += static_cast<size_t>(cs.entryCount()) * cs.entryCount();
  }
  closedValue_.resize(closedTotal);
  closedDerivative_.resize(closedDerivativeTotal);
}

compiledSystem::~compiledSystem() = default;

void compiledSystem::worldWeights(int g, const float* x, std::vector<float>& out) const {
  out.clear();
  for (const worldMonomial& m : weights_[g]) out.push_back(monomialValue(m, x));
}

void compiledSystem::memberProbabilities(int g, const equivalenceTuple& group, const float* x,
                                         std::vector<float>& out) const {
  const closedFormShape& shape = closedStructures_[closedGroupStructure_[g]].shape;
  const closedFormValues values = closedForm_evaluate(shape, x, false);
  out.clear();
  for (int s : group.sigNo)
    for (int v = 0; v < 2; ++v) {
      const double p = s == -1 ? values.unsignedProb[v] : values.prob[2 * shape.heldIndex(s) + v];
      out.push_back(static_cast<float>(p));
    }
}

void compiledSystem::evaluateStructures(const float* x, bool derivatives) {
  std::vector<float>& w = weightScratch_;
  std::vector<float>& dw = derivativeScratch_;
  std::vector<float>& bp = divisorDerivativeScratch_;
  for (compiledGroup& cg : structures_) {
    const int nw = cg.worldCount;
    w.resize(nw);
    for (int k = 0; k < nw; ++k) {
      int f = cg.weightStart[k];
      const int end = cg.weightStart[k + 1];
      float acc;
      if (cg.weightHasCoefficient[k]) {
        acc = cg.weightCoefficient[k];
      } else {
        acc = factorValue(x[cg.weightVar[f]], cg.weightPower[f]);
        ++f;
      }
      for (; f < end; ++f) acc = acc * factorValue(x[cg.weightVar[f]], cg.weightPower[f]);
      w[k] = acc;
    }
    // The divisor: all weights, folded from the first.
    float b = w[0];
    for (int k = 1; k < nw; ++k) b = b + w[k];
    const int ne = cg.entryCountTotal();
    std::vector<float>& numerator = numerator_;
    numerator.resize(ne);
    for (int e = 0; e < ne; ++e) {
      int i = cg.matchingStart[e];
      float a = w[cg.matchingList[i]];
      for (++i; i < cg.matchingStart[e + 1]; ++i) a = a + w[cg.matchingList[i]];
      numerator[e] = a;
      float t = a / b;
      if (cg.entryScaled[e]) t = cg.entryCount[e] * t;
      quotientValue_[cg.quotientOffset + e] = t;
    }
    if (!derivatives) continue;

    const int nv = static_cast<int>(cg.vars.size());
    dw.assign(static_cast<size_t>(nv) * nw, 0.0f);
    bp.assign(nv, 0.0f);
    for (int q = 0; q < nv; ++q) {
      for (int i = cg.survivingStart[q]; i < cg.survivingStart[q + 1]; ++i) {
        const int k = cg.survivingList[i];
        const int d = q * nw + k;
        float acc = cg.derivativeCoefficient[d];
        if (!cg.derivativeConstantOnly[d])
          for (int f = cg.derivativeStart[d]; f < cg.derivativeStart[d + 1]; ++f)
            acc = acc * factorValue(x[cg.derivativeVar[f]], cg.derivativePower[f]);
        dw[d] = acc;
      }
      // The divisor's derivative: the surviving terms, folded from the first; 0.0 when none.
      float sum = 0.0f;
      for (int i = cg.survivingStart[q]; i < cg.survivingStart[q + 1]; ++i) {
        const float v = dw[q * nw + cg.survivingList[i]];
        sum = i == cg.survivingStart[q] ? v : sum + v;
      }
      bp[q] = sum;
    }
    const float d = b * b;  // (1.0f * B) * B: the divisor squared
    float* out = derivativeValue_.data() + cg.derivativeOffset;
    for (int e = 0; e < ne; ++e) {
      const float a = numerator[e];
      for (int q = 0; q < nv; ++q) {
        const int part = e * nv + q;
        float ap = 0.0f;
        for (int i = cg.partStart[part]; i < cg.partStart[part + 1]; ++i) {
          const float v = dw[q * nw + cg.partList[i]];
          ap = i == cg.partStart[part] ? v : ap + v;
        }
        const float p = b * ap;
        const float qq = a * bp[q];
        float der = (p - qq) / d;
        if (cg.entryScaled[e]) der = cg.entryCount[e] * der;
        out[part] = der;
      }
    }
  }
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
  lastPoint_.assign(x, x + n_);
}

void compiledSystem::evaluateF(const float* x, float* f) {
  // The solver asks for F at the point of the Jacobian just evaluated.
  const bool same = lastPoint_.size() == static_cast<size_t>(n_) && n_ > 0 &&
                    std::memcmp(lastPoint_.data(), x, sizeof(float) * n_) == 0;
  if (!same) evaluateStructures(x, false);
  for (int i = 0; i < n_; ++i) {
    const int s = i / a_;
    float acc = noOfMemberOfSig_[s] * x[i];
    for (const operand& o : equationOperands_[i])
      acc = acc - (o.structure < 0 ? o.constant
                   : o.closed      ? closedValue_[closedStructures_[o.structure].valueOffset + o.entry]
                                   : quotientValue_[structures_[o.structure].quotientOffset + o.entry]);
    f[i] = acc;
  }
}

void compiledSystem::evaluateJacobian(const float* x, float* j) {
  evaluateStructures(x, true);
  std::fill(j, j + static_cast<size_t>(n_) * n_, 0.0f);
  // d (N(s) x_i) / d x_i is the constant N(s); a term 0.0 when N(s) is 0.
  for (int i = 0; i < n_; ++i) j[static_cast<size_t>(i) * n_ + i] = noOfMemberOfSig_[i / a_];
  // Every entry subtracts its groups' terms in group order (a first term with
  // a minus sign starts from 0.0, as the sum of the trees does).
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
    const compiledGroup& cg = structures_[qg.structure];
    const int nv = static_cast<int>(cg.vars.size());
    const float* values = derivativeValue_.data() + cg.derivativeOffset;
    for (int e = 0; e < cg.entryCountTotal(); ++e) {
      float* row = j + static_cast<size_t>(cg.entryRow[e]) * n_;
      for (int q = 0; q < nv; ++q) row[cg.vars[q]] = row[cg.vars[q]] - values[e * nv + q];
    }
  }
}

newtonResult compiledNewton(compiledSystem& system, const std::vector<float>& x0) {
  FILE* out = progressStream();
  std::fprintf(out, "Creating the matrix expression...\n");
  const int n = system.size();
  for (int i = 0; i < n; ++i) std::fprintf(out, "  For the %d-th expression (of %d terms)...\n", i, n);
  return newton_solve(system, x0);
}
