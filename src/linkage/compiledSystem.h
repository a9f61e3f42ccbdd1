#pragma once

#include <string>
#include <vector>

#include "linkage/newton.h"
#include "linkage/possWorld.h"
#include "model/equivalence.h"
#include "signature/signature.h"

// The equation system of one signature set in a flat form that evaluates to
// exactly the floats of the equation trees and of their symbolic Jacobian
// (same operations, same order, same rounding), without building either:
// - every group's world weights are evaluated once per point and shared by all
//   equations and Jacobian entries that use them;
// - Jacobian entries that are structurally zero (a group whose weights do not
//   hold the variable) are skipped;
// - every equation and every entry is folded in group order, as the trees do:
//   F(s, v) = N(s) x(s, v) - t_1 - t_2 ..., dF/dx_j = [N(s) if j is x(s, v)]
//   - d_1 - d_2 ... (a first term with a minus sign starts from 0.0).

//
// With two sensitive values, a group whose enumeration would take the system
// past the work budget (or every group with two or more worlds, when asked
// for) is evaluated in closed form instead (closedForm.h): its terms and
// Jacobian terms are computed in double precision and rounded to float where
// the enumerated group's quotient would enter the fold, so the folds, their
// order and everything downstream stay as they are.

struct compiledGroup;  // defined in the implementation

// Work a signature set's system needs, counted before it is built.
struct linkageBudget {
  long long limit;
  // The fixed default; MICROANON_LINKAGE_BUDGET may raise it.
  static constexpr long long defaultLimit = 50'000'000;
  // Closed form for every group with two or more worlds, not only for those
  // beyond the budget (the option --closed-form).
  bool closedFormForAll = false;
  static linkageBudget fromEnvironment();
};

class compiledSystem : public equationSystem {
 public:
  // groups: the anonymized class with sigNo set for the current signature set;
  // a: number of sensitive values. Enumerates each group's worlds (checking
  // their number against the budget first) and lays out the system. On a
  // budget overrun `error` is set and the system must not be used.
  compiledSystem(const equivalenceClass& groups, const sigGroup& signatures, const std::vector<int>& tupleMap, int a,
                 const linkageBudget& budget, const std::string& setName);
  ~compiledSystem() override;

  const std::string& error() const { return error_; }

  int size() const override { return n_; }
  void evaluateF(const float* x, float* f) override;
  void evaluateJacobian(const float* x, float* j) override;

  // The worlds of group g (empty when it has none or is evaluated in closed
  // form) and their weights at x.
  const std::vector<possWorld>& worlds(int g) const { return worlds_[g]; }
  void worldWeights(int g, const float* x, std::vector<float>& out) const;

  // The groups evaluated in closed form, ascending.
  const std::vector<int>& closedFormGroups() const { return closedFormGroups_; }
  bool isClosedForm(int g) const { return closedGroupStructure_[g] >= 0; }
  // For group g (as the system was built from) in closed form: out[p * 2 + v],
  // the probability that the member at position p holds value v at x, in
  // double rounded to float.
  void memberProbabilities(int g, const equivalenceTuple& group, const float* x, std::vector<float>& out) const;

 private:
  // The construction's steps. Each returns false with error_ set when the
  // set's work goes past the budget; `units` counts the work so far.
  // Per group: its number of worlds against the budget, then its worlds and
  // their weights, or a mark in `closed` for the closed form.
  bool enumerateWorlds(const equivalenceClass& groups, const std::vector<int>& tupleMap, const linkageBudget& budget,
                       const std::string& setName, long long& units, std::vector<char>& closed);
  // Per equation its operands: constants, enumerated group structures (shared
  // between groups of the same structure) and closed-form groups.
  bool layOutEquations(const equivalenceClass& groups, const sigGroup& signatures, const linkageBudget& budget,
                       const std::string& setName, long long& units, const std::vector<char>& closed);
  // The value arrays of every structure at their offsets.
  void allocateValues();

  // Evaluates the weights, divisors and quotient terms of every distinct group
  // structure at x (and, with derivatives, every group's Jacobian terms).
  void evaluateStructures(const float* x, bool derivatives);

  int n_ = 0;
  int a_ = 0;
  std::string error_;
  std::vector<std::vector<possWorld>> worlds_;       // per group of the class
  std::vector<std::vector<worldMonomial>> weights_;  // per group of the class
  std::vector<float> noOfMemberOfSig_;               // N(s) as float, per signature
  // Per equation, its operands after N(s) x(s, v), in group order: a constant
  // (structure < 0) or quotient `entry` of a distinct group structure,
  // enumerated or in closed form.
  struct operand {
    float constant;
    int structure;
    int entry;
    bool closed;
  };
  std::vector<std::vector<operand>> equationOperands_;
  // Groups with two or more worlds whose weights and terms are identical give
  // identical values: each distinct structure is evaluated once per point, and
  // every group then adds its structure's values in group order.
  std::vector<compiledGroup> structures_;
  struct closedStructure;
  std::vector<closedStructure> closedStructures_;
  struct quotientGroup {
    int structure;
    bool closed;
  };
  std::vector<quotientGroup> quotientGroups_;  // the groups with quotient terms, in group order
  std::vector<int> closedGroupStructure_;      // per group: its closed structure, or -1
  std::vector<int> closedFormGroups_;
  // Values at the last point evaluated.
  std::vector<float> lastPoint_;
  std::vector<float> quotientValue_;                   // per structure entry
  std::vector<float> derivativeValue_;                 // per structure entry and variable
  std::vector<float> closedValue_, closedDerivative_;  // likewise for the closed structures
  std::vector<float> weightScratch_, derivativeScratch_, divisorDerivativeScratch_, numerator_;
};

// Prints "Creating the matrix expression...\n" and the per-equation lines that
// building the symbolic Jacobian prints, then solves from x0 (see newton_solve).
newtonResult compiledNewton(compiledSystem& system, const std::vector<float>& x0);
