#include "anonymize/anatomy.h"
#include "evaluate/report.h"
#include "modes/drivers.h"

void anatomy_main(runContext& context) {
  reportVariant variant;
  variant.debugOpen = reportVariant::debugOpening::afterAnonymizer;
  variant.noOfQID = context.data.noOfAttr - 1;
  variant.noOfSenValue = context.data.domainSize[context.data.noOfAttr - 1];
  variant.anonymize = [](runContext& c) { return anatomy_anonymize(c.data, c.conf); };
  evaluationReport(context, variant);
}

linkageVariant anatomyLinkage() {
  linkageVariant variant;
  variant.anonymize = [](runContext& c) { return anatomy_main_output(c.data, c.conf, c.tables, c.sampleThreshold); };
  return variant;
}
