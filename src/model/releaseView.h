#pragma once

#include <functional>
#include <vector>

#include "model/anonymizer.h"
#include "model/equivalence.h"
#include "model/publishedTable.h"
#include "setup/config.h"
#include "setup/dataSet.h"
#include "setup/hierarchy.h"

// A finished release as a frame hands it to the figures measured on it: the
// groups and what is published of them, with the inputs as the anonymizer
// saw them. The frames call their release hook once the release is written,
// outside the measured spans and before they change the data (the linkage
// runs' and mode 44's recoding of the sensitive attribute).
struct releaseView {
  const equivalenceClass& groups;
  const dataSet& data;  // every tuple's QID codes
  const config& conf;   // the sensitive range, l, alpha and k the anonymizer used
  const std::vector<genHierarchy>& tables;
  const std::vector<int>& sensitiveCodes;  // every tuple's sensitive code as read
  int noOfSenValue = 0;                    // codes of the sensitive attribute as read
  // A generalization's published cells per group; null: each group's value.
  const std::vector<std::vector<attrValue>>* groupValues = nullptr;
  publicationVariant::layout form = publicationVariant::layout::bucketization;
};

// What a mode measures on its release (set by the composition layer).
using releaseHook = std::function<void(const runContext&, const releaseView&)>;
