/*
 * Finds the full-domain generalization of least height whose groups all pass a given test.
 * fullSpaceSearch builds the initial class, then has checkAllGenDomainSet test attribute sets of
 * growing size, as each larger level is generated from the tested one before it. One searchState
 * carries the counters, the trace and the projection indexes from level to level. Only a last
 * level holding a single set is scored, and chooseBestFinalEqClass then builds the winner's class.
 * The public entry points differ in the group test they supply and wrap the search in progress
 * lines.
 */
#include "anonymize/fullSpace.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>

#include "anonymize/candidateGroups.h"
#include "anonymize/tcloseness.h"
#include "model/generalization.h"

groupTest tclosenessGroupTest(const dataSet& data, const config& conf, const std::vector<genHierarchy>& tables) {
  struct state {
    std::vector<int> whole;
    std::vector<float> ground;
    std::vector<int> wholeCopy, groupCopy;
    int c = 0;
    int noOfTuple = 0;
    double t = 0;
  };
  // Copying a std::function copies its target, so the shared pointer keeps one set of tables for
  // all copies of the test. They also share the two work buffers, so copies must not run at the
  // same time. Nothing here refers back to data, conf or tables once the test is made.
  auto s = std::make_shared<state>();
  s->c = data.domainSize[data.noOfAttr - 1];
  s->whole = tclose_getWholeDist(data);
  s->ground = tclose_groundDistanceTable(tables[data.noOfAttr - 1], s->c);
  s->wholeCopy.resize(s->c);
  s->groupCopy.resize(s->c);
  s->noOfTuple = conf.noOfTuple;
  s->t = conf.t;
  return [s](int noOfMember, int /*noOfSen*/, const int* senDist) {
    const double distance = tclose_distanceWithTable(s->ground, s->c, s->noOfTuple, s->whole.data(), senDist,
                                                     noOfMember, s->wholeCopy.data(), s->groupCopy.data());
    // A distance equal to t passes.
    return !(distance > s->t);
  };
}

groupTest kAlphaGroupTest(const config& conf) {
  const double alpha = conf.alpha;
  const int k = conf.k;
  return [alpha, k](int noOfMember, int noOfSen, const int* /*senDist*/) {
    // With alpha 0.5 and 5 members, 2.5 is cut to 2, so 2 sensitive members pass and 3 fail,
    // provided k is at most 5.
    return !(noOfMember < k || static_cast<int>(alpha * noOfMember) < noOfSen);
  };
}

int isSatisfyKAnonymity(const equivalenceClass& eqClass, const config& conf) {
  const groupTest test = kAlphaGroupTest(conf);
  // This test ignores the distribution, so null is enough. A class without groups gives 1.
  for (const equivalenceTuple& g : eqClass.eqTuple)
    if (!test(g.noOfMember(), g.noOfSen, nullptr)) return 0;
  return 1;
}

void fullSpaceGeneralize(equivalenceClass& eqClass, const dataSet& data, const std::vector<genHierarchy>& tables,
                         const mySet& attrList, const GeneralizationDomain& candidate) {
  const int noOfQID = data.noOfAttr - 1;
  std::vector<int> level(noOfQID, 0);
  // genLevel runs parallel to attrList, not to the attributes: items {0,2} with levels {1,2} over
  // three QID attributes give {1,0,2}.
  for (int k = 0; k < attrList.count(); ++k) level[attrList.items[k]] = candidate.genLevel[k];
  for (int a = 0; a < noOfQID; ++a)
    for (int step = 0; step < level[a]; ++step) generalizeEqClass(eqClass, a, tables);
  // Merging waits until all attributes are lifted, since rows may become equal only after the last
  // lift.
  mergeEqClass(eqClass, data);
}

int chooseBestGenDomain(const GeneralizationDomainSet& set, const std::vector<double>& scores) {
  int best = -1;
  for (int i = 0; i < set.noOfDomain(); ++i) {
    // Scores {-1, 2.5, 1.5, 1.5} move best from 1 to 2 and leave it there; -1 must be skipped
    // first, or it would win as the smallest number.
    if (scores[i] == -1) continue;
    if (best == -1 || scores[i] < scores[best]) best = i;
  }
  return best;
}

std::optional<equivalenceClass> chooseBestFinalEqClass(const AllGeneralizationDomainSet& level,
                                                       const std::vector<double>& scores,
                                                       const equivalenceClass& initialClass, const dataSet& data,
                                                       const std::vector<genHierarchy>& tables) {
  if (level.noOfSet() != 1) return std::nullopt;
  const GeneralizationDomainSet& set = level.genDomainSet[0];
  const int best = chooseBestGenDomain(set, scores);
  if (best == -1) return std::nullopt;
  // The search keeps no generalized class of a scored candidate, so the winner is generalized
  // again here, from a clone that leaves the initial class unchanged.
  equivalenceClass chosen = cloneEquivalenceClass(initialClass);
  fullSpaceGeneralize(chosen, data, tables, set.attrList, set.genDomain[best]);
  return chosen;
}

namespace {

// What one search shares across its levels.
struct searchState {
  // These references point to the arguments and locals of fullSpaceSearch, so the state must not
  // outlive that call.
  const dataSet& data;
  const config& conf;
  const std::vector<genHierarchy>& tables;
  const groupTest& test;
  const fullSpaceOptions& options;
  const equivalenceClass& initialClass;
  initialFigures figures;
  hierarchyLifts lifts;
  fullSpaceOutcome& outcome;
  std::vector<int> scratch;  // for the candidate groups of every set
  // The projection indexes of the previous level's sets and of this level's,
  // by attribute list: a set's projection is its subset's, split.
  std::map<std::vector<int>, projectionIndex> previousIndex, currentIndex;
};

// The literal evaluation (reference only: no run mode uses it): a generalized
// copy of the projected class, each group's distribution read from its
// members' rows.
bool passesLiterally(searchState& s, const equivalenceClass& copy) {
  const int c = s.data.domainSize[s.data.noOfAttr - 1];
  for (const equivalenceTuple& g : copy.eqTuple) {
    const std::vector<int> dist = tclose_getDistFromEqTuple(g, s.data, c);
    if (!s.test(g.noOfMember(), g.noOfSen, dist.data())) return false;
  }
  return true;
}

bool passesCached(searchState& s, const groupTable& groups) {
  const int c = s.figures.noOfSenValue;
  // The distributions lie end to end, c counts per group: with c = 4, group 2 starts at 8. The
  // cast widens the product before it can overflow an int. The first failing group ends the test.
  for (int g = 0; g < groups.noOfGroup; ++g)
    if (!s.test(groups.noOfMember[g], groups.noOfSen[g], groups.dist.data() + static_cast<size_t>(g) * c)) return false;
  return true;
}

// The generalization-height score of a candidate from its cached groups: the
// very double calculateDistortion gives on the generalized copy. Every group
// of a full-domain candidate has the same levels, so each adds its size times
// one per-group sum; the groups are added in the order of the generalized
// class, decreasing QID key (the attributes outside the set hold 0).
double cachedScore(const searchState& s, const groupTable& groups, const mySet& attrList,
                   const std::vector<int>& genLevel) {
  double perGroup = 0;
  // k advances only when j reaches the next listed attribute, so attrList must be ascending. For
  // items {0,2}, attribute 1 gets level 0 and adds nothing to the height.
  for (int j = 0, k = 0; j <= s.conf.noOfAttr - 2; ++j) {
    int groupLevel = 0;
    if (k < attrList.count() && attrList.items[k] == j) groupLevel = genLevel[k++];
    const int noOfLevel = s.tables[j].noOfLevel();
    // The heights are summed in float and widened only for the division. Another type or order
    // could change the last bits, and with them the result of a tie between candidates.
    float height = 0;
    for (int level = 0; level < groupLevel; ++level) height += distanceMeasure(level, noOfLevel);
    const float all = distanceMeasureTotal(noOfLevel);
    perGroup += static_cast<double>(height) / static_cast<double>(all);
  }
  const int m = attrList.count();
  std::vector<int> order(groups.noOfGroup);
  std::iota(order.begin(), order.end(), 0);
  // Passing b before a gives descending order: rows (0,1), (2,0), (1,3) are visited as 1, 2, 0.
  // The order matters because floating-point sums depend on the order of their terms.
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return std::lexicographical_compare(groups.code.begin() + static_cast<size_t>(b) * m,
                                        groups.code.begin() + static_cast<size_t>(b + 1) * m,
                                        groups.code.begin() + static_cast<size_t>(a) * m,
                                        groups.code.begin() + static_cast<size_t>(a + 1) * m);
  });
  double total = 0;
  for (int g : order) total += groups.noOfMember[g] * perGroup;
  return total;
}

// Tests the candidates of one level. Candidates already marked as passing are
// skipped; a passing one marks its later generalizations and, on the last
// level, is scored on its generalized class. The scores (-1 for no score) are
// returned only when the level is the last and holds exactly one set.
std::optional<std::vector<double>> checkAllGenDomainSet(searchState& s, AllGeneralizationDomainSet& level,
                                                        bool isLast) {
  const bool keepScores = isLast && level.noOfSet() == 1;
  std::vector<double> scores;
  for (GeneralizationDomainSet& set : level.genDomainSet) {
    std::optional<equivalenceClass> projected;
    auto projection = [&]() -> const equivalenceClass& {
      if (projected) return *projected;
      // Kept onto every QID attribute, the projection is the initial class
      // itself: its groups have distinct QID rows in decreasing key order, so
      // the merge keeps every group and the order. Copying it saves a sort
      // (quadratic for that sort on ordered keys). The literal evaluation,
      // the reference, projects.
      if (set.attrList.count() == s.conf.noOfAttr - 1 && s.options.evaluation == candidateEvaluation::cached)
        projected = cloneEquivalenceClass(s.initialClass);
      else
        projected = cloneEquivalenceClassWithProjection(s.initialClass, s.conf.noOfAttr, set.attrList, s.data);
      return *projected;
    };
    std::optional<candidateGroups> cached;
    if (s.options.evaluation == candidateEvaluation::cached) {
      // The index to refine is that of the set without its last attribute: {0,1,3} looks up {0,1}
      // and splits it by 3. A single attribute leaves an empty key, which finds nothing on the
      // first level, so its cache is built without a coarser index.
      std::vector<int> subset = set.attrList.items;
      subset.pop_back();
      const auto coarser = s.previousIndex.find(subset);
      if (coarser == s.previousIndex.end())
        cached.emplace(s.initialClass, s.figures, s.lifts, set.attrList, s.scratch, s.options.cacheLimit);
      else
        cached.emplace(s.initialClass, s.figures, s.lifts, set.attrList, s.scratch, s.options.cacheLimit,
                       &coarser->second, set.attrList.items.back());
    }
    // Scores run parallel to genDomain, and a candidate that fails or is skipped keeps its -1.
    if (keepScores) scores.assign(set.noOfDomain(), -1);

    for (int i = 0; i < set.noOfDomain(); ++i) {
      GeneralizationDomain& candidate = set.genDomain[i];
      // A marked candidate is neither counted, traced nor scored, so on the last level it cannot
      // be chosen; the candidate that caused the mark stands for it.
      if (candidate.isAlpha == 1) continue;
      ++s.outcome.noOfTested;
      std::optional<equivalenceClass> copy;
      // Made at most once per candidate, so the test and the score work on the same copy.
      auto generalizedCopy = [&]() -> const equivalenceClass& {
        if (!copy) {
          copy = cloneEquivalenceClass(projection());
          fullSpaceGeneralize(*copy, s.data, s.tables, set.attrList, candidate);
        }
        return *copy;
      };
      // A null pointer here selects the literal path for both the test and the score below.
      const groupTable* groups = cached ? &cached->of(candidate.genLevel) : nullptr;
      const bool passed = groups ? passesCached(s, *groups) : passesLiterally(s, generalizedCopy());
      // Recorded before the failure check, so the trace holds failing candidates as well.
      if (s.options.keepTrace) s.outcome.trace.push_back({set.attrList.items, candidate.genLevel, passed});
      if (!passed) continue;
      candidate.isAlpha = 1;
      // The marks must be set before the loop moves on, as they spare the later candidates of this
      // set their test.
      markAllParent(set, i);
      if (keepScores)
        scores[i] = groups ? cachedScore(s, *groups, set.attrList, candidate.genLevel)
                           : calculateDistortion(generalizedCopy(), s.conf, s.tables);
    }
    // Stored under the full attribute list, where a set of the next level that adds one attribute
    // at the end will look for it.
    if (cached) s.currentIndex[set.attrList.items] = cached->takeIndex();
  }
  // The swap waits until all sets are done, because their caches were given pointers into
  // previousIndex. Lookups reach back just one size, so older indexes can go. The clear is needed
  // since a moved-from map has no specified content.
  s.previousIndex = std::move(s.currentIndex);
  s.currentIndex.clear();
  if (!keepScores) return std::nullopt;
  return scores;
}

}  // namespace

fullSpaceOutcome fullSpaceSearch(const dataSet& data, const config& conf, const std::vector<genHierarchy>& tables,
                                 const groupTest& test, const fullSpaceOptions& options) {
  fullSpaceOutcome outcome;
  const summary sum = createSummary(data);
  const equivalenceClass initialClass = generateEquivalenceClass(data, sum, conf);
  const int noOfQID = conf.noOfAttr - 1;
  // The initializers follow the field order of searchState, so a reordered field must be moved
  // here too. outcome is bound by reference: the count and the trace land directly in the value
  // returned below.
  searchState s{data,
                conf,
                tables,
                test,
                options,
                initialClass,
                computeInitialFigures(initialClass, data, data.domainSize[data.noOfAttr - 1]),
                hierarchyLifts(tables, noOfQID, data.domainSize),
                outcome,
                {},
                {},
                {}};

  std::vector<int> noOfLevel(noOfQID);
  for (int a = 0; a < noOfQID; ++a) noOfLevel[a] = tables[a].noOfLevel();
  AllGeneralizationDomainSet level = generateSingleDimension(noOfQID, noOfLevel);
  // With one QID attribute the first level is also the last, and the loop below does not run. With
  // three, the loop tests sizes 2 and 3, and size 3 alone can give scores.
  std::optional<std::vector<double>> scores = checkAllGenDomainSet(s, level, noOfQID == 1);
  for (int size = 2; size <= noOfQID; ++size) {
    level = generateLargerDimension(level);
    scores = checkAllGenDomainSet(s, level, size == noOfQID);
  }
  // The early return still hands back the number of tested candidates and the trace.
  if (!scores) return outcome;
  outcome.hasScores = true;
  outcome.scores = *scores;
  outcome.eqClass = chooseBestFinalEqClass(level, *scores, initialClass, data, tables);
  if (outcome.eqClass) {
    const GeneralizationDomainSet& set = level.genDomainSet[0];
    // Repeats the choice made inside chooseBestFinalEqClass on the same scores, so it gives the
    // same index; it cannot be -1, because a class was chosen.
    const GeneralizationDomain& best = set.genDomain[chooseBestGenDomain(set, *scores)];
    outcome.chosenLevel.assign(noOfQID, 0);
    for (int k = 0; k < set.attrList.count(); ++k) outcome.chosenLevel[set.attrList.items[k]] = best.genLevel[k];
  }
  return outcome;
}

namespace {

fullSpaceOutcome announcedSearch(const dataSet& data, const config& conf, const std::vector<genHierarchy>& tables,
                                 const groupTest& test, const fullSpaceOptions& options) {
  std::printf("Random Algorithm....\n");
  std::printf("Creating Summary....\n");
  fullSpaceOutcome outcome = fullSpaceSearch(data, conf, tables, test, options);
  // A last level whose candidates all fail still has scores, all -1: no message appears, and the
  // caller must check eqClass as well.
  if (!outcome.hasScores) std::printf(" The Last iteration has something wrong!\n");
  return outcome;
}

}  // namespace

fullSpaceOutcome fullSpace_TCloseness(const dataSet& data, const config& conf, const std::vector<genHierarchy>& tables,
                                      const fullSpaceOptions& options) {
  // The group test is an argument, so its tables are built before the first progress line is
  // printed.
  return announcedSearch(data, conf, tables, tclosenessGroupTest(data, conf, tables), options);
}

fullSpaceOutcome fullSpace_KAlphaAnonymity(const dataSet& data, const config& conf,
                                           const std::vector<genHierarchy>& tables, const fullSpaceOptions& options) {
  return announcedSearch(data, conf, tables, kAlphaGroupTest(conf), options);
}

fullSpaceOutcome fullSpace_GroupTest(const dataSet& data, const config& conf, const std::vector<genHierarchy>& tables,
                                     const groupTest& test, const fullSpaceOptions& options) {
  // The test is passed on by reference and has to stay alive only until the search returns.
  return announcedSearch(data, conf, tables, test, options);
}
