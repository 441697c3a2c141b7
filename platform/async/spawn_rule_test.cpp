// Every coroutine the program starts goes through `EventLoop::spawn`, `platform::spawn`, a
// `TaskSet` or `spawnWithCompletion`, which log what escapes it or hand it to a handler
// that must deal with it. A bare `co_spawn(..., detached)` drops the exception without a
// trace, and so does a raw `co_spawn` with a handler that ignores its argument; outside
// `platform/async` (which builds those few ways) none may come back.
//
// Tests drive their coroutines to completion and may start them directly: the rules skip
// `*_test.cpp`, `*_test_support.*` and anything in a `testing/` folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path sourceRoot() {
  const char* root = std::getenv("TARVIK_SOURCE_DIR");
  return root ? fs::path(root) : (fs::path(TARVIK_TEST_DATA_DIR) / ".." / ".." / "..").lexically_normal();
}

// The folders the rules cover.
const std::vector<std::string> kFolders{"app", "engine", "platform"};

// This test names the banned spellings itself.
const std::set<std::string> kExempt{"platform/async/spawn_rule_test.cpp"};

bool isTestSource(const std::string& relative) {
  const auto name = fs::path(relative).filename().string();
  if (name.ends_with("_test.cpp") || name.find("_test_support.") != std::string::npos) return true;
  return ("/" + relative).find("/testing/") != std::string::npos;
}

struct Line {
  std::string relative;
  bool inTest = false;
  int number = 0;
  std::string text;
};

// Runs `visit` on every line of the covered sources.
void forEachLine(const std::function<void(const Line&)>& visit) {
  const auto root = sourceRoot();
  ASSERT_TRUE(fs::is_directory(root / "app")) << root;
  for (const auto& folder : kFolders) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
      const auto relative = fs::relative(entry.path(), root).generic_string();
      if (kExempt.count(relative)) continue;
      std::ifstream in(entry.path());
      Line line{relative, isTestSource(relative), 0, {}};
      for (line.number = 1; std::getline(in, line.text); ++line.number) visit(line);
    }
  }
}

std::string reportOf(const std::vector<std::string>& offenders) {
  std::string report;
  for (const auto& o : offenders) report += "\n  " + o;
  return report;
}

std::string describe(const Line& line) { return line.relative + ":" + std::to_string(line.number) + ": " + line.text; }

// A completion handler that takes the task's exception and does nothing with it.
const std::regex kEmptyHandler(R"(\[[^\]]*\]\s*\(\s*(const\s+)?std::exception_ptr\s*&?\s*\w*\s*\)\s*(mutable\s*)?\{\s*\})");

TEST(SpawnRule, NoCoroutineIsSpawnedDetached) {
  std::vector<std::string> offenders;
  forEachLine([&](const Line& line) {
    if (line.text.find("asio::detached") != std::string::npos ||
        line.text.find("asio/detached.hpp") != std::string::npos) {
      offenders.push_back(describe(line));
    }
  });
  EXPECT_TRUE(offenders.empty()) << "spawn through EventLoop::spawn, platform::spawn or a TaskSet:"
                                 << reportOf(offenders);
}

TEST(SpawnRule, NoRawCoSpawnOutsideAsync) {
  std::vector<std::string> offenders;
  forEachLine([&](const Line& line) {
    if (line.text.find("co_spawn(") == std::string::npos) return;
    if (!line.inTest && !line.relative.starts_with("platform/async/")) offenders.push_back(describe(line));
  });
  EXPECT_TRUE(offenders.empty()) << "start coroutines through a TaskSet, platform::spawn or spawnWithCompletion, "
                                    "and await them through the helpers of platform/async:"
                                 << reportOf(offenders);
}

TEST(SpawnRule, NoCompletionHandlerDropsTheFailure) {
  std::vector<std::string> offenders;
  forEachLine([&](const Line& line) {
    if (line.inTest || line.text.find("exception_ptr") == std::string::npos) return;
    if (std::regex_search(line.text, kEmptyHandler)) offenders.push_back(describe(line));
  });
  EXPECT_TRUE(offenders.empty()) << "a completion handler reports or settles the failure it is handed:"
                                 << reportOf(offenders);
}

TEST(SpawnRule, RecognisesTheBannedForms) {
  for (const auto* handler : {"[](std::exception_ptr) {}", "[state](std::exception_ptr error) {}",
                              "[](const std::exception_ptr&) { }"}) {
    EXPECT_TRUE(std::regex_search(std::string(handler), kEmptyHandler)) << handler;
  }
  EXPECT_FALSE(std::regex_search(std::string("[state, id](std::exception_ptr) { state->ended(id); }"), kEmptyHandler));
  for (const auto* path : {"app/x/y_test.cpp", "app/x/y_test_support.hpp", "app/language/testing/fake.hpp",
                           "testing/a.hpp"}) {
    EXPECT_TRUE(isTestSource(path)) << path;
  }
  for (const auto* path : {"app/x/y.cpp", "app/x/testing_tools.cpp", "app/attesting/a.cpp"}) {
    EXPECT_FALSE(isTestSource(path)) << path;
  }
}

}  // namespace
