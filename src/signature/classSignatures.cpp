#include "signature/classSignatures.h"

#include <algorithm>
#include <cstdio>

#include "model/equivalence.h"
#include "model/qidClasses.h"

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
// signatures), or nothing when it has no signature.
struct groupShape {
  bool empty = true;
  std::vector<int> dims;
};

bool samePrefix(const groupShape& a, const groupShape& b) {
  if (a.empty || b.empty) return false;
  const size_t n = a.dims.size();
  for (size_t i = 0; i + 1 < n; ++i)
    if (a.dims[i] != b.dims[i]) return false;
  return true;
}

class classSignatureSearch {
 public:
  classSignatureSearch(const config& conf, const dataSet& data, int threshold)
      : data_(data), threshold_(threshold), classes_(buildQidClasses(data)) {
    const int c = classes_.noOfClass();
    inside_.assign(c, 0);
    for (int t = 0; t < data.noOfTuple; ++t)
      if (isInSensitiveRange(data.tuple[t][data.noOfAttr - 1].value, conf)) ++inside_[classes_.classOf[t]];
    // Signatures of one set are disjoint and hold threshold tuples or more.
    dist_ = globalDistribution(std::move(classes_.classOf), c, data.noOfTuple / threshold);
    byClass_.resize(c);
  }

  tableSignatures run() {
    tableSignatures out;
    int size = 1;
    std::printf("  Generating signature of size %d...\n", size);
    sigGroupGroup level = firstLevel();
    while (level.count() > 0) {
      ++size;
      std::printf("  Generating signature of size %d...\n", size);
      sigGroupGroup next = nextLevel(level);
      sigGroupGroupGroup_insert(out.signatures, std::move(level));
      level = std::move(next);
    }
    out.distribution = std::move(dist_);
    return out;
  }

 private:
  int code(int c, int attr) const { return data_.tuple[classes_.firstTuple[c]][attr].value; }

  sig withShares(sig s, long long members, long long inside) const {
    s.prob = sharesOf(members, inside);
    return s;
  }

  // Size 1: per QID attribute, the codes held by at least threshold tuples.
  sigGroupGroup firstLevel() {
    const int noOfQID = data_.noOfAttr - 1;
    const int c = classes_.noOfClass();
    sigGroupGroup level;
    columns_.assign(noOfQID, std::vector<int>(c, -1));
    shapes_.assign(noOfQID, groupShape{});
    for (int a = 0; a < noOfQID; ++a) {
      const int domain = data_.domainSize[a];
      std::vector<long long> members(domain, 0), inside(domain, 0);
      for (int k = 0; k < c; ++k) {
        members[code(k, a)] += classes_.size[k];
        inside[code(k, a)] += inside_[k];
      }
      std::vector<int> position(domain, -1);
      sigGroup g;
      for (int v = 0; v < domain; ++v) {
        if (members[v] < threshold_) continue;
        position[v] = g.count();
        sig s = sig_new();
        sig_insertContent(s, a, 0, v);
        sigGroup_insertSig(g, withShares(std::move(s), members[v], inside[v]));
      }
      for (int k = 0; k < c; ++k) columns_[a][k] = position[code(k, a)];
      if (g.count() > 0) shapes_[a] = {false, {a}};
      sigGroupGroup_insert(level, std::move(g));
    }
    return level;
  }

  // Size k + 1 from size k: for every pair i < j of groups with an equal
  // attribute prefix, the combinations of a signature of i (outer) and one of
  // j (inner) that at least threshold tuples carry. The columns of size k
  // (per group, the position of every class) then go to the distribution and
  // those of size k + 1 take their place.
  sigGroupGroup nextLevel(const sigGroupGroup& level) {
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < level.count(); ++i)
      for (int j = i + 1; j < level.count(); ++j)
        if (samePrefix(shapes_[i], shapes_[j])) pairs.emplace_back(i, j);
    sigGroupGroup next;
    std::vector<std::vector<int>> columns(pairs.size());
    std::vector<groupShape> shapes;
    for (size_t g = 0; g < pairs.size(); ++g) {
      const auto [i, j] = pairs[g];
      sigGroup joined = join(level.items[i], level.items[j], columns_[i], columns_[j], columns[g]);
      groupShape shape;
      if (joined.count() > 0) shape = {false, joined.items[0].dimNo};
      shapes.push_back(std::move(shape));
      sigGroupGroup_insert(next, std::move(joined));
    }
    dist_.appendLevel(columns_);
    columns_ = std::move(columns);
    shapes_ = std::move(shapes);
    return next;
  }

  sigGroup join(const sigGroup& g1, const sigGroup& g2, const std::vector<int>& first, const std::vector<int>& second,
                std::vector<int>& out) {
    const int c = classes_.noOfClass();
    out.assign(c, -1);
    // The classes of each signature of g1, in class order.
    start_.assign(g1.count() + 1, 0);
    for (int k = 0; k < c; ++k)
      if (first[k] >= 0) ++start_[first[k] + 1];
    for (int p = 0; p < g1.count(); ++p) start_[p + 1] += start_[p];
    fill_.assign(start_.begin(), start_.end() - 1);
    for (int k = 0; k < c; ++k)
      if (first[k] >= 0) byClass_[fill_[first[k]]++] = k;
    members_.assign(g2.count(), 0);
    insideAcc_.assign(g2.count(), 0);
    newPosition_.assign(g2.count(), -1);
    sigGroup joined;
    for (int p1 = 0; p1 < g1.count(); ++p1) {
      touched_.clear();
      for (int x = start_[p1]; x < start_[p1 + 1]; ++x) {
        const int k = byClass_[x];
        const int p2 = second[k];
        if (p2 < 0) continue;
        if (members_[p2] == 0) touched_.push_back(p2);
        members_[p2] += classes_.size[k];
        insideAcc_[p2] += inside_[k];
      }
      std::sort(touched_.begin(), touched_.end());
      for (int p2 : touched_) {
        newPosition_[p2] = -1;
        if (members_[p2] < threshold_) continue;
        newPosition_[p2] = joined.count();
        const sig& s1 = g1.items[p1];
        const sig& s2 = g2.items[p2];
        sig s = sig_new();
        s.dimNo = s1.dimNo;
        s.content = s1.content;
        s.dimNo.push_back(s2.dimNo.back());
        s.content.push_back(s2.content.back());
        sigGroup_insertSig(joined, withShares(std::move(s), members_[p2], insideAcc_[p2]));
      }
      for (int x = start_[p1]; x < start_[p1 + 1]; ++x) {
        const int k = byClass_[x];
        const int p2 = second[k];
        if (p2 >= 0) out[k] = newPosition_[p2];
      }
      for (int p2 : touched_) {
        members_[p2] = 0;
        insideAcc_[p2] = 0;
      }
    }
    return joined;
  }

  const dataSet& data_;
  const int threshold_;
  qidClasses classes_;
  std::vector<long long> inside_;  // per class: tuples inside the sensitive range
  globalDistribution dist_;
  std::vector<groupShape> shapes_;         // per group of the last level built
  std::vector<std::vector<int>> columns_;  // per group of that level, the position of every class
  // Scratch of one join.
  std::vector<int> start_, fill_, byClass_, touched_, newPosition_;
  std::vector<long long> members_, insideAcc_;
};

}  // namespace

tableSignatures sig_findClassSignatures(const config& conf, const dataSet& data, int threshold) {
  return classSignatureSearch(conf, data, threshold).run();
}
