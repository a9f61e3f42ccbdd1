#pragma once

#include "setup/config.h"
#include "setup/readData.h"
#include "signature/globalDistribution.h"

// The signatures of the table for a positive threshold, found over its QID
// classes instead of its tuples: the same levels, attribute sets, signatures,
// order and shares (prob, two sensitivity classes) as sig_findAllSignature
// followed by sig_findGlobalDistributionFromOrgTable, and the same
// "  Generating signature of size %d...\n" lines, but no member lists. The
// distribution has one row per class.
//
// A tuple belongs to at most one signature per attribute set, and all tuples
// of a class to the same one, so a signature is a set of classes and its
// member count the sum of their sizes. Joining two attribute sets splits the
// classes of each signature of the first by their signature in the second,
// which takes one pass over the classes per attribute set. The work and the
// memory grow with the number of classes times the number of attribute sets,
// not with the number of tuples.
tableSignatures sig_findClassSignatures(const config& conf, const dataSet& data, int threshold);
