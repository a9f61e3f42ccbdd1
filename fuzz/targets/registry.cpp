#include "targets/targets.h"

const std::vector<fuzzTarget>& fuzzTargets() {
  static const std::vector<fuzzTarget> targets = {
      {"config", fuzzConfig},
      {"data", fuzzData},
      {"gen", fuzzGen},
      {"senset", fuzzSenSet},
  };
  return targets;
}
