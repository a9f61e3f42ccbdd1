// Reference only: no run mode uses this; the tests check the top-down search's repair against it.
#pragma once

#include <vector>

#include "anonymize/topDown.h"

// The top-down search with the literal repair of every remainder: the
// recursion as written, which repeats its state forever once a step moves no
// member. The search's own repair ends there instead; wherever the literal
// one ends, both give the same groups. `ended` is false when the recursion
// went past a depth no ending repair can reach (the class is then empty).
top_searchResult topDownAlpha_KAlphaAnonymity_literal(const dataSet& data, const config& conf,
                                                      const std::vector<genHierarchy>& tables);
