/*
 * Describes anatomy runs to the frames that carry them out. anatomy_main passes its variant to
 * evaluationReport at once, while anatomyLinkage returns one to its caller; both use the same
 * release hook.
 */
#include "anonymize/anatomy.h"
#include "evaluate/report.h"
#include "modes/drivers.h"
#include "modes/releaseFigures.h"

namespace {
// Anatomy forms its groups of l distinct sensitive values; the residual pass
// can leave groups with fewer.
releaseHook anatomyReleaseFigures() {
  // The guarantee is built from the l in the release's own configuration, read when the hook runs.
  return releaseFigures([](const runContext&, const releaseView& r) { return anatomyGuarantee(r.conf.l, r.noOfSenValue); });
}
}  // namespace

void anatomy_main(runContext& context) {
  reportVariant variant;
  variant.debugOpen = reportVariant::debugOpening::afterAnonymizer;
  variant.noOfQID = context.data.noOfAttr - 1;
  // The sensitive attribute is the last one, so its domain size gives the number of codes.
  variant.noOfSenValue = context.data.domainSize[context.data.noOfAttr - 1];
  variant.anonymize = [](runContext& c) { return anatomy_anonymize(c.data, c.conf); };
  variant.onRelease = anatomyReleaseFigures();
  evaluationReport(context, variant);
}

linkageVariant anatomyLinkage() {
  linkageVariant variant;
  variant.anonymize = [](runContext& c) { return anatomy_main_output(c.data, c.conf, c.tables, c.sampleThreshold); };
  variant.onRelease = anatomyReleaseFigures();
  return variant;
}
