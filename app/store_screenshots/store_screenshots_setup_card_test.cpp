#include "app/store_screenshots/store_screenshots_setup_card.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/store_screenshots/store_screenshots_setup.hpp"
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
namespace store_screenshots_setup_card_test {

namespace fs = std::filesystem;
using engine::find::byKey;
using engine::find::text;
using engine::find::textContaining;

engine::Key key(const std::string& name) { return engine::ValueKey(name); }

/// The card over a setup whose `claude` is a fake answering from files.
struct SetupCardHarness {
  explicit SetupCardHarness(engine::WidgetTester& t)
      : t(t),
        dir(fs::temp_directory_path() / ("tarvik-setup-card-" + std::to_string(::getpid()))),
        clock(t.loop().context()),
        launcher(t.loop().executor(),
                 ToolchainProcessLauncher::Options{
                     .policyProxy = {},
                     .ptySpawner = std::make_shared<DesktopPtySpawner>(t.loop().executor(), clock),
                     .seatbeltProfiles = {},
                     .parentEnvironment = EnvironmentMap{{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"}}}),
        setup(StoreScreenshotsSetup::Options{.executor = t.loop().executor(),
                                             .clock = &clock,
                                             .launcher = [this]() -> ProcessLauncher& { return launcher; }}) {
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "shop_app");
    views::registerTarvikIcons();
    views::ensureTarvikFontsRegistered();
    const auto& theme = RenewalTokens::theme();
    t.pumpWidget(kit::KuvoApp(
        {.home = engine::ColoredBox(
             {.color = RenewalTokens::frameBackground,
              .child = engine::Padding(
                  {.padding = engine::EdgeInsets::all(16),
                   .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                            .children = {StoreScreenshotsSetupCard(
                                                {.setup = &setup, .workspacePath = (dir / "shop_app").string()})}})})}),
         .theme = theme,
         .darkTheme = theme,
         .themeMode = CoreThemeMode::dark}));
    t.pumpAndSettle();
  }
  ~SetupCardHarness() {
    t.loop().runUntilComplete(setup.close());
    fs::remove_all(dir);
  }
  /// `more` holds further cases, each ending in ";;".
  void claude(const std::string& plugins, const std::string& marketplaces, const std::string& mcp,
              const std::string& more = "") {
    const auto path = dir / "bin" / "claude";
    std::ofstream(path) << "#!/bin/bash\nd=$(dirname \"$0\")\ncase \"$*\" in\n"
                        << "  --version) while [ -e \"$d/hold\" ]; do sleep 0.05; done; echo '2.0.14 (Claude Code)' ;;\n"
                        << more
                        << "  'plugin list --json') echo '" << plugins << "' ;;\n"
                        << "  'plugin marketplace list --json') echo '" << marketplaces << "' ;;\n"
                        << "  mcp\\ get*) echo '" << mcp << "' ;;\n"
                        << "esac\n";
    fs::permissions(path, fs::perms::owner_all);
  }
  void probe() {
    t.loop().runUntilComplete(setup.probe((dir / "shop_app").string()));
    t.pumpAndSettle();
  }
  /// Runs the loop and the frames until `done`, for work that outside processes finish.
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
  /// Runs `work`, which ends by starting a probe of its own, and waits for that probe.
  bool withFollowUpProbe(awaitable<void> work) {
    bool started = false;
    auto watch = setup.addListener([&] { started = started || setup.probing(); });
    t.loop().runUntilComplete(std::move(work));
    return settleUntil([&] { return started && !setup.probing(); });
  }
  engine::WidgetTester& t;
  fs::path dir;
  platform::SystemClock clock;
  ToolchainProcessLauncher launcher;
  StoreScreenshotsSetup setup;
};

void expectGolden(engine::WidgetTester& t, const std::string& name) {
  const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark.png");
  EXPECT_TRUE(result.matches) << result.message;
}

TEST(StoreScreenshotsSetupCardGolden, EachMainState) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({640, 560});
  SetupCardHarness h(t);
  EXPECT_TRUE(t.exists(text("아직 확인하지 않았어요.")));

  h.probe();  // no claude on the path
  EXPECT_TRUE(t.exists(byKey(key("store.agentSettings"))));
  EXPECT_TRUE(t.exists(byKey(key("store.installGuide"))));
  EXPECT_FALSE(t.exists(byKey(key("store.install"))));
  expectGolden(t, "store_setup_card_not_found");

  h.claude("[]", "[]", "");
  h.probe();
  EXPECT_TRUE(t.exists(text("설치 (4단계)")));
  EXPECT_TRUE(t.exists(textContaining("실행할 명령: claude plugin marketplace add anthropics/claude-plugins-official → ")));
  EXPECT_FALSE(t.exists(byKey(key("store.agentSettings"))));
  expectGolden(t, "store_setup_card_missing_steps");

  h.claude(R"([{"id":"store-screenshots@tarvik","enabled":true},{"id":"figma@claude-plugins-official","enabled":true}])",
           "[]", "  Status: △ Needs authentication");
  h.probe();
  EXPECT_TRUE(t.exists(byKey(key("store.figmaLogin"))));
  EXPECT_TRUE(t.exists(text("로그인 필요")));
  expectGolden(t, "store_setup_card_needs_login");

  h.claude(R"([{"id":"store-screenshots@tarvik","enabled":true},{"id":"figma@claude-plugins-official","enabled":true}])",
           "[]", "  Status: ✓ Connected");
  h.probe();
  EXPECT_TRUE(t.exists(text("준비됨")));
  EXPECT_FALSE(t.exists(byKey(key("store.figmaLogin"))));
  expectGolden(t, "store_setup_card_ready");
}

TEST(StoreScreenshotsSetupCardGolden, ProbingInstallLogAndSignInTerminal) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({640, 640});
  SetupCardHarness h(t);

  // The version probe waits while "hold" exists.
  std::ofstream(h.dir / "bin" / "hold") << "";
  h.claude("[]", "[]", "");
  platform::spawn(t.loop().executor(), h.setup.probe((h.dir / "shop_app").string()), "test");
  ASSERT_TRUE(h.settleUntil([&] { return h.setup.probing(); }));
  EXPECT_TRUE(t.exists(text("Claude Code 와 플러그인 상태를 확인하고 있어요…")));
  expectGolden(t, "store_setup_card_probing");
  fs::remove(h.dir / "bin" / "hold");
  ASSERT_TRUE(h.settleUntil([&] { return !h.setup.probing() && h.setup.readiness(); }));

  // The first step prints colour, carriage-return progress and a bell; the second fails. The failing step writes
  // both its lines to one stream: lines on two pipes may reach the log in either order.
  h.claude("[]", "[]", "",
           "  'plugin marketplace add anthropics/claude-plugins-official') "
           "printf '\\033[32mCloning\\033[0m  10%%\\r  60%%\\r 100%%\\n\\a✔ Added marketplace\\n' ;;\n"
           "  'plugin marketplace add tarvik-hq/tarvik-claude-plugins') "
           "echo 'Cloning tarvik-hq/tarvik-claude-plugins…' >&2; echo 'Error: could not reach the repository' >&2; exit 1 "
           ";;\n");
  ASSERT_TRUE(h.withFollowUpProbe(h.setup.install()));
  ASSERT_TRUE(h.setup.error().has_value());
  EXPECT_TRUE(t.exists(text(*h.setup.error())));
  EXPECT_NE(h.setup.log().find("✔ Added marketplace"), std::string::npos) << h.setup.log();
  expectGolden(t, "store_setup_card_install_log");

  // Signed out of Figma: the sign-in runs in a terminal in the card.
  h.claude(R"([{"id":"store-screenshots@tarvik","enabled":true},{"id":"figma@claude-plugins-official","enabled":true}])",
           "[]", "  Status: △ Needs authentication",
           "  mcp\\ login*) echo 'Opening the browser to sign in to Figma…'; echo 'Waiting for authentication…'; "
           "exec sleep 600 ;;\n");
  h.probe();
  ASSERT_TRUE(t.exists(byKey(key("store.figmaLogin"))));
  t.tap(byKey(key("store.figmaLogin")));
  ASSERT_TRUE(h.settleUntil([&] {
    auto* session = h.setup.loginSession();
    return session && session->terminal().screenText().find("Waiting for authentication") != std::string::npos;
  }));
  EXPECT_TRUE(t.exists(text("로그인 취소")));
  expectGolden(t, "store_setup_card_sign_in_terminal");
  // The sign-in's end checks again.
  EXPECT_TRUE(h.withFollowUpProbe(h.setup.cancelFigmaLogin()));
}

}  // namespace store_screenshots_setup_card_test
}  // namespace tarvik
