#pragma once

#include <vector>

#include "setup/config.h"
#include "setup/dataSet.h"
#include "signature/signature.h"

// Negative association rules X -> not y: a tuple whose QID values match X does
// not carry the sensitive value y. X is one QID attribute value (a signature of
// size one); a rule is kept when X is held by at least the minimum support of y
// and at least the fraction ruleConfidence of the tuples matching X do not
// carry y.

// One rule; it owns copies of its items, so it outlives the signatures it was
// mined from.
struct assocRule {
  std::vector<attrValue> xValue;  // value of each item (level 0)
  std::vector<int> xDimNo;        // attribute number of each item
  int y = 0;
  int noOfX() const { return static_cast<int>(xDimNo.size()); }
};

// The rules in mining order: attribute, then value, then sensitive value.
struct assocRuleTable {
  std::vector<assocRule> rule;
  int noOfRule() const { return static_cast<int>(rule.size()); }
};

assocRule assocRule_new(const std::vector<int>& xDimNo, const std::vector<attrValue>& xValue, int y);
inline assocRuleTable assocRuleTable_new() { return {}; }
inline void assocRuleTable_insert(assocRuleTable& table, assocRule r) { table.rule.push_back(std::move(r)); }

// 1 when the row's code at every item's attribute equals the item's code
// (levels are not compared); an empty X matches every row.
int injector_tupleIsSatisfy(const std::vector<attrValue>& xValue, const std::vector<int>& xDimNo,
                            const std::vector<attrValue>& row);

// The minimum support of every sensitive value y, as a fraction of the table
// (double): 1 for a value no tuple holds, else ln(1 - x) / (n ln(1 - n_y / n))
// with x = supportConfidence, which is 0 when every tuple holds y.
std::vector<double> injector_findSupportY(const dataSet& data, int noOfSenValue, int n, double supportConfidence);
// The smallest support; the first of equal values.
double injector_findMinSupport_forFreqItemset(const std::vector<double>& supports);

void injector_initializeSenCount_forSignature(sig& s, int noOfSenValue);
void injector_initializeSenCount_forSignatureGroup(sigGroup& g, int noOfSenValue);
void injector_initializeSenCount_forSignatureGroupGroup(sigGroupGroup& gg, int noOfSenValue);
// senCount[y] += 1 for every tuple of the table that matches the signature's X.
void injector_findSenDistFromSignature(sig& s, const dataSet& data);
void injector_findSenDistFromSignatureGroup(sigGroup& g, const dataSet& data);
void injector_findSenDistFromSignatureGroupGroup(sigGroupGroup& gg, const dataSet& data);

// 1 when X -> not y holds: |X| >= n s_y and |X| (1 - ruleConfidence) >=
// senCount[y], both compared in double.
int injector_checkWhetherSatisfyNegAssocRule(const sig& s, int y, int n, const std::vector<double>& supports,
                                             double ruleConfidence);
void injector_findNegAssocRule_fromSignature(assocRuleTable& table, int noOfSenValue, const sig& s, int n,
                                             const std::vector<double>& supports, double ruleConfidence);
void injector_findNegAssocRule_fromSignatureGroup(assocRuleTable& table, int noOfSenValue, const sigGroup& g, int n,
                                                  const std::vector<double>& supports, double ruleConfidence);
void injector_findNegAssocRule_fromSignatureGroupGroup(assocRuleTable& table, int noOfSenValue, const sigGroupGroup& gg,
                                                       int n, const std::vector<double>& supports,
                                                       double ruleConfidence);

// Mines the rules from the size-one signatures at the threshold minSupport
// truncated to an int (0, so every value, while minSupport < 1). Prints
// " Support Threshold = %.10f\n" and "---- Processing signature of size 1...\n".
assocRuleTable injector_findNegAssocRule(const config& conf, const dataSet& data);
