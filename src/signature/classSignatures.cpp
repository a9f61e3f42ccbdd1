#include "signature/classSignatures.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "model/equivalence.h"

namespace {

// The shares as sig_findGlobalDistributionFromOrgTable accumulates them: one
// float increment per member (exact up to 2^24, where an increment of 1 no
// longer changes the sum), then a division by the member count.
std::vector<float> sharesOf(long long members, long long inside) {
  const auto accumulated = [](long long count) {
    constexpr long long exactUpTo = 1LL << 24;
    return static_cast<float>(std::min(count, exactUpTo));
  };
  std::vector<float> prob = {accumulated(members - inside), accumulated(inside)};
  if (members > 0)
    for (float& p : prob) p /= static_cast<int>(members);
  return prob;
}

// What the next level needs of a group: its attribute list (that of its
// signatures) and its number of signatures.
struct groupShape {
  int count = 0;
  std::vector<int> dims;
};

// The join test of sig_isSamePrefixDim: both groups hold signatures and their
// attribute lists agree but for the last attribute.
bool samePrefix(const groupShape& a, const groupShape& b) {
  if (a.count == 0 || b.count == 0) return false;
  for (size_t i = 0; i + 1 < a.dims.size(); ++i)
    if (a.dims[i] != b.dims[i]) return false;
  return true;
}

}  // namespace

// The level-wise search over the classes. With `out` it also makes the
// signatures (codes, attributes, shares) and prints the size lines; without,
// it finds the positions alone, which depend only on the member counts.
class classSignatureSearch {
 public:
  classSignatureSearch(const classDistribution& d, sigGroupGroupGroup* out) : d_(d), out_(out) {
    byClass_.resize(d.noOfClass());
  }

  void run(const classDistribution::levelVisitor& visit) {
    int size = 1;
    if (out_) std::printf("  Generating signature of size %d...\n", size);
    sigGroupGroup level = firstLevel();
    int index = 0;
    while (!shapes_.empty()) {
      ++size;
      if (out_) std::printf("  Generating signature of size %d...\n", size);
      if (visit) visit(index, columns_);
      sigGroupGroup next = nextLevel(level);
      if (out_) sigGroupGroupGroup_insert(*out_, std::move(level));
      level = std::move(next);
      ++index;
    }
  }

 private:
  int code(int c, int attr) const { return d_.data_->tuple[d_.classes_.firstTuple[c]].value(attr); }

  // Size 1: per QID attribute, the codes held by at least threshold tuples.
  sigGroupGroup firstLevel() {
    const dataSet& data = *d_.data_;
    const int noOfQID = data.noOfAttr - 1;
    const int c = d_.noOfClass();
    sigGroupGroup level;
    columns_.assign(noOfQID, std::vector<int>(c, -1));
    shapes_.assign(noOfQID, groupShape{});
    for (int a = 0; a < noOfQID; ++a) {
      const int domain = data.domainSize[a];
      std::vector<long long> members(domain, 0), inside(domain, 0);
      for (int k = 0; k < c; ++k) {
        members[code(k, a)] += d_.classes_.size[k];
        inside[code(k, a)] += d_.inside_[k];
      }
      std::vector<int> position(domain, -1);
      sigGroup g;
      int count = 0;
      for (int v = 0; v < domain; ++v) {
        if (members[v] < d_.threshold_) continue;
        position[v] = count++;
        if (!out_) continue;
        sig s = sig_new();
        sig_insertContent(s, a, 0, v);
        s.prob = sharesOf(members[v], inside[v]);
        sigGroup_insertSig(g, std::move(s));
      }
      for (int k = 0; k < c; ++k) columns_[a][k] = position[code(k, a)];
      shapes_[a] = {count, {a}};
      if (out_) sigGroupGroup_insert(level, std::move(g));
    }
    return level;
  }

  // Size k + 1 from size k: for every pair i < j of groups with an equal
  // attribute prefix, the combinations of a signature of i (outer) and one of
  // j (inner) that at least threshold tuples carry. The columns of size k + 1
  // then take the place of those of size k.
  sigGroupGroup nextLevel(const sigGroupGroup& level) {
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < static_cast<int>(shapes_.size()); ++i)
      for (int j = i + 1; j < static_cast<int>(shapes_.size()); ++j)
        if (samePrefix(shapes_[i], shapes_[j])) pairs.emplace_back(i, j);
    sigGroupGroup next;
    std::vector<std::vector<int>> columns(pairs.size());
    std::vector<groupShape> shapes;
    for (size_t g = 0; g < pairs.size(); ++g) {
      const auto [i, j] = pairs[g];
      sigGroup joined;
      groupShape shape;
      shape.count = join(i, j, out_ ? &level.items[i] : nullptr, out_ ? &level.items[j] : nullptr, columns[g],
                         out_ ? &joined : nullptr);
      shape.dims = shapes_[i].dims;
      shape.dims.push_back(shapes_[j].dims.back());
      shapes.push_back(std::move(shape));
      if (out_) sigGroupGroup_insert(next, std::move(joined));
    }
    columns_ = std::move(columns);
    shapes_ = std::move(shapes);
    return next;
  }

  // Groups i and j of the current level into `out` (the position of every
  // class); with the signature lists, the joined signatures into `joined`.
  // Returns the number of joined signatures.
  int join(int i, int j, const sigGroup* g1, const sigGroup* g2, std::vector<int>& out, sigGroup* joined) {
    const int c = d_.noOfClass();
    const std::vector<int>& first = columns_[i];
    const std::vector<int>& second = columns_[j];
    const int count1 = shapes_[i].count, count2 = shapes_[j].count;
    out.assign(c, -1);
    // The classes of each signature of group i, in class order.
    start_.assign(count1 + 1, 0);
    for (int k = 0; k < c; ++k)
      if (first[k] >= 0) ++start_[first[k] + 1];
    for (int p = 0; p < count1; ++p) start_[p + 1] += start_[p];
    fill_.assign(start_.begin(), start_.end() - 1);
    for (int k = 0; k < c; ++k)
      if (first[k] >= 0) byClass_[fill_[first[k]]++] = k;
    members_.assign(count2, 0);
    inside_.assign(count2, 0);
    newPosition_.assign(count2, -1);
    int kept = 0;
    for (int p1 = 0; p1 < count1; ++p1) {
      touched_.clear();
      for (int x = start_[p1]; x < start_[p1 + 1]; ++x) {
        const int k = byClass_[x];
        const int p2 = second[k];
        if (p2 < 0) continue;
        if (members_[p2] == 0) touched_.push_back(p2);
        members_[p2] += d_.classes_.size[k];
        inside_[p2] += d_.inside_[k];
      }
      std::sort(touched_.begin(), touched_.end());
      for (int p2 : touched_) {
        newPosition_[p2] = -1;
        if (members_[p2] < d_.threshold_) continue;
        newPosition_[p2] = kept++;
        if (!joined) continue;
        const sig& s1 = g1->items[p1];
        const sig& s2 = g2->items[p2];
        sig s = sig_new();
        s.dimNo = s1.dimNo;
        s.content = s1.content;
        s.dimNo.push_back(s2.dimNo.back());
        s.content.push_back(s2.content.back());
        s.prob = sharesOf(members_[p2], inside_[p2]);
        sigGroup_insertSig(*joined, std::move(s));
      }
      for (int x = start_[p1]; x < start_[p1 + 1]; ++x) {
        const int k = byClass_[x];
        const int p2 = second[k];
        if (p2 >= 0) out[k] = newPosition_[p2];
      }
      for (int p2 : touched_) {
        members_[p2] = 0;
        inside_[p2] = 0;
      }
    }
    return kept;
  }

  const classDistribution& d_;
  sigGroupGroupGroup* out_;
  std::vector<groupShape> shapes_;         // per group of the current level
  std::vector<std::vector<int>> columns_;  // per group of that level, the position of every class
  // Scratch of one join.
  std::vector<int> start_, fill_, byClass_, touched_, newPosition_;
  std::vector<long long> members_, inside_;
};

classDistribution::classDistribution(const config& conf, const dataSet& data, int threshold)
    : data_(&data), threshold_(threshold), classes_(buildQidClasses(data)) {
  inside_.assign(classes_.noOfClass(), 0);
  for (int t = 0; t < data.noOfTuple; ++t)
    if (isInSensitiveRange(data.tuple[t].value(data.noOfAttr - 1), conf)) ++inside_[classes_.classOf[t]];
}

void classDistribution::forEachLevel(const levelVisitor& visit) const {
  classSignatureSearch(*this, nullptr).run(visit);
}

globalDistribution classDistribution::materialize() const {
  globalDistribution d(classes_.classOf, noOfClass());
  forEachLevel([&](int, const std::vector<std::vector<int>>& columns) { d.appendLevel(columns); });
  return d;
}

tableSignatures sig_findClassSignatures(const config& conf, const dataSet& data, int threshold) {
  tableSignatures t;
  t.byClass.emplace(conf, data, threshold);
  classSignatureSearch(*t.byClass, &t.signatures).run(nullptr);
  return t;
}

tableSignatures sig_buildTableSignatures(const config& conf, const dataSet& data, int sampleThreshold,
                                         FILE* statistics) {
  std::printf(" Sample threshold = %d\n", sampleThreshold);
  std::printf("Generating signatures...\n");
  tableSignatures t;
  if (sampleThreshold > 0) {
    // The shares come with the signatures; the distribution is read level by
    // level when the groups are measured.
    t = sig_findClassSignatures(conf, data, sampleThreshold);
    sig_printStatistics(statistics, t.signatures);
    std::printf("Finding the global distributions...\n");
    return t;
  }
  t.signatures = sig_findAllSignature(data, sampleThreshold);
  sig_printStatistics(statistics, t.signatures);
  std::printf("Finding the global distributions...\n");
  t.distribution = sig_findGlobalDistributionFromOrgTable(conf, t.signatures, data, noOfSenClass);
  return t;
}
