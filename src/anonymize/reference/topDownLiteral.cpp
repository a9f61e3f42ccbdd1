// Reference only: no run mode uses this; the tests check the top-down search's repair against it.
#include "anonymize/reference/topDownLiteral.h"

#include <cstdint>

namespace {

// The literal repair: the recursion as written. A recursion that follows a
// step which moved nothing repeats its state forever; one that ends moves at
// least one member per round, so it stays within a few calls per member of
// the group. Past that depth the run is marked as not ending.
struct literalRepair {
  top_split& split;
  const config& conf;
  int depth = 0;
  int limit = 0;
  bool diverged = false;

  bool enter() {
    if (++depth > limit) diverged = true;
    return !diverged;
  }

  void moveNonSenUp(int need) {
    if (enter()) {
      std::int64_t total = 0;
      const std::vector<top_contribution> contributors = top_nonSenContributions(split, need, conf, total);
      if (total < need) {
        top_undoSplit(split);
      } else {
        top_giveContributions(split, contributors, need, 0);
        if (top_remainderShortOfK(split, conf)) processInsuffK();
      }
    }
    --depth;
  }

  void moveSenUp(int need) {
    if (enter()) {
      std::int64_t total = 0;
      const std::vector<top_contribution> contributors = top_senContributions(split, need, conf, total);
      if (total >= need) total = need;
      if (total != 0)
        top_giveContributions(split, contributors, total, 1);
      else
        moveNonSenUp(findMax(1, conf.k - split.parent.noOfMember()));
      if (!diverged && top_remainderShortOfK(split, conf)) processInsuffK();
    }
    --depth;
  }

  void processInsuffK() {
    if (enter()) {
      equivalenceTuple& parent = split.parent;
      if (top_tooManySensitive(parent, conf)) {
        moveNonSenUp(top_findNoOfNonSenRequire(parent, conf.alpha));
      } else {
        const int a = findMin(top_findNoOfSenRequire(parent, conf), conf.k - parent.noOfMember());
        if (a <= 0) {
          const int b = top_findMinNoOfNonSen_forK(parent, conf);
          moveNonSenUp(findMin(b, conf.k - parent.noOfMember()));
          if (!diverged && top_remainderShortOfK(split, conf)) processInsuffK();
        } else {
          moveSenUp(a);
        }
      }
    }
    --depth;
  }

  void run() {
    equivalenceTuple& parent = split.parent;
    int members = parent.noOfMember();
    for (const equivalenceTuple& b : split.branches) members += b.noOfMember();
    limit = 4 * members + 16;
    if (parent.noOfMember() == 0) return;
    if (top_tooManySensitive(parent, conf))
      moveNonSenUp(top_findNoOfNonSenRequire(parent, conf.alpha));
    else if (parent.noOfMember() < conf.k)
      processInsuffK();
  }
};

}  // namespace

top_searchResult topDownAlpha_KAlphaAnonymity_literal(const dataSet& data, const config& conf,
                                                      const std::vector<genHierarchy>& tables) {
  return top_runWithRepair(data, conf, tables, [](top_split& split, const config& c) {
    literalRepair repair{split, c};
    repair.run();
    return !repair.diverged;
  });
}
