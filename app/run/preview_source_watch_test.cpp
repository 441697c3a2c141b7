#include "app/run/preview_source_watch.hpp"

#include "app/run/preview_reload_channel.hpp"
#include "app/run/source_tree_watch.hpp"
#include "app/workspace/inotify_directory_watcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/fake_clock.hpp"

#include <boost/asio/io_context.hpp>
#include <gmock/gmock.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

class SourceWatchTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    for (const auto* folder : {"app/lib/src", "app/assets", "app/web", "packages/ui/lib", "packages/ui/assets",
                               "packages/ui/web"}) {
      fs::create_directories(root / folder);
    }
  }

  std::unique_ptr<PreviewSourceWatch> watch() {
    auto factory = [this](const fs::path& folder, std::function<void(const std::string&)> onEvent) {
      watched.push_back(folder.lexically_relative(root).generic_string());
      handlers[folder.string()] = std::move(onEvent);
      return std::optional<platform::Subscription>(
          platform::Subscription([this, key = folder.string()] { handlers.erase(key); }));
    };
    return std::make_unique<PreviewSourceWatch>(
        root / "app", [this](FlutterReloadKind kind) { reports.push_back(kind); },
        std::vector<fs::path>{root / "packages" / "ui"}, clock, factory);
  }

  /// Reports a change of `relative` through the watch of the folder it lies in.
  void change(const std::string& relative) {
    const auto path = root / relative;
    for (auto& [folder, onEvent] : handlers) {
      if (path.native().starts_with(folder + "/")) return onEvent(path.string());
    }
    FAIL() << "no watch over " << relative;
  }

  platform::FakeClock clock{loop.context()};
  std::vector<std::string> watched;
  std::map<std::string, std::function<void(const std::string&)>> handlers;
  std::vector<FlutterReloadKind> reports;
};

TEST_F(SourceWatchTest, KindsOfChangedPaths) {
  auto w = watch();
  struct Case {
    std::string path;
    std::optional<FlutterReloadKind> want;
  };
  const std::vector<Case> cases{
      {"app/lib/main.dart", FlutterReloadKind::reload},
      {"app/lib/src/deep/widget.dart", FlutterReloadKind::reload},
      {"app/lib/README.md", std::nullopt},
      {"app/lib/.main.dart.swp", std::nullopt},
      {"app/lib/main.dart~", std::nullopt},
      {"app/assets/logo.png", FlutterReloadKind::restart},
      {"app/web/index.html", FlutterReloadKind::restart},
      {"app/test/widget_test.dart", std::nullopt},
      {"app/pubspec.yaml", std::nullopt},
      {"packages/ui/lib/button.dart", FlutterReloadKind::reload},
      {"packages/ui/assets/font.ttf", FlutterReloadKind::restart},
      {"packages/ui/web/index.html", std::nullopt},
      {"elsewhere/lib/x.dart", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(w->kindOf((root / c.path).string()), c.want) << c.path;
}

TEST_F(SourceWatchTest, WatchesExistingSourceFoldersOnceStarted) {
  auto w = watch();
  EXPECT_TRUE(watched.empty());
  w->start();
  w->start();
  EXPECT_THAT(watched, ElementsAre("app/lib", "app/assets", "app/web", "packages/ui/lib", "packages/ui/assets"));
  run(w->dispose());
  EXPECT_TRUE(handlers.empty());
}

TEST_F(SourceWatchTest, ChangesWithinTheDebounceBecomeOneReportAndRestartWins) {
  auto w = watch();
  w->start();
  change("app/lib/main.dart");
  clock.advance(200ms);
  change("app/assets/logo.png");
  clock.advance(249ms);
  EXPECT_TRUE(reports.empty());
  clock.advance(1ms);
  EXPECT_THAT(reports, ElementsAre(FlutterReloadKind::restart));

  change("packages/ui/lib/button.dart");
  change("app/lib/notes.md");
  clock.advance(250ms);
  EXPECT_THAT(reports, ElementsAre(FlutterReloadKind::restart, FlutterReloadKind::reload));

  change("app/lib/.main.dart.swp");
  change("app/lib/main.dart~");
  change("app/lib/README.md");
  clock.advance(1s);
  EXPECT_EQ(reports.size(), 2u);
}

TEST_F(SourceWatchTest, DisposeDropsAPendingReport) {
  auto w = watch();
  w->start();
  change("app/web/index.html");
  run(w->dispose());
  clock.advance(1s);
  EXPECT_TRUE(reports.empty());
}

TEST_F(SourceWatchTest, LinkedFolderEventsComeBackUnderTheRequestedPath) {
  fs::remove_all(root / "app" / "assets");
  fs::create_directories(root / "real-assets");
  fs::create_directory_symlink(root / "real-assets", root / "app" / "assets");
  auto w = watch();
  w->start();
  ASSERT_TRUE(handlers.contains((root / "real-assets").string()));
  handlers[(root / "real-assets").string()]((root / "real-assets" / "logo.png").string());
  clock.advance(250ms);
  EXPECT_THAT(reports, ElementsAre(FlutterReloadKind::restart));
}

TEST_F(SourceWatchTest, WorkspacePackagesFollowTheGraphWithinTheRoot) {
  put(".dart_tool/package_config.json", R"({"configVersion": 2, "packages": [
      {"name": "shop", "rootUri": "../app", "packageUri": "lib/"},
      {"name": "ui", "rootUri": "../packages/ui", "packageUri": "lib/"},
      {"name": "icons", "rootUri": "../packages/icons", "packageUri": "lib/"},
      {"name": "unused", "rootUri": "../packages/unused", "packageUri": "lib/"},
      {"name": "http", "rootUri": "file:///home/me/.pub-cache/hosted/http-1.2.0", "packageUri": "lib/"}]})");
  EXPECT_THAT(PreviewSourceWatch::workspacePackagesOf(root / "app"),
              ElementsAre(root / "packages/ui", root / "packages/icons", root / "packages/unused"));

  put(".dart_tool/package_graph.json", R"({"configVersion": 1, "packages": [
      {"name": "shop", "dependencies": ["http", "ui"]},
      {"name": "ui", "dependencies": ["icons", "shop"]},
      {"name": "icons", "dependencies": []},
      {"name": "unused", "dependencies": ["ui"]}]})");
  EXPECT_THAT(PreviewSourceWatch::workspacePackagesOf(root / "app/"),
              ElementsAre(root / "packages/ui", root / "packages/icons"));

  put(".dart_tool/package_graph.json", "{ not json");
  EXPECT_TRUE(PreviewSourceWatch::workspacePackagesOf(root / "app").empty());
  EXPECT_TRUE(PreviewSourceWatch::workspacePackagesOf(root / "packages" / "other").empty());
}

TEST(PreviewReloadChannel, SendsOnlyForAProcessIdAboveOne) {
  std::string text;
  std::vector<std::pair<int, int>> signals;
  PreviewReloadChannel channel(
      "/unused", [&](int pid, int signal) { return signals.emplace_back(pid, signal), true; },
      [&](const fs::path&) -> std::optional<std::string> { return text; });
  for (const auto* bad : {"1", "0", "-5", "", "abc", "12abc", " 99999999999999999999 "}) {
    text = bad;
    EXPECT_FALSE(channel.send(FlutterReloadKind::reload)) << bad;
  }
  EXPECT_TRUE(signals.empty());
  text = " 4321\n";
  EXPECT_TRUE(channel.send(FlutterReloadKind::reload));
  EXPECT_TRUE(channel.send(FlutterReloadKind::restart));
  EXPECT_THAT(signals, ElementsAre(std::pair{4321, SIGUSR1}, std::pair{4321, SIGUSR2}));
}

TEST(PreviewReloadChannel, PidFileIsPrivateAndOnlyTheRunsGroupIsSignalled) {
  const auto runtime = fs::temp_directory_path() / ("tarvik-runtime-" + std::to_string(::getpid()));
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

  // Our own process is not in the run's group (the run's group would be its child's pid).
  const auto channel = PreviewReloadChannel::forRun("preview:flutterApp:/w/app", ::getpgrp() + 100000);
  EXPECT_EQ(channel.pidFile().parent_path(), runtime / "tarvik");
  struct stat st {};
  ASSERT_EQ(::lstat(channel.pidFile().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((runtime / "tarvik").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  { std::ofstream(channel.pidFile()) << ::getpid(); }
  EXPECT_FALSE(channel.send(FlutterReloadKind::reload));  // a process outside the run's group

  // The run's own group: signalled (ignored here), but never through a link.
  const auto ignored = ::signal(SIGUSR1, SIG_IGN);
  const auto own = PreviewReloadChannel::forRun("preview:flutterApp:/w/app", ::getpgrp());
  EXPECT_NE(own.pidFile(), channel.pidFile());
  { std::ofstream(own.pidFile()) << ::getpid(); }
  EXPECT_TRUE(own.send(FlutterReloadKind::reload));
  const auto decoy = runtime / "decoy.pid";
  { std::ofstream(decoy) << ::getpid(); }
  fs::remove(own.pidFile());
  fs::create_symlink(decoy, own.pidFile());
  EXPECT_FALSE(own.send(FlutterReloadKind::reload));
  ::signal(SIGUSR1, ignored);

  if (previous) {
    ::setenv("XDG_RUNTIME_DIR", previous->c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  fs::remove_all(runtime);
}

}  // namespace
}  // namespace tarvik

namespace tarvik {
namespace {

class SourceTreeTest : public testing::TempWorkspace {
 protected:
  /// Runs the loop until `done` holds, at most 10 s.
  bool runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) loop.context().run_one_for(std::chrono::milliseconds(50));
    return done();
  }
};

TEST_F(SourceTreeTest, RealWatcherFollowsNestedAndNewFolders) {
  fs::create_directories(root / "app/lib/src/deep");
  fs::create_directories(root / "app/assets");
  auto watcher = std::make_shared<InotifyDirectoryWatcher>(loop.executor());
  platform::SystemClock clock(loop.context());
  std::vector<FlutterReloadKind> reports;
  PreviewSourceWatch watch(root / "app", [&](FlutterReloadKind kind) { reports.push_back(kind); }, {}, clock,
                           sourceTreeWatcher(loop.executor(), watcher));
  watch.start();
  ASSERT_TRUE(runUntil([&] { return watcher->watchCount() == 4; }));  // lib, src, deep, assets

  put("app/lib/src/deep/widget.dart", "class W {}");
  ASSERT_TRUE(runUntil([&] { return !reports.empty(); }));
  EXPECT_THAT(reports, ElementsAre(FlutterReloadKind::reload));

  fs::create_directories(root / "app/lib/fresh");
  ASSERT_TRUE(runUntil([&] { return watcher->watchCount() == 5; }));
  put("app/lib/fresh/page.dart", "class P {}");
  ASSERT_TRUE(runUntil([&] { return reports.size() == 2; }));

  run(watch.dispose());
  EXPECT_EQ(watcher->watchCount(), 0u);
}

}  // namespace
}  // namespace tarvik
