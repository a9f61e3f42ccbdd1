/*
 * Two run frames share one anonymizer here: the report driver fills a variant and hands it to
 * evaluationReport, while the linkage side returns its variant to the caller. Both call
 * injector_main with the same arguments and attach the same release hook, so a change to one call
 * belongs in the other too.
 */
#include <string>

#include "anonymize/injector.h"
#include "evaluate/report.h"
#include "modes/drivers.h"
#include "modes/releaseFigures.h"
#include "services/textFormat.h"

namespace {
releaseHook injectorReleaseFigures() {
  return releaseFigures([](const runContext&, const releaseView& r) { return injectorGuarantee(r.conf.l, r.noOfSenValue, r.conf); });
}
}  // namespace

void injector_singleExecution(runContext& context) {
  reportVariant variant;
  variant.debugOpen = reportVariant::debugOpening::afterAnonymizer;
  // The last attribute is the sensitive one and the rest are quasi-identifiers: 5 attributes give
  // 4 of them, and the sensitive domain size is read at index 4.
  variant.noOfQID = context.data.noOfAttr - 1;
  variant.noOfSenValue = context.data.domainSize[context.data.noOfAttr - 1];
  variant.anonymize = [](runContext& c) { return injector_main(c.data, c.conf.l, c.conf); };
  variant.onRelease = injectorReleaseFigures();
  evaluationReport(context, variant);
}

linkageVariant injectorLinkage() {
  linkageVariant variant;
  variant.anonymize = [](runContext& c) { return injector_main(c.data, c.conf.l, c.conf); };
  variant.onRelease = injectorReleaseFigures();
  return variant;
}

std::string injectorCheck(const config& conf, const dataSet&, const std::vector<genHierarchy>&) {
  // The minimum supports take ln(1 - supportConfidence), finite and negative
  // only inside (0, 1); a confidence is a fraction.
  if (!(conf.supportConfidence > 0 && conf.supportConfidence < 1)) {
    return formatText(
        "%s must lie strictly between 0 and 1 in mode %d, found %g.\n", conf.source.entry("supportConfidence").c_str(),
        conf.mode, conf.supportConfidence);
  }
  // Both ends are allowed here, unlike above. Writing the tests as negated ranges also turns away
  // a NaN, for which every comparison is false.
  if (!(conf.ruleConfidence >= 0 && conf.ruleConfidence <= 1)) {
    return formatText("%s must lie between 0 and 1 in mode %d, found %g.\n", conf.source.entry("ruleConfidence").c_str(),
                      conf.mode, conf.ruleConfidence);
  }
  return {};
}
