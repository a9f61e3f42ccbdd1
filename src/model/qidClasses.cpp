/*
 * Numbers the distinct QID code combinations in one pass over the tuples, through a map from key
 * to class number. The key is a single integer where the domain sizes allow it and a vector of
 * codes otherwise; assign serves both maps.
 */
#include "model/qidClasses.h"

#include <cstdint>
#include <limits>
#include <map>
#include <unordered_map>

qidClasses buildQidClasses(const dataSet& data) {
  qidClasses out;
  const int n = data.noOfTuple;
  const int noOfQID = data.noOfAttr - 1;
  out.classOf.resize(n);
  auto assign = [&](int t, auto& index, auto key) {
    // The class count is read before firstTuple grows, so a new key gets the next free index.
    auto [it, fresh] = index.try_emplace(key, out.noOfClass());
    if (fresh) {
      out.firstTuple.push_back(t);
      out.size.push_back(0);
    }
    out.classOf[t] = it->second;
    ++out.size[it->second];
  };
  // A mixed-radix key of the QID codes while the product of the domain sizes
  // fits 64 bits, the codes themselves beyond that.
  bool wide = true;
  uint64_t product = 1;
  for (int a = 0; a < noOfQID; ++a) {
    const uint64_t radix = static_cast<uint64_t>(data.domainSize[a]);
    // Dividing tests for overflow before multiplying; domain sizes must not be zero.
    if (product > std::numeric_limits<uint64_t>::max() / radix) {
      wide = false;
      break;
    }
    product *= radix;
  }
  if (wide) {
    std::unordered_map<uint64_t, int> index;
    index.reserve(1024);
    for (int t = 0; t < n; ++t) {
      uint64_t key = 0;
      // With domain sizes 3 and 4, codes (2, 1) give 2 * 4 + 1 = 9. Keys are distinct only while
      // codes stay below their domain size.
      for (int a = 0; a < noOfQID; ++a) key = key * data.domainSize[a] + data.tuple[t][a].value;
      assign(t, index, key);
    }
  } else {
    std::map<std::vector<int>, int> index;
    std::vector<int> codes(noOfQID);
    for (int t = 0; t < n; ++t) {
      for (int a = 0; a < noOfQID; ++a) codes[a] = data.tuple[t][a].value;
      assign(t, index, codes);
    }
  }
  return out;
}
