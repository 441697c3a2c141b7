// Every coroutine the program starts goes through a `TaskSet` held by what it serves, or
// through `spawnWithCompletion` for a starter that keeps its own books, which log what
// escapes it or hand it to a handler that must deal with it. A bare
// `co_spawn(..., detached)` drops the exception without a trace, and so does a raw
// `co_spawn` with a handler that ignores its argument; outside `platform/async` (which
// builds those few ways) none may come back.
//
// A start with no owner (the free `platform::spawn`, `EventLoop::spawn`, and
// `WidgetsBinding::spawn`, which only calls the loop) cannot be cancelled or awaited by
// anyone: work that must outlive the one who asked for it belongs to the longer-lived
// service it serves, which drains its `TaskSet` at shutdown. None may come back.
//
// A body that reaches its owner after a `co_await` takes it as a `Live` from
// `TaskSet::spawnFor`, which checks the owner at every reach. Such a body captures nothing
// by reference and not `this`; and no new coroutine lambda captures `this` (the ones that
// still do are listed below, to be moved to the new form).
//
// Tests drive their coroutines to completion and may start them directly: the rules skip
// `*_test.cpp`, `*_test_support.*` and anything in a `testing/` folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path sourceRoot() {
  const char* root = std::getenv("TARVIK_SOURCE_DIR");
  return root ? fs::path(root) : (fs::path(TARVIK_TEST_DATA_DIR) / ".." / ".." / "..").lexically_normal();
}

// The folders the rules cover.
const std::vector<std::string> kFolders{"app", "engine", "platform"};
// The unowned-start rule also covers the module's start, a composition root.
const std::vector<std::string> kStartFolders{"app", "engine", "platform", "runner"};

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

// Runs `visit` on every line of the sources in `folders`.
void forEachLine(const std::function<void(const Line&)>& visit, const std::vector<std::string>& folders = kFolders) {
  const auto root = sourceRoot();
  ASSERT_TRUE(fs::is_directory(root / "app")) << root;
  for (const auto& folder : folders) {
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

// A start with no owner: the free `platform::spawn` (unqualified inside `tarvik::platform`,
// where its first argument is an executor), `EventLoop::spawn` and `WidgetsBinding::spawn`
// as the code reaches them.
const std::regex kUnownedStart(
    R"(platform::spawn\(|WidgetsBinding::spawn\b|\b(binding|binding_|loop|loop_)(\(\))?(\.|->)spawn\(|)"
    R"((^|[^\w.>:])spawn\(\s*[\w.>()-]*executor)");

int unownedStartsIn(const std::string& text) {
  if (text.find("spawn") == std::string::npos) return 0;
  return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), kUnownedStart),
                                        std::sregex_iterator()));
}

// Where an unowned start is the thing itself, not a use of it. A composition root needs no
// place here: it holds a TaskSet of its own and drains it before it tears down.
const std::map<std::string, std::string> kUnownedStartHomes{
    {"engine/widgets/widgets_binding.cpp", "defines WidgetsBinding::spawn"},
};

TEST(SpawnRule, EveryStartHasAnOwner) {
  std::vector<std::string> offenders;
  forEachLine(
      [&](const Line& line) {
        if (line.inTest || line.relative.starts_with("platform/async/") || kUnownedStartHomes.count(line.relative)) {
          return;
        }
        if (unownedStartsIn(line.text) > 0) offenders.push_back(describe(line));
      },
      kStartFolders);
  EXPECT_TRUE(offenders.empty()) << "start coroutines through the TaskSet of the state, controller or service they "
                                    "serve; work that must outlive its starter belongs to the longer-lived owner, "
                                    "which drains it at shutdown:"
                                 << reportOf(offenders);
}

// A `spawnFor` body's capture list, on the line that starts it.
const std::regex kSpawnForCapture(R"(spawnFor\([^\[]*\[([^\]]*)\])");

// True for a capture list that holds `this`, captures by reference or captures by default.
bool captureReachesAround(const std::string& captures) {
  static const std::regex kItem(R"(\s*(&|=|\*?this\b))");
  std::size_t begin = 0;
  while (begin <= captures.size()) {
    const auto end = std::min(captures.find(',', begin), captures.size());
    if (std::regex_search(captures.substr(begin, end - begin), kItem, std::regex_constants::match_continuous)) {
      return true;
    }
    begin = end + 1;
  }
  return false;
}

TEST(SpawnRule, SpawnForBodiesReachTheirOwnerOnlyThroughLive) {
  std::vector<std::string> offenders;
  forEachLine([&](const Line& line) {
    if (line.inTest || line.text.find("spawnFor(") == std::string::npos) return;
    std::smatch match;
    if (std::regex_search(line.text, match, kSpawnForCapture) && captureReachesAround(match[1].str())) {
      offenders.push_back(describe(line));
    }
  });
  EXPECT_TRUE(offenders.empty()) << "a spawnFor body reaches its owner through its Live and takes the rest by value:"
                                 << reportOf(offenders);
}

// A coroutine lambda that captures `this`, written on one line up to its return type.
const std::regex kThisCapturingCoroutine(
    R"(\[[^\]]*\bthis\b[^\]]*\]\s*\([^)]*\)\s*(mutable\s*)?->\s*(boost::asio::|platform::)?awaitable<)");

// The coroutine lambdas that still capture `this`, counted per file. Each relies on its
// owner's set being cancelled before it resumes; move them to `spawnFor` and lower the count.
const std::map<std::string, int> kThisCapturingCoroutines{
    {"app/editor/web/monaco_surface_core.cpp", 5},
    {"app/settings/desktop_notifications.cpp", 3},
    {"app/workspace/file_edit_lock_registry.cpp", 1},
    {"app/workspace/file_workspace_gate.cpp", 4},
    {"app/workspace/file_workspace_gate.hpp", 1},
    {"app/workspace/file_workspace_gate_commit.cpp", 1},
    {"app/workspace/human_edit_writer.cpp", 1},
};

TEST(SpawnRule, NoNewCoroutineLambdaCapturesThis) {
  std::map<std::string, int> found;
  forEachLine([&](const Line& line) {
    if (line.inTest || line.text.find("this") == std::string::npos) return;
    if (std::regex_search(line.text, kThisCapturingCoroutine)) ++found[line.relative];
  });
  std::vector<std::string> offenders;
  for (const auto& [file, count] : found) {
    const auto listed = kThisCapturingCoroutines.find(file);
    const int allowed = listed == kThisCapturingCoroutines.end() ? 0 : listed->second;
    if (count > allowed) {
      offenders.push_back(file + ": " + std::to_string(count) + ", listed " + std::to_string(allowed));
    }
  }
  for (const auto& [file, count] : kThisCapturingCoroutines) {
    if (found[file] < count) offenders.push_back(file + ": listed " + std::to_string(count) + ", now " +
                                                 std::to_string(found[file]) + " (lower the list)");
  }
  EXPECT_TRUE(offenders.empty()) << "start a body that reaches its owner after a co_await with TaskSet::spawnFor, "
                                    "which hands it a Live in place of this:"
                                 << reportOf(offenders);
}

TEST(SpawnRule, RecognisesTheNewForm) {
  const std::vector<std::pair<const char*, bool>> captures{
      {"tasks_.spawnFor(weak_.weak(), [](Live<Loader> self) -> awaitable<void> {", false},
      {"tasks_.spawnFor(weak_.weak(), [path = path_, id](Live<Loader> self) -> awaitable<void> {", false},
      {"tasks_.spawnFor(weak_.weak(), [this](Live<Loader> self) -> awaitable<void> {", true},
      {"tasks_.spawnFor(weak_.weak(), [&](Live<Loader> self) -> awaitable<void> {", true},
      {"tasks_.spawnFor(weak_.weak(), [id, &rows](Live<Loader> self) -> awaitable<void> {", true},
      {"tasks_.spawnFor(weak_.weak(), [=](Live<Loader> self) -> awaitable<void> {", true},
      {"tasks_.spawnFor(weak_.weak(), [id, *this](Live<Loader> self) -> awaitable<void> {", true},
      {"tasks_.spawnFor(weak_.weak(), [text = a == b](Live<Loader> self) -> awaitable<void> {", false},
  };
  for (const auto& [text, banned] : captures) {
    std::smatch match;
    const std::string line(text);
    ASSERT_TRUE(std::regex_search(line, match, kSpawnForCapture)) << text;
    EXPECT_EQ(captureReachesAround(match[1].str()), banned) << text;
  }
  for (const auto* text : {"tasks_.spawn([this]() -> awaitable<void> {", "[this, id](std::string p) mutable -> "
                                                                          "boost::asio::awaitable<void> {"}) {
    EXPECT_TRUE(std::regex_search(std::string(text), kThisCapturingCoroutine)) << text;
  }
  for (const auto* text :
       {"tasks_.spawn([](Foo* self) -> awaitable<void> {", "bindWeak(weak, [this](int) { run(); })"}) {
    EXPECT_FALSE(std::regex_search(std::string(text), kThisCapturingCoroutine)) << text;
  }
}

TEST(SpawnRule, RecognisesTheUnownedStarts) {
  const std::vector<std::pair<const char*, int>> cases{
      {"platform::spawn(executor_, save(), kLogger);", 1},
      {"  tarvik::platform::spawn(state->executor, run(), kLogger);", 1},
      {"  spawn(browser->executor(), decodeLoop(weak_from_this()), kLogger);", 1},
      {"  spawn(pipe->toBrowser.get_executor(), writeOutbox(pipe), kLogger);", 1},
      {"context().binding().spawn(task());", 1},
      {"binding->spawn(signOutOnce(signOut));", 1},
      {"binding.spawn(boot(weak_.weak(), page_));", 1},
      {"context().binding().loop().spawn(a()); loop_.spawn(b());", 2},
      {"void WidgetsBinding::spawn(awaitable<void> task) {", 1},
      {"tasks_.spawn(refresh());", 0},
      {"impl_->tasks.spawn(Impl::open(weak, uri));", 0},
      {"weak->tasks_->spawn(receive(weak));", 0},
      {"auto child = ChildProcess::spawn(executor, request);", 0},
      {"static std::unique_ptr<PtyProcess> spawn(const boost::asio::any_io_executor& executor,", 0},
      {"void spawn(awaitable<void> task) { tasks_.spawn(std::move(task)); }", 0},
      {"spawn(c_->cancelLogin());", 0},
      {"spawnWithCompletion(executor, serve(), done);", 0},
      {"tasks_.spawnFor(weak_.weak(), [](Live<Loader> self) -> awaitable<void> {", 0},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(unownedStartsIn(text), want) << text;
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
