/*
 * Builds the signatures of the loaded table, counts them by size, by attribute set and in total
 * for the recorded figures, and then writes the same structure to sig.txt. The loop only counts,
 * so the signatures reach the file unchanged.
 */
#include <cstdio>

#include "modes/drivers.h"
#include "services/figures.h"
#include "services/runtime.h"
#include "signature/globalDistribution.h"
#include "signature/signature.h"

void ass_main(runContext& context) {
  // The statistics are this mode's summary: a quiet run keeps them.
  const tableSignatures t =
      sig_buildTableSignatures(context.conf, context.data, context.sampleThreshold, reportStream());
  long long sets = 0, signatures = 0;
  for (const sigGroupGroup& size : t.signatures.items)
    for (const sigGroup& set : size.items) {
      ++sets;
      signatures += set.count();
    }
  recordCount("signature_sizes", t.signatures.count());
  recordCount("signature_attribute_sets", sets);
  recordCount("signatures", signatures);
  FILE* out = openResultFile("sig.txt");
  sig_printSignatureGroupGroupGroup(out, t.signatures, noOfSenClass);
  closeResultFile(out);
}
