#include "app/projects/project_screen_catalog.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/crypto/sha256.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

std::string pngHeader(std::uint32_t width, std::uint32_t height) {
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (auto value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xFF);
  }
  return bytes + std::string(5, '\0');
}

class ScreenCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::sha256("");  // OpenSSL's one-time set-up on this thread, not on a pool thread
    dir = fs::temp_directory_path() / ("tarvik-screens-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    screens = dir / "app" / "store-assets" / "screens";
    fs::create_directories(screens);
  }
  void TearDown() override { fs::remove_all(dir); }
  void put(const std::string& name, const std::string& bytes) { std::ofstream(screens / name, std::ios::binary) << bytes; }
  std::vector<ProjectScreenCapture> load(std::string folder = "store-assets/screens") {
    return loop.runUntilComplete(ProjectScreenCatalog(dir / "app", std::move(folder)).load());
  }
  std::string failure(std::string folder = "store-assets/screens") {
    try {
      load(std::move(folder));
    } catch (const std::exception& error) {
      return error.what();
    }
    return "accepted";
  }

  platform::EventLoop loop;
  fs::path dir;
  fs::path screens;
};

TEST_F(ScreenCatalogTest, ListsPngCapturesInNameOrderWithTitlesAndKinds) {
  put("02_tablet_home.png", pngHeader(2048, 1536));
  put("01_phone_login_screen.png", pngHeader(1290, 2796));
  put("cover.PNG", pngHeader(8000, 4000));
  put("notes.txt", "x");
  fs::create_directories(screens / "sub.png");
  const auto captures = load();
  ASSERT_EQ(captures.size(), 3u);
  struct Want {
    const char* file;
    const char* title;
    ProjectScreenKind kind;
  };
  const Want want[] = {{"01_phone_login_screen.png", "login screen", ProjectScreenKind::phone},
                       {"02_tablet_home.png", "home", ProjectScreenKind::tablet},
                       {"cover.PNG", "cover", ProjectScreenKind::phone}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(captures[i].fileName, want[i].file);
    EXPECT_EQ(captures[i].title, want[i].title);
    EXPECT_EQ(captures[i].kind(), want[i].kind);
  }
  EXPECT_EQ(ProjectScreenCatalog::titleOf("01_PHONE_home.png"), "01 PHONE home");
  EXPECT_EQ((ProjectScreenCapture{"01_PHONE_home.png", "", ""}.kind()), ProjectScreenKind::phone);
  EXPECT_EQ(ProjectScreenCatalog::titleOf("03_landscape_.png"), "");
  EXPECT_EQ((ProjectScreenCapture{"03_landscape_.png", "", ""}.kind()), ProjectScreenKind::landscape);
}

TEST_F(ScreenCatalogTest, RefusedFilesAndFolders) {
  for (auto [bytes, message] : {std::pair{pngHeader(8000, 4001), "PNG capture dimensions are too large"},
                                {pngHeader(0, 10), "PNG capture dimensions are too large"},
                                {std::string("GIF89a") + std::string(30, '\0'), "Invalid PNG capture"},
                                {pngHeader(1, 1).substr(0, 23), "Invalid PNG capture"}}) {
    put("01_phone_a.png", bytes);
    EXPECT_EQ(failure(), message);
  }
  fs::remove_all(screens);
  EXPECT_TRUE(load().empty());
  EXPECT_EQ(failure("/abs"), "Invalid screenshot folder");
  EXPECT_EQ(failure("store-assets/../x"), "Invalid screenshot folder");
  fs::create_directories(dir / "outside");
  fs::create_directory_symlink(dir / "outside", screens);
  EXPECT_EQ(failure(), "Screenshot folder is outside the app");
}

}  // namespace
}  // namespace tarvik
