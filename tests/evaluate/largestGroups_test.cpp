#include "evaluate/largestGroups.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/capturedStream.h"
#include "support/runInputs.h"

namespace {

TEST(LargestGroups, StrictComparisonsKeepTheFirstGroup) {
  equivalenceClass c;
  for (auto [n, s] : {std::pair{4, 1}, {6, 0}, {6, 3}, {5, 3}, {4, 2}}) c.eqTuple.push_back(groupWith(n, s));
  const largestGroups r = calculateMaxEqClassAndMaxNoOfSenTuple(c);
  EXPECT_EQ(r.maxSize, 6);  // the first group of 6 members
  EXPECT_EQ(r.maxSizeSen, 0);
  EXPECT_EQ(r.maxSenSize, 6);  // the first group with 3 sensitive members
  EXPECT_EQ(r.maxSen, 3);
  EXPECT_EQ(r.maxCombSize, 6);  // C(6, 3) = 20 beats C(4, 1), C(6, 0), C(5, 3), C(4, 2)
  EXPECT_EQ(r.maxCombSen, 3);
}

TEST(LargestGroups, LinesAfterTheBreachCount) {
  equivalenceClass c;
  c.eqTuple.push_back(groupWith(4, 2));
  c.eqTuple.push_back(groupWith(5, 0));
  const largestGroups r = calculateMaxEqClassAndMaxNoOfSenTuple(c);
  EXPECT_EQ(printedBy([&](FILE* f) { writeLargestGroups(f, r); }),
            "\n\n\n5\n0\n4\n2\n4\n2\n1.000000\n6.000000\n6.000000\n");
}

TEST(LargestGroups, CoefficientOfTheFullAdultTableIsFinite) {
  // The largest group of the full Adult table: 278 members, 139 sensitive.
  equivalenceClass c;
  c.eqTuple.push_back(groupWith(278, 139));
  c.eqTuple.push_back(groupWith(300, 1));
  const largestGroups r = calculateMaxEqClassAndMaxNoOfSenTuple(c);
  EXPECT_EQ(r.maxCombSize, 278);
  EXPECT_EQ(r.maxSize, 300);
}

}  // namespace
