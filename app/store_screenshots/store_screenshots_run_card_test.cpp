#include "app/store_screenshots/store_screenshots_run_card.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/store_screenshots/store_screenshots_controller.hpp"
#include "app/terminal/desktop_pty_spawner.hpp"
#include "app/terminal/tarvik_xterm_session.hpp"
#include "app/terminal/terminal_emulator.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/async/clock.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tarvik {
namespace store_screenshots_run_card_test {

namespace fs = std::filesystem;
using engine::find::byKey;
using engine::find::text;
using engine::find::textContaining;

engine::Key key(const std::string& name) { return engine::ValueKey(name); }

/// The card over a controller whose `claude` is a fake that reports everything ready.
/// In a trusted repository its sessions run uncontained behind their proxies.
struct RunCardHarness {
  explicit RunCardHarness(engine::WidgetTester& t, bool trusted = false)
      : t(t),
        dir(fs::temp_directory_path() / ("tarvik-run-card-" + std::to_string(::getpid()))),
        clock(t.loop().context()),
        launcher(t.loop().executor(), ToolchainProcessLauncher::Options{
                                          .parentEnvironment = EnvironmentMap{{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"}}}),
        controller(launcher, options(trusted)) {
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "shop_app");
    std::ofstream(dir / "bin" / "claude")
        << "#!/bin/sh\ncase \"$*\" in\n  --version) echo 2.0.14 ;;\n"
        << "  'plugin list --json') echo '[{\"id\":\"store-screenshots@tarvik\",\"enabled\":true},"
        << "{\"id\":\"figma@claude-plugins-official\",\"enabled\":true}]' ;;\n"
        << "  'plugin marketplace list --json') echo '[]' ;;\n  mcp*) echo 'Status: ✓ Connected' ;;\nesac\n";
    fs::permissions(dir / "bin" / "claude", fs::perms::owner_all);
    views::registerTarvikIcons();
    views::ensureTarvikFontsRegistered();
    const auto& theme = RenewalTokens::theme();
    t.pumpWidget(kit::KuvoApp(
        {.home = engine::ColoredBox(
             {.color = RenewalTokens::frameBackground,
              .child = engine::Padding(
                  {.padding = engine::EdgeInsets::all(16),
                   .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                            .children = {StoreScreenshotsRunCard({.controller = &controller,
                                                                                  .workspacePath = project(),
                                                                                  .terminalHeight = 360})}})})}),
         .theme = theme,
         .darkTheme = theme,
         .themeMode = CoreThemeMode::dark}));
    t.pumpAndSettle();
  }
  ~RunCardHarness() {
    t.loop().runUntilComplete(controller.close());
    fs::remove_all(dir);
  }
  StoreScreenshotsController::Options options(bool trusted) {
    StoreScreenshotsController::Options o{.executor = t.loop().executor(), .clock = &clock};
    if (!trusted) return o;
    o.trustOf = [](const RepositoryKey&) -> awaitable<WorkspaceTrust> { co_return WorkspaceTrust::trusted; };
    o.runLauncher = [this](std::shared_ptr<PolicyProxyServer> proxy) -> awaitable<std::shared_ptr<ProcessLauncher>> {
      co_return std::make_shared<ToolchainProcessLauncher>(
          t.loop().executor(),
          ToolchainProcessLauncher::Options{
              .policyProxy = std::move(proxy),
              .ptySpawner = std::make_shared<DesktopPtySpawner>(t.loop().executor(), clock),
              .seatbeltProfiles = {},
              .parentEnvironment = EnvironmentMap{{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"}}});
    };
    return o;
  }
  std::string project() const { return (dir / "shop_app").string(); }
  template <class P>
  bool settleUntil(P done) {
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < give) {
      if (t.loop().context().stopped()) t.loop().context().restart();
      t.loop().context().run_for(std::chrono::milliseconds(20));
      t.pumpAndSettle();
    }
    t.pumpAndSettle();
    return done();
  }
  void settle() {
    for (int i = 0; i < 10; ++i) {
      if (t.loop().context().stopped()) t.loop().context().restart();
      t.loop().context().run_for(std::chrono::milliseconds(20));
      t.pumpAndSettle();
    }
  }

  engine::WidgetTester& t;
  fs::path dir;
  platform::SystemClock clock;
  ToolchainProcessLauncher launcher;
  StoreScreenshotsController controller;
};

void expectGolden(engine::WidgetTester& t, const std::string& name) {
  const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark.png");
  EXPECT_TRUE(result.matches) << result.message;
}

TEST(StoreScreenshotsRunCardGolden, ProblemReadinessAndRefusal) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({640, 720});
  RunCardHarness h(t);
  // No captured screens: the problem stands in the preview and no hint repeats it.
  EXPECT_EQ(t.findAll(text("시뮬레이터 화면을 한 장 이상 찍어 주세요.")).size(), 1u);
  expectGolden(t, "store_run_card_problem");

  h.controller.updateDraft([](const StoreScreenshotsDraft& d) {
    return d.copyWith({.source = ScreenSourceKind::figma, .targets = std::vector{StoreTarget::appStore}});
  });
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(text("① 준비 상태를 확인하고 있어요.")));
  EXPECT_TRUE(t.exists(textContaining("키트의 Inputs 페이지에 화면 넣었어. shop_app 스토어 스크린샷 만들어줘.")));
  expectGolden(t, "store_run_card_waiting_for_readiness");

  t.loop().runUntilComplete(h.controller.setup().probe(h.project()));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(text("① 준비 상태를 확인하고 있어요.")));
  // Without a recorded trust the run refuses to start.
  t.tap(byKey(key("store.start")));
  h.settle();
  EXPECT_TRUE(t.exists(textContaining("이 저장소를 신뢰하지 않아 Claude Code 세션을 시작하지 않았어요.")));
  EXPECT_TRUE(t.exists(byKey(key("store.openOutput"))));
  EXPECT_FALSE(t.exists(byKey(key("store.openResults"))));
  expectGolden(t, "store_run_card_refused");
}

TEST(StoreScreenshotsRunCardGolden, RunningThenEndedWithBlockedHostsAndResults) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({640, 960});
  RunCardHarness h(t, true);
  // The session's `claude` talks, is refused two hosts by its proxy and ends once "done" exists.
  std::ofstream(h.dir / "bin" / "claude")
      << "#!/bin/bash\nd=$(dirname \"$0\")\ncase \"$1\" in\n  --version) echo 2.0.14 ;;\n"
      << "  plugin) [ \"$2\" = list ] && echo '[{\"id\":\"store-screenshots@tarvik\",\"enabled\":true},"
      << "{\"id\":\"figma@claude-plugins-official\",\"enabled\":true}]' || echo '[]' ;;\n"
      << "  mcp) echo 'Status: ✓ Connected' ;;\n"
      << "  *) printf '\\033[1;38;5;209m✻ Claude Code\\033[0m\\n\\n> 스토어 스크린샷 만들어 줘\\n\\n'\n"
      << "     for host in static.figma.com cdn.example.com; do\n"
      << "       exec 3<>/dev/tcp/127.0.0.1/${HTTPS_PROXY##*:} && printf 'CONNECT %s:443 HTTP/1.1\\r\\n\\r\\n' $host >&3 "
      << "&& read -r -t 10 answer <&3; exec 3>&-\n"
      << "     done\n"
      << "     echo '● 화면 4장을 Inputs 페이지에 넣었어요. 이미지를 받지 못해 멈췄어요.'\n"
      << "     touch \"$d/asked\"; while [ ! -e \"$d/done\" ]; do sleep 0.05; done ;;\nesac\n";
  fs::permissions(h.dir / "bin" / "claude", fs::perms::owner_all);
  h.controller.updateDraft([](const StoreScreenshotsDraft& d) {
    return d.copyWith({.source = ScreenSourceKind::figma, .targets = std::vector{StoreTarget::appStore}});
  });
  t.loop().runUntilComplete(h.controller.setup().probe(h.project()));
  t.pumpAndSettle();

  t.tap(byKey(key("store.start")));
  ASSERT_TRUE(h.settleUntil([&] {
    auto* session = h.controller.run().session();
    return fs::exists(h.dir / "bin" / "asked") && session &&
           session->terminal().screenText().find("멈췄어요") != std::string::npos &&
           h.controller.run().blockedHosts().size() == 2;
  })) << h.controller.run().error().value_or("");
  EXPECT_TRUE(t.exists(byKey(key("store.stop"))));
  EXPECT_TRUE(t.exists(text("세션이 끝나거나 중지한 뒤 새로 만들 수 있어요.")));
  expectGolden(t, "store_run_card_running");

  fs::create_directories(h.dir / "shop_app" / "store-assets" / "shop_app");
  std::ofstream(h.dir / "bin" / "done") << "";
  ASSERT_TRUE(h.settleUntil([&] { return !h.controller.run().running(); }));
  EXPECT_TRUE(t.exists(text("Claude Code 세션이 끝났어요(종료 코드 0).")));
  EXPECT_FALSE(t.exists(byKey(key("store.stop"))));
  // The design tool's host is chosen already; the other waits for the user.
  EXPECT_TRUE(t.exists(byKey(key("store.blocked.static.figma.com"))));
  EXPECT_TRUE(t.exists(byKey(key("store.blocked.cdn.example.com"))));
  EXPECT_TRUE(t.exists(byKey(key("store.openResults"))));
  expectGolden(t, "store_run_card_ended");
}

}  // namespace store_screenshots_run_card_test
}  // namespace tarvik
