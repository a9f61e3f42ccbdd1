// Includes of src/ point downwards only: a subsystem includes its own folder
// and the layers below it, and only main.cpp includes the composition layer.
// The reference forms (a subsystem's reference/ folder, built only for the
// tests) are included by no file of the run, and each says so on its first
// line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// Which folders each folder of src/ may include besides itself. The ground
// floor holds the process services (result files, figures, the generator,
// streams) and, on them, the input readers of setup/.
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"services", {}},
    {"setup", {"services"}},
    {"model", {"setup", "services"}},
    {"signature", {"model", "setup", "services"}},
    {"anonymize", {"signature", "model", "setup", "services"}},
    {"evaluate", {"signature", "model", "setup", "services"}},
    {"linkage", {"signature", "model", "setup", "services"}},
    // The composition layer alone may call the tools' code (the import and the
    // decoding of a labelled table).
    {"modes", {"anonymize", "evaluate", "linkage", "signature", "model", "setup", "services", "import", "decode"}},
};

TEST(Layering, EveryIncludeOfTheSourcesPointsDown) {
  const fs::path src = fs::path(MICROANON_SOURCE_DIR) / "src";
  const std::regex include(R"(^\s*#\s*include\s*"([a-z]+)/([^"]+)\")");
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = fs::relative(entry.path(), src).generic_string();
    const size_t slash = relative.find('/');
    const std::string folder = slash == std::string::npos ? "" : relative.substr(0, slash);
    ++files;
    const bool isReference = relative.find("/reference/") != std::string::npos;
    std::ifstream in(entry.path());
    std::string line;
    if (isReference) {
      std::getline(in, line);
      EXPECT_EQ(line.rfind("// Reference only: no run mode uses this;", 0), 0u) << relative;
    }
    while (std::getline(in, line)) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string target = m[1].str();
      const std::string included = target + "/" + m[2].str();
      if (folder.empty()) {
        EXPECT_EQ(relative, "main.cpp") << "a source outside every subsystem: " << relative;
        continue;
      }
      if (included.find("/reference/") != std::string::npos) {
        EXPECT_TRUE(isReference) << relative << " includes the reference form " << included;
      }
      if (target == folder) continue;
      ASSERT_TRUE(kAllowed.count(folder)) << "unknown subsystem folder " << folder;
      EXPECT_TRUE(kAllowed.at(folder).count(target)) << relative << " includes " << included << ", above its layer";
    }
  }
  EXPECT_GT(files, 50);
}

}  // namespace
