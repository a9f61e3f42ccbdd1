// The generalization file the harness reads, written from the coding of the attributes.
#pragma once

#include <string>
#include <vector>

#include "codebook.h"

namespace microanon_import {

// The text of the generalization file for these attributes (sensitive last): the level
// counts, an empty line, the link count, then one link "attr bottomLevel bottomValue
// topLevel topValue" per value below the top, attribute by attribute, level by level, in
// increasing value.
std::string formatGeneralizationFile(const std::vector<microanon_tools::AttributeCoding>& attributes);

}  // namespace microanon_import
