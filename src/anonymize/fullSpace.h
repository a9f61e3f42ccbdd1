#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "anonymize/lattice.h"
#include "model/equivalence.h"
#include "setup/config.h"
#include "setup/dataSet.h"
#include "setup/hierarchy.h"

// Full-domain generalization found bottom-up over the lattice: one level per
// QID attribute, every tuple lifted alike, equal rows grouped. The search is
// one procedure, generic over the privacy test of a single group; a candidate
// passes when all its groups do. Among the candidates of the full attribute set
// that passed, the one of least generalization height (calculateDistortion)
// wins, the earlier one on equal scores.

// Decides one group of a candidate from its size, its members inside
// senLow .. senHigh and its sensitive distribution (one count per code).
using groupTest = std::function<bool(int noOfMember, int noOfSen, const int* senDist)>;

// t-closeness against the whole table: the greedy transport distance of the
// group's distribution to the table's is at most conf.t. The ground distances
// of the sensitive hierarchy are tabled once.
groupTest tclosenessGroupTest(const dataSet& data, const config& conf, const std::vector<genHierarchy>& tables);

// (alpha,k): a group fails when it has fewer than conf.k members or when
// floor(conf.alpha * noOfMember) (double product, truncated toward zero) is
// below its sensitive members. alpha and k are read when the test is made.
groupTest kAlphaGroupTest(const config& conf);
// 1 when every group of the class satisfies (alpha,k); the first failing group ends the test.
int isSatisfyKAnonymity(const equivalenceClass& eqClass, const config& conf);

// Lifts every QID attribute of the class to the candidate's level (attributes
// outside attrList stay at 0), ascending attribute by attribute, then merges
// equal rows.
void fullSpaceGeneralize(equivalenceClass& eqClass, const dataSet& data, const std::vector<genHierarchy>& tables,
                         const mySet& attrList, const GeneralizationDomain& candidate);

// Among the candidates whose score is not -1, the one of least score (strict
// comparison: the earlier on ties), or -1.
int chooseBestGenDomain(const GeneralizationDomainSet& set, const std::vector<double>& scores);

// The initial class generalized to the best candidate of the level's only set;
// none when the level does not hold exactly one set or no candidate has a score.
std::optional<equivalenceClass> chooseBestFinalEqClass(const AllGeneralizationDomainSet& level,
                                                       const std::vector<double>& scores,
                                                       const equivalenceClass& initialClass, const dataSet& data,
                                                       const std::vector<genHierarchy>& tables);

// How each candidate's groups are obtained: from the cached figures of the
// projected groups (the search's way), or by generalizing a copy of the
// projected class and reading the members' rows. The literal evaluation is
// reference only: no run mode uses it; the tests check the cached way
// against it, and it stays in the search because it is one branch of the
// search's own loop.
enum class candidateEvaluation { cached, literal };

struct fullSpaceOptions {
  candidateEvaluation evaluation = candidateEvaluation::cached;
  bool keepTrace = false;  // record every tested candidate
  // Ints the cached candidate groups of one attribute set may hold (128 MB);
  // beyond it the cache starts again from the projection.
  size_t cacheLimit = size_t{1} << 25;
};

struct testedCandidate {
  std::vector<int> attrList;
  std::vector<int> genLevel;
  bool passed = false;
};

struct fullSpaceOutcome {
  // The chosen generalization of the initial class; absent when the last
  // level gave no scores or no candidate of it has one.
  std::optional<equivalenceClass> eqClass;
  bool hasScores = false;
  std::vector<double> scores;    // of the last level's only set, -1 for no score
  std::vector<int> chosenLevel;  // per QID attribute, when a class was chosen
  long noOfTested = 0;           // candidates generalized and tested
  std::vector<testedCandidate> trace;
};

// The search with a given group test, with neither progress lines nor message.
fullSpaceOutcome fullSpaceSearch(const dataSet& data, const config& conf, const std::vector<genHierarchy>& tables,
                                 const groupTest& test, const fullSpaceOptions& options = {});

// The two searches as the run modes call them: "Random Algorithm....\n" and
// "Creating Summary....\n" first, and " The Last iteration has something
// wrong!\n" when the last level gives no scores.
fullSpaceOutcome fullSpace_TCloseness(const dataSet& data, const config& conf, const std::vector<genHierarchy>& tables,
                                      const fullSpaceOptions& options = {});
fullSpaceOutcome fullSpace_KAlphaAnonymity(const dataSet& data, const config& conf,
                                           const std::vector<genHierarchy>& tables,
                                           const fullSpaceOptions& options = {});
// The same announced search with any group test (the chosen privacy models).
fullSpaceOutcome fullSpace_GroupTest(const dataSet& data, const config& conf, const std::vector<genHierarchy>& tables,
                                     const groupTest& test, const fullSpaceOptions& options = {});
