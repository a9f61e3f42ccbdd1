#include <cstdio>
#include <string>

#include "anonymize/fullSpace.h"
#include "evaluate/report.h"
#include "model/binaryRecoding.h"
#include "modes/drivers.h"
#include "services/runtime.h"
#include "services/textFormat.h"

namespace {

// The searches end without a class only when the last lattice level gives no
// passing candidate (the search has then printed its own line); there is
// nothing to report on, so the run stops and its result files are removed.
equivalenceClass chosenClassOrStop(fullSpaceOutcome outcome, const std::string& criterion, const char* task) {
  if (!outcome.eqClass)
    fatalMessage("No full-domain generalization of the QID attributes satisfies %s; nothing to %s.\n",
                 criterion.c_str(), task);
  return std::move(*outcome.eqClass);
}

equivalenceClass tclosenessClass(runContext& c) {
  return chosenClassOrStop(fullSpace_TCloseness(c.data, c.conf, c.tables), formatText("t-closeness (t = %g)", c.conf.t),
                           "report");
}

equivalenceClass kAlphaClass(runContext& c) {
  return chosenClassOrStop(fullSpace_KAlphaAnonymity(c.data, c.conf, c.tables),
                           formatText("(alpha,k) (alpha = %g, k = %d)", c.conf.alpha, c.conf.k), "analyse");
}

}  // namespace

void tclose_singleExecution(runContext& context) {
  reportVariant variant;
  variant.debugOpen = reportVariant::debugOpening::beforeAnonymizer;
  variant.noOfQID = context.data.noOfAttr - 1;
  variant.noOfSenValue = context.data.domainSize[context.data.noOfAttr - 1];
  variant.anonymize = tclosenessClass;
  variant.publication.form = publicationVariant::layout::generalization;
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
  variant.publication.form = publicationVariant::layout::generalization;
  return variant;
}

linkageVariant kAlphaFullSpaceLinkage() {
  linkageVariant variant;
  variant.anonymize = kAlphaClass;
  variant.publication.form = publicationVariant::layout::generalization;
  return variant;
}
