#pragma once

#include <string>
#include <vector>

#include "linkage/newton.h"
#include "linkage/possWorld.h"
#include "model/equivalence.h"
#include "setup/runOptions.h"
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

// Work a signature set's system needs, counted before it is built.
struct linkageBudget {
  long long limit;
  // The default, which the run's options may change (runOptions::linkageBudget).
  static constexpr long long defaultLimit = runOptions::defaultLinkageBudget;
  // Closed form for every group with two or more worlds, not only for those
  // beyond the budget (the option --closed-form).
  bool closedFormForAll = false;
};

// The system keeps only what evaluation needs, in flat arrays shared by all
// its structures: a group's worlds themselves are enumerated again, one group
// at a time, when the violation search asks for its members' probabilities.
// A set's system is then a few megabytes however many groups it has, so that
// several sets can be solved side by side.
class compiledSystem : public equationSystem {
 public:
  // groups: the anonymized class; tupleMap: per tuple id its signature in
  // the current signature set, or -1 (a member's signature is read from it);
  // a: number of sensitive values. Both must outlive the system. Counts each
  // group's worlds against the budget, then enumerates them group by group
  // and lays out the system. On a budget overrun `error` is set and the
  // system must not be used.
  compiledSystem(const equivalenceClass& groups, const sigGroup& signatures, const std::vector<int>& tupleMap, int a,
                 const linkageBudget& budget, const std::string& setName);
  ~compiledSystem() override;

  const std::string& error() const { return error_; }
  // The bytes the system holds.
  std::size_t footprint() const;

  int size() const override { return n_; }
  void evaluateF(const float* x, float* f) override;
  void evaluateJacobian(const float* x, float* j) override;

  // Whether group g has possible worlds (enumerated or in closed form): the
  // groups whose members the violation search examines.
  bool hasWorlds(int g) const { return groupKind_[g] != groupKind::noWorlds; }
  // For group g with worlds: out[p * a + v], the probability that the member
  // at position p holds value v at x. Enumerated: the weights of the worlds
  // giving v to p, summed in world order from 0, over the sum of all weights
  // (likewise from 0), in float. In closed form: double rounded to float.
  void memberProbabilities(int g, const float* x, std::vector<float>& out) const;

  // The groups evaluated in closed form, ascending.
  const std::vector<int>& closedFormGroups() const { return closedFormGroups_; }
  bool isClosedForm(int g) const { return groupKind_[g] == groupKind::closedForm; }

 private:
  enum class groupKind : char { noWorlds, enumerated, closedForm };
  // The construction's steps. Each returns false with error_ set when the
  // set's work goes past the budget; `units` counts the work so far.
  // Per group: its number of worlds against the budget, or a mark for the
  // closed form.
  bool countWorlds(const linkageBudget& budget, const std::string& setName, long long& units,
                   std::vector<double>& worldCount);
  // Per group its worlds and weights, and per equation its operands:
  // constants, enumerated group structures (shared between groups of the
  // same structure) and closed-form groups.
  bool layOutEquations(const sigGroup& signatures, const linkageBudget& budget, const std::string& setName,
                       long long& units, const std::vector<double>& worldCount);
  // The value arrays of every structure at their offsets.
  void allocateValues();
  struct groupScratch;
  struct structure;
  // Whether structure st holds exactly the group in `s`, and appending one.
  bool sameStructure(const structure& st, const groupScratch& s) const;
  void addStructure(const groupScratch& s);

  // The powers of every variable that the weights use, at x (see powerTable_).
  void evaluatePowers(const float* x);
  // Structure st at the point of the power table: its weights, divisor and
  // quotient values (into quotientValue_) and, when `derivatives` is not
  // null, its Jacobian terms, derivatives[e * varCount + q].
  void evaluateStructure(const structure& st, float* derivatives);
  // Every closed-form structure at x, with or without derivatives.
  void evaluateClosedForm(const float* x, bool derivatives);

  const equivalenceClass& groups_;
  const std::vector<int>& tupleMap_;
  int n_ = 0;
  int a_ = 0;
  std::string error_;
  std::vector<groupKind> groupKind_;    // per group of the class
  std::vector<float> noOfMemberOfSig_;  // N(s) as float, per signature

  // A distinct structure of a group with two or more worlds: its worlds, the
  // variables of their weights (ascending) and its quotient entries, as
  // ranges of the arrays below.
  //
  // Weights: products folded left to right, the coefficient first (a world
  // without one has 1.0, which multiplies exactly). The derivative of a weight
  // by one of its variables is formed as the product rule builds it: the
  // coefficient (times the exponent of the variable), then the other factors,
  // the variable's own factor with its power lowered (x^0 = 1.0 at power 1).
  // A derivative that is the constant 0.0, or a weight without the variable,
  // counts as zero in a sum and is left out of it.
  struct structure {
    int worldBegin, worldCount;
    int varBegin, varCount;
    int entryBegin, entryCount;  // entry e is quotient value entryBegin + e
    int uses;                    // groups of this structure
    // Shared structures keep their Jacobian terms, entryCount * varCount
    // values at this offset, for the later groups; -1 for the others.
    long long derivativeOffset;
  };
  // A factor of a weight: the power table entry of its variable and power,
  // and the variable's position among its structure's variables.
  struct factor {
    int slot, position;
  };
  std::vector<structure> structures_;
  std::vector<float> worldCoefficient_;  // per world
  std::vector<int> worldFactorStart_;    // per world, and one more: its factors
  std::vector<factor> factors_;
  std::vector<int> structureVar_;
  std::vector<int> entryRow_, entryMemberCount_;  // per entry: equation row, members of its signature
  std::vector<int> matchStart_, matchList_;       // per entry, and one more: its matching worlds (local numbers)

  // Per equation, its operands after N(s) x(s, v), in group order: a constant
  // or a quotient value of a distinct group structure, enumerated or in
  // closed form.
  struct operand {
    int index;  // >= 0: quotientValue_[index]; -1: the constant; <= -2: closedValue_[-2 - index]
    float constant;
  };
  std::vector<std::vector<operand>> equationOperands_;
  struct closedStructure;
  std::vector<closedStructure> closedStructures_;
  struct quotientGroup {
    int structure;
    bool closed;
    bool firstUse;  // the first group of its structure, which evaluates it
  };
  std::vector<quotientGroup> quotientGroups_;  // the groups with quotient terms, in group order
  std::vector<int> closedGroupStructure_;      // per group: its closed structure, or -1
  std::vector<int> closedFormGroups_;
  // The powers x_v^0 .. x_v^(highest power of v in a weight) at the current
  // point, variable v's from powerStart_[v]; each is the previous times x_v,
  // from 1.0, so an entry is exactly the product of that many factors x_v.
  std::vector<int> powerStart_;  // per variable, and one more
  std::vector<float> powerTable_;
  // Values at the last point evaluated.
  std::vector<float> lastPoint_;
  std::vector<float> quotientValue_;                   // per structure entry
  std::vector<float> derivativeValue_;                 // per entry and variable of the shared structures
  std::vector<float> closedValue_, closedDerivative_;  // likewise for the closed structures
  // Scratch of one structure's evaluation.
  std::vector<float> weight_, factorDerivative_, divisorDerivative_, partial_, numerator_, derivative_;
  // Flags as int, not char, so that writing them cannot alias the values.
  std::vector<int> factorSurvives_, divisorStarted_, partialStarted_;
};

// Prints "Creating the matrix expression...\n" and the per-equation lines that
// building the symbolic Jacobian prints, then solves from x0 (see newton_solve).
newtonResult compiledNewton(compiledSystem& system, const std::vector<float>& x0, helperPool* helpers = nullptr);
