#include <cstdio>
#include <string>

#include "anonymize/fullSpace.h"
#include "anonymize/privacyModels.h"
#include "anonymize/tcloseness.h"
#include "evaluate/report.h"
#include "model/binaryRecoding.h"
#include "modes/drivers.h"
#include "modes/releaseFigures.h"
#include "services/figures.h"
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

// The models of --privacy-model (checked when the options were read), or the
// greedy t-closeness of conf.t.
std::vector<privacyModel> chosenModels(const runOptions& options, const config& conf) {
  std::vector<privacyModel> models;
  for (const std::string& written : options.privacyModels) {
    privacyModel m;
    std::string problem;
    parsePrivacyModel(written, m, problem);
    models.push_back(m);
  }
  if (models.empty()) models.push_back(defaultFullDomainModel(conf));
  return models;
}

void recordFullDomainChoice(const std::vector<privacyModel>& models, const fullSpaceOutcome& outcome) {
  std::vector<std::string> texts;
  for (const privacyModel& m : models) texts.push_back(m.text());
  recordTextList("privacy_models", texts);
  if (outcome.eqClass) recordCountList("levels", {outcome.chosenLevel.begin(), outcome.chosenLevel.end()});
}

equivalenceClass tclosenessClass(runContext& c) {
  const std::vector<privacyModel> models = chosenModels(c.options, c.conf);
  if (c.options.privacyModels.empty()) {
    fullSpaceOutcome outcome = fullSpace_TCloseness(c.data, c.conf, c.tables);
    recordFullDomainChoice(models, outcome);
    return chosenClassOrStop(std::move(outcome), formatText("t-closeness (t = %g)", c.conf.t), "report");
  }
  const groupTest test = combinedTest(models, tclose_getWholeDist(c.data), c.tables[c.data.noOfAttr - 1]);
  fullSpaceOutcome outcome = fullSpace_GroupTest(c.data, c.conf, c.tables, test);
  recordFullDomainChoice(models, outcome);
  return chosenClassOrStop(std::move(outcome), describeModels(models), "report");
}

// Every group of the release passes every chosen model.
releaseHook fullDomainReleaseFigures() {
  return releaseFigures([](const runContext& c, const releaseView& r) {
    return fullDomainGuarantee(chosenModels(c.options, r.conf), wholeDistributionOf(r), r.tables[r.data.noOfAttr - 1]);
  });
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
  variant.onRelease = fullDomainReleaseFigures();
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
  variant.onRelease = fullDomainReleaseFigures();
  return variant;
}

linkageVariant kAlphaFullSpaceLinkage() {
  linkageVariant variant;
  variant.anonymize = kAlphaClass;
  variant.publication.form = publicationVariant::layout::generalization;
  return variant;
}
