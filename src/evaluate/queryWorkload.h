#pragma once

#include <vector>

// The admissible values of one attribute in one query. Values may repeat; a
// repeated value has no further effect.
struct predicate {
  std::vector<int> valueList;
  int noOfValue() const { return static_cast<int>(valueList.size()); }
};

// One count query. The QID predicates come first, in the order their
// attributes were drawn; the last predicate always constrains the sensitive
// attribute (the estimate takes it as the sensitive one).
struct condition {
  std::vector<predicate> predicateList;
  std::vector<int> attrList;  // parallel to predicateList: the attribute each predicate constrains
  int noOfPredicate() const { return static_cast<int>(predicateList.size()); }
};

// The workload, in generation order.
struct allCondition {
  std::vector<condition> conditionList;
  int noOfCondition() const { return static_cast<int>(conditionList.size()); }
};

inline predicate predicate_new() { return {}; }
inline void predicate_insert(predicate& p, int value) { p.valueList.push_back(value); }
inline condition condition_new() { return {}; }
void condition_insert(condition& c, predicate p, int attr);
inline allCondition allCondition_new() { return {}; }
inline void allCondition_insert(allCondition& all, condition c) { all.conditionList.push_back(std::move(c)); }

// noOfValue draws of randomNext() % domainSize, with replacement; noOfValue is
// capped at domainSize first.
predicate predicate_generatePredicate(int noOfValue, int domainSize);

// One query over min(queryDimension, noOfQID) distinct QID attributes plus the
// sensitive attribute (number noOfQID). Draw order: the attribute draws (a
// draw that repeats an attribute already chosen is drawn again), then the
// values of each QID predicate in attribute order, then the sensitive
// predicate's. Each predicate draws ceiling(selectivity^(1/(d+1)) * domain
// size) values, at most the domain size, so the query targets about a
// fraction `selectivity` of the value combinations.
condition predicate_generateCondition(int queryDimension, int noOfQID, double selectivity,
                                      const std::vector<int>& domainSize);

// noOfQuery queries, drawn one after the other.
allCondition predicate_generateAllCondition(int noOfQuery, int queryDimension, int noOfQID, double selectivity,
                                            const std::vector<int>& domainSize);
