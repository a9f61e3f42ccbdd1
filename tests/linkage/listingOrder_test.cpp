#include "linkage/listingOrder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "services/gzipStream.h"
#include "support/capturedStream.h"

namespace {

// The lines set `set` writes: many, varied enough that compression keeps a
// good part of them.
std::string linesOf(int set, int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "    Member " + std::to_string(i) + ". id=" + std::to_string((i * 7919 + set * 104729) % 100003) +
            "  set=" + std::to_string(set) + "\n";
  return text;
}

// Sets written side by side, each on its own thread and in pieces, while the
// oldest is emitted as soon as it ends: the listing is the sets' records in
// set order whatever the budget, and what waits stays near the budget.
TEST(ListingOrder, SetsWrittenSideBySideLeaveInSetOrderWithinTheBudget) {
  struct budgetCase {
    bool compress;
    std::size_t budget;
  };
  const budgetCase cases[] = {{false, 0}, {false, 4096}, {false, 64 << 20}, {true, 0}, {true, 4096}};
  const int sets = 6;
  for (const budgetCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.compress) + " " + std::to_string(c.budget));
    capturedStream listing;
    std::string expected;
    {
      listingOrder order(listing.stream(), c.compress, c.budget);
      std::deque<listingOrder::setListing> slots(sets);
      std::vector<std::thread> writers;
      std::vector<bool> closedOk(sets, false);
      for (int s = 0; s < sets; ++s) {
        const std::string text = linesOf(s, s % 2 == 0 ? 20000 : 300);
        expected += text;
        FILE* records = order.open(slots[s], s);
        ASSERT_NE(records, nullptr);
        writers.emplace_back([records, text, s, &closedOk] {
          for (size_t at = 0; at < text.size(); at += 1000)
            std::fwrite(text.data() + at, 1, std::min<size_t>(1000, text.size() - at), records);
          closedOk[s] = std::fclose(records) == 0;
        });
      }
      for (int s = 0; s < sets; ++s) {
        writers[s].join();
        EXPECT_TRUE(closedOk[s]);
        EXPECT_TRUE(order.emit(slots[s]));
      }
      EXPECT_EQ(order.buffered(), 0u);
      // Beyond the budget by at most one compressed chunk per set.
      EXPECT_LE(order.mostBuffered(), c.budget + sets * 64 * 1024);
    }
    std::string written = listing.text();
    if (c.compress)
      written = printedBy([&](FILE* plain) { EXPECT_TRUE(gunzipTo(written.data(), written.size(), plain)); });
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
  }
}

// A set that writes nothing adds nothing and still passes the turn on.
TEST(ListingOrder, ASetWithoutRecordsPassesTheTurnOn) {
  capturedStream listing;
  {
    listingOrder order(listing.stream(), false, 0);
    listingOrder::setListing empty, full;
    FILE* none = order.open(empty, 0);
    FILE* some = order.open(full, 1);
    std::thread writer([some] {
      std::fputs("a record\n", some);
      std::fclose(some);
    });
    std::fclose(none);
    EXPECT_TRUE(order.emit(empty));
    writer.join();
    EXPECT_TRUE(order.emit(full));
  }
  EXPECT_EQ(listing.text(), "a record\n");
}

}  // namespace
