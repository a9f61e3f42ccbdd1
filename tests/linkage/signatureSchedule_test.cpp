#include "linkage/signatureSchedule.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "linkage/allocatorTuning.h"
#include "linkage/memoryStream.h"
#include "services/gzipStream.h"
#include "services/runtime.h"
#include "services/textFormat.h"

namespace {

// A level of `count` sets of size `size`; set i holds one signature whose
// single member is the number 100 * size + i, so that a solver can tell
// which set it was handed.
sigGroupGroup levelOf(int size, int count) {
  sigGroupGroup level;
  for (int i = 0; i < count; ++i) {
    sigGroup set;
    set.items.emplace_back();
    set.items[0].member = {100 * size + i};
    level.items.push_back(set);
  }
  return level;
}

// Each next size has one set fewer: 4, 3, 2, 1 sets, then none.
sigGroupGroup nextLevel(const sigGroupGroup& level) {
  const int size = level.items[0].items[0].member[0] / 100;
  return levelOf(size + 1, level.count() - 1);
}

struct scheduleRun {
  std::string error, lines, listing;
  std::vector<std::string> taken;  // in the order the contributions were taken
  int mostSideBySide = 0;          // sets being solved at once, at most
};

// A solver whose sets take longer the earlier they come in their size, so
// that in parallel later sets finish first. Set (size, index) writes two
// lines and index + 1 records; the set named in `failing` stops the run
// before it writes records, as a set's system that exceeds the budget does.
scheduleRun runSchedule(int workers, bool compress, const std::string& failing = "",
                        memoryGate::reading resident = memoryLimits_residentUsed) {
  scheduleRun r;
  std::mutex mutex;
  std::atomic<int> running{0};
  const setSolver solve = [&](scheduledSet& set, FILE* records) {
    const int now = ++running;
    {
      std::lock_guard<std::mutex> lock(mutex);
      r.mostSideBySide = std::max(r.mostSideBySide, now);
    }
    const std::string name = formatText("%d.%d", set.size, set.index);
    EXPECT_EQ(set.signatures.items[0].member[0], 100 * set.size + set.index) << name;
    std::fprintf(progressStream(), "solving %s of %d\n", name.c_str(), set.count);
    if (name == failing) {
      --running;
      return setContribution{"Stopped at " + name + ".\n", {}};
    }
    set.systemBuilt(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(workers == 1 ? 0 : 3 * (set.count - set.index)));
    for (int k = 0; k <= set.index; ++k) std::fprintf(records, "record %s/%d\n", name.c_str(), k);
    std::fprintf(progressStream(), "solved %s\n", name.c_str());
    --running;
    setContribution c;
    c.take = [&r, name] { r.taken.push_back(name); };
    return c;
  };
  memoryStream lines, listing;
  EXPECT_TRUE(lines.open() && listing.open());
  {
    progressRedirect redirect(lines.stream());
    r.error = signatureSchedule_run(levelOf(1, 4), nextLevel, solve, listing.stream(),
                                    {workers, compress, std::move(resident)});
  }
  lines.finish();
  listing.finish();
  r.lines.assign(lines.data(), lines.length());
  r.listing.assign(listing.data(), listing.length());
  return r;
}

std::string gunzipped(const std::string& data) {
  memoryStream out;
  EXPECT_TRUE(out.open());
  EXPECT_TRUE(gunzipTo(data.data(), data.size(), out.stream()));
  out.finish();
  return std::string(out.data(), out.length());
}

TEST(SignatureSchedule, SerialRunSolvesEmitsAndTakesEverySetInOrder) {
  const scheduleRun serial = runSchedule(1, false);
  EXPECT_EQ(serial.error, "");
  const std::vector<std::string> order{"1.0", "1.1", "1.2", "1.3", "2.0", "2.1", "2.2", "3.0", "3.1", "4.0"};
  EXPECT_EQ(serial.taken, order);
  std::string lines, listing;
  for (const std::string& name : order) {
    const int size = name[0] - '0', index = name[2] - '0';
    if (index == 0) lines += formatText(" ~~~~ Processing signature of size %d...\n", size);
    lines += formatText("solving %s of %d\nsolved %s\n", name.c_str(), 5 - size, name.c_str());
    for (int k = 0; k <= index; ++k) listing += formatText("record %s/%d\n", name.c_str(), k);
  }
  EXPECT_EQ(serial.lines, lines);
  EXPECT_EQ(serial.listing, listing);
  EXPECT_EQ(serial.mostSideBySide, 1);
}

TEST(SignatureSchedule, ParallelRunsEmitTheSerialBytes) {
  const scheduleRun serial = runSchedule(1, false);
  const scheduleRun compressedSerial = runSchedule(1, true);
  EXPECT_EQ(gunzipped(compressedSerial.listing), serial.listing);
  for (int workers : {2, 3, 8}) {
    SCOPED_TRACE(workers);
    const scheduleRun parallel = runSchedule(workers, false);
    EXPECT_EQ(parallel.error, "");
    EXPECT_EQ(parallel.lines, serial.lines);
    EXPECT_EQ(parallel.listing, serial.listing);
    EXPECT_EQ(parallel.taken, serial.taken);
    const scheduleRun compressed = runSchedule(workers, true);
    EXPECT_EQ(compressed.lines, serial.lines);
    EXPECT_EQ(compressed.listing, compressedSerial.listing);  // the same gzip members
    EXPECT_EQ(compressed.taken, serial.taken);
  }
}

// A stop ends the run at the failing set's turn, after its own lines: no
// record of it, no later set's output, no contribution from it on.
TEST(SignatureSchedule, AStopEndsTheRunAtTheFailingSetInEveryMode) {
  const scheduleRun serial = runSchedule(1, false, "2.1");
  EXPECT_EQ(serial.error, "Stopped at 2.1.\n");
  EXPECT_EQ(serial.taken, (std::vector<std::string>{"1.0", "1.1", "1.2", "1.3", "2.0"}));
  EXPECT_EQ(serial.lines.find("2.2"), std::string::npos);
  const std::string last = "solving 2.1 of 3\n";
  ASSERT_GE(serial.lines.size(), last.size());
  EXPECT_EQ(serial.lines.substr(serial.lines.size() - last.size()), last);
  EXPECT_EQ(serial.listing.find("record 2.1"), std::string::npos);
  for (int workers : {3, 8}) {
    SCOPED_TRACE(workers);
    const scheduleRun parallel = runSchedule(workers, false, "2.1");
    EXPECT_EQ(parallel.error, serial.error);
    EXPECT_EQ(parallel.lines, serial.lines);
    EXPECT_EQ(parallel.listing, serial.listing);
    EXPECT_EQ(parallel.taken, serial.taken);
  }
}

// When the resident memory reads far above the gate's ceiling after the
// start, only the oldest set not yet emitted may run: one at a time, and
// the run still ends with the serial output.
TEST(SignatureSchedule, AFullGateSolvesOneSetAtATime) {
  const scheduleRun serial = runSchedule(1, false);
  std::atomic<int> readings{0};
  const scheduleRun gated =
      runSchedule(8, false, "", [&readings]() -> std::size_t { return readings++ == 0 ? 1000 : 1u << 30; });
  EXPECT_EQ(gated.mostSideBySide, 1);
  EXPECT_EQ(gated.lines, serial.lines);
  EXPECT_EQ(gated.listing, serial.listing);
  // With room to spare the sets do run side by side.
  EXPECT_GT(runSchedule(8, false, "", [] { return std::size_t{1000}; }).mostSideBySide, 1);
}

std::vector<int> g_thresholds;
bool recordThreshold(int threshold) {
  g_thresholds.push_back(threshold);
  return true;
}
bool refuseThreshold(int threshold) {
  g_thresholds.push_back(threshold);
  return false;
}

TEST(AllocatorTuning, SetsTheTunedThresholdAndPutsBackTheDefault) {
  g_thresholds.clear();
  {
    allocatorTuning tuning(recordThreshold);
    EXPECT_TRUE(tuning.active());
    EXPECT_EQ(g_thresholds, (std::vector<int>{64 * 1024}));
  }
  EXPECT_EQ(g_thresholds, (std::vector<int>{64 * 1024, 128 * 1024}));
  // A setting that did not take is not put back.
  g_thresholds.clear();
  { allocatorTuning refused(refuseThreshold); }
  EXPECT_EQ(g_thresholds, (std::vector<int>{64 * 1024}));
}

#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
TEST(AllocatorTuning, TheAllocatorIsPutBackAfterTheParallelSolve) {
  GTEST_SKIP() << "the allocator is not the C library's";
}
#else
void* volatile g_block = nullptr;

// Whether a fresh block of `bytes` is mapped on its own (the heap trimmed
// first, so that its top cannot serve the block).
bool mappedOnItsOwn(std::size_t bytes) {
  malloc_trim(0);
  const std::size_t before = mallinfo2().hblks;
  g_block = std::malloc(bytes);
  const bool mapped = mallinfo2().hblks > before;
  std::free(g_block);
  g_block = nullptr;
  return mapped;
}

// The C library's allocator itself: blocks of 100 KB are mapped on their own
// only while the tuning is in force, also after a parallel schedule ran.
TEST(AllocatorTuning, TheAllocatorIsPutBackAfterTheParallelSolve) {
  {
    allocatorTuning tuning;
    ASSERT_TRUE(tuning.active());
    EXPECT_TRUE(mappedOnItsOwn(100 * 1024));
  }
  EXPECT_FALSE(mappedOnItsOwn(100 * 1024));
  EXPECT_TRUE(mappedOnItsOwn(200 * 1024));
  runSchedule(3, false);
  EXPECT_FALSE(mappedOnItsOwn(100 * 1024));
}
#endif

}  // namespace
