#include "app/store_screenshots/store_screenshots_source_card.hpp"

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
namespace store_screenshots_source_card_test {

namespace fs = std::filesystem;
using engine::find::byKey;
using engine::find::text;
using engine::find::textContaining;

engine::Key key(const std::string& name) { return engine::ValueKey(name); }

// A 9 × 16 blue PNG.
const std::string kPng("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x09\x00\x00\x00\x10\x08\x02\x00\x00\x00\x4b\x2a\xc2\x14\x00\x00\x00\x13\x49\x44\x41\x54\x78\x9c\x63\xb0\xaa\xbe\x8a\x0b\x31\x8c\xca\x0d\x7a\x39\x00\xa1\xdf\xdd\xa1\x6d\xae\x67\x36\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82", 76);

/// The card over a controller whose capture lists one Android device from a fake adb.
struct SourceCardHarness {
  explicit SourceCardHarness(engine::WidgetTester& t)
      : t(t),
        dir(fs::temp_directory_path() / "tarvik-source-card"),  // shown in a golden: no varying part
        clock(t.loop().context()),
        launcher(t.loop().executor(), ToolchainProcessLauncher::Options{
                                          .parentEnvironment = EnvironmentMap{{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"}}}),
        controller(launcher, StoreScreenshotsController::Options{.executor = t.loop().executor(), .clock = &clock}) {
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "shop_app");
    std::ofstream(dir / "bin" / "adb") << "#!/bin/sh\nprintf 'List of devices attached\\nemulator-5554 device model:Pixel_8\\n'\n";
    fs::permissions(dir / "bin" / "adb", fs::perms::owner_all);
    views::registerTarvikIcons();
    views::ensureTarvikFontsRegistered();
    const auto& theme = RenewalTokens::theme();
    t.pumpWidget(kit::KuvoApp(
        {.home = engine::ColoredBox(
             {.color = RenewalTokens::frameBackground,
              .child = engine::Padding(
                  {.padding = engine::EdgeInsets::all(16),
                   .child = engine::Column(
                       {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                        .children = {StoreScreenshotsSourceCard(
                            {.controller = &controller,
                             .workspacePath = project(),
                             .pickFolder = [this]() -> awaitable<std::optional<std::string>> { co_return picked; },
                             .openExternally = [this](std::string address) { opened.push_back(address); }})}})})}),
         .theme = theme,
         .darkTheme = theme,
         .themeMode = CoreThemeMode::dark}));
    t.pumpAndSettle();
  }
  ~SourceCardHarness() {
    t.loop().runUntilComplete(controller.close());
    fs::remove_all(dir);
  }
  std::string project() const { return (dir / "shop_app").string(); }
  void settle() {
    for (int i = 0; i < 20; ++i) {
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
  std::optional<std::string> picked;
  std::vector<std::string> opened;
};

void expectGolden(engine::WidgetTester& t, const std::string& name) {
  const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark.png");
  EXPECT_TRUE(result.matches) << result.message;
}

TEST(StoreScreenshotsSourceCardText, FolderSummary) {
  std::vector<std::string> six{"1.png", "2.png", "3.png", "4.png", "5.png", "6.png"};
  EXPECT_EQ(storeFolderSummary(six), "화면 6장 · 1.png, 2.png, 3.png, 4.png, 5.png, 6.png");
  six.push_back("7.png");
  EXPECT_EQ(storeFolderSummary(six), "화면 7장 · 1.png, 2.png, 3.png, 4.png, 5.png, 6.png …");
}

TEST(StoreScreenshotsSourceCardGolden, EachSource) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({640, 640});
  SourceCardHarness h(t);
  EXPECT_TRUE(t.exists(textContaining("찍을 수 있는 기기가 없어요.")));
  t.loop().runUntilComplete(h.controller.capture().refreshDevices());
  h.controller.updateDraft([](const StoreScreenshotsDraft& d) { return d.copyWith({.captureKind = ScreenKind::landscape}); });
  t.pumpAndSettle();
  t.tap(byKey(key("store.device.android:emulator-5554")));
  t.pumpAndSettle();
  EXPECT_EQ(h.controller.draft().value().captureKind(), ScreenKind::phone);
  fs::create_directories(h.dir / "shop_app" / "store-assets" / "screens");
  for (const auto* name : {"01_phone_store.png", "02_phone_store.png"}) {
    std::ofstream(h.dir / "shop_app" / "store-assets" / "screens" / name, std::ios::binary) << kPng;
  }
  h.controller.capture().refreshCaptures(h.project());
  h.settle();
  EXPECT_TRUE(t.exists(textContaining("저장 위치 store-assets/screens · 2장")));
  expectGolden(t, "store_source_card_simulator");

  t.tap(byKey(key("store.source.folder")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(text("폴더 선택")));
  const auto pngs = h.dir / "pngs";
  fs::create_directories(pngs);
  for (int i = 1; i <= 7; ++i) std::ofstream(pngs / ("0" + std::to_string(i) + "_phone_x.png")) << "x";
  h.picked = pngs.string();
  t.tap(byKey(key("store.pickFolder")));
  h.settle();
  EXPECT_EQ(h.controller.draft().value().folderPath(), pngs.string());
  EXPECT_TRUE(t.exists(textContaining("화면 7장 · ")));
  expectGolden(t, "store_source_card_folder");

  t.tap(byKey(key("store.source.figma")));
  t.pumpAndSettle();
  t.tap(byKey(key("store.openKitInputs")));
  EXPECT_EQ(h.opened, std::vector<std::string>{std::string(kStoreFigmaKitAddress)});
  expectGolden(t, "store_source_card_figma");
}

}  // namespace store_screenshots_source_card_test
}  // namespace tarvik
