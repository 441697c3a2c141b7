#include "app/projects/views/project_screen_preview.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/painting/image.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "platform/crypto/sha256.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using engine::find::byKey;

/// A w × h PNG: a blue top half over an orange bottom half.
std::string screenPng(int width, int height) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels[static_cast<std::size_t>(y * width + x)] = y < height / 2 ? 0xFF3B82F6u : 0xFFF59E0Bu;
    }
  }
  const auto bytes = engine::Image::fromPixels(width, height, pixels.data(), width * 4).encodePng();
  return std::string(bytes.begin(), bytes.end());
}

TEST(ProjectScreenPreviewChoice, TheFirstPhoneCaptureElseTheFirst) {
  const auto names = [](std::vector<std::string> files) {
    std::vector<ProjectScreenCapture> captures;
    for (auto& file : files) captures.push_back({file, file, ""});
    return captures;
  };
  const auto a = names({"01_tablet_a.png", "02_phone_b.png", "03_phone_c.png"});
  EXPECT_EQ(ProjectScreenPreview::chosen(a)->fileName, "02_phone_b.png");
  const auto b = names({"01_landscape_a.png", "02_tablet_b.png"});
  EXPECT_EQ(ProjectScreenPreview::chosen(b)->fileName, "01_landscape_a.png");
  EXPECT_EQ(ProjectScreenPreview::chosen({}), nullptr);
}

class ScreenPreviewTest : public ::testing::Test {
 protected:
  ScreenPreviewTest() {
    platform::sha256("");
    views::registerTarvikIcons();
    app = fs::temp_directory_path() / ("tarvik-preview-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(app);
    fs::create_directories(app);
  }
  ~ScreenPreviewTest() override {
    tester.pumpWidget(engine::SizedBox({}));
    fs::remove_all(app);
  }
  void capture(const std::string& name, const std::string& bytes) {
    fs::create_directories(app / "store-assets" / "screens");
    std::ofstream(app / "store-assets" / "screens" / name, std::ios::binary) << bytes;
  }
  void show() {
    tester.pumpWidget(kit::KuvoApp(
        {.home = engine::ColoredBox(
             {.color = kit::CoreColorToToolkit::toValue(views::TarvikTheme::dark().colorScheme().surface()),
              .child = engine::Align({.alignment = engine::Alignment::topLeft(),
                                      .child = engine::Padding(
                                          {.padding = engine::EdgeInsets::all(16),
                                           .child = engine::SizedBox(
                                               {.width = 360, .height = 420,
                                                .child = ProjectScreenPreview({.directory = app})})})})}),
         .theme = views::TarvikTheme::dark(),
         .darkTheme = views::TarvikTheme::dark(),
         .themeMode = CoreThemeMode::dark}));
    settle();
  }
  ProjectScreenPreviewState& state() {
    return tester.state<ProjectScreenPreviewState>(engine::find::byType<ProjectScreenPreview>());
  }
  /// Runs the load and the image decoding off the loop, then draws.
  void settle() {
    tester.runAsync([&] { return !state().loading(); });
    tester.pump();
    for (int i = 0; i < 3; ++i) {
      if (!tester.runAsync([&] { return tester.host().frameRequested(); }, std::chrono::milliseconds(500))) break;
      tester.pump();
    }
  }

  engine::ReducedMotion::Scope motion{true};
  engine::WidgetTester tester{{392, 452}};
  fs::path app;
};

TEST_F(ScreenPreviewTest, APhoneCaptureIsShownInAPhone) {
  capture("01_tablet_a.png", screenPng(300, 400));
  capture("02_phone_b.png", screenPng(120, 260));
  show();
  EXPECT_TRUE(tester.exists(byKey(engine::ValueKey(std::string("project.overview.preview.device")))));
  EXPECT_TRUE(tester.exists(byKey(engine::ValueKey(std::string("02_phone_b.png")))));
  views::look_test::expectLookGolden(tester, "screen_preview_phone", 1.0);
}

TEST_F(ScreenPreviewTest, ALandscapeCaptureIsShownInASidewaysTablet) {
  capture("01_landscape_a.png", screenPng(400, 260));
  show();
  EXPECT_TRUE(tester.exists(byKey(engine::ValueKey(std::string("01_landscape_a.png")))));
  views::look_test::expectLookGolden(tester, "screen_preview_landscape", 1.0);
}

TEST_F(ScreenPreviewTest, EmptyFailedAndReloaded) {
  show();
  EXPECT_TRUE(tester.exists(engine::find::text("아직 저장된 화면이 없어요. 미리보기를 실행하고 화면을 저장해 보세요.")));
  views::look_test::expectLookGolden(tester, "screen_preview_empty", 1.0);

  capture("01_phone_bad.png", "not a png at all, not even close to one");
  tester.tap(byKey(engine::ValueKey(std::string("project.overview.preview.reload"))));
  settle();
  EXPECT_EQ(state().reloads(), 1);
  EXPECT_TRUE(state().failed());
  EXPECT_TRUE(tester.exists(engine::find::text("저장된 화면을 읽지 못했어요. 파일 형식과 접근 권한을 확인해 주세요.")));

  // Passes the checks but does not decode.
  auto broken = screenPng(120, 260);
  broken.resize(40);
  capture("01_phone_bad.png", broken);
  state().reload();
  settle();
  EXPECT_FALSE(state().failed());
  EXPECT_TRUE(tester.exists(engine::find::text("PNG를 열 수 없습니다")));
}

}  // namespace
}  // namespace tarvik
