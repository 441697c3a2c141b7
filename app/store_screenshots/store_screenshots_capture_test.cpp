#include "app/store_screenshots/store_screenshots_capture.hpp"

#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/clock.hpp"

#include <fstream>

namespace tarvik {
namespace store_screenshots_capture_test {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

TEST(ScreenFileName, NumbersPerKind) {
  struct Case {
    Names names;
    ScreenKind kind;
    std::string want;
  };
  for (const auto& c : std::vector<Case>{
           {{}, ScreenKind::phone, "01_phone_store.png"},
           {{"01_phone_store.png", "03_phone_home.png"}, ScreenKind::phone, "04_phone_store.png"},
           {{"07_tablet_a.png"}, ScreenKind::phone, "01_phone_store.png"},
           {{"05_PHONE_a.png", "09_phone_a.PNG", "1_phone_x.png"}, ScreenKind::phone, "02_phone_store.png"},
           {{"99_landscape_wide.png"}, ScreenKind::landscape, "100_landscape_store.png"},
           {{"02_phone_.png", "x_phone_a.png", "03_phone.png"}, ScreenKind::phone, "01_phone_store.png"},
       }) {
    EXPECT_EQ(ScreenFileName::next(c.names, c.kind), c.want);
  }
  EXPECT_EQ(ScreenFileName::tryParse("12_tablet_home_screen.png"), (ScreenFileName{12, ScreenKind::tablet}));
  EXPECT_EQ(ScreenFileName::tryParse("12_tablet_home.jpg"), std::nullopt);
}

/// A fake `adb` on the launcher's PATH whose screen is the file "screen" beside it, and a
/// fake `xcrun` for simulators (listed as if on a macOS host).
class StoreScreenshotsCaptureTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    bin = base / "bin";
    fs::create_directories(bin);
    clock = std::make_unique<platform::SystemClock>(loop.context());
    launcher = std::make_unique<ToolchainProcessLauncher>(
        loop.executor(), ToolchainProcessLauncher::Options{
                             .parentEnvironment = EnvironmentMap{{"PATH", bin.string() + ":/usr/bin:/bin"}}});
    tool("adb", R"(d=$(dirname "$0")
case "$1" in
  devices) cat "$d/devices" ;;
  -s) sleep 0.2; cat "$d/screen" ;;
esac)");
    tool("xcrun", R"(d=$(dirname "$0"); echo "$*" >> "$d/xcrun-calls"
case "$2" in
  list) cat "$d/simulators" ;;
  io) cat "$d/screen" ;;
  status_bar) [ -e "$d/status-fails" ] && exit 1; exit 0 ;;
esac)");
    std::ofstream(bin / "devices") << "List of devices attached\nemulator-5554 device model:Pixel_8\n";
    std::ofstream(bin / "simulators") << "{\"devices\":{}}";
    std::ofstream(bin / "screen", std::ios::binary) << std::string("\x89PNG\r\n\x1a\nDATA", 12);
    capture = std::make_unique<StoreScreenshotsCapture>(StoreScreenshotsCapture::Options{
        .clock = clock.get(),
        .launcher = [this]() -> ProcessLauncher& { return *launcher; },
        .tools = [](CliRunner runner) {
          return std::make_unique<SimulatorTools>(std::move(runner),
                                                  SimulatorTools::Options{.isMacOS = true, .environment = EnvironmentMap{}});
        }});
  }
  void TearDown() override {
    run(capture->close());
    capture.reset();
    launcher.reset();
    loop.run();
    TempWorkspace::TearDown();
  }
  void tool(const std::string& name, const std::string& script) {
    std::ofstream(bin / name) << "#!/bin/sh\n" << script << "\n";
    fs::permissions(bin / name, fs::perms::owner_all);
  }
  std::vector<std::string> xcrunCalls() const {
    std::vector<std::string> out;
    std::ifstream in(bin / "xcrun-calls");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  fs::path bin;
  std::unique_ptr<platform::SystemClock> clock;
  std::unique_ptr<ToolchainProcessLauncher> launcher;
  std::unique_ptr<StoreScreenshotsCapture> capture;
};

TEST_F(StoreScreenshotsCaptureTest, SelectionFollowsTheDeviceList) {
  run(capture->refreshDevices());
  EXPECT_EQ(capture->selectedDeviceId(), "android:emulator-5554");
  std::ofstream(bin / "devices") << "List of devices attached\nA1 device\nemulator-5554 device\n";
  run(capture->refreshDevices());
  EXPECT_EQ(capture->selectedDeviceId(), "android:emulator-5554");
  std::ofstream(bin / "devices") << "List of devices attached\nB2 device\n";
  run(capture->refreshDevices());
  EXPECT_EQ(capture->selectedDeviceId(), "android:B2");
  std::ofstream(bin / "devices") << "List of devices attached\n";
  run(capture->refreshDevices());
  EXPECT_EQ(capture->selectedDeviceId(), std::nullopt);
  run(capture->capture(ScreenKind::phone, root.string()));
  EXPECT_EQ(capture->error(), "찍을 기기를 골라 주세요.");
}

TEST_F(StoreScreenshotsCaptureTest, SavesNumberedFilesOnceEach) {
  run(capture->refreshDevices());
  put("store-assets/screens/03_phone_home.png", "x");
  put("store-assets/screens/01_tablet_a.PNG", "x");
  // Two quick presses: the second is ignored while the first runs.
  loop.spawn(capture->capture(ScreenKind::phone, root.string()), "test");
  loop.spawn(capture->capture(ScreenKind::phone, root.string()), "test");
  loop.run();
  EXPECT_EQ(capture->error(), std::nullopt);
  EXPECT_EQ(capture->captures(), (Names{"01_tablet_a.PNG", "03_phone_home.png", "04_phone_store.png"}));
  EXPECT_EQ(get("store-assets/screens/04_phone_store.png"), std::string("\x89PNG\r\n\x1a\nDATA", 12));
  EXPECT_FALSE(capture->capturing());

  // Not a PNG: nothing is written.
  std::ofstream(bin / "screen", std::ios::binary) << "\xFF\xD8\xFF\xE0JFIF";
  run(capture->capture(ScreenKind::phone, root.string()));
  EXPECT_EQ(capture->error(), "화면을 찍지 못했어요. 기기가 PNG 이미지를 보내지 않았어요.");
  EXPECT_EQ(capture->captures().size(), 3u);
}

TEST_F(StoreScreenshotsCaptureTest, AssetsFolderThatIsAFile) {
  run(capture->refreshDevices());
  put("store-assets", "not a folder");
  run(capture->capture(ScreenKind::tablet, root.string()));
  EXPECT_EQ(capture->error(), (root / "store-assets").string() + " 가 폴더가 아니에요.");
  EXPECT_EQ(get("store-assets"), "not a folder");
  EXPECT_FALSE(capture->capturing());
}

TEST_F(StoreScreenshotsCaptureTest, SimulatorStatusBarIsFixedOnceUntilFinished) {
  std::ofstream(bin / "simulators")
      << R"({"devices":{"com.apple.CoreSimulator.SimRuntime.iOS-17-5":[{"udid":"U1","state":"Booted","name":"iPhone"}]}})";
  run(capture->refreshDevices());
  ASSERT_EQ(capture->selectedDeviceId(), "ios:U1");
  run(capture->capture(ScreenKind::phone, root.string()));
  run(capture->capture(ScreenKind::phone, root.string()));
  EXPECT_TRUE(capture->statusBarOverridden());
  EXPECT_EQ(capture->captures(), (Names{"01_phone_store.png", "02_phone_store.png"}));
  const auto overrides = [&] {
    const auto calls = xcrunCalls();
    return std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.find("override") != std::string::npos; });
  };
  EXPECT_EQ(overrides(), 1);
  run(capture->finish());
  EXPECT_FALSE(capture->statusBarOverridden());
  EXPECT_EQ(xcrunCalls().back(), "simctl status_bar U1 clear");

  std::ofstream(bin / "status-fails") << "";
  run(capture->capture(ScreenKind::phone, root.string()));
  EXPECT_EQ(overrides(), 2);
  EXPECT_EQ(capture->notice(), "상태바를 9:41 로 맞추지 못해 보이는 그대로 찍었어요.");
  EXPECT_EQ(capture->captures().size(), 3u);
}

}  // namespace store_screenshots_capture_test
}  // namespace tarvik
