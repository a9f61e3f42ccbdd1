#include "signature/assMain.h"

#include <cstdio>

#include "setup/runtime.h"
#include "signature/globalDistribution.h"
#include "signature/signature.h"

void ass_main(const config& conf, const dataSet& data, const std::vector<genHierarchy>& /*tables*/) {
  const int sampleSize = calViolation_calculateSampleSize(conf.epsilon, conf.delta);
  std::printf(" Sample threshold = %d\n", sampleSize);
  std::printf("Generating signatures...\n");
  sigGroupGroupGroup signatures = sig_findAllSignature(data, sampleSize);
  sig_printStatistics(stdout, signatures);
  std::printf("Finding the global distributions...\n");
  sig_findGlobalDistributionFromOrgTable(conf, signatures, data, 2);
  FILE* out = openResultFile("sig.txt");
  sig_printSignatureGroupGroupGroup(out, signatures, 2);
  if (std::ferror(out) || std::fclose(out) != 0) {
    std::printf("File %s cannot be written!\n", "sig.txt");
    fatalExit();
  }
}
