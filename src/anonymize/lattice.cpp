/*
 * Builds the lattice bottom-up by joining the sets of one level into those of the next.
 * generateSingleDimension makes the starting level, and generateLargerDimension derives each
 * further one. New candidates start with isAlpha 0 and the join uses only those with isAlpha 1, so
 * a level must be tested and marked before it is passed on; an unmarked level yields an empty one.
 * A larger attribute list survives only if each list with one attribute fewer took part: isMarked
 * checks this for the lists, the intersection for their candidates.
 */
#include "anonymize/lattice.h"

#include <utility>

void insertGeneralizationDomain2GeneralizationDomainSet(GeneralizationDomainSet& set, std::vector<int> genLevel) {
  set.genDomain.push_back(GeneralizationDomain{0, std::move(genLevel)});
}

void insertGeneralizationDomainSet2AllGeneralizationDomainSet(AllGeneralizationDomainSet& level,
                                                              GeneralizationDomainSet set) {
  level.genDomainSet.push_back(std::move(set));
}

void removeGeneralizationDomain(GeneralizationDomainSet& set, int index) {
  set.genDomain.erase(set.genDomain.begin() + index);
}

void removeGeneralizationDomainSet(AllGeneralizationDomainSet& level, int index) {
  level.genDomainSet.erase(level.genDomainSet.begin() + index);
}

// Only a prefix is compared, which amounts to equality here because the lists of one level have
// the same size. An empty list would match the first set.
int searchAttrList_AllGeneralizationDomainSet(const AllGeneralizationDomainSet& level, const mySet& list) {
  for (int s = 0; s < level.noOfSet(); ++s) {
    const mySet& a = level.genDomainSet[s].attrList;
    if (a.count() < list.count()) continue;
    bool same = true;
    for (int k = 0; k < list.count() && same; ++k) same = a.items[k] == list.items[k];
    if (same) return s;
  }
  return -1;
}

namespace {

int positionIn(const mySet& list, int value) {
  for (int k = 0; k < list.count(); ++k)
    if (list.items[k] == value) return k;
  return -1;
}

}  // namespace

bool getLargerAttributeList(const mySet& listA, const mySet& listB, mySet& merged, std::vector<int>& posA,
                            std::vector<int>& posB) {
  const int m = listA.count();
  // Finds the attribute of A that B lacks. For A = {0, 2} and B = {0, 3}, common is 1 and extra is
  // 2; merged becomes {0, 2, 3}, posA {0, 1, -1} and posB {0, -1, 1}.
  int common = 0;
  int extra = -1;
  for (int a : listA.items) {
    if (mySet_isExist(listB, a))
      ++common;
    else
      extra = a;
  }
  // Equal lists give common = m and are refused too. The size of B is not tested, so both lists
  // must come from the same level.
  if (common != m - 1) return false;

  merged = mySet_new();
  bool placed = false;
  for (int b : listB.items) {
    // extra is not in B, so it goes before the first larger entry. This keeps merged ascending,
    // which the position-by-position comparison of attribute lists depends on.
    if (!placed && b >= extra) {
      mySet_insert(merged, extra);
      placed = true;
    }
    mySet_insert(merged, b);
  }
  if (!placed) mySet_insert(merged, extra);

  posA.assign(merged.count(), -1);
  posB.assign(merged.count(), -1);
  for (int k = 0; k < merged.count(); ++k) {
    posA[k] = positionIn(listA, merged.items[k]);
    posB[k] = positionIn(listB, merged.items[k]);
  }
  return true;
}

void generateLargerDomain(GeneralizationDomainSet& target, const GeneralizationDomainSet& setA,
                          const GeneralizationDomainSet& setB, const std::vector<int>& posA,
                          const std::vector<int>& posB) {
  const int size = static_cast<int>(posA.size());
  for (const GeneralizationDomain& dA : setA.genDomain) {
    if (dA.isAlpha != 1) continue;
    for (const GeneralizationDomain& dB : setB.genDomain) {
      if (dB.isAlpha != 1) continue;
      bool compatible = true;
      // An attribute missing on one side puts no condition on the pair. For merged {0, 2, 3},
      // levels [1, 0] and [1, 2] agree on attribute 0 and combine to [1, 0, 2], while [1, 0] and
      // [2, 2] are skipped.
      for (int k = 0; k < size && compatible; ++k)
        if (posA[k] != -1 && posB[k] != -1) compatible = dA.genLevel[posA[k]] == dB.genLevel[posB[k]];
      if (!compatible) continue;
      std::vector<int> genLevel(size);
      // Every merged attribute comes from at least one list, so posB[k] is valid whenever posA[k]
      // is -1.
      for (int k = 0; k < size; ++k) genLevel[k] = posA[k] != -1 ? dA.genLevel[posA[k]] : dB.genLevel[posB[k]];
      insertGeneralizationDomain2GeneralizationDomainSet(target, std::move(genLevel));
    }
  }
}

void intersectionTwoGenDomainSet(GeneralizationDomainSet& set, const GeneralizationDomainSet& other) {
  // Erasing shifts only the entries behind i, which have already been checked, so the backward
  // walk skips none.
  for (int i = set.noOfDomain() - 1; i >= 0; --i) {
    bool found = false;
    for (const GeneralizationDomain& d : other.genDomain)
      if (d.genLevel == set.genDomain[i].genLevel) {
        found = true;
        break;
      }
    if (!found) removeGeneralizationDomain(set, i);
  }
}

// Equal levels pass, so a candidate counts as its own parent. [0, 1] and [1, 0] are unrelated: the
// result is 0 both ways.
int checkIsParent(const GeneralizationDomain& a, const GeneralizationDomain& b, int n) {
  for (int k = 0; k < n; ++k)
    if (b.genLevel[k] < a.genLevel[k]) return 0;
  return 1;
}

// The flag of candidate index itself is neither read nor set. In a single-attribute set of three
// levels, index 1 marks [2] and leaves [0] alone.
void markAllParent(GeneralizationDomainSet& set, int index) {
  const int n = set.attrList.count();
  for (int i = index + 1; i < set.noOfDomain(); ++i)
    if (checkIsParent(set.genDomain[index], set.genDomain[i], n) == 1) set.genDomain[i].isAlpha = 1;
}

AllGeneralizationDomainSet generateSingleDimension(int noOfQID, const std::vector<int>& noOfLevelList) {
  AllGeneralizationDomainSet level = AllGeneralizationDomainSet_new();
  for (int i = 0; i < noOfQID; ++i) {
    GeneralizationDomainSet set = GeneralizationDomainSet_new();
    mySet_insert(set.attrList, i);
    set.isMarked = {0};
    for (int l = 0; l < noOfLevelList[i]; ++l) insertGeneralizationDomain2GeneralizationDomainSet(set, {l});
    insertGeneralizationDomainSet2AllGeneralizationDomainSet(level, std::move(set));
  }
  return level;
}

AllGeneralizationDomainSet generateLargerDimension(const AllGeneralizationDomainSet& level) {
  AllGeneralizationDomainSet next = AllGeneralizationDomainSet_new();
  for (int i = 0; i < level.noOfSet(); ++i) {
    for (int j = i + 1; j < level.noOfSet(); ++j) {
      const GeneralizationDomainSet& setA = level.genDomainSet[i];
      const GeneralizationDomainSet& setB = level.genDomainSet[j];
      mySet merged;
      std::vector<int> posA, posB;
      if (!getLargerAttributeList(setA.attrList, setB.attrList, merged, posA, posB)) continue;

      GeneralizationDomainSet candidate = GeneralizationDomainSet_new();
      candidate.isMarked.assign(merged.count(), 0);
      // A pair lacks one attribute on each side and marks both. {0, 1} with {0, 2} marks 1 and 2
      // of {0, 1, 2}; attribute 0 gets its mark only if {1, 2} is in the level too, otherwise the
      // set is dropped at the end.
      for (int k = 0; k < merged.count(); ++k)
        if (posA[k] == -1 || posB[k] == -1) candidate.isMarked[k] = 1;
      candidate.attrList = merged;
      generateLargerDomain(candidate, setA, setB, posA, posB);

      const int x = searchAttrList_AllGeneralizationDomainSet(next, merged);
      if (x == -1) {
        insertGeneralizationDomainSet2AllGeneralizationDomainSet(next, std::move(candidate));
      } else {
        GeneralizationDomainSet& existing = next.genDomainSet[x];
        for (int k = 0; k < merged.count(); ++k)
          if (posA[k] == -1 || posB[k] == -1) existing.isMarked[k] = 1;
        // A combination must come out of each pair that yields this list, so one that fails for a
        // smaller list disappears here.
        intersectionTwoGenDomainSet(existing, candidate);
      }
    }
  }
  // This waits until all pairs are done, since marks and candidates change up to then. A level
  // with fewer than two sets has no pairs and gives an empty result.
  for (int s = next.noOfSet() - 1; s >= 0; --s) {
    const GeneralizationDomainSet& set = next.genDomainSet[s];
    bool unmarked = false;
    for (int m : set.isMarked) unmarked = unmarked || m == 0;
    if (set.noOfDomain() == 0 || unmarked) removeGeneralizationDomainSet(next, s);
  }
  return next;
}
