#include <algorithm>
#include <cstdio>

#include "anonymize/distortion.h"
#include "anonymize/topDown.h"
#include "evaluate/largestGroups.h"
#include "evaluate/report.h"
#include "model/sensitiveValue.h"
#include "modes/drivers.h"
#include "modes/releaseFigures.h"
#include "services/figures.h"
#include "services/runtime.h"
#include "services/textFormat.h"

namespace {

// Length of the per-code count arrays of mode 42. The report counts codes of
// the first sensitive attribute's domain, but the groups' sensitive cells are
// the last attribute's codes, the two-class counts run over the last
// attribute's domain and replacements use 0 .. senLow - 1; with several
// sensitive-attribute entries these can lie beyond the first domain. The
// arrays cover all of them; entries past the figures' own ranges stay
// unread, so no figure changes.
int countArrayLength(const dataSet& data, const config& conf) {
  return std::max(
      {data.domainSize[data.noOfAttr - conf.noOfSenAttr()], data.domainSize[data.noOfAttr - 1], conf.senLow});
}

// The anonymization of mode 42: top-down (alpha,k)-anonymity, then the
// distortion of the published sensitive values for every sensitive set, in
// file order, on the same published copies.
equivalenceClass topDownWithDistortion(runContext& c) {
  std::printf("Random Algorithm....\n");
  std::printf("Creating Summary....\n");
  // The summary and the initial groups of the data would be built here; the
  // top-down search starts from its own root and nothing reads them.
  std::printf("Generating eq. class from Data....\n");
  std::printf("Running top down approach ....\n");
  equivalenceClass groups = topDownAlpha_KAlphaAnonymity(c.data, c.conf, c.tables);
  c.t1 = takeSnapshot();

  std::printf("Creating sen. value in eq. class....\n");
  const int length = countArrayLength(c.data, c.conf);
  createSenValueInEqClass(groups, c.data, length);
  copySenValueToNewSenValueInEqClass(groups, length);
  for (int w = 0; w < c.sensitiveSets.count(); ++w) {
    std::printf("Performing distortion steps for d-nondisclosure (sen value: %d)...\n", w);
    const std::string problem =
        performDistortionForDNonDisclosure(groups, c.sensitiveSets.items[w], w, c.conf, 0, c.conf.senLow - 1, c.debug);
    if (!problem.empty()) fatalMessage("%s", problem.c_str());
  }
  return groups;
}

}  // namespace

equivalenceClass mechDistortionMain(runContext& context) {
  const dataSet& data = context.data;
  reportVariant variant;
  variant.debugOpen = reportVariant::debugOpening::first;
  variant.noOfQID = data.noOfAttr - context.conf.noOfSenAttr();
  variant.noOfSenValue = data.domainSize[variant.noOfQID];
  variant.anonymize = topDownWithDistortion;
  variant.anonymizerTakesT1 = true;
  variant.completeGroups = false;
  variant.rebuildSenValueBeforeCopy = false;
  variant.beforeGroupStatistics = [](runContext& c, equivalenceClass& groups) {
    eq_createSenIndexForAllEqTuple(groups, c.conf, c.data.domainSize[c.data.noOfAttr - 1], noOfSenClass);
  };
  variant.considerNewSen = true;
  // Published: the top-down generalization with the distorted sensitive values.
  variant.publication.form = publicationVariant::layout::generalization;
  variant.publication.distortedValues = true;
  variant.extraErrorLines = [](FILE* file, const equivalenceClass& groups) {
    writeLargestGroups(file, calculateMaxEqClassAndMaxNoOfSenTuple(groups));
  };
  // (alpha,k) on the true sensitive values, with the alpha and k the search
  // used (mode 53: 1/l and 1).
  variant.onRelease = releaseFigures([](const runContext&, const releaseView& r) { return topDownGuarantee(r.conf); });
  return evaluationReport(context, variant);
}

void topDownDistortion_main(runContext& context) { mechDistortionMain(context); }

std::string topDownDistortionCheck(const config& conf, const dataSet& data, const std::vector<genHierarchy>&) {
  if (conf.k < 1)
    return formatText("%s must be at least 1 in mode %d, found %d.\n", conf.source.entry("k").c_str(), conf.mode,
                      conf.k);
  if (!(conf.alpha > 0))
    return formatText("%s must be greater than 0 in mode %d, found %g.\n", conf.source.entry("alpha").c_str(),
                      conf.mode, conf.alpha);
  if (data.noOfTuple < conf.k)
    return formatText(
        "%s: mode %d needs at least k tuples to form a group, but k is %d and the table has %d tuples.\n",
        conf.source.at("k").c_str(), conf.mode, conf.k, data.noOfTuple);
  return {};
}

linkageVariant topDownDistortionLinkage() {
  linkageVariant variant;
  // The whole mode-42 driver, whose report also publishes the table; its
  // figures go to results.json under "report." beside the linkage run's own.
  variant.anonymize = [](runContext& c) {
    const figureSection section("report");
    return mechDistortionMain(c);
  };
  variant.refillSensitiveValues = true;
  variant.anonymizerWritesDebug = true;
  variant.publication.write = false;
  return variant;
}
