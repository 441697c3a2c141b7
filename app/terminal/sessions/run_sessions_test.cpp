#include "app/run/run_targets.hpp"
#include "app/terminal/desktop_pty_spawner.hpp"
#include "app/terminal/sessions/terminal_sessions.hpp"
#include "app/terminal/terminal_emulator.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <boost/asio/io_context.hpp>
#include <gmock/gmock.h>

#include <sys/stat.h>

namespace tarvik {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

/// The manager over the real launcher and pseudo-terminals, running small fake tools that
/// print what the real ones print. Time for the manager's own waits is fake; the children
/// run for real.
class RunSessionsTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    previousSink_ = platform::setLogSink([this](platform::LogLevel, std::string_view logger, std::string_view message) {
      logLines.push_back(std::string(logger) + ": " + std::string(message));
    });
    platform::setLogLevel(platform::LogLevel::debug);
    launcher = std::make_unique<ToolchainProcessLauncher>(
        loop.executor(),
        ToolchainProcessLauncher::Options{
            .ptySpawner = std::make_shared<DesktopPtySpawner>(loop.executor(), clock),
            .parentEnvironment = EnvironmentMap{{"PATH", (root / "tools").string() + ":/usr/bin:/bin"},
                                                {"HOME", root.string()}}});
    manager = std::make_unique<TerminalSessionManager>(
        *launcher, loop.executor(), clock,
        TerminalSessionManager::Options{.workspaceRoot = root.string(), .shell = PosixLoginShell{"/bin/sh"}});
    subscription = manager->addListener([this] {
      for (const auto& key : watchedKeys) {
        auto state = manager->previewStateFor(key);
        if (seen.empty() || seen.back() != state) seen.push_back(state);
      }
    });
  }
  void TearDown() override {
    subscription = {};
    if (manager) {
      loop.runUntilComplete(manager->terminateAll());
      manager.reset();
    }
    loop.poll();
    platform::setLogLevel(platform::LogLevel::info);
    platform::setLogSink(previousSink_);
    TempWorkspace::TearDown();
  }

  void tool(const std::string& name, const std::string& body) {
    put("tools/" + name, "#!/bin/sh\n" + body);
    ::chmod((root / "tools" / name).c_str(), 0755);
  }
  /// A Flutter web server: its debug service, its address, a reload for each "r" typed,
  /// and an exit with code 3 at "q".
  void fakeFlutter() {
    tool("flutter",
         "echo \"started $*\" >> \"$0.log\"\n"
         "echo 'Debug service listening on ws://127.0.0.1:40123/s3cr3tT0k3n=/ws'\n"
         "echo 'lib/main.dart is being served at http://127.0.0.1:8123'\n"
         "while read line; do case \"$line\" in\n"
         "  r) echo 'Performing hot reload...'; echo 'Reloaded 3 of 712 libraries in 1,234ms.';;\n"
         "  q) exit 3;;\n"
         "esac; done\n");
  }
  RunTarget flutterApp(const std::string& name) {
    put(name + "/web/index.html", "");
    return RunTarget{.name = name, .kind = RunTargetKind::flutterApp, .directory = (root / name).string()};
  }
  std::string toolLog(const std::string& name) { return get("tools/" + name + ".log"); }

  /// Runs the loop until `done`; fails when nothing is left that could make it true.
  void until(const std::function<bool()>& done) {
    while (!done()) {
      if (loop.context().stopped()) loop.context().restart();
      ASSERT_NE(loop.context().run_one(), 0u) << "the loop ran dry";
    }
  }
  /// Starts `task` and returns a flag set when it finished, and its error if any.
  template <class T>
  std::shared_ptr<std::pair<bool, std::exception_ptr>> spawn(awaitable<T> task) {
    auto done = std::make_shared<std::pair<bool, std::exception_ptr>>();
    loop.spawn([](awaitable<T> t, std::shared_ptr<std::pair<bool, std::exception_ptr>> d) -> awaitable<void> {
      try {
        co_await std::move(t);
      } catch (...) {
        d->second = std::current_exception();
      }
      d->first = true;
    }(std::move(task), done));
    return done;
  }
  void await(awaitable<void> task) {
    auto done = spawn(std::move(task));
    until([&] { return done->first; });
    if (done->second) std::rethrow_exception(done->second);
  }
  template <class T>
  T await(awaitable<T> task) {
    std::optional<T> out;
    std::exception_ptr error;
    bool done = false;
    loop.spawn([](awaitable<T> t, std::optional<T>& o, std::exception_ptr& e, bool& d) -> awaitable<void> {
      try {
        o = co_await std::move(t);
      } catch (...) {
        e = std::current_exception();
      }
      d = true;
    }(std::move(task), out, error, done));
    until([&] { return done; });
    if (error) std::rethrow_exception(error);
    return std::move(*out);
  }
  static std::shared_ptr<TarvikXtermSession> sessionOf(const TerminalSessionEntry& entry) {
    const auto* attached = std::get_if<TerminalSessionAttached>(&entry.status);
    return attached ? attached->session : nullptr;
  }
  static std::string screenOf(const TerminalSessionEntry& entry) {
    auto session = sessionOf(entry);
    if (!session) return {};
    auto& terminal = session->terminal();
    return terminal.text(-terminal.scrollbackSize(), 0, terminal.rows() - 1, terminal.columns());
  }
  static std::string errorOf(std::exception_ptr error) {
    return error ? TerminalSessionManager::reasonOf(error) : "(no error)";
  }

  platform::FakeClock clock{loop.context()};
  std::unique_ptr<ToolchainProcessLauncher> launcher;
  std::unique_ptr<TerminalSessionManager> manager;
  engine::Subscription subscription;
  std::vector<std::string> watchedKeys;
  std::vector<PreviewRunState> seen;
  std::vector<std::string> logLines;

 private:
  platform::LogSink previousSink_;
};

TEST_F(RunSessionsTest, APreviewWaitsShowsReloadsAndEndsWithItsCodeNeverLoggingTheServiceSecret) {
  fakeFlutter();
  const RunTarget app = flutterApp("app");
  watchedKeys = {app.previewRunId()};
  auto entry = await(manager->runTarget(app, {app}));
  EXPECT_EQ(entry->title, "프리뷰: app");
  EXPECT_EQ(entry->runTargetId, "preview:flutterApp:" + app.directory);
  until([&] {
    const auto* showing = std::get_if<PreviewShowing>(&seen.back());
    return showing != nullptr && showing->vmService.has_value();
  });
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), PreviewRunState(PreviewWaiting{}));
  EXPECT_EQ(std::get<PreviewShowing>(seen.back()),
            (PreviewShowing{.url = "http://127.0.0.1:8123", .vmService = "ws://127.0.0.1:40123/s3cr3tT0k3n=/ws"}));
  EXPECT_THAT(toolLog("flutter"), HasSubstr("started run -d web-server"));

  sessionOf(*entry)->terminal().sendText("r\r");
  until([&] { return std::get<PreviewShowing>(manager->previewStateFor(app.previewRunId())).lastReload.has_value(); });
  EXPECT_EQ(std::get<PreviewShowing>(manager->previewStateFor(app.previewRunId())).lastReload,
            FlutterReloadEvent(FlutterReloadSucceeded{FlutterReloadKind::reload, 1234ms}));

  sessionOf(*entry)->terminal().sendText("q\r");
  until([&] { return !entry->isRunning(); });
  EXPECT_EQ(manager->previewStateFor(app.previewRunId()), PreviewRunState(PreviewEnded{3}));
  EXPECT_EQ(entry->displayLabel(), "프리뷰: app (종료 3)");

  bool sawMasked = false;
  for (const auto& line : logLines) {
    EXPECT_THAT(line, Not(HasSubstr("s3cr3tT0k3n"))) << line;
    sawMasked = sawMasked || line.find("ws://127.0.0.1:40123/***/ws") != std::string::npos;
  }
  EXPECT_TRUE(sawMasked);
}

TEST_F(RunSessionsTest, ClosingAPreviewTabEndsItWithoutACodeAndEndsItsProcess) {
  fakeFlutter();
  const RunTarget app = flutterApp("app");
  auto entry = await(manager->openPreview(app));
  until([&] { return std::holds_alternative<PreviewShowing>(manager->previewStateFor(app.previewRunId())); });
  auto session = sessionOf(*entry);
  await(manager->close(entry->id));
  EXPECT_EQ(manager->previewStateFor(app.previewRunId()), PreviewRunState(PreviewEnded{}));
  EXPECT_TRUE(manager->entries().empty());
  EXPECT_FALSE(session->isRunning());
}

TEST_F(RunSessionsTest, AFlutterAppWithoutWebIsRefusedWithoutAProcess) {
  fakeFlutter();
  RunTarget app = flutterApp("app");
  app.hasWebTarget = false;
  try {
    await(manager->runTarget(app, {app}));
    FAIL() << "started";
  } catch (const platform::StateError& e) {
    EXPECT_EQ(e.message(), "이 Flutter 앱에 web 실행 대상이 없습니다");
  }
  EXPECT_EQ(manager->previewStateFor(app.previewRunId()),
            PreviewRunState(PreviewFailed{"이 Flutter 앱에 web 실행 대상이 없습니다"}));
  EXPECT_TRUE(manager->entries().empty());
  EXPECT_FALSE(exists("tools/flutter.log"));
  EXPECT_THROW(await(manager->openPreview(RunTarget{.kind = RunTargetKind::dartApp})), platform::ArgumentError);
}

TEST_F(RunSessionsTest, TwoQuickRunsOfOneTargetStartOneProcessAndARunningOneIsOnlySelected) {
  tool("dart", "echo started >> \"$0.log\"\necho running\nexec cat >/dev/null\n");
  const RunTarget cli{.name = "cli",
                      .kind = RunTargetKind::dartApp,
                      .directory = root.string(),
                      .command = (root / "tools" / "dart").string() + " run"};
  auto first = spawn(manager->runTarget(cli, {cli}));
  auto second = spawn(manager->runTarget(cli, {cli}));
  until([&] { return first->first && second->first; });
  EXPECT_FALSE(first->second || second->second) << errorOf(first->second) << errorOf(second->second);
  ASSERT_EQ(manager->entries().size(), 1u);
  const auto entry = manager->entries().front();
  EXPECT_EQ(entry->title, "Dart: cli");
  // The loop only wakes for the children's output, so wait for what they print.
  until([&] { return screenOf(*entry).find("running") != std::string::npos; });
  EXPECT_THAT(screenOf(*entry), HasSubstr("▶ /"));

  auto shell = await(manager->openShell());
  auto again = await(manager->runTarget(cli, {cli}));
  EXPECT_EQ(again, manager->entries().front());
  EXPECT_EQ(manager->active()->id, entry->id);
  EXPECT_EQ(manager->entries().size(), 2u);

  await(manager->stopRun(entry->id));
  until([&] { return !entry->isRunning(); });
  auto fresh = await(manager->runTarget(cli, {cli}));
  EXPECT_NE(fresh->id, entry->id);
  until([&] { return screenOf(*fresh).find("running") != std::string::npos; });
  EXPECT_EQ(toolLog("dart"), "started\nstarted\n");
}

/// A stack whose server says it runs once "go" is typed, and a Flutter front-end of it.
class StackRunTest : public RunSessionsTest {
 protected:
  void SetUp() override {
    RunSessionsTest::SetUp();
    fakeFlutter();
    front = flutterApp("app_flutter");
    stack = RunTarget{.name = "app",
                      .kind = RunTargetKind::serverpodStack,
                      .directory = root.string(),
                      .command = (root / "tools" / "serverpod").string() + " start",
                      .frontends = {{.path = front.directory, .arguments = {"--dart-define=SERVER=http://localhost"}}}};
  }
  void readyOnGo() {
    tool("serverpod",
         "echo 'Starting Serverpod'\n"
         "while read line; do [ \"$line\" = go ] && printf '\\033[32mServer running.\\033[0m\\r\\n'; done\n");
  }
  std::shared_ptr<const TerminalSessionEntry> entryTitled(const std::string& title) {
    for (const auto& entry : manager->entries()) {
      if (entry->title == title) return entry;
    }
    return nullptr;
  }

  RunTarget front;
  RunTarget stack;
};

TEST_F(StackRunTest, CompanionsStartAfterTheServerIsReadyAndStoppingOneStopsTheStack) {
  readyOnGo();
  auto run = spawn(manager->runTarget(stack, {stack, front}));
  until([&] { return entryTitled("풀스택: app") && sessionOf(*entryTitled("풀스택: app")); });
  auto server = entryTitled("풀스택: app");
  until([&] { return screenOf(*server).find("Starting Serverpod") != std::string::npos; });
  EXPECT_EQ(manager->entries().size(), 1u);
  EXPECT_FALSE(run->first);

  sessionOf(*server)->terminal().sendText("go\r");
  until([&] { return run->first; });
  ASSERT_FALSE(run->second) << errorOf(run->second);
  auto preview = entryTitled("프리뷰: app_flutter");
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->ownerEntryId, server->id);
  EXPECT_EQ(manager->ownerEntryFor(preview->id)->id, server->id);
  until([&] { return toolLog("flutter").find("started") != std::string::npos; });
  EXPECT_THAT(toolLog("flutter"), HasSubstr("--dart-define=SERVER=http://localhost"));
  until([&] { return std::holds_alternative<PreviewShowing>(manager->previewStateFor(front.previewRunId())); });

  await(manager->stopRun(preview->id));
  until([&] { return !server->isRunning() && !preview->isRunning(); });
  until([&] { return std::holds_alternative<PreviewEnded>(manager->previewStateFor(front.previewRunId())); });
}

TEST_F(StackRunTest, AStackNeverReadyFailsAfterTwoMinutesWithItsNoticeAndEnds) {
  tool("serverpod", "echo 'Starting Serverpod'\nexec cat >/dev/null\n");
  auto run = spawn(manager->runTarget(stack, {stack, front}));
  until([&] { return entryTitled("풀스택: app") && sessionOf(*entryTitled("풀스택: app")); });
  auto server = entryTitled("풀스택: app");
  clock.advance(119s);
  loop.poll();
  EXPECT_FALSE(run->first);
  clock.advance(1s);
  until([&] { return run->first; });
  EXPECT_THAT(errorOf(run->second), HasSubstr("120초"));
  until([&] { return !server->isRunning(); });
  until([&] { return screenOf(*server).find("실행 준비 실패: ") != std::string::npos; });
  EXPECT_THAT(screenOf(*server), HasSubstr("120초"));
  EXPECT_EQ(manager->entries().size(), 1u);
  EXPECT_FALSE(exists("tools/flutter.log"));
}

}  // namespace
}  // namespace tarvik
