#include "linkage/compiledSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

float factorValue(float x, int power) {
  float r = 1.0f;
  for (int i = 0; i < power; ++i) r = r * x;
  return r;
}

// A product folded left to right: the coefficient (if present) first.
float monomialValue(const compiledMonomial& m, const float* x) {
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

// The derivative of one weight with respect to one variable, as the product
// rule builds it: the coefficient (times the exponent of the variable), then
// the other factors, the variable's own factor with its power lowered (or
// dropped at power 1). A derivative that is the constant 0.0, or a weight
// without the variable, counts as zero in a sum and is left out of it.
struct compiledDerivative {
  bool survives = false;
  bool constantOnly = false;
  float coefficient = 0.0f;
  std::vector<int> var;
  std::vector<int> power;

  float value(const float* x) const {
    float acc = coefficient;
    if (constantOnly) return acc;
    for (size_t i = 0; i < var.size(); ++i) acc = acc * factorValue(x[var[i]], power[i]);
    return acc;
  }
};

// One (signature, value) probability term of a group with two or more worlds.
struct compiledEntry {
  int row = 0;            // equation v + a*s
  bool scaled = false;    // multiplied by the number of members with the signature
  float count = 1.0f;
  std::vector<int> matching;  // worlds giving v to the signature's first member, in world order
};

struct compiledGroup {
  int group = 0;
  std::vector<int> vars;                      // variables of its weights, ascending
  std::vector<compiledDerivative> derivative; // [q * W + k]: weight k by vars[q]
  std::vector<compiledEntry> entries;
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

compiledSystem::compiledSystem(const equivalenceClass& groups, const sigGroup& signatures,
                               const std::vector<int>& tupleMap, int a, const linkageBudget& budget,
                               const std::string& setName)
    : n_(signatures.count() * a), a_(a) {
  const int noOfGroup = groups.noOfEqTuple();
  worlds_.resize(noOfGroup);
  weights_.resize(noOfGroup);
  long long units = static_cast<long long>(n_) * n_;
  char buffer[512];

  for (int g = 0; g < noOfGroup; ++g) {
    const equivalenceTuple& group = groups.eqTuple[g];
    const int size = group.noOfMember();
    if (possWorld_isAllHaveSameSig(group)) continue;
    const double count = possWorld_countWorlds(group.noOfEachSen, a, size);
    if (count * size > static_cast<double>(budget.limit - units)) {
      std::string counts;
      for (int v = 0; v < a; ++v) counts += (v ? " and " : "") + std::to_string(group.noOfEachSen[v]);
      std::snprintf(buffer, sizeof buffer,
                    "Linkage analysis stopped: signature set %s, group %d (%d members, value counts %s) has %.0f "
                    "possible worlds, beyond the work budget of %lld (MICROANON_LINKAGE_BUDGET raises it).\n",
                    setName.c_str(), g, size, counts.c_str(), count, budget.limit);
      error_ = buffer;
      return;
    }
    worlds_[g] = possWorld_createAllPossWorldFromOneEqClass(group, a);
    units += static_cast<long long>(worlds_[g].size()) * size;
    // Weights: the constant of the members without a signature, then one
    // variable per (signature, value) pair in order of its first member.
    for (const possWorld& w : worlds_[g]) {
      compiledMonomial m;
      float b = 1.0f;
      for (int p = 0; p < size; ++p)
        if (tupleMap[group.member[p]] == -1) b *= static_cast<float>(group.noOfEachSen[w[p]]) / static_cast<float>(size);
      m.hasCoefficient = b != 1.0f;
      m.coefficient = b;
      for (int p = 0; p < size; ++p) {
        const int s = tupleMap[group.member[p]];
        if (s == -1) continue;
        const int var = w[p] + a * s;
        const auto it = std::find(m.var.begin(), m.var.end(), var);
        if (it == m.var.end()) {
          m.var.push_back(var);
          m.power.push_back(1);
        } else {
          ++m.power[it - m.var.begin()];
        }
      }
      weights_[g].push_back(std::move(m));
    }
  }

  // Equations, group by group in ascending order for every signature.
  noOfMemberOfSig_.resize(signatures.count());
  for (int s = 0; s < signatures.count(); ++s) noOfMemberOfSig_[s] = static_cast<float>(signatures.items[s].noOfMember());
  equationOperands_.resize(n_);
  std::vector<int> compiledIndex(noOfGroup, -1);
  for (int g = 0; g < noOfGroup; ++g) {
    const equivalenceTuple& group = groups.eqTuple[g];
    const int size = group.noOfMember();
    // Signatures held by the group, in ascending order, with their first member and count.
    std::vector<int> held;
    for (int p = 0; p < size; ++p)
      if (group.sigNo[p] != -1 && std::find(held.begin(), held.end(), group.sigNo[p]) == held.end())
        held.push_back(group.sigNo[p]);
    std::sort(held.begin(), held.end());
    const std::vector<possWorld>& worlds = worlds_[g];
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
          compiledEntry e;
          for (size_t k = 0; k < worlds.size(); ++k)
            if (worlds[k][first] == v) e.matching.push_back(static_cast<int>(k));
          if (!e.matching.empty()) {
            if (compiledIndex[g] < 0) {
              compiledIndex[g] = static_cast<int>(quotientGroups_.size());
              quotientGroups_.emplace_back();
              quotientGroups_.back().group = g;
            }
            compiledGroup& cg = quotientGroups_[compiledIndex[g]];
            e.row = row;
            e.scaled = m > 1;
            e.count = static_cast<float>(m);
            cg.entries.push_back(std::move(e));
            equationOperands_[row].push_back(operand{0.0f, compiledIndex[g], static_cast<int>(cg.entries.size()) - 1});
            continue;
          }
        }
        if (m > 1) constant = constant * m;
        equationOperands_[row].push_back(operand{constant, -1, -1});
      }
    }
  }

  // Derivatives of the weights of every group that has quotient terms.
  for (compiledGroup& cg : quotientGroups_) {
    const std::vector<compiledMonomial>& weights = weights_[cg.group];
    for (const compiledMonomial& m : weights)
      for (int var : m.var)
        if (std::find(cg.vars.begin(), cg.vars.end(), var) == cg.vars.end()) cg.vars.push_back(var);
    std::sort(cg.vars.begin(), cg.vars.end());
    const size_t w = weights.size();
    cg.derivative.resize(cg.vars.size() * w);
    for (size_t q = 0; q < cg.vars.size(); ++q)
      for (size_t k = 0; k < w; ++k) {
        const compiledMonomial& m = weights[k];
        compiledDerivative& d = cg.derivative[q * w + k];
        const auto it = std::find(m.var.begin(), m.var.end(), cg.vars[q]);
        if (it == m.var.end()) continue;  // the constant 0.0: left out of sums
        float coefficient = m.hasCoefficient ? m.coefficient : 1.0f;
        for (size_t f = 0; f < m.var.size(); ++f) {
          if (m.var[f] != cg.vars[q]) {
            d.var.push_back(m.var[f]);
            d.power.push_back(m.power[f]);
          } else if (m.power[f] != 1) {
            d.var.push_back(m.var[f]);
            d.power.push_back(m.power[f] - 1);
            coefficient = static_cast<float>(m.power[f]) * coefficient;
          }
        }
        d.coefficient = coefficient;
        d.constantOnly = d.var.empty();
        d.survives = !(d.constantOnly && coefficient == 0.0f);
      }
    units += static_cast<long long>(w) * cg.vars.size() * (1 + cg.entries.size());
    if (units > budget.limit) {
      std::snprintf(buffer, sizeof buffer,
                    "Linkage analysis stopped: signature set %s (%d equations) needs more than the work budget of "
                    "%lld at group %d of %d (MICROANON_LINKAGE_BUDGET raises it).\n",
                    setName.c_str(), n_, budget.limit, cg.group, noOfGroup);
      error_ = buffer;
      return;
    }
  }
}

compiledSystem::~compiledSystem() = default;

void compiledSystem::worldWeights(int g, const float* x, std::vector<float>& out) const {
  out.clear();
  for (const compiledMonomial& m : weights_[g]) out.push_back(monomialValue(m, x));
}

namespace {
// Sum of the selected values folded left to right from the first; 0.0 when none.
template <class Pick>
float foldSum(size_t count, Pick pick) {
  bool started = false;
  float acc = 0.0f;
  for (size_t i = 0; i < count; ++i) {
    float v;
    if (!pick(i, v)) continue;
    acc = started ? acc + v : v;
    started = true;
  }
  return acc;
}
}  // namespace

void compiledSystem::evaluateF(const float* x, float* f) {
  std::vector<float> quotient;  // per compiled group and entry
  std::vector<size_t> offset(quotientGroups_.size());
  size_t total = 0;
  for (size_t q = 0; q < quotientGroups_.size(); ++q) {
    offset[q] = total;
    total += quotientGroups_[q].entries.size();
  }
  quotient.resize(total);
  for (size_t q = 0; q < quotientGroups_.size(); ++q) {
    const compiledGroup& cg = quotientGroups_[q];
    worldWeights(cg.group, x, weightValue_);
    const std::vector<float>& w = weightValue_;
    const float b = foldSum(w.size(), [&](size_t k, float& v) { v = w[k]; return true; });
    for (size_t e = 0; e < cg.entries.size(); ++e) {
      const compiledEntry& entry = cg.entries[e];
      const float a = foldSum(entry.matching.size(), [&](size_t i, float& v) { v = w[entry.matching[i]]; return true; });
      float t = a / b;
      if (entry.scaled) t = entry.count * t;
      quotient[offset[q] + e] = t;
    }
  }
  for (int i = 0; i < n_; ++i) {
    const int s = i / a_;
    float acc = noOfMemberOfSig_[s] * x[i];
    for (const operand& o : equationOperands_[i])
      acc = acc - (o.quotientGroup < 0 ? o.constant : quotient[offset[o.quotientGroup] + o.entry]);
    f[i] = acc;
  }
}

void compiledSystem::evaluateJacobian(const float* x, float* j) {
  std::fill(j, j + static_cast<size_t>(n_) * n_, 0.0f);
  for (int i = 0; i < n_; ++i) {
    // d (N(s) x_i) / d x_i is the constant N(s); 0.0 when N(s) is 0, as a
    // dropped term.
    j[static_cast<size_t>(i) * n_ + i] = noOfMemberOfSig_[i / a_];
  }
  std::vector<float> dw, bp;
  for (const compiledGroup& cg : quotientGroups_) {
    worldWeights(cg.group, x, weightValue_);
    const std::vector<float>& w = weightValue_;
    const size_t nw = w.size();
    const float b = foldSum(nw, [&](size_t k, float& v) { v = w[k]; return true; });
    const float d = b * b;  // (1.0f * B) * B: the divisor squared
    const size_t nv = cg.vars.size();
    dw.assign(nv * nw, 0.0f);
    bp.assign(nv, 0.0f);
    for (size_t q = 0; q < nv; ++q) {
      for (size_t k = 0; k < nw; ++k) {
        const compiledDerivative& der = cg.derivative[q * nw + k];
        if (der.survives) dw[q * nw + k] = der.value(x);
      }
      bp[q] = foldSum(nw, [&](size_t k, float& v) {
        if (!cg.derivative[q * nw + k].survives) return false;
        v = dw[q * nw + k];
        return true;
      });
    }
    for (const compiledEntry& entry : cg.entries) {
      const float a = foldSum(entry.matching.size(), [&](size_t i, float& v) { v = w[entry.matching[i]]; return true; });
      float* row = j + static_cast<size_t>(entry.row) * n_;
      for (size_t q = 0; q < nv; ++q) {
        const float ap = foldSum(entry.matching.size(), [&](size_t i, float& v) {
          const size_t k = entry.matching[i];
          if (!cg.derivative[q * nw + k].survives) return false;
          v = dw[q * nw + k];
          return true;
        });
        const float p = b * ap;
        const float qq = a * bp[q];
        float der = (p - qq) / d;
        if (entry.scaled) der = entry.count * der;
        row[cg.vars[q]] = row[cg.vars[q]] - der;
      }
    }
  }
}

std::optional<std::vector<float>> compiledNewton(compiledSystem& system, const std::vector<float>& x0) {
  std::printf("Creating the matrix expression...\n");
  const int n = system.size();
  for (int i = 0; i < n; ++i) std::printf("  For the %d-th expression (of %d terms)...\n", i, n);
  return newton_solve(system, x0);
}
