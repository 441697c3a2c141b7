#include "app/run/jaspr_preview_launch.hpp"
#include "app/run/preview_observed_backend.hpp"
#include "app/run/run_targets.hpp"
#include "app/run/serverpod_observed_backend.hpp"
#include "app/run/testing/run_test_support.hpp"
#include "app/terminal/desktop_pty_spawner.hpp"
#include "app/terminal/pty_terminal_backend.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/base/log.hpp"

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace tarvik {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

/// The real chain: a fake tool on the PATH of the terminal's environment, started by the
/// launcher in a pseudo-terminal, read through an observed backend.
class PreviewRunTest : public testing::TempWorkspace {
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
            .parentEnvironment = EnvironmentMap{{"PATH", (root / "tools").string() + ":/usr/bin:/bin"}}});
  }
  void TearDown() override {
    platform::setLogLevel(platform::LogLevel::info);
    platform::setLogSink(previousSink_);
    TempWorkspace::TearDown();
  }

  /// A tool that prints `lines` and its arguments, then waits for input until it is hung up on.
  void fakeTool(const std::string& name, const std::string& lines) {
    put("tools/" + name, "#!/bin/sh\n" + lines + "for a in \"$@\"; do printf 'arg<%s>\\n' \"$a\"; done\nexec cat >/dev/null\n");
    ::chmod((root / "tools" / name).c_str(), 0755);
  }

  std::unique_ptr<PtyTerminalBackend> start(const PreviewLaunch& launch, const std::string& directory) {
    PtyLaunchRequest request{.process = {.executable = launch.executable,
                                         .arguments = launch.arguments,
                                         .workingDirectory = directory,
                                         .terminal = true,
                                         .environment = {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}},
                             .rows = 24,
                             .columns = 80,
                             .login = true};
    return loop.runUntilComplete(PtyTerminalBackend::start(*launcher, std::move(request), clock));
  }

  /// Reads the terminal's text until `done` holds or the output ends.
  void readUntil(platform::Stream<std::string>& output, const std::function<bool()>& done) {
    while (!done()) {
      auto chunk = loop.runUntilComplete(output.next());
      if (!chunk) return;
      screen += *chunk;
    }
  }
  void readToEnd(platform::Stream<std::string>& output) {
    while (auto chunk = loop.runUntilComplete(output.next())) screen += *chunk;
  }

  platform::SystemClock clock{loop.context()};
  std::unique_ptr<ToolchainProcessLauncher> launcher;
  std::vector<std::string> logLines;
  std::string screen;

 private:
  platform::LogSink previousSink_;
};

TEST_F(PreviewRunTest, FakeFlutterReachesItsAddressWithArgumentsUntouchedByAnyShell) {
  fakeTool("flutter",
           "echo 'Launching lib/main.dart on Web Server in debug mode...'\n"
           "echo 'Debug service listening on ws://127.0.0.1:40123/s3cr3tT0k3n=/ws'\n"
           "echo 'Reloaded 3 of 712 libraries in 1,234ms.'\n"
           "echo 'lib/main.dart is being served at http://127.0.0.1:8123'\n");
  put("app/lib/main.dart", "");
  RunTarget target;
  target.name = "app";
  target.kind = RunTargetKind::flutterApp;
  target.directory = (root / "app").string();
  target.extraArguments = {"--dart-define=NAME=$(touch pwned)", "--flavor=a b;c"};

  std::vector<std::string> urls, services;
  std::vector<FlutterReloadEvent> reloads;
  PreviewObservedBackend preview(
      loop.executor(), start(target.previewLaunchFor(DesktopPlatform::linuxDesktop), target.directory),
      [&](const std::string& url) { urls.push_back(url); }, false, nullptr,
      [&](const std::string& address) { services.push_back(address); },
      [&](const FlutterReloadEvent& event) { reloads.push_back(event); });
  auto output = preview.output();
  readUntil(output, [&] { return screen.find("arg<--flavor=a b;c>") != std::string::npos; });

  EXPECT_THAT(urls, ElementsAre("http://127.0.0.1:8123"));
  EXPECT_THAT(services, ElementsAre("ws://127.0.0.1:40123/s3cr3tT0k3n=/ws"));
  EXPECT_THAT(reloads, ElementsAre(FlutterReloadEvent(
                           FlutterReloadSucceeded{FlutterReloadKind::reload, std::chrono::milliseconds(1234)})));
  EXPECT_THAT(screen, HasSubstr("arg<--dart-define=NAME=$(touch pwned)>"));
  EXPECT_FALSE(exists("app/pwned"));
  EXPECT_THAT(screen, HasSubstr("arg<lib/main.dart>"));

  loop.runUntilComplete(preview.terminate(std::chrono::seconds(2)));
  EXPECT_EQ(loop.runUntilComplete(preview.exitCode()), -SIGHUP);  // it went at the hang-up
  readToEnd(output);

  bool sawService = false;
  for (const auto& line : logLines) {
    EXPECT_THAT(line, ::testing::Not(HasSubstr("s3cr3tT0k3n"))) << line;
    sawService = sawService || line.find("ws://127.0.0.1:40123/***/ws") != std::string::npos;
  }
  EXPECT_TRUE(sawService);
}

TEST_F(PreviewRunTest, FakeJasprServesOnItsGivenPortAndReportsEachStylesheet) {
  fakeTool("dart",
           "while [ $# -gt 0 ] && [ \"$1\" != --port ]; do shift; done\n"
           "echo \"[SERVER] Serving at http://localhost:$2\"\n"
           "printf '[BUILDER] Generated main.css\\r\\n[BUILDER] Generated main.css\\n'\n"
           "echo done\n");
  RunTarget site;
  site.name = "site";
  site.kind = RunTargetKind::jasprWeb;
  site.directory = root.string();
  const auto launch = loop.runUntilComplete(jasprPreviewLaunch(site, DesktopPlatform::linuxDesktop));
  const auto port = launch.arguments[launch.arguments.size() - 3];

  std::vector<std::string> urls;
  int stylesheets = 0;
  PreviewObservedBackend preview(
      loop.executor(), start(launch, site.directory), [&](const std::string& url) { urls.push_back(url); }, true,
      [&] { ++stylesheets; }, nullptr, nullptr);
  auto output = preview.output();
  readUntil(output, [&] { return screen.find("done") != std::string::npos; });
  EXPECT_THAT(urls, ElementsAre("http://localhost:" + port));
  EXPECT_EQ(stylesheets, 2);
  loop.runUntilComplete(preview.dispose());
  readToEnd(output);
}

TEST_F(PreviewRunTest, FakeServerpodBecomesReadyAndAnEarlyExitFails) {
  fakeTool("serverpod",
           "echo 'Starting Serverpod'\nprintf '\\033[32m\\342\\234\\223 Server running.\\033[0m\\r\\n'\n");
  RunTarget stack;
  stack.kind = RunTargetKind::serverpodStack;
  stack.command = "serverpod start --no-flutter";
  stack.directory = root.string();
  ServerpodObservedBackend server(loop.executor(), start({{"start", "--no-flutter"}, stack.executable()}, stack.directory));
  auto output = server.output();
  const auto ready = server.ready();
  readUntil(output, [&] { return ready.isReady(); });
  loop.runUntilComplete(ready.get());  // does not throw
  loop.runUntilComplete(server.dispose());
  readToEnd(output);

  put("tools/serverpod", "#!/bin/sh\necho 'Missing config/development.yaml'\nexit 1\n");
  ServerpodObservedBackend failing(loop.executor(), start({{"start"}, "serverpod"}, root.string()));
  auto failingOutput = failing.output();
  readToEnd(failingOutput);
  try {
    loop.runUntilComplete(failing.ready().get());
    FAIL() << "ready after an early exit";
  } catch (const platform::StateError& e) {
    EXPECT_EQ(e.message(), "서버가 준비되기 전에 종료되었습니다 (코드 1)");
  }
  EXPECT_THAT(screen, HasSubstr("Missing config/development.yaml"));
}

}  // namespace
}  // namespace tarvik
