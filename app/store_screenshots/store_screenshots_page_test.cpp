#include "app/store_screenshots/store_screenshots_page.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/store_screenshots/store_screenshots_controller.hpp"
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
namespace store_screenshots_page_test {

namespace fs = std::filesystem;
using engine::find::byKey;
using engine::find::text;

engine::Key key(const std::string& name) { return engine::ValueKey(name); }

/// The page over a controller whose `claude` is a fake that counts its version calls.
struct PageHarness {
  explicit PageHarness(engine::WidgetTester& t)
      : t(t),
        dir(fs::temp_directory_path() / ("tarvik-store-page-" + std::to_string(::getpid()))),
        clock(t.loop().context()),
        launcher(t.loop().executor(), ToolchainProcessLauncher::Options{
                                          .parentEnvironment = EnvironmentMap{{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"}}}),
        controller(launcher, StoreScreenshotsController::Options{.executor = t.loop().executor(), .clock = &clock}) {
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "shop_app");
    std::ofstream(dir / "bin" / "claude") << "#!/bin/sh\ncase \"$*\" in\n  --version) echo v >> \"$(dirname \"$0\")/versions\"; echo 2.0.14 ;;\n"
                                          << "  plugin*) echo '[]' ;;\nesac\n";
    fs::permissions(dir / "bin" / "claude", fs::perms::owner_all);
    views::registerTarvikIcons();
    views::ensureTarvikFontsRegistered();
  }
  ~PageHarness() {
    t.loop().runUntilComplete(controller.close());
    fs::remove_all(dir);
  }
  /// Shows the page for `path`; later calls change the page's inputs in place, as the
  /// shell does.
  void show(std::optional<std::string> path, int revision = 0) {
    shownPath = std::move(path);
    shownRevision = revision;
    if (shown) {
      changes.setValue(changes.value() + 1);
    } else {
      shown = true;
      const auto& theme = RenewalTokens::theme();
      t.pumpWidget(kit::KuvoApp(
          {.home = engine::ColoredBox(
               {.color = RenewalTokens::frameBackground,
                .child = engine::ListenableBuilder(
                    {.listenable = &changes, .builder = [this](engine::BuildContext&, const engine::WidgetRef&) {
                       return StoreScreenshotsPage({.controller = &controller,
                                                    .workspacePath = shownPath,
                                                    .agentSettingsRevision = shownRevision,
                                                    .openExternally = [](std::string) {}});
                     }})}),
           .theme = theme,
           .darkTheme = theme,
           .themeMode = CoreThemeMode::dark}));
    }
    settle();
  }
  void settle() {
    for (int i = 0; i < 15; ++i) {
      if (t.loop().context().stopped()) t.loop().context().restart();
      t.loop().context().run_for(std::chrono::milliseconds(20));
      t.pumpAndSettle();
    }
  }
  int versions() const {
    std::ifstream in(dir / "bin" / "versions");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  std::string project() const { return (dir / "shop_app").string(); }

  engine::WidgetTester& t;
  std::optional<std::string> shownPath;
  int shownRevision = 0;
  bool shown = false;
  engine::ValueNotifier<int> changes{0};
  fs::path dir;
  platform::SystemClock clock;
  ToolchainProcessLauncher launcher;
  StoreScreenshotsController controller;
};

void expectGolden(engine::WidgetTester& t, const std::string& name) {
  const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark.png");
  EXPECT_TRUE(result.matches) << result.message;
}

TEST(StoreScreenshotsPage, ProbesOncePerProjectAndAfreshAfterASettingsSave) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({1100, 900});
  PageHarness h(t);
  h.show(std::nullopt);
  EXPECT_TRUE(t.exists(byKey(key("store.chooseProject"))));
  EXPECT_FALSE(t.exists(byKey(key("store.start"))));
  EXPECT_EQ(h.versions(), 0);
  h.show(h.project());
  ASSERT_TRUE(h.controller.setup().readiness()) << h.controller.setup().probing();
  EXPECT_EQ(h.controller.setup().readiness()->problem.value_or(""), "");
  EXPECT_EQ(h.versions(), 1);
  h.show(h.project());  // rebuilt without a save: the stored result stands
  EXPECT_EQ(h.versions(), 1);
  h.show(h.project(), 1);
  EXPECT_EQ(h.versions(), 2);
}

TEST(StoreScreenshotsPageGolden, WithoutAProjectAndAtBothWidths) {
  engine::ReducedMotion::Scope motion(true);
  {
    engine::WidgetTester t({1100, 700});
    PageHarness h(t);
    h.show(std::nullopt);
    expectGolden(t, "store_page_no_project");
  }
  for (const double width : {1099.0, 1100.0}) {
    engine::WidgetTester t({width, 1400});
    PageHarness h(t);
    h.show(h.project());
    const auto run = t.getRect(byKey(key("store.prompt")));
    const auto source = t.getRect(byKey(key("store.source.simulator")));
    if (width >= 1100) {
      EXPECT_GT(run.left, source.right);  // side by side
    } else {
      EXPECT_GT(run.top, source.bottom);  // stacked below
    }
    expectGolden(t, "store_page_" + std::to_string(static_cast<int>(width)));
  }
}

}  // namespace store_screenshots_page_test
}  // namespace tarvik
