#pragma once

#include <optional>

#include "setup/config.h"

// results.json in the working folder, written at the end of a run that
// finished: the version, the mode, the configuration as read (before any
// frame changes it), the sample threshold of the signatures (for a mode that
// builds them) and every figure the frames recorded (src/services/figures.h),
// dotted names as nested objects. Written under a temporary name and renamed,
// like the published table; a run that stops on an error writes none. A
// build without the JSON library writes none at all.
void writeResultsFile(const config& asRead, std::optional<int> sampleThreshold);
