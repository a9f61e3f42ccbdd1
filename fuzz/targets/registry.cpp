/*
 * Builds the table pairing each target's name with its function; the import entries are compiled
 * in only when MICROANON_FUZZ_IMPORT is defined.
 */
#include "targets/targets.h"

const std::vector<fuzzTarget>& fuzzTargets() {
  static const std::vector<fuzzTarget> targets = {
      {"config", fuzzConfig},
      {"study", fuzzStudy},
      {"data", fuzzData},
      {"gen", fuzzGen},
      {"senset", fuzzSenSet},
#ifdef MICROANON_FUZZ_IMPORT
      {"import-table", fuzzImportTable},
      {"import-hierarchy", fuzzImportHierarchy},
      {"import-codebook", fuzzImportCodebook},
#endif
  };
  return targets;
}
