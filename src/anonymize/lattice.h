#pragma once

#include <vector>

#include "setup/set.h"

// The lattice of full-domain generalizations, explored bottom-up over subsets
// of the QID attributes: single attributes first, then pairs built only from
// passing single-attribute candidates, and so on up to the set of all QID
// attributes. Every list below keeps its generation order: markAllParent looks
// only forward in it and the final choice breaks ties toward the earlier
// candidate.

// One candidate: a level per attribute of its set's attrList (same order).
struct GeneralizationDomain {
  int isAlpha = 0;  // 1 once shown to pass, or implied by a passing candidate it generalizes
  std::vector<int> genLevel;
};

// All candidates for one subset of the QID attributes.
struct GeneralizationDomainSet {
  std::vector<GeneralizationDomain> genDomain;
  std::vector<int> isMarked;  // per attribute of attrList: 1 once a generating pair lacked it
  mySet attrList;             // ascending attribute numbers
  int noOfDomain() const { return static_cast<int>(genDomain.size()); }
};

// One lattice level; all its sets have attribute lists of the same size.
struct AllGeneralizationDomainSet {
  std::vector<GeneralizationDomainSet> genDomainSet;
  int noOfSet() const { return static_cast<int>(genDomainSet.size()); }
};

inline AllGeneralizationDomainSet AllGeneralizationDomainSet_new() { return {}; }
inline GeneralizationDomainSet GeneralizationDomainSet_new() { return {}; }

// Appends a candidate with isAlpha 0.
void insertGeneralizationDomain2GeneralizationDomainSet(GeneralizationDomainSet& set, std::vector<int> genLevel);
void insertGeneralizationDomainSet2AllGeneralizationDomainSet(AllGeneralizationDomainSet& level,
                                                              GeneralizationDomainSet set);
// Remove one entry, keeping the order of the others.
void removeGeneralizationDomain(GeneralizationDomainSet& set, int index);
void removeGeneralizationDomainSet(AllGeneralizationDomainSet& level, int index);

// First set whose first list.count() attribute numbers equal list's, or -1.
int searchAttrList_AllGeneralizationDomainSet(const AllGeneralizationDomainSet& level, const mySet& list);

// Two ascending lists of size m sharing exactly m - 1 attributes give the
// merged ascending list of m + 1 (B's entries with A's extra attribute placed
// in order); posA[k] / posB[k] is the position of merged[k] in A / B, or -1.
// Returns false (and leaves the outputs unspecified) for any other pair.
bool getLargerAttributeList(const mySet& listA, const mySet& listB, mySet& merged, std::vector<int>& posA,
                            std::vector<int>& posB);

// Appends to target, for each passing candidate of setA and within it each
// passing candidate of setB (both in order), the combination of the two when
// they agree on every shared attribute.
void generateLargerDomain(GeneralizationDomainSet& target, const GeneralizationDomainSet& setA,
                          const GeneralizationDomainSet& setB, const std::vector<int>& posA,
                          const std::vector<int>& posB);

// Keeps in set only the candidates whose levels also occur in other; removal
// runs from the last candidate to the first.
void intersectionTwoGenDomainSet(GeneralizationDomainSet& set, const GeneralizationDomainSet& other);

// 1 when each of the first n levels of b is at least the level of a.
int checkIsParent(const GeneralizationDomain& a, const GeneralizationDomain& b, int n);

// Sets isAlpha on every candidate after index that generalizes candidate index.
void markAllParent(GeneralizationDomainSet& set, int index);

// One set per attribute i, candidates [0] .. [noOfLevelList[i] - 1] ascending.
AllGeneralizationDomainSet generateSingleDimension(int noOfQID, const std::vector<int>& noOfLevelList);

// The next level: every pair of sets (i < j) that merges contributes its
// combined candidates; a list met again keeps the intersection of its
// candidates; finally, from the last set to the first, sets without candidates
// or with an attribute no generating pair lacked are removed.
AllGeneralizationDomainSet generateLargerDimension(const AllGeneralizationDomainSet& level);
