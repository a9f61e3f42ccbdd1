/*
 * Turns the member lists of the signatures into two results in one pass: the shares per
 * sensitivity class, written into each signature, and a table that leads from a tuple back to its
 * signature in every group. The signatures must exist first, because the table takes its
 * dimensions from them. The printing functions share one walk over levels, groups and signatures;
 * the statistics variant reads no shares, so it can run before they are filled.
 */
#include "signature/globalDistribution.h"

#include "model/equivalence.h"

globalDistribution::globalDistribution(const sigGroupGroupGroup& signatures, int noOfTuple) {
  for (const sigGroupGroup& level : signatures.items) {
    width_.push_back(level.count());
    // One flat array per level, with a row of level.count() entries per tuple: with 5 groups,
    // tuple 2 and group 3 meet at 2 * 5 + 3 = 13. The cast makes the product a size_t, so a large
    // table does not overflow int.
    table_.emplace_back(static_cast<size_t>(noOfTuple) * level.count(), -1);
  }
}

globalDistribution sig_findGlobalDistributionFromOrgTable(const config& conf, sigGroupGroupGroup& signatures,
                                                          const dataSet& data, int noOfClass) {
  globalDistribution table(signatures, data.noOfTuple);
  for (int i = 0; i < signatures.count(); ++i) {
    sigGroupGroup& level = signatures.items[i];
    for (int j = 0; j < level.count(); ++j) {
      sigGroup& group = level.items[j];
      for (int k = 0; k < group.count(); ++k) {
        sig& s = group.items[k];
        // Starting from zero keeps repeated calls from adding up; c below can be 1, so noOfClass
        // must be at least 2.
        s.prob.assign(noOfClass, 0.0f);
        for (int t : s.member) {
          const int c = isInSensitiveRange(data.tuple[t][data.noOfAttr - 1].value, conf) ? 1 : 0;
          s.prob[c] += 1;
          table.set(t, i, j, k);
        }
        // Of 4 members with 3 in the range, the counts {1, 3} become {0.25, 0.75}; an empty
        // signature would otherwise divide 0 by 0 and hold NaN.
        if (s.noOfMember() > 0)
          for (float& p : s.prob) p /= s.noOfMember();
      }
    }
  }
  return table;
}

namespace {
void printLevels(FILE* stream, const sigGroupGroupGroup& signatures, bool withSignatures, int noOfClass) {
  std::fprintf(stream, "  no. of size = %d\n", signatures.count());
  for (int n = 0; n < signatures.count(); ++n) {
    const sigGroupGroup& level = signatures.items[n];
    std::fprintf(stream, "  Size = %d, no. of types = %d\n", n, level.count());
    for (int t = 0; t < level.count(); ++t) {
      const sigGroup& group = level.items[t];
      std::fprintf(stream, "     Type %d. no. of signatures = %d\n", t, group.count());
      if (!withSignatures) continue;
      for (int s = 0; s < group.count(); ++s) {
        std::fprintf(stream, "        Sig. %d. ", s);
        sig_print(stream, group.items[s], noOfClass);
      }
    }
  }
}
}  // namespace

void sig_printStatistics(FILE* stream, const sigGroupGroupGroup& signatures) {
  printLevels(stream, signatures, false, 0);
}

void sig_print(FILE* stream, const sig& s, int noOfClass) {
  std::fprintf(stream, "           no. of attr = %d\n", s.noOfDim());
  std::fprintf(stream, "           content = (");
  for (int i = 0; i < s.noOfDim(); ++i) std::fprintf(stream, i ? ", %d" : "%d", s.content[i].value);
  std::fprintf(stream, ")\n");
  std::fprintf(stream, "           dimNo = (");
  for (int i = 0; i < s.noOfDim(); ++i) std::fprintf(stream, i ? ", %d" : "%d", s.dimNo[i]);
  std::fprintf(stream, ")\n");
  std::fprintf(stream, "           prob. = (");
  // prob must already hold noOfClass entries; it is still empty on signatures straight from
  // sig_findAllSignature.
  for (int c = 0; c < noOfClass; ++c) std::fprintf(stream, c ? ", %.10f" : "%.10f", s.prob[c]);
  std::fprintf(stream, ")\n");
}

void sig_printSignatureGroupGroupGroup(FILE* stream, const sigGroupGroupGroup& signatures, int noOfClass) {
  printLevels(stream, signatures, true, noOfClass);
}

tableSignatures sig_buildTableSignatures(const config& conf, const dataSet& data, int sampleThreshold,
                                         FILE* statistics) {
  std::printf(" Sample threshold = %d\n", sampleThreshold);
  std::printf("Generating signatures...\n");
  tableSignatures t;
  t.signatures = sig_findAllSignature(data, sampleThreshold);
  sig_printStatistics(statistics, t.signatures);
  std::printf("Finding the global distributions...\n");
  t.distribution = sig_findGlobalDistributionFromOrgTable(conf, t.signatures, data, noOfSenClass);
  return t;
}
