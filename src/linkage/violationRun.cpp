/*
 * Takes one linkage run from the raw table to its report. The variant's anonymizer forms the
 * groups, the sensitive attribute is recoded to 0 and 1 in groups and table, the analysis gives
 * each tuple its highest linking probability, and the tuples above 1/l are counted. The steps
 * share the context, and its configuration and table are changed in place, so whatever a later
 * step needs in its original form is copied before the recoding. A shard leaves after the analysis
 * and the publication, without a summary.
 */
#include "linkage/violationRun.h"

#include <algorithm>
#include <cstdio>

#include "linkage/calViolation.h"
#include "linkage/listingSize.h"
#include "model/binaryRecoding.h"
#include "model/sensitiveValue.h"
#include "services/figures.h"
#include "services/runtime.h"

void calViolationMain(runContext& context, const linkageVariant& variant) {
  dataSet& data = context.data;
  config& conf = context.conf;
  const timeSnapshot t0 = takeSnapshot();
  // Read before the recoding, which overwrites the last entry of domainSize. With 5 attributes of
  // which 1 is sensitive the index is 4, that same last entry.
  const int d = data.domainSize[data.noOfAttr - conf.noOfSenAttr()];
  context.debug = openResultFile("debug.txt");

  std::printf("Random Algorithm....\n");
  std::printf("Creating Summary....\n");
  std::printf("Generating eq. class from Data....\n");
  // alpha and k must be in place before the anonymizer is called, since it works from this
  // configuration. With l = 4, alpha is 0.25.
  conf.alpha = 1.0 / conf.l;
  conf.k = 1;
  std::printf("Running top down approach ....\n");
  if (variant.announcement) std::printf("%s", variant.announcement);
  equivalenceClass groups = variant.anonymize(context);
  // The codes are still the original ones here, so the counts are sized by the original domain.
  if (variant.refillSensitiveValues) createSenValueInEqClass(groups, data, data.domainSize[data.noOfAttr - 1]);
  // Reopening hands back a new stream, so the local copy of the handle is taken only after this
  // line.
  if (variant.anonymizerWritesDebug) context.debug = reopenResultFileForAppend(context.debug, "debug.txt");
  FILE* const debug = context.debug;
  // The release is written at the end, outside the measured spans, with the
  // sensitive codes as they are before the recoding.
  const bool keepCodes = variant.publication.write || variant.onRelease;
  // The column is copied only when the publication or the hook will read it; otherwise the vector
  // stays empty.
  const std::vector<int> publishedCodes = keepCodes ? sensitiveCodesOf(data) : std::vector<int>{};
  const int noOfSenValue = data.domainSize[data.noOfAttr - 1];
  // A copy by value: it has the alpha and k set above but still the original senLow and senHigh,
  // which are overwritten below.
  const config asAnonymized = conf;

  std::printf("Transforming ...\n");
  // Must run while conf still holds the original range. Once the codes are 0 and 1, narrowing the
  // range to 1 .. 1 makes the range test give the same answer for a recoded cell as it gave for
  // the original one.
  transformToBinaryData(conf, groups, data);
  conf.senLow = 1;
  conf.senHigh = 1;
  data.domainSize[data.noOfAttr - 1] = noOfSenClass;
  // Only entries 0 and 1 can be non-zero; at least two entries, so that a
  // sensitive domain of one value is still indexed within bounds.
  createSenValueInEqClass(groups, data, std::max(d, noOfSenClass));
  std::printf(" --------------- No. of Eq. Classes (in Injector) : %d -------\n", groups.noOfEqTuple());
  const timeSnapshot t1 = takeSnapshot();

  // A listing that cannot fit stops the run before any of it is computed.
  const std::string tooLarge =
      listingSize_problem(listingSize_estimate(data, groups), context.options, listingSize_freeSpace("."));
  if (!tooLarge.empty()) fatalMessage("%s", tooLarge.c_str());

  std::printf("Calculating violations...\n");
  // Kept in float like the probabilities, so that the comparison below is made in one precision.
  const float threshold = 1.0f / conf.l;
  const int sampleSize = context.sampleThreshold;
  std::printf(" Sample threshold = %d\n", sampleSize);
  if (context.options.isShard()) {
    // A shard's analysis is its part: the results are the merge's.
    calculateViolation(nullptr, conf, data, sampleSize, threshold, groups, context.options);
    writePublishedTable(conf, data, groups, variant.publication, {.sensitiveCodes = &publishedCodes});
    closeResultFile(debug);
    context.debug = nullptr;
    return;
  }
  FILE* violate = openResultFile(context.options.compressViolations ? "violate.txt.gz" : "violate.txt");
  const violationResult result =
      calculateViolation(violate, conf, data, sampleSize, threshold, groups, context.options);
  const std::vector<float>& prob = result.maxProb;
  closeResultFile(violate);

  std::printf("Cacluting prob ....\n");
  int v = 0;
  double p = 0;
  // The comparison is strict: a tuple linked at exactly 1/l is not counted. With l = 2 and
  // probabilities 0.2, 0.5, 0.75 and 1, v is 2 and p is 1.75, which gives a proportion of 0.5 and
  // a credibility of 0.875.
  for (int t = 0; t < data.noOfTuple; ++t)
    if (prob[t] > threshold) {
      ++v;
      p += prob[t];
    }
  const double proportion = static_cast<double>(v) / data.noOfTuple;
  const double credibility = p / v;  // 0/0 (a NaN) when no tuple is linked above 1/l
  // The run's part of debug.txt starts with these four figures, one to a line, followed by one
  // probability per tuple in table order and then the time block.
  std::fprintf(debug, "%.10f\n", proportion);
  std::fprintf(debug, "%.10f\n", credibility);
  std::fprintf(debug, "%d\n", v);
  std::fprintf(debug, "%d\n", data.noOfTuple);
  // The summary lines go to the report stream: a quiet run keeps them.
  FILE* summary = reportStream();
  std::fprintf(summary, "prop of violations   : %.6f\n", proportion);
  std::fprintf(summary, "avg. credibility     : %.6f\n", credibility);
  std::fprintf(summary, "no of violations     : %d\n", v);
  std::fprintf(summary, "total no. of tuples  : %d\n", data.noOfTuple);
  for (int t = 0; t < data.noOfTuple; ++t) std::fprintf(debug, "%.6f\n", prob[t]);
  recordCount("groups", groups.noOfEqTuple());
  recordMeasure("linked_proportion", proportion);
  recordMeasure("average_credibility", credibility);
  recordCount("linked_tuples", v);
  recordCount("tuples", data.noOfTuple);

  // Ends the measured total, so it has to come before the publication and the hook.
  const timeSnapshot t2 = takeSnapshot();
  // The table now holds 0 and 1 in its sensitive column, so the original codes travel beside it.
  writePublishedTable(conf, data, groups, variant.publication, {.sensitiveCodes = &publishedCodes});
  if (variant.onRelease)
    variant.onRelease(context, {.groups = groups,
                                .data = data,
                                .conf = asAnonymized,
                                .tables = context.tables,
                                .sensitiveCodes = publishedCodes,
                                .noOfSenValue = noOfSenValue,
                                .form = variant.publication.form});
  // The total runs from t0 and so includes the anonymization; the two pairs of times overlap and
  // must not be added.
  const float userTotal = userTimeBetween(t0, t2), systemTotal = systemTimeBetween(t0, t2);
  printTimeLines(summary, userTotal, systemTotal);
  printExecutionTimeBlock(debug, userTotal, systemTotal);
  const timePair anonymization{userTimeBetween(t0, t1), systemTimeBetween(t0, t1)};
  writeTimeFile({{userTotal, systemTotal}, anonymization});
  recordTimes("total", {userTotal, systemTotal});
  recordTimes("anonymization", anonymization);
  closeResultFile(debug);
  // Cleared so that the context does not keep a pointer to a closed stream.
  context.debug = nullptr;
  std::fputs(linkageOutcomes_summary(result.outcomes).c_str(), stderr);
  const linkageOutcomes& o = result.outcomes;
  recordRunFact("linkage_outcomes.signature_sets", static_cast<long long>(o.total()));
  recordRunFact("linkage_outcomes.solved", static_cast<long long>(o.solved()));
  recordRunFact("linkage_outcomes.converged", static_cast<long long>(o.converged));
  recordRunFact("linkage_outcomes.iteration_limit", static_cast<long long>(o.iterationLimit));
  recordRunFact("linkage_outcomes.diverged", static_cast<long long>(o.diverged));
  recordRunFact("linkage_outcomes.inverse_failed.initial_point_taken", static_cast<long long>(o.inverseFailedInitial));
  recordRunFact("linkage_outcomes.inverse_failed.current_point_taken", static_cast<long long>(o.inverseFailedTaken));
  recordRunFact("linkage_outcomes.inverse_failed.refused", static_cast<long long>(o.inverseFailedRefused));
  recordRunFact("linkage_outcomes.no_signature", static_cast<long long>(o.noSignature));
}
