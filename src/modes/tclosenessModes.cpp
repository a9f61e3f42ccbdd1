#include <cstdio>

#include "anonymize/fullSpace.h"
#include "evaluate/report.h"
#include "model/binaryRecoding.h"
#include "modes/drivers.h"
#include "setup/runtime.h"

namespace {

// The searches end without a class only when the last lattice level gives no
// passing candidate (the search has then printed its own line); there is
// nothing to report on, so the run stops and its result files are removed.
equivalenceClass tclosenessClass(runContext& c) {
  fullSpaceOutcome outcome = fullSpace_TCloseness(c.data, c.conf, c.tables);
  if (!outcome.eqClass)
    fatalMessage(
        "No full-domain generalization of the QID attributes satisfies t-closeness (t = %g); nothing to "
        "report.\n",
        c.conf.t);
  return std::move(*outcome.eqClass);
}

equivalenceClass kAlphaClass(runContext& c) {
  fullSpaceOutcome outcome = fullSpace_KAlphaAnonymity(c.data, c.conf, c.tables);
  if (!outcome.eqClass)
    fatalMessage(
        "No full-domain generalization of the QID attributes satisfies (alpha,k) (alpha = %g, k = %d); "
        "nothing to analyse.\n",
        c.conf.alpha, c.conf.k);
  return std::move(*outcome.eqClass);
}

}  // namespace

void tclose_singleExecution(runContext& context) {
  reportVariant variant;
  variant.debugOpen = reportVariant::debugOpening::beforeAnonymizer;
  variant.noOfQID = context.data.noOfAttr - 1;
  variant.noOfSenValue = context.data.domainSize[context.data.noOfAttr - 1];
  variant.anonymize = tclosenessClass;
  // The group statistics see the table recoded to 0 (outside senLow .. senHigh)
  // and 1 (inside); the first four figures were taken before.
  variant.beforeGroupStatistics = [](runContext& c, equivalenceClass& groups) {
    std::printf("Transforming ...\n");
    transformToBinaryData(c.conf, groups, c.data);
  };
  evaluationReport(context, variant);
}

linkageVariant tclosenessLinkage() {
  linkageVariant variant;
  variant.announcement = " Performing tlcosenesss....\n";
  variant.anonymize = tclosenessClass;
  variant.refillSensitiveValues = true;
  return variant;
}

linkageVariant kAlphaFullSpaceLinkage() {
  linkageVariant variant;
  variant.anonymize = kAlphaClass;
  return variant;
}
