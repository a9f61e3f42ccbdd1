#include "linkage/violationRun.h"

#include <algorithm>
#include <cstdio>

#include "anonymize/anatomy.h"
#include "linkage/calViolation.h"
#include "model/sensitiveValue.h"
#include "setup/runtime.h"
#include "signature/signature.h"

namespace {

// The anonymizers of the linkage modes. A driver that writes debug output of
// its own (the distortion driver of mode 53 opens "debug.txt" anew and closes
// it before returning) sets reopensDebug: the run then reopens "debug.txt" for
// appending, so that its summary, probabilities and times follow the driver's
// output instead of overwriting it.
struct linkageAnonymizer {
  int mode;
  const char* announcement;  // printed before the anonymizer, or null
  equivalenceClass (*run)(dataSet&, config&, const std::vector<genHierarchy>&);
  bool refillSensitiveValues;  // createSenValueInEqClass after the anonymizer
  bool reopensDebug;
};

equivalenceClass runAnatomy(dataSet& data, config& conf, const std::vector<genHierarchy>& tables) {
  return anatomy_main_output(data, conf, tables);
}

const linkageAnonymizer kAnonymizers[] = {
    {30, nullptr, runAnatomy, false, false},
};

const linkageAnonymizer* findAnonymizer(int mode) {
  for (const linkageAnonymizer& a : kAnonymizers)
    if (a.mode == mode) return &a;
  return nullptr;
}

}  // namespace

void transformToBinary_forEqTuple(const config& conf, equivalenceTuple& eqTuple) {
  for (attrValue& c : eqTuple.senValue) c.value = isInSensitiveRange(c.value, conf) ? 1 : 0;
}

void transformToBinary_forTuple(const config& conf, std::vector<attrValue>& tuple, int noOfAttr) {
  attrValue& c = tuple[noOfAttr - 1];
  c.value = isInSensitiveRange(c.value, conf) ? 1 : 0;
}

void transformToBinaryData(const config& conf, equivalenceClass& eqClass, dataSet& data) {
  for (equivalenceTuple& t : eqClass.eqTuple) transformToBinary_forEqTuple(conf, t);
  for (std::vector<attrValue>& row : data.tuple) transformToBinary_forTuple(conf, row, data.noOfAttr);
}

void calViolationMain(dataSet& data, config& conf, const std::vector<genHierarchy>& tables,
                      const dimensionSetSet& /*sensitiveSets*/) {
  const linkageAnonymizer* anonymizer = findAnonymizer(conf.mode);
  const timeSnapshot t0 = takeSnapshot();
  const int d = data.domainSize[data.noOfAttr - conf.noOfSenAttr()];
  FILE* debug = openResultFile("debug.txt");
  g_debugFilePtr = debug;

  std::printf("Random Algorithm....\n");
  std::printf("Creating Summary....\n");
  std::printf("Generating eq. class from Data....\n");
  conf.alpha = 1.0 / conf.l;
  conf.k = 1;
  std::printf("Running top down approach ....\n");
  if (anonymizer->announcement) std::printf("%s", anonymizer->announcement);
  equivalenceClass groups = anonymizer->run(data, conf, tables);
  if (anonymizer->refillSensitiveValues)
    createSenValueInEqClass(groups, data, data.domainSize[data.noOfAttr - 1]);
  if (anonymizer->reopensDebug) {
    debug = std::fopen("debug.txt", "a");
    if (!debug) fatalMessage("File %s cannot be opened!\n", "debug.txt");
    g_debugFilePtr = debug;
  }

  std::printf("Transforming ...\n");
  transformToBinaryData(conf, groups, data);
  conf.senLow = 1;
  conf.senHigh = 1;
  data.domainSize[data.noOfAttr - 1] = 2;
  // Only entries 0 and 1 can be non-zero; at least two entries, so that a
  // sensitive domain of one value is still indexed within bounds.
  createSenValueInEqClass(groups, data, std::max(d, 2));
  std::printf(" --------------- No. of Eq. Classes (in Injector) : %d -------\n", groups.noOfEqTuple());
  const timeSnapshot t1 = takeSnapshot();

  std::printf("Calculating violations...\n");
  const float threshold = 1.0f / conf.l;
  const int sampleSize = calViolation_calculateSampleSize(conf.epsilon, conf.delta);
  std::printf(" Sample threshold = %d\n", sampleSize);
  FILE* violate = openResultFile("violate.txt");
  const linkageOutcomes outcomes = calculateViolation(violate, conf, data, sampleSize, threshold, groups);
  closeResultFile(violate);

  std::printf("Cacluting prob ....\n");
  int v = 0;
  double p = 0;
  for (int t = 0; t < data.noOfTuple; ++t)
    if (g_prob[t] > threshold) {
      ++v;
      p += g_prob[t];
    }
  const double proportion = static_cast<double>(v) / data.noOfTuple;
  const double credibility = p / v;  // 0/0 (a NaN) when no tuple is linked above 1/l
  std::fprintf(debug, "%.10f\n", proportion);
  std::fprintf(debug, "%.10f\n", credibility);
  std::fprintf(debug, "%d\n", v);
  std::fprintf(debug, "%d\n", data.noOfTuple);
  std::printf("prop of violations   : %.6f\n", proportion);
  std::printf("avg. credibility     : %.6f\n", credibility);
  std::printf("no of violations     : %d\n", v);
  std::printf("total no. of tuples  : %d\n", data.noOfTuple);
  for (int t = 0; t < data.noOfTuple; ++t) std::fprintf(debug, "%.6f\n", g_prob[t]);

  const timeSnapshot t2 = takeSnapshot();
  const float userTotal = userTimeBetween(t0, t2), systemTotal = systemTimeBetween(t0, t2);
  printTimeLines(stdout, userTotal, systemTotal);
  std::fprintf(debug, "Execution Time\n");
  std::fprintf(debug, "--------------\n");
  printTimeLines(debug, userTotal, systemTotal);
  FILE* time = openResultFile("time.txt");
  std::fprintf(time, "%.6f\n", userTotal);
  std::fprintf(time, "%.6f\n\n", systemTotal);
  std::fprintf(time, "%.6f\n", userTimeBetween(t0, t1));
  std::fprintf(time, "%.6f\n\n", systemTimeBetween(t0, t1));
  closeResultFile(time);
  closeResultFile(debug);
  g_debugFilePtr = nullptr;
  std::fputs(linkageOutcomes_summary(outcomes).c_str(), stderr);
}
