#include "app/projects/project_registry.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/async/wait_list.hpp"
#include "platform/base/errors.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <boost/asio/co_spawn.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <map>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

const std::string kScope(64, 'a');
const std::string kKey = "tarvik.projects.v1." + kScope;

/// Storage in memory that records every write, can refuse writes, and can hold writes
/// until the test releases them.
class FakeStorage final : public ProjectRegistryStorage {
 public:
  awaitable<std::optional<std::string>> read(std::string key) override {
    auto it = values.find(key);
    if (it == values.end()) co_return std::nullopt;
    co_return it->second;
  }
  awaitable<bool> write(std::string key, std::string text) override {
    ++started;
    if (holdWrites) {
      ++held;
      while (holdWrites) co_await gate.wait();
    }
    if (refuseWrites) co_return false;
    values[key] = text;
    written.push_back(text);
    co_return true;
  }
  void release() {
    holdWrites = false;
    gate.notifyAll();
  }

  std::map<std::string, std::string> values;
  std::vector<std::string> written;
  int started = 0;
  int held = 0;
  bool holdWrites = false;
  bool refuseWrites = false;
  platform::WaitList gate;
};

class ProjectRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tarvik-registry-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "app");
    fs::create_directories(dir / "web");
    app = (dir / "app").string();
    web = (dir / "web").string();
    storage = std::make_shared<FakeStorage>();
  }
  void TearDown() override { fs::remove_all(dir); }

  template <class T>
  T run(awaitable<T> task) {
    return loop.runUntilComplete(std::move(task));
  }
  std::shared_ptr<ProjectRegistry> load(std::optional<std::string> last = std::nullopt) {
    LastWorkspaceLookup lookup = [last](std::string) -> awaitable<std::optional<std::string>> { co_return last; };
    return run(ProjectRegistry::load(kScope, storage, lookup));
  }
  std::string storedWith(std::initializer_list<Json> elements) { return Json(elements).dump(); }
  /// Runs ready work until nothing is left to do now.
  void settle() { loop.poll(); }

  platform::EventLoop loop;
  fs::path dir;
  std::string app;
  std::string web;
  std::shared_ptr<FakeStorage> storage;
};

TEST_F(ProjectRegistryTest, RealPreferencesKeepTheListAcrossARestart) {
  const auto file = dir / "prefs" / "preferences.json";
  {
    auto prefs = platform::PreferencesStore::openBlocking(loop.executor(), file);
    LastWorkspaceLookup lookup = [this](std::string scope) -> awaitable<std::optional<std::string>> {
      EXPECT_EQ(scope, kScope);
      co_return app + "/";
    };
    auto registry = run(ProjectRegistry::load(kScope, preferencesRegistryStorage(*prefs), lookup));
    ASSERT_EQ(registry->entries().size(), 1u);
    const auto first = registry->entries()[0];
    EXPECT_EQ(first.path, app);
    EXPECT_EQ(first.source, ProjectSource::local);
    EXPECT_EQ(first.lastOpenedAt, first.addedAt);
    run(registry->add(web, ProjectSource::cloned));
    EXPECT_TRUE(run(registry->renameDisplayName(web, "  웹 앱 ")));
  }
  auto prefs = platform::PreferencesStore::openBlocking(loop.executor(), file);
  auto stored = Json::parse(*prefs->getString(kKey));
  EXPECT_EQ(stored[1]["name"], "웹 앱");
  EXPECT_EQ(stored[1]["source"], "cloned");
  EXPECT_FALSE(stored[1].contains("lastOpenedAt"));
  auto again = run(ProjectRegistry::load(kScope, preferencesRegistryStorage(*prefs), nullptr));
  ASSERT_EQ(again->entries().size(), 2u);
  EXPECT_EQ(again->entries()[0].toString(), "ProjectEntry(app, " + app + ", local)");
  EXPECT_EQ(again->entries()[1].name, "웹 앱");
}

TEST_F(ProjectRegistryTest, AbsentKeyWithoutLastFolderStaysAbsent) {
  auto registry = load();
  EXPECT_TRUE(registry->entries().empty());
  EXPECT_EQ(storage->started, 0);
  storage->values[kKey] = "[]";
  auto empty = load(app);
  EXPECT_TRUE(empty->entries().empty());
  EXPECT_EQ(storage->started, 0);
}

TEST_F(ProjectRegistryTest, StoredElementsAreReadLeniently) {
  storage->values[kKey] = storedWith({
      {{"path", app}, {"id", nullptr}, {"source", "Cloned"}, {"extra", 1}},
      {{"path", web + "-gone"}, {"name", ""}, {"addedAt", "2025-03-01T10:00:00.000Z"}, {"lastOpenedAt", "never"}},
  });
  auto registry = load();
  auto entries = registry->entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, app);
  EXPECT_EQ(entries[0].source, ProjectSource::local);
  EXPECT_EQ(entries[0].id, std::nullopt);
  EXPECT_EQ(entries[0].addedAt, (DateTime{Microseconds{}, true}));
  EXPECT_FALSE(entries[0].missing);
  EXPECT_EQ(entries[1].name, web + "-gone");
  EXPECT_TRUE(entries[1].missing);
  EXPECT_EQ(entries[1].lastOpenedAt, std::nullopt);
  EXPECT_EQ(formatIsoDateTime(entries[1].addedAt), "2025-03-01T10:00:00.000Z");
}

TEST_F(ProjectRegistryTest, InvalidStoredListsFailAndStayUntouched) {
  const std::string id48(48, 'a');
  for (const std::string& text : {
           storedWith({{{"path", "/a/b"}}, {{"path", "/a//b/"}}}),
           storedWith({{{"path", "/a/b"}, {"id", std::string(47, 'a')}}}),
           storedWith({{{"path", "/a/b"}, {"id", std::string(48, 'A')}}}),
           storedWith({{{"path", ""}}}),
           storedWith({Json(3)}),
           std::string(R"({"path": "/a"})"),
       }) {
    storage->values[kKey] = text;
    try {
      load();
      ADD_FAILURE() << text;
    } catch (const platform::FormatError& error) {
      EXPECT_EQ(error.message(), "Invalid scoped project registry") << text;
    }
    EXPECT_EQ(storage->values[kKey], text);
  }
  storage->values[kKey] = "{not json";
  EXPECT_THROW(load(), platform::FormatError);
  storage->values[kKey] = storedWith({{{"path", "/a/b"}, {"id", id48}}});
  EXPECT_EQ(load()->entries()[0].id, id48);
  EXPECT_EQ(storage->started, 0);
}

TEST_F(ProjectRegistryTest, ScopeMustBe64LowerHexDigits) {
  for (const std::string& scope : {std::string(63, 'a'), std::string(64, 'A'), std::string(), std::string(64, 'g')}) {
    try {
      run(ProjectRegistry::load(scope, storage, nullptr));
      ADD_FAILURE() << scope;
    } catch (const platform::ArgumentError& error) {
      EXPECT_EQ(error.name(), "scope");
      EXPECT_EQ(error.value(), scope);
    }
  }
}

TEST_F(ProjectRegistryTest, ChangesNotifyAndSaveOnlyWhenTheListChanges) {
  auto registry = load();
  int notified = 0;
  auto listening = registry->addListener([&] { ++notified; });
  auto added = run(registry->add(app, ProjectSource::created));
  EXPECT_EQ(added.source, ProjectSource::created);
  EXPECT_EQ(added.lastOpenedAt, std::nullopt);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(storage->written.size(), 1u);

  auto again = run(registry->add(app + "/./", ProjectSource::cloned));
  EXPECT_EQ(again, added);
  EXPECT_FALSE(run(registry->remove(web)));
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(storage->written.size(), 1u);

  fs::remove_all(app);
  EXPECT_FALSE(registry->refreshAvailability(app));
  EXPECT_TRUE(registry->find(app)->missing);
  EXPECT_EQ(notified, 2);
  EXPECT_FALSE(registry->refreshAvailability(app));
  EXPECT_EQ(notified, 2);
  run(registry->markOpened(app));
  EXPECT_FALSE(registry->find(app)->missing);
  EXPECT_TRUE(registry->find(app)->lastOpenedAt.has_value());

  EXPECT_TRUE(run(registry->remove(app)));
  EXPECT_TRUE(registry->entries().empty());
  EXPECT_EQ(storage->values[kKey], "[]");
}

TEST_F(ProjectRegistryTest, RenameRulesOnTheName) {
  auto registry = load();
  run(registry->add(app, ProjectSource::local));
  const std::string eighty(80, 'x');
  auto repeat = [](const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  struct Case {
    std::string name;
    bool valid;
  };
  for (const auto& c : {Case{eighty, true}, Case{std::string(81, 'x'), false}, Case{"   ", false},
                        Case{"a\tb", false}, Case{"a\x7f", false}, Case{repeat("가", 80), true}, Case{repeat("가", 81), false},
                        Case{"  앱  ", true}}) {
    if (c.valid) {
      EXPECT_TRUE(run(registry->renameDisplayName(app, c.name))) << c.name;
    } else {
      try {
        run(registry->renameDisplayName(app, c.name));
        ADD_FAILURE() << c.name;
      } catch (const platform::ArgumentError& error) {
        EXPECT_EQ(error.message(), "앱 이름은 제어 문자 없이 1~80자로 입력해 주세요.");
      }
    }
  }
  EXPECT_EQ(registry->find(app)->name, "앱");
  EXPECT_FALSE(run(registry->renameDisplayName(web, "web")));
}

TEST_F(ProjectRegistryTest, SecondRenameOfOnePathWhileOneRunsFails) {
  auto registry = load();
  run(registry->add(app, ProjectSource::local));
  storage->holdWrites = true;
  std::optional<bool> first;
  boost::asio::co_spawn(loop.executor(), registry->renameDisplayName(app, "하나"),
                        [&](std::exception_ptr, bool ok) { first = ok; });
  settle();
  try {
    run(registry->renameDisplayName(app + "/", "둘"));
    ADD_FAILURE();
  } catch (const platform::StateError& error) {
    EXPECT_EQ(error.message(), "이름을 저장하고 있습니다.");
  }
  storage->release();
  while (!first) loop.poll();
  EXPECT_TRUE(*first);
  EXPECT_TRUE(run(registry->renameDisplayName(app, "셋")));
}

TEST_F(ProjectRegistryTest, FailedRenameKeepsTheOldName) {
  auto registry = load();
  run(registry->add(app, ProjectSource::local));
  const auto before = storage->values[kKey];
  int notified = 0;
  auto listening = registry->addListener([&] { ++notified; });
  storage->refuseWrites = true;
  EXPECT_FALSE(run(registry->renameDisplayName(app, "새 이름")));
  EXPECT_EQ(registry->find(app)->name, "app");
  EXPECT_EQ(storage->values[kKey], before);
  EXPECT_EQ(notified, 0);
}

TEST_F(ProjectRegistryTest, SavesWriteInCallOrderBehindASlowFirstWrite) {
  auto registry = load();
  storage->holdWrites = true;
  int done = 0;
  auto count = [&](std::exception_ptr, auto...) { ++done; };
  boost::asio::co_spawn(loop.executor(), registry->add(app, ProjectSource::local), count);  // A
  settle();
  ASSERT_EQ(storage->held, 1);
  storage->holdWrites = false;  // B and C write at once, A is still held
  boost::asio::co_spawn(loop.executor(), registry->add(web, ProjectSource::local), count);  // B
  boost::asio::co_spawn(loop.executor(), registry->renameDisplayName(web, "C"), count);     // C
  settle();
  EXPECT_EQ(storage->started, 1);
  storage->release();
  while (done < 3) loop.poll();
  ASSERT_EQ(storage->written.size(), 3u);
  EXPECT_EQ(Json::parse(storage->written[0]).size(), 1u);
  EXPECT_EQ(Json::parse(storage->written[1])[1]["name"], "web");
  EXPECT_EQ(Json::parse(storage->values[kKey])[1]["name"], "C");
}

TEST_F(ProjectRegistryTest, IdentityIsSharedCreatedOnceAndSavedEachTime) {
  auto registry = load();
  run(registry->add(app, ProjectSource::local));
  int notified = 0;
  auto listening = registry->addListener([&] { ++notified; });
  auto one = registry->identityFor(app);
  auto two = registry->identityFor(app + "/");
  const auto writesBefore = storage->written.size();
  const auto a = run(one.get());
  const auto b = run(two.get());
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.size(), 48u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(storage->written.size(), writesBefore + 1);
  EXPECT_EQ(run(registry->identityFor(app).get()), a);
  EXPECT_EQ(storage->written.size(), writesBefore + 2);
  EXPECT_EQ(Json::parse(storage->values[kKey])[0]["id"], a);
}

TEST_F(ProjectRegistryTest, IdentityFailures) {
  auto registry = load();
  run(registry->add(app, ProjectSource::local));
  run(registry->add(web, ProjectSource::local));
  auto codeOf = [&](platform::SharedResult<std::string> result) -> std::string {
    try {
      run(result.get());
      return "ok";
    } catch (const platform::StateError& error) {
      return error.code();
    }
  };
  fs::remove_all(web);
  EXPECT_EQ(codeOf(registry->identityFor(web)), "PROJECT_IDENTITY_UNAVAILABLE");
  EXPECT_EQ(codeOf(registry->identityFor(dir.string())), "PROJECT_IDENTITY_UNAVAILABLE");

  storage->refuseWrites = true;
  EXPECT_EQ(codeOf(registry->identityFor(app)), "PROJECT_IDENTITY_NOT_SAVED");
  const auto kept = registry->find(app)->id;
  ASSERT_TRUE(kept.has_value());
  storage->refuseWrites = false;
  EXPECT_EQ(codeOf(registry->identityFor(app)), "ok");
  EXPECT_EQ(registry->find(app)->id, kept);

  storage->holdWrites = true;
  auto pending = registry->identityFor(app);
  settle();
  registry->dispose();
  storage->release();
  EXPECT_EQ(codeOf(pending), "PROJECT_IDENTITY_CHANGED");
  EXPECT_EQ(codeOf(registry->identityFor(app)), "PROJECT_IDENTITY_UNAVAILABLE");
}

TEST_F(ProjectRegistryTest, DuplicateStoredIdsConflict) {
  const std::string id(48, 'b');
  storage->values[kKey] = storedWith({{{"path", app}, {"id", id}}, {{"path", web}, {"id", id}}});
  auto registry = load();
  try {
    run(registry->identityFor(app).get());
    ADD_FAILURE();
  } catch (const platform::StateError& error) {
    EXPECT_EQ(error.code(), "PROJECT_IDENTITY_CONFLICT");
  }
}

TEST(ProjectEntryTest, EqualityAndHashCoverEveryField) {
  ProjectEntry base{"/a", std::nullopt, "a", ProjectSource::local, DateTime{Microseconds{}, true}, std::nullopt, false};
  const std::hash<ProjectEntry> hash;
  EXPECT_EQ(hash(base), hash(base.copyWith()));
  for (const auto& other : {base.copyWith(std::string(48, 'a')), base.copyWith(std::nullopt, std::string("b")),
                            base.copyWith(std::nullopt, std::nullopt, base.addedAt),
                            base.copyWith(std::nullopt, std::nullopt, std::nullopt, true)}) {
    EXPECT_NE(other, base);
    EXPECT_NE(hash(other), hash(base));
  }
  auto local = base;
  local.addedAt.isUtc = false;
  EXPECT_NE(local, base);
  EXPECT_EQ(base.copyWith(std::nullopt, std::nullopt, std::nullopt, true).toString(), "ProjectEntry(a, /a, local, missing)");
}

TEST(ProjectSourceTest, ParseAndTextForm) {
  EXPECT_EQ(parseProjectSource("cloned"), ProjectSource::cloned);
  EXPECT_EQ(parseProjectSource("created"), ProjectSource::created);
  EXPECT_EQ(parseProjectSource(nullptr), ProjectSource::local);
  EXPECT_EQ(parseProjectSource(2), ProjectSource::local);
  EXPECT_EQ(toString(ProjectSource::created), "ProjectSource.created");
}

}  // namespace
}  // namespace tarvik
