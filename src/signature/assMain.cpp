/*
 * Builds the signatures of the table with their shares, then writes the full listing, two shares
 * per signature, to sig.txt.
 */
#include "signature/assMain.h"

#include <cstdio>

#include "setup/runtime.h"
#include "signature/globalDistribution.h"
#include "signature/signature.h"

void ass_main(const config& conf, const dataSet& data, const std::vector<genHierarchy>& /*tables*/) {
  const tableSignatures t = sig_buildTableSignatures(conf, data);
  FILE* out = openResultFile("sig.txt");
  sig_printSignatureGroupGroupGroup(out, t.signatures, 2);
  closeResultFile(out);
}
