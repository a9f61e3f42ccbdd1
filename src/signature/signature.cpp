/*
 * Searches level by level for the code combinations that enough tuples share. Single attributes
 * come first; each further level joins pairs of groups that differ only in their last attribute
 * and intersects the member lists, until a level has no groups. The joins rely on increasing tuple
 * ids and on a fixed group order, which every step preserves. The rest derives the support
 * threshold from epsilon and delta, and carries signature positions over to equivalence classes
 * through a map per tuple.
 */
#include "signature/signature.h"

#include <algorithm>
#include <cmath>
#include <limits>

void sig_insertContent(sig& s, int attr, int level, int code) {
  s.dimNo.push_back(attr);
  s.content.push_back(attrValue{code, level});
}

sigGroup sig_createRawSignatureForSingleAttr(int attr, const dataSet& data) {
  sigGroup g;
  g.items.resize(data.domainSize[attr]);
  // Before filtering, position equals code, so the next loop can index by a tuple's value. It
  // visits tuples in id order, which makes every member list increasing, as sig_combineMember
  // requires.
  for (int v = 0; v < data.domainSize[attr]; ++v) sig_insertContent(g.items[v], attr, 0, v);
  for (int t = 0; t < data.noOfTuple; ++t) sig_insertMember(g.items[data.tuple[t][attr].value], t);
  return g;
}

sigGroup sig_createRealSignatureForSingleAttr(int attr, const dataSet& data, int threshold) {
  sigGroup raw = sig_createRawSignatureForSingleAttr(attr, data);
  sigGroup real;
  for (sig& s : raw.items)
    if (s.noOfMember() >= threshold) sigGroup_insertSig(real, std::move(s));
  return real;
}

sigGroupGroup sig_createRealSignatureForMultipleAttr(const dataSet& data, int threshold) {
  sigGroupGroup level;
  // The last attribute is the sensitive one and takes no part in signatures.
  for (int a = 0; a < data.noOfAttr - 1; ++a)
    sigGroupGroup_insert(level, sig_createRealSignatureForSingleAttr(a, data, threshold));
  return level;
}

int sig_isSamePrefixDim(const sigGroup& g1, const sigGroup& g2) {
  // An empty group has no signature to read the attributes from, so it joins with nothing.
  // Otherwise the first signature speaks for its group, as all of them share one attribute list.
  // {0,1} and {0,2} match, {0,1} and {1,2} do not; single attributes have an empty prefix and
  // match each other.
  if (g1.items.empty() || g2.items.empty()) return 0;
  const sig& a = g1.items[0];
  const sig& b = g2.items[0];
  const int n = a.noOfDim();
  for (int i = 0; i < n - 1; ++i)
    if (a.dimNo[i] != b.dimNo[i]) return 0;
  return 1;
}

std::vector<int> sig_combineMember(const sig& s1, const sig& s2) {
  // Both lists are increasing: a merge finds the same members in s1's order.
  std::vector<int> out;
  // j never moves back, so the merge is linear: {1,4,7} with {2,4,9} skips 2, keeps 4 and stops
  // matching at 9.
  size_t j = 0;
  for (int m : s1.member) {
    while (j < s2.member.size() && s2.member[j] < m) ++j;
    if (j < s2.member.size() && s2.member[j] == m) out.push_back(m);
  }
  return out;
}

namespace {
sig combinedHeader(const sig& s1, const sig& s2) {
  sig s;
  s.dimNo = s1.dimNo;
  s.content = s1.content;
  // Only the last attribute of s2 is new. Callers that pass the earlier group as s1 keep dimNo
  // increasing: {0,1} and {0,2} give {0,1,2}.
  s.dimNo.push_back(s2.dimNo.back());
  s.content.push_back(s2.content.back());
  return s;
}
}  // namespace

sig sig_combineTwoSigAndGenerateNewSig(const sig& s1, const sig& s2) {
  sig s = combinedHeader(s1, s2);
  s.member = sig_combineMember(s1, s2);
  return s;
}

bool signatureRawSignatureForCombineAttrFromTwoSigGroup(const sigGroup& g1, const sigGroup& g2, sigGroup& out) {
  if (!sig_isSamePrefixDim(g1, g2)) return false;
  out = sigGroup{};
  for (const sig& s1 : g1.items)
    for (const sig& s2 : g2.items) sigGroup_insertSig(out, sig_combineTwoSigAndGenerateNewSig(s1, s2));
  return true;
}

bool signatureRealSignatureForCombineAttrFromTwoSigGroup(const sigGroup& g1, const sigGroup& g2, int threshold,
                                                         int noOfTuple, sigGroup& out) {
  if (!sig_isSamePrefixDim(g1, g2)) return false;
  out = sigGroup{};
  if (threshold <= 0) {
    // Every pair is kept, also those without a common member.
    for (const sig& s1 : g1.items)
      for (const sig& s2 : g2.items) sigGroup_insertSig(out, sig_combineTwoSigAndGenerateNewSig(s1, s2));
    return true;
  }
  // Only pairs with a common member can reach a positive threshold. For each
  // s1, split its members by the signature of g2 they belong to (a tuple is in
  // at most one); the parts, in g2 order, are exactly the non-empty
  // intersections, each in s1's order.
  std::vector<int> owner(noOfTuple, -1);
  for (int j = 0; j < g2.count(); ++j)
    for (int t : g2.items[j].member) owner[t] = j;
  std::vector<std::vector<int>> parts(g2.count());
  std::vector<int> touched;
  for (const sig& s1 : g1.items) {
    touched.clear();
    // With members {2,5,8,9} owned by 1, 0, 1 and none, parts[1] becomes {2,8} and parts[0] {5}; a
    // threshold of 2 keeps only {2,8}.
    for (int t : s1.member) {
      const int j = owner[t];
      if (j < 0) continue;
      if (parts[j].empty()) touched.push_back(j);
      parts[j].push_back(t);
    }
    // Parts were touched in tuple order; sorting restores the order the nested loops over g1 and
    // g2 would give.
    std::sort(touched.begin(), touched.end());
    for (int j : touched) {
      if (static_cast<int>(parts[j].size()) >= threshold) {
        sig s = combinedHeader(s1, g2.items[j]);
        s.member = std::move(parts[j]);
        sigGroup_insertSig(out, std::move(s));
      }
      // Needed after the move as well as for rejected parts: the next s1 must find every part
      // empty, or it would inherit members and miss the entry in touched.
      parts[j].clear();
    }
  }
  return true;
}

sigGroupGroup sig_createSignatureGroupFromLowerLevel(const sigGroupGroup& level, int threshold, int noOfTuple) {
  sigGroupGroup next;
  for (int i = 0; i < level.count(); ++i)
    for (int j = i + 1; j < level.count(); ++j) {
      sigGroup joined;
      // False means the prefixes differ. A join that succeeds but keeps no signature still adds
      // its empty group, which then counts as a set but joins no further.
      if (signatureRealSignatureForCombineAttrFromTwoSigGroup(level.items[i], level.items[j], threshold, noOfTuple,
                                                              joined))
        sigGroupGroup_insert(next, std::move(joined));
    }
  return next;
}

long long sig_countSignatureSets(const sigGroupGroup& first, int threshold, int noOfTuple) {
  long long count = first.count();
  if (first.count() == 0) return 0;
  sigGroupGroup level = sig_createSignatureGroupFromLowerLevel(first, threshold, noOfTuple);
  // Ends because a join needs two groups: three attributes whose joins all keep signatures give 3
  // + 3 + 1 = 7 sets, and the single last group has no partner.
  while (level.count() > 0) {
    count += level.count();
    level = sig_createSignatureGroupFromLowerLevel(level, threshold, noOfTuple);
  }
  return count;
}

namespace {
double sampleSizeValue(float epsilon, float delta) {
  // Keep this in float: a double quotient differs in its last digits and could move the rounded-up
  // result by one. For 0.05 and 0.05 it is about 200, and ln(40) * 200 is about 737.8, so the
  // threshold is 738.
  const float quotient = 1 / (2 * epsilon * epsilon);
  return std::log(2.0 / delta) * quotient;
}
}  // namespace

int calViolation_calculateSampleSize(float epsilon, float delta) { return ceiling(sampleSizeValue(epsilon, delta)); }

std::string sampleSizeProblem(float epsilon, float delta) {
  // The negated comparison also rejects NaN.
  if (!(epsilon > 0)) return "epsilon must be greater than 0";
  if (!(delta > 0)) return "delta must be greater than 0";
  // A tiny epsilon can square to 0 in float and make the quotient infinite, and a delta above 2
  // makes the logarithm negative; the check below covers both ends.
  const double v = sampleSizeValue(epsilon, delta);
  // ceiling adds 1 to a non-integral value; keep the result representable.
  if (!std::isfinite(v) || v > std::numeric_limits<int>::max() - 1.0 || v < std::numeric_limits<int>::min() + 1.0)
    return "epsilon and delta give a sample size outside the int range";
  return {};
}

sigGroupGroupGroup sig_findAllSignature(const dataSet& data, int threshold) {
  sigGroupGroupGroup result;
  int size = 1;
  std::printf("  Generating signature of size %d...\n", size);
  sigGroupGroup level = sig_createRealSignatureForMultipleAttr(data, threshold);
  while (level.count() > 0) {
    sigGroupGroup next;
    ++size;
    std::printf("  Generating signature of size %d...\n", size);
    next = sig_createSignatureGroupFromLowerLevel(level, threshold, data.noOfTuple);
    // Moves level away, so next must be built first. The size line is printed before each attempt,
    // so the last size printed has no entry in the result.
    sigGroupGroupGroup_insert(result, std::move(level));
    level = std::move(next);
  }
  return result;
}

std::vector<int> sig_createTupleMapSignature(const sigGroup& g, int noOfTuple) {
  std::vector<int> map(noOfTuple, -1);
  for (int s = 0; s < g.count(); ++s)
    for (int t : g.items[s].member) map[t] = s;
  return map;
}

void sig_createSigNoForOneEqClass(equivalenceTuple& eqTuple, const std::vector<int>& tupleMap) {
  eqTuple.sigNo.resize(eqTuple.member.size());
  // sigNo runs parallel to member and is overwritten on each call, so it reflects only the group
  // whose map came last.
  for (size_t i = 0; i < eqTuple.member.size(); ++i) eqTuple.sigNo[i] = tupleMap[eqTuple.member[i]];
}

void sig_createSigNoForAllEqClass(equivalenceClass& eqClass, const std::vector<int>& tupleMap) {
  for (equivalenceTuple& t : eqClass.eqTuple) sig_createSigNoForOneEqClass(t, tupleMap);
}

int sig_isContainMatch(const equivalenceTuple& eqTuple, int sigNumber) {
  return std::find(eqTuple.sigNo.begin(), eqTuple.sigNo.end(), sigNumber) != eqTuple.sigNo.end() ? 1 : 0;
}

std::vector<int> sig_findEqClassWithSignature(const equivalenceClass& eqClass, int sigNumber) {
  std::vector<int> out;
  // Returns positions within eqClass.eqTuple, ascending; sigNo must have been filled from the
  // group that sigNumber refers to.
  for (int g = 0; g < eqClass.noOfEqTuple(); ++g)
    if (sig_isContainMatch(eqClass.eqTuple[g], sigNumber)) out.push_back(g);
  return out;
}
