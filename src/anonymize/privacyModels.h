#pragma once

#include <string>
#include <vector>

#include "anonymize/fullSpace.h"
#include "setup/config.h"
#include "setup/hierarchy.h"

// The privacy models a full-domain generalization can be searched for, each a
// test of one group (its size, its members inside senLow .. senHigh and its
// sensitive counts), and the guarantees the anonymizers state for their
// releases. A model is written as text, its name and its parameters
// separated by colons:
//   k-anonymity:K                 at least K members
//   distinct-l-diversity:L        at least L distinct sensitive codes
//   entropy-l-diversity:L         entropy of the sensitive shares (natural log) at least ln L
//   recursive-l-diversity:C:L     r1 < C * (rL + ... + rm), r the code counts in decreasing order
//   t-closeness:T                 hierarchical earth mover's distance to the table at most T
//   t-closeness-ordered:T         ordered earth mover's distance to the table at most T
//   t-closeness-greedy:T          the greedy transport distance at most T
//   alpha-k:ALPHA:K               at least K members, at most floor(ALPHA * size) inside senLow .. senHigh
// Several models combine: a group passes when it passes each of them.

struct privacyModel {
  enum class family {
    kAnonymity,
    distinctDiversity,
    entropyDiversity,
    recursiveDiversity,
    tCloseness,
    tClosenessOrdered,
    tClosenessGreedy,
    alphaK,
  };
  family kind = family::kAnonymity;
  double number = 0;  // K, L, C, T or ALPHA: the first parameter
  int second = 0;     // L of recursive-l-diversity, K of alpha-k

  // The text it was read from, written back in a fixed form ("t-closeness:0.2").
  std::string text() const;
  // The smallest group the model admits (K, or the L distinct codes a
  // diversity model needs; 1 for t-closeness).
  int smallestGroup() const;
};

// Reads one model from its text. On malformed text returns false and sets `problem` to a
// sentence naming what is wrong and what was expected.
bool parsePrivacyModel(const std::string& text, privacyModel& model, std::string& problem);

// The one-group test of a model. The t-closeness models measure against the
// whole table's sensitive counts `wholeDist` (their sum is the number of
// tuples), with the ground distances of the sensitive hierarchy.
groupTest privacyModelTest(const privacyModel& model, const std::vector<int>& wholeDist,
                           const genHierarchy& senHierarchy);
// All models at once; one model gives its own test unchanged.
groupTest combinedTest(const std::vector<privacyModel>& models, const std::vector<int>& wholeDist,
                       const genHierarchy& senHierarchy);

// The model the full-domain search uses when none is chosen: the greedy
// transport distance with conf.t.
privacyModel defaultFullDomainModel(const config& conf);
// "k-anonymity:5 and distinct-l-diversity:4".
std::string describeModels(const std::vector<privacyModel>& models);
// The smallest group every model admits: the largest of their smallestGroup().
int smallestGroupOf(const std::vector<privacyModel>& models);

// What a release guarantees for each of its groups, and the test of it.
struct releaseGuarantee {
  std::string statement;
  groupTest holds;
  int smallestGroup = 1;  // the group size the guarantee asks for at least
};

// Anatomy: at least l distinct sensitive codes per group.
releaseGuarantee anatomyGuarantee(int l, int noOfSenValue);
// The injector: groups of exactly l members in which no code of senLow ..
// senHigh occurs twice (the injector never puts two such members together;
// codes outside the range may repeat).
releaseGuarantee injectorGuarantee(int l, int noOfSenValue, const config& conf);
// Top-down: (alpha,k) with the configuration's alpha and k.
releaseGuarantee topDownGuarantee(const config& conf);
// A full-domain generalization: every chosen model.
releaseGuarantee fullDomainGuarantee(const std::vector<privacyModel>& models, const std::vector<int>& wholeDist,
                                     const genHierarchy& senHierarchy);
