#pragma once

#include <cstddef>

// The allocator setting of the parallel solve, held for the object's
// lifetime: blocks from 64 KB on are mapped on their own, so that what a
// finished set frees goes back to the system at once (and the memory gate
// reads what is held) rather than staying with the worker thread that freed
// it. On destruction the mapping threshold goes back to the C library's
// documented default of 128 KB. The library has no getter for the threshold
// and no interface that turns its dynamic adjustment back on once the
// threshold has been set, so the threshold stays fixed at that default for
// the rest of the process (the dynamic one starts there as well). Outside
// the GNU C library, and under AddressSanitizer, it does nothing.
class allocatorTuning {
 public:
  static constexpr int tunedThreshold = 64 * 1024;
  static constexpr int defaultThreshold = 128 * 1024;

  // Changes the threshold; returns whether it took. The default one is the
  // C library's (mallopt with M_MMAP_THRESHOLD).
  using setter = bool (*)(int threshold);
  static bool setMmapThreshold(int threshold);

  explicit allocatorTuning(setter set = setMmapThreshold);
  ~allocatorTuning();
  allocatorTuning(const allocatorTuning&) = delete;
  allocatorTuning& operator=(const allocatorTuning&) = delete;

  // Whether the tuned threshold is in force (it took and has not been put back).
  bool active() const { return active_; }
  // Gives the free memory the allocator holds back to the system.
  static void releaseFreeMemory();
  // Under an address-space limit (bytes, 0: none): every thread that allocates
  // gets a heap arena of its own, reserving 64 MB of address space for good,
  // so the threads share as many arenas as fit in a quarter of the limit. The
  // library cannot take the setting back; it holds for the rest of the process.
  static void limitArenas(std::size_t addressLimit);

 private:
  setter set_;
  bool active_;
};
