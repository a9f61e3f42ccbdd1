/*
 * Mines negative association rules, each saying that tuples matching a set of attribute values X
 * rarely carry sensitive value y. A support threshold is first derived for each y from how often
 * it occurs, and the smallest one feeds the building of the signatures, the candidate X sets. Each
 * signature then counts the sensitive values of its members, and every signature and y pair that
 * passes the support and confidence tests becomes a rule. The counters must be sized and zeroed
 * before counting, and counting must finish before the tests.
 */
#include "anonymize/injectorRules.h"

#include <cmath>
#include <cstdio>

assocRule assocRule_new(const std::vector<int>& xDimNo, const std::vector<attrValue>& xValue, int y) {
  assocRule r;
  r.xDimNo = xDimNo;
  r.xValue = xValue;
  r.y = y;
  return r;
}

// xDimNo and xValue run in parallel: entry i pairs a column with its required value. An empty X
// matches every row.
int injector_tupleIsSatisfy(const std::vector<attrValue>& xValue, const std::vector<int>& xDimNo, cellRow row) {
  for (size_t i = 0; i < xDimNo.size(); ++i)
    if (row[xDimNo[i]].value != xValue[i].value) return 0;
  return 1;
}

// The result is a fraction of n, solving (1 - count/n)^(n * support) = 1 - supportConfidence. With
// n = 100, count 50 and confidence 0.75 it is 0.02, so X must match at least 2 tuples. Rarer
// values need more support.
std::vector<double> injector_findSupportY(const dataSet& data, int noOfSenValue, int n, double supportConfidence) {
  std::vector<int> count(noOfSenValue, 0);
  // The sensitive value is the last attribute and indexes count directly, so it must lie in
  // 0..noOfSenValue-1.
  for (int t = 0; t < data.noOfTuple; ++t) ++count[data.tuple[t][data.noOfAttr - 1].value];
  std::vector<double> supports(noOfSenValue);
  for (int y = 0; y < noOfSenValue; ++y) {
    // An absent value would make the divisor n * log(1) = 0; support 1 instead demands an X that
    // matches all n tuples.
    if (count[y] == 0) {
      supports[y] = 1;
    } else {
      // With count[y] == n the logarithm is minus infinity and the support 0.
      supports[y] = std::log(1 - supportConfidence) / (n * std::log(1 - static_cast<double>(count[y]) / n));
    }
  }
  return supports;
}

// Reads supports[0], so there must be at least one sensitive value.
double injector_findMinSupport_forFreqItemset(const std::vector<double>& supports) {
  double smallest = supports[0];
  for (double s : supports)
    if (s < smallest) smallest = s;
  return smallest;
}

void injector_initializeSenCount_forSignature(sig& s, int noOfSenValue) { s.senCount.assign(noOfSenValue, 0); }

void injector_initializeSenCount_forSignatureGroup(sigGroup& g, int noOfSenValue) {
  for (sig& s : g.items) injector_initializeSenCount_forSignature(s, noOfSenValue);
}

void injector_initializeSenCount_forSignatureGroupGroup(sigGroupGroup& gg, int noOfSenValue) {
  for (sigGroup& g : gg.items) injector_initializeSenCount_forSignatureGroup(g, noOfSenValue);
}

// Adds to the existing counts, so running it twice without a reset would double them.
void injector_findSenDistFromSignature(sig& s, const dataSet& data) {
  // The signature's members are exactly the tuples that match its X.
  for (int t : s.member) ++s.senCount[data.tuple[t][data.noOfAttr - 1].value];
}

void injector_findSenDistFromSignatureGroup(sigGroup& g, const dataSet& data) {
  for (sig& s : g.items) injector_findSenDistFromSignature(s, data);
}

void injector_findSenDistFromSignatureGroupGroup(sigGroupGroup& gg, const dataSet& data) {
  for (sigGroup& g : gg.items) injector_findSenDistFromSignatureGroup(g, data);
}

int injector_checkWhetherSatisfyNegAssocRule(const sig& s, int y, int n, const std::vector<double>& supports,
                                             double ruleConfidence) {
  const double size = s.noOfMember();
  // Scales the fraction to a tuple count. The negated form also rejects a NaN support.
  if (!(size >= n * supports[y])) return 0;
  // With 8 members and ruleConfidence 0.75, y may occur in at most 2 of them; equality still
  // yields a rule.
  return size * (1 - ruleConfidence) >= static_cast<double>(s.senCount[y]) ? 1 : 0;
}

void injector_findNegAssocRule_fromSignature(assocRuleTable& table, int noOfSenValue, const sig& s, int n,
                                             const std::vector<double>& supports, double ruleConfidence) {
  // Ascending y fixes the order in which one signature's rules are inserted.
  for (int y = 0; y < noOfSenValue; ++y)
    if (injector_checkWhetherSatisfyNegAssocRule(s, y, n, supports, ruleConfidence))
      assocRuleTable_insert(table, assocRule_new(s.dimNo, s.content, y));
}

void injector_findNegAssocRule_fromSignatureGroup(assocRuleTable& table, int noOfSenValue, const sigGroup& g, int n,
                                                  const std::vector<double>& supports, double ruleConfidence) {
  for (const sig& s : g.items)
    injector_findNegAssocRule_fromSignature(table, noOfSenValue, s, n, supports, ruleConfidence);
}

void injector_findNegAssocRule_fromSignatureGroupGroup(assocRuleTable& table, int noOfSenValue, const sigGroupGroup& gg,
                                                       int n, const std::vector<double>& supports,
                                                       double ruleConfidence) {
  for (const sigGroup& g : gg.items)
    injector_findNegAssocRule_fromSignatureGroup(table, noOfSenValue, g, n, supports, ruleConfidence);
}

assocRuleTable injector_findNegAssocRule(const config& conf, const dataSet& data) {
  const int noOfSenValue = data.domainSize[data.noOfAttr - 1];
  const int n = data.noOfTuple;
  const std::vector<double> supports = injector_findSupportY(data, noOfSenValue, n, conf.supportConfidence);
  const double minSupport = injector_findMinSupport_forFreqItemset(supports);
  std::printf(" Support Threshold = %.10f\n", minSupport);
  const int threshold = static_cast<int>(minSupport);
  sigGroupGroup level = sig_createRealSignatureForMultipleAttr(data, threshold);
  std::printf("---- Processing signature of size %d...\n", 1);
  injector_initializeSenCount_forSignatureGroupGroup(level, noOfSenValue);
  injector_findSenDistFromSignatureGroupGroup(level, data);
  assocRuleTable table = assocRuleTable_new();
  injector_findNegAssocRule_fromSignatureGroupGroup(table, noOfSenValue, level, n, supports, conf.ruleConfidence);
  return table;
}
