// Every coroutine the program starts goes through `EventLoop::spawn`, `platform::spawn` or a
// `TaskSet`, which log what escapes it. A bare `co_spawn(..., detached)` drops the
// exception without a trace, so none may come back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path sourceRoot() {
  const char* root = std::getenv("TARVIK_SOURCE_DIR");
  return root ? fs::path(root) : (fs::path(TARVIK_TEST_DATA_DIR) / ".." / ".." / "..").lexically_normal();
}

// The folders the rule covers.
const std::vector<std::string> kFolders{"app", "engine", "platform"};

// This test names the banned spelling itself.
const std::set<std::string> kExempt{"platform/async/spawn_rule_test.cpp"};

TEST(SpawnRule, NoCoroutineIsSpawnedDetached) {
  const auto root = sourceRoot();
  ASSERT_TRUE(fs::is_directory(root / "app")) << root;
  std::vector<std::string> offenders;
  for (const auto& folder : kFolders) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
      const auto relative = fs::relative(entry.path(), root).generic_string();
      if (kExempt.count(relative)) continue;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        if (line.find("asio::detached") != std::string::npos || line.find("asio/detached.hpp") != std::string::npos) {
          offenders.push_back(relative + ":" + std::to_string(number) + ": " + line);
        }
      }
    }
  }
  std::string report;
  for (const auto& o : offenders) report += "\n  " + o;
  EXPECT_TRUE(offenders.empty()) << "spawn through EventLoop::spawn, platform::spawn or a TaskSet:" << report;
}

}  // namespace
