#include "linkage/memoryGate.h"

#include <gtest/gtest.h>

#include "services/memoryLimits.h"

namespace {

constexpr std::size_t MB = 1 << 20;

TEST(MemoryGate, AdmitsBesideOthersWhileTheResidentMemoryLeavesRoom) {
  std::size_t resident = 10 * MB;  // at the start
  memoryGate gate([&] { return resident; });
  // Nothing built yet: only the oldest set starts.
  EXPECT_FALSE(gate.admit(false));
  EXPECT_TRUE(gate.admit(true));
  gate.built(1 * MB);  // ceiling now 2 * 10 + 7 * 1 = 27 MB, one set expected to add 1 MB
  resident = 20 * MB;
  EXPECT_TRUE(gate.admit(false));  // 20 + 1 pending one
  EXPECT_TRUE(gate.admit(false));  // 20 + 2
  resident = 25 * MB;
  EXPECT_FALSE(gate.admit(false));  // 25 + 3 > 27: the two pending sets have not shown yet
  EXPECT_TRUE(gate.admit(true));    // the oldest always starts
  gate.built(0);
  gate.built(0);
  gate.built(0);
  EXPECT_TRUE(gate.admit(false));  // 25 + 1
  resident = 41 * MB;
  EXPECT_FALSE(gate.admit(false));
  gate.built(4 * MB);               // a larger system: more room (2 * 10 + 7 * 4 = 48), more expected (4 per set)
  EXPECT_TRUE(gate.admit(false));   // 41 + 4
  EXPECT_FALSE(gate.admit(false));  // 41 + 8
}

// Under an address-space limit, sets also wait while the address space in use
// and the systems expected would pass three quarters of it.
TEST(MemoryGate, AnAddressSpaceLimitHoldsSetsBackThatTheResidentMemoryWouldAdmit) {
  std::size_t resident = 10 * MB, address = 600 * MB;
  memoryGate gate([&] { return resident; }, [&] { return address; }, 1000 * MB);
  EXPECT_TRUE(gate.admit(true));
  gate.built(50 * MB);              // resident ceiling 20 + 350 MB: far away
  EXPECT_TRUE(gate.admit(false));   // 600 + 50 <= 750
  EXPECT_TRUE(gate.admit(false));   // 600 + 100
  EXPECT_TRUE(gate.admit(false));   // 600 + 150
  EXPECT_FALSE(gate.admit(false));  // 600 + 200 > 750
  EXPECT_TRUE(gate.admit(true));    // the oldest always starts
  gate.built(0);
  gate.built(0);
  gate.built(0);
  gate.built(0);
  address = 720 * MB;
  EXPECT_FALSE(gate.admit(false));  // 720 + 50
  address = 700 * MB;
  EXPECT_TRUE(gate.admit(false));  // 700 + 50
}

TEST(MemoryGate, ReadsThisProcesssResidentMemory) {
  const std::size_t now = memoryLimits_residentUsed();
  EXPECT_GT(now, 0u);
  EXPECT_LT(now, std::size_t{1} << 40);
}

}  // namespace
