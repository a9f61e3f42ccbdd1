// The entry a fuzzing engine calls; MICROANON_FUZZ_TARGET names the target
// function (see targets/targets.h) this executable runs.
#include "targets/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return MICROANON_FUZZ_TARGET(data, size); }
