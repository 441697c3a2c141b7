#include "app/projects/views/project_screen_gallery.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/projects/views/zoom_pan_view.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/focus/focus_manager.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/painting/image.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"
#include "platform/crypto/sha256.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using engine::find::byKey;

engine::Key key(const std::string& name) { return engine::ValueKey(name); }

/// A w × h PNG in two bands of colour with a white square in the top-left quarter, so
/// that the frame and the orientation can be read off a golden.
std::string galleryPng(int width, int height, std::uint32_t top, std::uint32_t bottom) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool mark = x > width / 8 && x < width / 3 && y > height / 8 && y < height / 3;
      pixels[static_cast<std::size_t>(y * width + x)] = mark ? 0xFFFFFFFFu : (y < height / 2 ? top : bottom);
    }
  }
  const auto bytes = engine::Image::fromPixels(width, height, pixels.data(), width * 4).encodePng();
  return std::string(bytes.begin(), bytes.end());
}

TEST(ProjectScreenGalleryGrid, ColumnsAndTileWidthsFollowTheAvailableWidth) {
  struct Case {
    double width;
    int columns;
    double tile;
  };
  for (const auto& c : {Case{1100, 5, 207.2}, Case{400, 1, 400}, Case{150, 1, 150}, Case{415, 1, 415},
                        Case{416, 2, 200}, Case{648, 3, 205.33333333333334}, Case{2000, 5, 387.2}}) {
    EXPECT_EQ(ProjectScreenGallery::columnsFor(c.width), c.columns) << c.width;
    EXPECT_DOUBLE_EQ(ProjectScreenGallery::tileWidthFor(c.width), c.tile) << c.width;
  }
}

class ScreenGalleryTest : public ::testing::Test {
 protected:
  ScreenGalleryTest() {
    platform::sha256("");
    views::registerTarvikIcons();
    app = fs::temp_directory_path() / ("tarvik-gallery-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(app);
    fs::create_directories(app);
  }
  ~ScreenGalleryTest() override {
    tester.pumpWidget(engine::SizedBox({}));
    fs::remove_all(app);
  }
  void capture(const std::string& name, const std::string& bytes) {
    fs::create_directories(app / "store-assets" / "screens");
    std::ofstream(app / "store-assets" / "screens" / name, std::ios::binary) << bytes;
  }
  void fixture() {
    capture("02_tablet_home.png", galleryPng(300, 400, 0xFF10B981u, 0xFF064E3Bu));
    capture("01_phone_login_screen.png", galleryPng(180, 390, 0xFF3B82F6u, 0xFFF59E0Bu));
    capture("cover.png", galleryPng(200, 400, 0xFFEC4899u, 0xFF4C1D95u));
    capture("03_landscape_wide_view.png", galleryPng(400, 200, 0xFFF97316u, 0xFF0EA5E9u));
  }
  /// The gallery `width` wide at the window's top left, in the kit's app with the product
  /// theme; `shown` false takes it off the screen (the app keeps its first home).
  void show(double width) {
    tester.host().setSize({width + 32, height}, 1.0);
    tester.pumpWidget(engine::DefaultShortcutsAndActions({.child = kit::KuvoApp(
        {.home = engine::ColoredBox(
             {.color = kit::CoreColorToToolkit::toValue(views::TarvikTheme::dark().colorScheme().surface()),
              .child = engine::Padding(
                  {.padding = engine::EdgeInsets::all(16),
                   .child = engine::StatefulBuilder(
                       {.builder = [this](engine::BuildContext&, const auto& setState) -> engine::WidgetRef {
                         hide = [setState, this] { setState([this] { shown = false; }); };
                         if (!shown) return engine::SizedBox({});
                         return ProjectScreenGallery({.directory = app});
                       }})})}),
         .theme = views::TarvikTheme::dark(),
         .darkTheme = views::TarvikTheme::dark(),
         .themeMode = CoreThemeMode::dark})}));
    settle();
  }
  ProjectScreenGalleryState& state() {
    return tester.state<ProjectScreenGalleryState>(engine::find::byType<ProjectScreenGallery>());
  }
  /// Runs the load and the image decoding off the loop, then draws.
  void settle() {
    if (shown) tester.runAsync([&] { return !state().loading(); });
    tester.pump();
    for (int i = 0; i < 6; ++i) {
      if (!tester.runAsync([&] { return tester.host().frameRequested(); }, std::chrono::milliseconds(500))) break;
      tester.pump(std::chrono::milliseconds(100));
    }
  }
  bool viewerShown() { return tester.exists(byKey(key("project.screen.viewer"))); }

  engine::ReducedMotion::Scope motion{true};
  engine::WidgetTester tester{{432, 760}};
  fs::path app;
  bool shown = true;
  double height = 760;
  std::function<void()> hide;
};

TEST_F(ScreenGalleryTest, TilesInNameOrderAtOneThreeAndFiveColumns) {
  fixture();
  for (const auto& [width, name] : {std::pair{400.0, "screen_gallery_1_column"}, {648.0, "screen_gallery_3_columns"},
                                    {1100.0, "screen_gallery_5_columns"}}) {
    show(width);
    ASSERT_EQ(state().captures().size(), 4u);
    const auto first = tester.getRect(byKey(key("project.screen.01_phone_login_screen.png")));
    const auto second = tester.getRect(byKey(key("project.screen.02_tablet_home.png")));
    EXPECT_DOUBLE_EQ(first.width(), ProjectScreenGallery::tileWidthFor(width)) << name;
    if (width == 400) {
      EXPECT_EQ(second.top - first.bottom, ProjectScreenGallery::kGap) << "one column: the next tile below";
    } else {
      EXPECT_EQ(second.left - first.right, ProjectScreenGallery::kGap) << name;
      EXPECT_EQ(second.top, first.top) << name;
    }
    for (const char* title : {"login screen", "home", "wide view", "cover"}) {
      EXPECT_TRUE(tester.exists(engine::find::text(title))) << title;
    }
    views::look_test::expectLookGolden(tester, name, 1.0);
  }
}

TEST_F(ScreenGalleryTest, EmptyAndFailedLoadsOfferAReload) {
  show(648);
  EXPECT_TRUE(tester.exists(engine::find::text("아직 저장된 화면이 없어요")));
  EXPECT_TRUE(tester.exists(engine::find::text("store-assets/screens 폴더의 PNG 캡처를 표시합니다.")));
  views::look_test::expectLookGolden(tester, "screen_gallery_empty", 1.0);

  capture("01_phone_bad.png", std::string(40, 'x'));
  tester.tap(engine::find::text("새로고침"));
  settle();
  EXPECT_EQ(state().reloads(), 1);
  EXPECT_TRUE(state().failed());
  EXPECT_TRUE(tester.exists(engine::find::text("화면을 불러오지 못했어요")));
  EXPECT_TRUE(tester.exists(engine::find::text("PNG 파일의 형식·크기와 캡처 폴더의 접근 권한을 확인해 주세요.")));
  views::look_test::expectLookGolden(tester, "screen_gallery_failed", 1.0);

  // Passes the catalog's checks but does not decode: the tile says so in place of the picture.
  auto broken = galleryPng(180, 390, 0xFF3B82F6u, 0xFFF59E0Bu);
  broken.resize(40);
  capture("01_phone_bad.png", broken);
  tester.tap(engine::find::text("다시 읽기"));
  settle();
  EXPECT_EQ(state().reloads(), 2);
  ASSERT_FALSE(state().failed());
  EXPECT_TRUE(tester.exists(byKey(key("project.screen.01_phone_bad.png"))));
  EXPECT_TRUE(tester.exists(engine::find::text("PNG를 열 수 없습니다")));
}

TEST_F(ScreenGalleryTest, ATileOpensTheViewerWhoseButtonsCloseAndReload) {
  fixture();
  height = 800;
  show(968);
  tester.hover(tester.getCenter(byKey(key("project.screen.01_phone_login_screen.png"))));
  tester.pump(std::chrono::milliseconds(200));
  tester.pump(std::chrono::milliseconds(200));
  EXPECT_TRUE(tester.exists(engine::find::text("login screen 열기 · F5 새로고침")));
  tester.tap(byKey(key("project.screen.01_phone_login_screen.png")));
  settle();
  ASSERT_TRUE(viewerShown());
  EXPECT_TRUE(tester.exists(engine::find::byType<ZoomPanView>()));
  const auto viewer = tester.getRect(byKey(key("project.screen.viewer")));
  EXPECT_LE(viewer.width(), 800);
  EXPECT_DOUBLE_EQ(tester.getSize(engine::find::byType<ZoomPanView>()).height, 480) << "60 % of 800, under 520";
  views::look_test::expectLookGolden(tester, "screen_gallery_viewer", 1.0);

  tester.tap(byKey(key("project.screen.close")));
  settle();
  EXPECT_FALSE(viewerShown());
  EXPECT_EQ(state().reloads(), 0);

  tester.tap(byKey(key("project.screen.cover.png")));
  settle();
  ASSERT_TRUE(viewerShown());
  EXPECT_TRUE(tester.exists(engine::find::text("cover")));
  tester.tap(byKey(key("project.screen.reload")));
  settle();
  EXPECT_FALSE(viewerShown());
  EXPECT_EQ(state().reloads(), 1);
  EXPECT_EQ(state().captures().size(), 4u);

  // A press outside the viewer dismisses it.
  tester.tap(byKey(key("project.screen.cover.png")));
  settle();
  ASSERT_TRUE(viewerShown());
  tester.tapAt({8, 790});
  settle();
  EXPECT_FALSE(viewerShown());
}

TEST_F(ScreenGalleryTest, F5ReloadsWhileTheFocusIsInTheGridAndARemovedGalleryIgnoresTheViewer) {
  fixture();
  show(648);
  EXPECT_FALSE(tester.sendKeyEvent(engine::LogicalKeyboardKey::f5)) << "no focus inside the grid yet";
  EXPECT_EQ(state().reloads(), 0);
  tester.sendKeyEvent(engine::LogicalKeyboardKey::tab);
  tester.pump();
  ASSERT_NE(tester.binding().focusManager().primaryFocus(), nullptr);
  tester.sendKeyEvent(engine::LogicalKeyboardKey::f5);
  settle();
  EXPECT_EQ(state().reloads(), 1);
  tester.sendKeyEvent(engine::LogicalKeyboardKey::f5, {.shift = true});
  tester.pump();
  EXPECT_EQ(state().reloads(), 1) << "only F5 without modifiers";

  tester.tap(byKey(key("project.screen.02_tablet_home.png")));
  settle();
  ASSERT_TRUE(viewerShown());
  hide();
  tester.pump();
  EXPECT_FALSE(tester.exists(engine::find::byType<ProjectScreenGallery>()));
  tester.tap(byKey(key("project.screen.reload")));
  settle();
  EXPECT_FALSE(viewerShown());
}

}  // namespace
}  // namespace tarvik
