#include "app/main_window/project_icon.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/painting/image.hpp"
#include "engine/painting/image_loading.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/image.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/crypto/sha256.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace tarvik::project_icon_test {

namespace fs = std::filesystem;

std::string pngOf(std::uint32_t argb) {
  const auto bytes = engine::Image::filled(8, 8, argb).encodePng();
  return std::string(bytes.begin(), bytes.end());
}

const std::string kSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"10\" height=\"10\" "
    "fill=\"#ff0000\"/></svg>";

class ProjectIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::sha256("");  // OpenSSL's one-time set-up on this thread, not on a pool thread
    base = fs::temp_directory_path() / ("tarvik-icons-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base);
    project = base / "shop";
    fs::create_directories(project);
  }
  void TearDown() override { fs::remove_all(base); }

  void put(const std::string& relative, const std::string& bytes) {
    const fs::path file = project / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  /// The found file relative to the project's real path, or "" for nothing.
  std::string found() {
    auto icon = loop.runUntilComplete(findProjectIcon(project.string()));
    if (!icon) return "";
    return fs::path(icon->path).lexically_relative(fs::canonical(project)).generic_string();
  }

  platform::EventLoop loop;
  fs::path base;
  fs::path project;
};

TEST_F(ProjectIconTest, TheAppNamedLikeTheProjectComesBeforeTheProjectItself) {
  put("app/shop/assets/icons/app_icon.png", pngOf(0xFF00FF00));
  put("assets/icons/icon.png", pngOf(0xFF0000FF));
  EXPECT_EQ(found(), "app/shop/assets/icons/app_icon.png");
  fs::remove(project / "app/shop/assets/icons/app_icon.png");
  EXPECT_EQ(found(), "assets/icons/icon.png");
}

TEST_F(ProjectIconTest, CandidatesRankInTheirOrderAndUnfitFilesArePassedOver) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    const char* want;
  };
  const std::string png = pngOf(0xFF112233);
  const std::vector<Case> cases = {
      {"windows logo wins",
       {{"logo.svg", kSvg}, {"icon.png", png}, {"app_icon.png", png}, {"ic_logo_windows.png", png}},
       "assets/icons/ic_logo_windows.png"},
      {"any png over webp and svg", {{"app_icon.svg", kSvg}, {"app_icon.webp", png}, {"logo.png", png}},
       "assets/icons/logo.png"},
      {"webp over svg", {{"app_icon.svg", kSvg}, {"icon.webp", png}}, "assets/icons/icon.webp"},
      {"empty file skipped", {{"icon.png", ""}, {"logo.png", png}}, "assets/icons/logo.png"},
      {"file over 8 MiB skipped",
       {{"icon.png", png + std::string(9 * 1024 * 1024, '\0')}, {"logo.png", png}},
       "assets/icons/logo.png"},
      {"exactly 8 MiB kept", {{"icon.png", png + std::string(kProjectIconMaxBytes - png.size(), '\0')}},
       "assets/icons/icon.png"},
      {"svg last", {{"logo.svg", kSvg}}, "assets/icons/logo.svg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(project / "assets");
    for (const auto& [name, bytes] : c.files) put("assets/icons/" + name, bytes);
    EXPECT_EQ(found(), c.want);
  }
  // A folder in a candidate's place is no icon.
  fs::remove_all(project / "assets");
  fs::create_directories(project / "assets/icons/icon.png");
  EXPECT_EQ(found(), "");
}

TEST_F(ProjectIconTest, OneOtherAppUnderAppSpeaksForTheProjectButTwoDoNot) {
  fs::create_directories(project / "app/shop/assets/icons");
  put("app/admin/assets/icons/logo.svg", kSvg);
  auto icon = loop.runUntilComplete(findProjectIcon(project.string()));
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->svgText, kSvg);
  EXPECT_EQ(found(), "app/admin/assets/icons/logo.svg");

  put("app/kiosk/assets/icons/icon.png", pngOf(0xFF445566));
  EXPECT_EQ(found(), "");
}

TEST_F(ProjectIconTest, NothingWithoutIconsAndNoLinkLeadsOutOfTheProject) {
  EXPECT_EQ(found(), "");
  EXPECT_EQ(loop.runUntilComplete(findProjectIcon((base / "gone").string())), std::nullopt);

  // A link to a file outside the folder is passed over for the next candidate; a link
  // that stays inside is followed.
  const fs::path outside = base / "secret.png";
  std::ofstream(outside, std::ios::binary) << pngOf(0xFFFFFFFF);
  fs::create_directories(project / "assets/icons");
  fs::create_symlink(outside, project / "assets/icons/ic_logo_windows.png");
  put("branding/mark.png", pngOf(0xFF000000));
  fs::create_symlink(project / "branding/mark.png", project / "assets/icons/icon.png");
  EXPECT_EQ(found(), "branding/mark.png");

  // "app" itself as a link is not listed.
  fs::remove_all(project / "assets");
  fs::create_directories(base / "elsewhere/other/assets/icons");
  std::ofstream(base / "elsewhere/other/assets/icons/icon.png", std::ios::binary) << pngOf(0xFFFFFFFF);
  fs::create_symlink(base / "elsewhere", project / "app");
  EXPECT_EQ(found(), "");
}

// --- the tile ---

engine::WidgetRef tile(const std::string& directory, double size = 24) {
  return engine::Center({.child = RenewalProjectIcon(
                             {.directory = directory,
                              .fallback = engine::SizedBox({.key = engine::ValueKey(std::string("fallback")),
                                                            .width = 10,
                                                            .height = 10}),
                              .radius = 6,
                              .size = size})});
}

bool showsFallback(engine::WidgetTester& t) {
  return t.exists(engine::find::byKey(engine::ValueKey(std::string("fallback"))));
}

/// Runs the loop, drawing frames, until `done` holds.
bool settle(engine::WidgetTester& t, const std::function<bool()>& done) {
  return t.runAsync([&] {
    t.pump();
    return done();
  });
}

TEST_F(ProjectIconTest, TileShowsTheFoundImageAndFallsBackForWhatCannotBeDrawn) {
  engine::WidgetTester t({100, 100});
  const auto logo = engine::find::byKey(engine::ValueKey(std::string("renewal.workspace.logo")));

  put("assets/icons/icon.png", pngOf(0xFF00FF00));
  t.pumpWidget(tile(project.string(), 48));
  EXPECT_TRUE(showsFallback(t));  // while searching
  EXPECT_EQ(t.getSize(logo), (engine::Size{48, 48}));
  ASSERT_TRUE(settle(t, [&] { return !showsFallback(t); }));
  EXPECT_EQ(t.capture().pixel(50, 50), 0xFF00FF00u);

  // A file that decodes to nothing: back to the fallback.
  const fs::path broken = base / "broken";
  fs::create_directories(broken / "assets/icons");
  std::ofstream(broken / "assets/icons/icon.png", std::ios::binary) << "not a picture";
  t.pumpWidget(tile(broken.string(), 48));
  EXPECT_TRUE(showsFallback(t));
  const auto brokenFile = engine::find::byKey(engine::ValueKey(fs::canonical(broken / "assets/icons/icon.png").string()));
  ASSERT_TRUE(settle(t, [&] { return t.exists(brokenFile) && engine::pendingImageDecodes() == 0; }));
  t.pump();
  EXPECT_TRUE(showsFallback(t));

  // An SVG that cannot be parsed shows the fallback; a good one is drawn.
  const fs::path vector = base / "vector";
  fs::create_directories(vector / "assets/icons");
  std::ofstream(vector / "assets/icons/icon.svg", std::ios::binary) << "<svg><unclosed";
  t.pumpWidget(tile(vector.string(), 48));
  const auto badSvg = engine::find::byKey(engine::ValueKey(fs::canonical(vector / "assets/icons/icon.svg").string()));
  ASSERT_TRUE(settle(t, [&] { return t.exists(badSvg); }));
  t.runAsync([&] {
    t.pump();
    return false;
  }, std::chrono::milliseconds(300));
  EXPECT_TRUE(showsFallback(t));
  std::ofstream(vector / "assets/icons/logo.svg", std::ios::binary) << kSvg;
  fs::remove(vector / "assets/icons/icon.svg");
  t.pumpWidget(tile((base / "vector2").string(), 48));
  t.pumpWidget(tile(vector.string(), 48));
  ASSERT_TRUE(settle(t, [&] { return !showsFallback(t); }));
  EXPECT_EQ(t.capture().pixel(50, 50), 0xFFFF0000u);
}

}  // namespace tarvik::project_icon_test
