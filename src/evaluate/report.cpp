/*
 * Runs one experiment from start to end: it builds the signatures, anonymizes, completes the
 * groups, publishes them and then measures the result. The variant supplies the anonymizer and
 * optional hooks, while the context carries the data, the configuration, the debug stream and the
 * time mark t1. The groups move through the steps as one equivalence class that is completed in
 * place before it is published and measured. The figures go to error.txt, to the recorded measures
 * and to the summary stream. The order matters, because the clock stops before publication and
 * completion overwrites the anonymizer's cells.
 */
#include "evaluate/report.h"

#include "evaluate/groupStatistics.h"
#include "evaluate/infoLoss.h"
#include "evaluate/queryAnswering.h"
#include "evaluate/queryWorkload.h"
#include "model/groupCompletion.h"
#include "model/sensitiveValue.h"
#include "services/figures.h"
#include "signature/classSignatures.h"
#include "signature/globalDistribution.h"
#include "signature/signature.h"

// Returns the groups as they stand after completion. On return context.debug is the caller's
// stream again, but context.t1 keeps the mark of this run.
equivalenceClass evaluationReport(runContext& context, const reportVariant& variant) {
  using opening = reportVariant::debugOpening;
  dataSet& data = context.data;
  config& conf = context.conf;
  const std::vector<genHierarchy>& tables = context.tables;
  // A linkage run that uses a whole report as its anonymizer keeps its own
  // debug stream; the report's debug.txt is its own and closed at its end.
  FILE* const outerDebug = context.debug;
  const timeSnapshot t0 = takeSnapshot();
  // The variant chooses one of several moments to open debug.txt. Until then context.debug is
  // still the outer stream, so anything written to it earlier goes there.
  if (variant.debugOpen == opening::first) context.debug = openResultFile("debug.txt");
  const int noOfQID = variant.noOfQID;
  const int noOfSenValue = variant.noOfSenValue;

  tableSignatures table = sig_buildTableSignatures(conf, data, context.sampleThreshold, stdout);
  // Past their statistics lines the report reads of the signatures only their
  // shares, against which the groups are measured.
  sig_keepSharesOnly(table.signatures);
  const sigGroupGroupGroup& signatures = table.signatures;
  const globalDistribution& distribution = table.distribution;

  // t1 separates preprocessing from anonymization. A variant with anonymizerTakesT1 has to set
  // context.t1 inside anonymize, otherwise the times at the end are computed from an old mark.
  if (!variant.anonymizerTakesT1) context.t1 = takeSnapshot();
  if (variant.debugOpen == opening::beforeAnonymizer) context.debug = openResultFile("debug.txt");
  equivalenceClass groups = variant.anonymize(context);
  if (variant.debugOpen == opening::afterAnonymizer) context.debug = openResultFile("debug.txt");

  // A generalization is published with the cells its anonymizer chose, which
  // the completion replaces by the lowest common generalization of the members.
  using layout = publicationVariant::layout;
  // A copy is needed only if something will read it, the form publishes cells and completion is
  // about to replace them. Without completion the groups still hold the anonymizer's cells, and
  // the null pointer makes readers use those.
  const bool keepValues = (variant.publication.write || variant.onRelease) &&
                          variant.publication.form == layout::generalization && variant.completeGroups;
  // Must come before completeGroups, after which the original cells are gone from the groups.
  const std::vector<std::vector<attrValue>> anonymizerValues =
      keepValues ? groupValuesOf(groups) : std::vector<std::vector<attrValue>>{};
  if (variant.completeGroups) completeGroups(groups, data, conf, tables, noOfSenValue);
  std::printf("Transform an equivalence class to mechGroup...\n");
  // The query form counts the newSenValue codes, so they have to be rebuilt before the
  // transformation below.
  if (variant.rebuildSenValueBeforeCopy) {
    createSenValueInEqClass(groups, data, noOfSenValue);
    copySenValueToNewSenValueInEqClass(groups, noOfSenValue);
  }
  mechAllGroup published = transformFromEqClassToMechAllGroup(groups, noOfSenValue);
  // The measured time ends here: completion and the transformation count as anonymization, while
  // writing the table, the hook and the figures are left out.
  const timeSnapshot t2 = takeSnapshot();
  writePublishedTable(conf, data, groups, variant.publication,
                      {.groupValues = keepValues ? &anonymizerValues : nullptr});
  if (variant.onRelease) {
    // The codes and the copied cells are locals of this function, so the hook must not keep
    // pointers to them. The number of sensitive values in this view comes from the data's domain
    // size, not from variant.noOfSenValue.
    const std::vector<int> codes = sensitiveCodesOf(data);
    variant.onRelease(context, {.groups = groups,
                                .data = data,
                                .conf = conf,
                                .tables = tables,
                                .sensitiveCodes = codes,
                                .noOfSenValue = data.domainSize[data.noOfAttr - 1],
                                .groupValues = keepValues ? &anonymizerValues : nullptr,
                                .form = variant.publication.form});
  }

  std::printf("Generating predicates...\n");
  // The queries are drawn with randomNext(), so moving this step relative to other code that draws
  // from it can change the workload.
  const allCondition workload =
      predicate_generateAllCondition(conf.noOfQuery, conf.queryDimension, noOfQID, conf.selectivity, data.domainSize);
  std::printf("Generating two tables...\n");
  // The two-table form is what the release would publish; no figure reads
  // it, so the report does not build it. The groups in query form are
  // released after the workload's error, the last figure that reads them.
  const double error = calculateAvgRelativeError(published, workload, data, noOfQID);
  published = mechAllGroup{};
  // The summary lines go to the report stream: a quiet run keeps them.
  FILE* summary = reportStream();
  std::fprintf(summary, "Average relative error : %.2f\n", error);
  double infoLoss = 0, distortion = 0;
  int noOfSenChange = 0;
  calculateQIDInfoLossAndSenDistortion(noOfQID, conf.noOfTuple, groups, tables, infoLoss, distortion, noOfSenChange);
  std::fprintf(summary, "Information Loss : %.2f\n", infoLoss);
  std::fprintf(summary, "Distortion       : %.2f\n", distortion);
  std::fprintf(summary, "No. of Sen Change: %d\n", noOfSenChange);

  // The lines of error.txt carry no labels, so a reader has to rely on their order: four figures
  // here, then four averages and differences, a blank line and three counts.
  FILE* errorFile = openResultFile("error.txt");
  std::fprintf(errorFile, "%.6f\n", error);
  std::fprintf(errorFile, "%.6f\n", infoLoss);
  std::fprintf(errorFile, "%.6f\n", distortion);
  std::fprintf(errorFile, "%d\n", noOfSenChange);
  // Runs after the loss figures and before the group statistics, so a change it made to the groups
  // would show only in the latter and in the returned groups.
  if (variant.beforeGroupStatistics) variant.beforeGroupStatistics(context, groups);

  const int sensitiveClass = 1;
  const double avgSize = ass_findAvgEqTupleSize(groups);
  const double avgSenSize = ass_findAvgSenEqTupleSize(groups, sensitiveClass);
  // A null pointer tells the statistics to leave the new sensitive values out of account.
  const config* const considerNewSen = variant.considerNewSen ? &conf : nullptr;
  // With per-class tables the groups are compared with those instead of the single global
  // distribution; the signatures are passed in both cases.
  const groupStatisticsFigures spreads =
      table.byClass ? ass_findGroupStatistics(groups, sensitiveClass, signatures, *table.byClass, conf.l,
                                              data.noOfTuple, considerNewSen)
                    : ass_findGroupStatistics(groups, sensitiveClass, signatures, distribution, conf.l, data.noOfTuple,
                                              considerNewSen);
  const double diff = spreads.avgGlobalDistDiff;
  const double diffSen = spreads.avgGlobalDistDiffSen;
  const int noOfGroup = groups.noOfEqTuple();
  // Follows the same switch as considerNewSen above, so that this count and the breach count rest
  // on the same choice.
  const int noOfSenGroup = variant.considerNewSen
                               ? anatomy_findNoOfEqTupleWithSenIndex_considerNewSen(groups, sensitiveClass, conf)
                               : anatomy_findNoOfEqTupleWithSenIndex(groups, sensitiveClass);
  const int noOfBreach = spreads.noOfBreach;
  std::fprintf(errorFile, "%.6f\n", avgSize);
  std::fprintf(errorFile, "%.6f\n", avgSenSize);
  std::fprintf(errorFile, "%.10f\n", diff);
  std::fprintf(errorFile, "%.10f\n", diffSen);
  std::fprintf(errorFile, "\n");
  std::fprintf(errorFile, "%d\n", noOfGroup);
  std::fprintf(errorFile, "%d\n", noOfSenGroup);
  std::fprintf(errorFile, "%d\n", noOfBreach);
  // Extra lines come last, so the positions of the fixed ones do not depend on the variant.
  if (variant.extraErrorLines) variant.extraErrorLines(errorFile, groups);
  recordMeasure("average_relative_error", error);
  recordMeasure("information_loss", infoLoss);
  recordMeasure("distortion", distortion);
  recordCount("sensitive_changes", noOfSenChange);
  recordMeasure("average_group_size", avgSize);
  recordMeasure("average_sensitive_group_size", avgSenSize);
  recordMeasure("global_distribution_difference", diff);
  recordMeasure("global_distribution_difference_sensitive_groups", diffSen);
  recordCount("groups", noOfGroup);
  recordCount("sensitive_groups", noOfSenGroup);
  recordCount("breach_groups", noOfBreach);

  std::fprintf(summary, "\n");
  std::fprintf(summary, "Avg. eq. tuple size = %.6f\n", avgSize);
  std::fprintf(summary, "Avg. sen. eq. tuple size = %.6f\n", avgSenSize);
  std::fprintf(summary, "Global dist. diff = %.10f\n", diff);
  std::fprintf(summary, "Global dist. diff (sen) = %.10f\n", diffSen);
  std::fprintf(summary, "Total no. of eq. classes = %d\n", noOfGroup);
  std::fprintf(summary, "Total no. of eq. classes with sen. values = %d\n", noOfSenGroup);
  std::fprintf(summary, "Total no. of eq. classes with privacy breach = %d\n", noOfBreach);
  std::fprintf(summary, "\n");
  closeResultFile(errorFile);

  const float userTotal = userTimeBetween(t0, t2), systemTotal = systemTimeBetween(t0, t2);
  const float userPre = userTimeBetween(t0, context.t1), systemPre = systemTimeBetween(t0, context.t1);
  printTimeLines(summary, userTotal, systemTotal);
  printExecutionTimeBlock(context.debug, userTotal, systemTotal);
  const timePair total{userTotal, systemTotal}, pre{userPre, systemPre};
  // Taken as a difference, so the two parts add up to the total: 5.0 s in total with 1.5 s of
  // preprocessing leaves 3.5 s.
  const timePair anonymization{userTotal - userPre, systemTotal - systemPre};
  writeTimeFile({total, pre, anonymization});
  recordTimes("total", total);
  recordTimes("preprocessing", pre);
  recordTimes("anonymization", anonymization);
  // The time block above still writes to this stream, so it is closed only now, and the outer one
  // is put back afterwards so that the caller does not get a closed file.
  closeResultFile(context.debug);
  context.debug = outerDebug;
  return groups;
}
