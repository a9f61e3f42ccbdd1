#pragma once

#include "linkage/violationRun.h"
#include "model/anonymizer.h"

// The drivers of the run modes, composed from the subsystems. Each algorithm
// family keeps its drivers in one file of this folder; the registry lists them.

// anatomyModes.cpp
void anatomy_main(runContext& context);  // mode 41: anatomy with the evaluation report
linkageVariant anatomyLinkage();         // mode 30: linkage analysis of an anatomy table

// signatureModes.cpp
void signatureListing(runContext& context);  // mode 31: the signature listing
