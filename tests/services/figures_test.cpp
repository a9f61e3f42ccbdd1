/*
 * Follows one sequence of records through the shared list of figures, emptied before and after so
 * that no entries leak between tests.
 */
#include "services/figures.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Figures, NamesInFirstOrderSectionsAndShortestFloats) {
  clearFigures();
  recordCount("groups", 3);
  recordMeasure("times.total.user", 0.1f);
  recordMeasure("error", 0.25);
  recordCount("groups", 4);  // replaced in place
  {
    // The prefix lasts as long as this object, so the inner groups is a separate entry and note
    // gets no prefix.
    figureSection section("report");
    recordCount("groups", 5);
    recordMeasure("nan", std::nanf(""));
  }
  recordText("note", "after");
  const auto& f = recordedFigures();
  // Seven records, six entries: the second groups reused the first's place.
  ASSERT_EQ(f.size(), 6u);
  EXPECT_EQ(f[0].first, "groups");
  EXPECT_EQ(std::get<long long>(f[0].second), 4);
  EXPECT_EQ(f[1].first, "times.total.user");
  EXPECT_EQ(std::get<double>(f[1].second), 0.1);  // not 0.100000001490116
  EXPECT_EQ(f[3].first, "report.groups");
  EXPECT_TRUE(std::isnan(std::get<double>(f[4].second)));
  EXPECT_EQ(f[5].first, "note");
  // The shortest decimal gives the float back, also for values that need all digits.
  for (float v : {0.0006759999f, 1.0f / 3.0f, 41.051834f, 16777217.0f, 1e-30f})
    EXPECT_EQ(static_cast<float>(shortestDecimal(v)), v) << v;
  clearFigures();
}
