// Phase profile of mode 42 on the inputs of the working folder: the same steps
// as the driver (signatures and global distribution, the top-down search, the
// sensitive copies and the distortion), each timed on the wall clock, with
// the number of groups, the largest group and the number of distortion draws.
// Built by bench/mode42/run against the engine library; writes no file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "anonymize/distortion.h"
#include "anonymize/topDown.h"
#include "model/sensitiveValue.h"
#include "services/random.h"
#include "setup/config.h"
#include "setup/readData.h"
#include "setup/readGen.h"
#include "signature/globalDistribution.h"

namespace {
template <class T>
T take(readResult<T> r) {
  if (!r.ok()) {
    std::fprintf(stderr, "%s", r.error.c_str());
    std::exit(1);
  }
  return std::move(*r.value);
}
double since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}
}  // namespace

int main() {
  using clock = std::chrono::steady_clock;
  config conf = take(readConfig("conf.txt"));
  dataSet data = take(readData(conf));
  std::vector<genHierarchy> tables = take(readGen(conf, data));
  calculateCoverage(tables, conf.noOfAttr);
  const dimensionSetSet sets = take(readSensitiveSet(conf, data.domainSize[data.noOfAttr - 1]));
  if (conf.mode == 53) {
    conf.alpha = 1.0 / conf.l;
    conf.k = 1;
  }

  auto t = clock::now();
  const tableSignatures sigs =
      sig_buildTableSignatures(conf, data, calViolation_calculateSampleSize(conf.epsilon, conf.delta));
  const double tSig = since(t);

  t = clock::now();
  equivalenceClass groups = topDownAlpha_KAlphaAnonymity(data, conf, tables);
  const double tTop = since(t);

  t = clock::now();
  const int length =
      std::max({data.domainSize[data.noOfAttr - conf.noOfSenAttr()], data.domainSize[data.noOfAttr - 1], conf.senLow});
  createSenValueInEqClass(groups, data, length);
  copySenValueToNewSenValueInEqClass(groups, length);
  FILE* sink = std::fopen("/dev/null", "w");
  const long before = randomDrawCount();
  int changed = 0;
  for (int w = 0; w < sets.count(); ++w) {
    const std::string problem =
        performDistortionForDNonDisclosure(groups, sets.items[w], w, conf, 0, conf.senLow - 1, sink);
    if (!problem.empty()) std::printf("distortion stops: %s", problem.c_str());
  }
  const long draws = randomDrawCount() - before;
  for (const equivalenceTuple& g : groups.eqTuple)
    for (int i = 0; i < g.noOfMember(); ++i) changed += g.newSenValue[i].value != g.senValue[i].value;
  const double tDist = since(t);
  std::fclose(sink);

  int largest = 0, largestSen = 0;
  for (const equivalenceTuple& g : groups.eqTuple)
    if (g.noOfMember() > largest) {
      largest = g.noOfMember();
      largestSen = g.noOfSen;
    }
  std::printf("groups %d, largest %d (%d sensitive), distortion draws %ld, values changed %d\n", groups.noOfEqTuple(),
              largest, largestSen, draws, changed);
  std::printf("signatures and global distribution %.3f s, top-down %.3f s, distortion %.3f s\n", tSig, tTop, tDist);
  return 0;
}
