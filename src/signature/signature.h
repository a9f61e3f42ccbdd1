#pragma once

#include <cstdio>
#include <vector>

#include "model/equivalence.h"
#include "setup/dataSet.h"

// A combination of QID codes, one per attribute of an attribute set, with the
// tuples that carry exactly those codes.
struct sig {
  std::vector<int> dimNo;          // attribute numbers, increasing
  std::vector<attrValue> content;  // code of each attribute (level 0)
  std::vector<int> member;         // tuple ids, increasing
  std::vector<float> prob;         // per sensitivity class, the share of members
  std::vector<int> senCount;       // per sensitive code, the number of members
  int noOfDim() const { return static_cast<int>(dimNo.size()); }
  int noOfMember() const { return static_cast<int>(member.size()); }
};

// The signatures over one attribute set.
struct sigGroup {
  std::vector<sig> items;
  int count() const { return static_cast<int>(items.size()); }
};

// All attribute sets of one size.
struct sigGroupGroup {
  std::vector<sigGroup> items;
  int count() const { return static_cast<int>(items.size()); }
};

// Every size; entry i holds size i + 1.
struct sigGroupGroupGroup {
  std::vector<sigGroupGroup> items;
  int count() const { return static_cast<int>(items.size()); }
};

inline sig sig_new() { return {}; }
void sig_insertContent(sig& s, int attr, int level, int code);
inline void sig_insertMember(sig& s, int tupleId) { s.member.push_back(tupleId); }
inline void sigGroup_insertSig(sigGroup& g, sig s) { g.items.push_back(std::move(s)); }
inline void sigGroupGroup_insert(sigGroupGroup& gg, sigGroup g) { gg.items.push_back(std::move(g)); }
inline void sigGroupGroupGroup_insert(sigGroupGroupGroup& ggg, sigGroupGroup gg) { ggg.items.push_back(std::move(gg)); }

sigGroup sig_createRawSignatureForSingleAttr(int attr, const dataSet& data);
sigGroup sig_createRealSignatureForSingleAttr(int attr, const dataSet& data, int threshold);
// Size 1: one group per QID attribute, even an empty one.
sigGroupGroup sig_createRealSignatureForMultipleAttr(const dataSet& data, int threshold);

int sig_isSamePrefixDim(const sigGroup& g1, const sigGroup& g2);
// Members of s1 that are also members of s2, in s1's order.
std::vector<int> sig_combineMember(const sig& s1, const sig& s2);
sig sig_combineTwoSigAndGenerateNewSig(const sig& s1, const sig& s2);
// The join of two groups with an equal attribute prefix: every pair
// (s1 in g1, s2 in g2), s1 outer; false when the prefixes differ.
bool signatureRawSignatureForCombineAttrFromTwoSigGroup(const sigGroup& g1, const sigGroup& g2, sigGroup& out);
// The same, keeping the combinations with at least threshold members.
bool signatureRealSignatureForCombineAttrFromTwoSigGroup(const sigGroup& g1, const sigGroup& g2, int threshold,
                                                         int noOfTuple, sigGroup& out);
sigGroupGroup sig_createSignatureGroupFromLowerLevel(const sigGroupGroup& level, int threshold, int noOfTuple);

// The number of signature sets of every size, from the sets of size 1 up
// (each size built from the one below and dropped once counted), as the
// linkage analysis will visit them.
long long sig_countSignatureSets(const sigGroupGroup& first, int threshold, int noOfTuple);

// Support threshold ceiling(ln(2 / delta) / (2 epsilon^2)): the quotient
// 1 / (2 epsilon epsilon) in single precision, 2.0 / delta, the logarithm and
// the product in double. Callers check the range first (sampleSizeProblem).
int calViolation_calculateSampleSize(float epsilon, float delta);
// Empty when epsilon and delta give a sample size within the int range,
// otherwise the reason.
std::string sampleSizeProblem(float epsilon, float delta);

// All levels, size 1 upwards, printing "  Generating signature of size %d...\n".
sigGroupGroupGroup sig_findAllSignature(const dataSet& data, int threshold);

// Entry t: the position of the signature of the group that has tuple t, or -1.
std::vector<int> sig_createTupleMapSignature(const sigGroup& g, int noOfTuple);
void sig_createSigNoForOneEqClass(equivalenceTuple& eqTuple, const std::vector<int>& tupleMap);
void sig_createSigNoForAllEqClass(equivalenceClass& eqClass, const std::vector<int>& tupleMap);
int sig_isContainMatch(const equivalenceTuple& eqTuple, int sigNumber);
std::vector<int> sig_findEqClassWithSignature(const equivalenceClass& eqClass, int sigNumber);
