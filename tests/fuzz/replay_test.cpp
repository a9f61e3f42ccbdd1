#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "targets/targets.h"

// Names the target in test listings.
void PrintTo(const fuzzTarget& target, std::ostream* out) { *out << target.name; }

namespace {

namespace fs = std::filesystem;

// Feeds every seed and every kept reproducer of a target through it: a target
// aborts on a broken promise, and the sanitizer build reports memory and
// undefined-behaviour faults, so an old report cannot come back unnoticed.
class FuzzReplay : public testing::TestWithParam<fuzzTarget> {};

TEST_P(FuzzReplay, SeedsAndReproducersPass) {
  const fuzzTarget& target = GetParam();
  int replayed = 0;
  for (const char* kind : {"corpus", "regressions"}) {
    const fs::path folder = fs::path(MICROANON_SOURCE_DIR) / "fuzz" / kind / target.name;
    if (!fs::exists(folder)) continue;
    for (const auto& e : fs::directory_iterator(folder)) {
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      const std::string s = bytes.str();
      SCOPED_TRACE(e.path().string());
      EXPECT_EQ(target.run(reinterpret_cast<const uint8_t*>(s.data()), s.size()), 0);
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0) << "no seeds for target " << target.name;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, testing::ValuesIn(fuzzTargets()),
                         [](const testing::TestParamInfo<fuzzTarget>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
