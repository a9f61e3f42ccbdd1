#include "model/qidClasses.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "setup/tableBuilder.h"

namespace {

TEST(QidClasses, NumberedByFirstTupleAndBlindToTheSensitiveCode) {
  // Tuples 0 and 2 share their QID codes; tuple 3 differs from 1 only in its
  // sensitive code.
  const dataSet d = makeTable({3, 2, 5}, {{1, 0, 4}, {2, 1, 0}, {1, 0, 3}, {2, 1, 2}, {0, 0, 0}});
  const qidClasses c = buildQidClasses(d);
  EXPECT_EQ(c.classOf, (std::vector<int>{0, 1, 0, 1, 2}));
  EXPECT_EQ(c.firstTuple, (std::vector<int>{0, 1, 4}));
  EXPECT_EQ(c.size, (std::vector<int>{2, 2, 1}));
}

TEST(QidClasses, CodesBeyondA64BitKeyAreComparedOneByOne) {
  // Eight attributes of INT_MAX codes: the radix product exceeds 64 bits.
  std::vector<int> domain(8, INT_MAX);
  domain.push_back(2);
  const std::vector<int> big = {INT_MAX - 1, 0, 0, 0, 0, 0, 0, 0, 1};
  std::vector<int> other = big;
  other[7] = 1;  // differs in the least significant digit
  const dataSet d = makeTable(domain, {big, other, big});
  const qidClasses c = buildQidClasses(d);
  EXPECT_EQ(c.classOf, (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(c.size, (std::vector<int>{2, 1}));
}

}  // namespace
