#pragma once

#include <string>
#include <vector>

#include "linkage/violationRun.h"
#include "model/anonymizer.h"

// The drivers of the run modes, composed from the subsystems. Each algorithm
// family keeps its drivers in one file of this folder; the registry lists them.

// anatomyModes.cpp
void anatomy_main(runContext& context);  // mode 41: anatomy with the evaluation report
linkageVariant anatomyLinkage();         // mode 30: linkage analysis of an anatomy table

// injectorModes.cpp
void injector_singleExecution(runContext& context);  // mode 43: the injector with the evaluation report
linkageVariant injectorLinkage();                    // mode 51: linkage analysis of an injector table
// Modes 43 and 51: supportConfidence inside (0, 1), ruleConfidence inside [0, 1].
std::string injectorCheck(const config& conf, const dataSet& data, const std::vector<genHierarchy>& tables);

// signatureModes.cpp
// Mode 31: the signatures of the input table, their statistics on standard
// output, the global distribution, and the full listing in "sig.txt".
void ass_main(runContext& context);

// tclosenessModes.cpp
void tclose_singleExecution(runContext& context);  // mode 44: full-domain t-closeness with the evaluation report
linkageVariant tclosenessLinkage();                // mode 52: linkage analysis of a t-closeness table
linkageVariant kAlphaFullSpaceLinkage();           // mode value 11: linkage analysis of a full-domain (alpha,k) table

// topDownModes.cpp
// The driver of mode 42: top-down (alpha,k)-anonymity with distortion and the
// evaluation report; returns the class, so that mode 53 can use the whole
// driver as its anonymizer.
equivalenceClass mechDistortionMain(runContext& context);
void topDownDistortion_main(runContext& context);  // mode 42
// Mode 42 rejects k < 1, alpha <= 0 and a table of fewer than k tuples at start-up.
std::string topDownDistortionCheck(const config& conf, const dataSet& data, const std::vector<genHierarchy>& tables);
linkageVariant topDownDistortionLinkage();  // mode 53: linkage analysis of a top-down table with distortion
