#include "app/store_screenshots/simulator_tools.hpp"

#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/clock.hpp"
#include "platform/base/errors.hpp"

#include <fstream>

namespace tarvik {
namespace simulator_tools_test {

namespace fs = std::filesystem;

TEST(SimulatorDevice, AdbListing) {
  const auto listing =
      "List of devices attached\n"
      "\n"
      "emulator-5554          device product:sdk_gphone64 model:sdk_gphone64_x86_64 device:emu64xa transport_id:1\n"
      "R58M12ABCDE            unauthorized usb:1-1 transport_id:2\n"
      "0123456789ABCDEF       offline\n"
      "192.168.0.7:5555\tdevice usb:2-1 transport_id:3\r\n"
      "lonely\n";
  const auto devices = androidDevicesFromAdbDevices(listing);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0], (AndroidDevice{"emulator-5554", "sdk gphone64 x86 64"}));
  EXPECT_EQ(simulatorDeviceLabel(devices[0]), "sdk gphone64 x86 64 · Android");
  EXPECT_EQ(simulatorDeviceLabel(devices[1]), "Android · 192.168.0.7:5555");
  EXPECT_EQ(simulatorDeviceId(devices[1]), "android:192.168.0.7:5555");
  EXPECT_TRUE(androidDevicesFromAdbDevices("List of devices attached\n\n").empty());
}

TEST(SimulatorDevice, SimctlListing) {
  const auto json = R"({"devices":{
    "com.apple.CoreSimulator.SimRuntime.watchOS-10-5":[{"udid":"W","state":"Booted","name":"Watch"}],
    "com.apple.CoreSimulator.SimRuntime.iOS-17-5":[
      {"udid":"A","state":"Booted","name":"iPhone 15"},
      {"udid":"B","state":"Shutdown","name":"iPhone 14"},
      {"udid":"C","state":"Booted"}, 7],
    "com.apple.CoreSimulator.SimRuntime.iOS-18":{"udid":"D"}}})";
  const auto simulators = iosSimulatorsFromSimctlJson(json);
  ASSERT_EQ(simulators.size(), 2u);
  EXPECT_EQ(simulators[0], (IosSimulator{"A", "iPhone 15", "iOS 17.5"}));
  EXPECT_EQ(simulators[1].name, "iOS 시뮬레이터");
  EXPECT_EQ(simulatorDeviceLabel(simulators[0]), "iPhone 15 · iOS 17.5");
  EXPECT_EQ(simulatorDeviceId(simulators[0]), "ios:A");
  for (const auto* bad : {"[]", R"({"devices":[]})", "{"}) {
    EXPECT_THROW(iosSimulatorsFromSimctlJson(bad), platform::FormatError) << bad;
  }
}

/// Fake `adb` and `xcrun` on the launcher's PATH.
class SimulatorToolsTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    bin = base / "bin";
    fs::create_directories(bin);
    clock = std::make_unique<platform::SystemClock>(loop.context());
    launcher = std::make_unique<ToolchainProcessLauncher>(
        loop.executor(), ToolchainProcessLauncher::Options{
                             .parentEnvironment = EnvironmentMap{{"PATH", bin.string() + ":/usr/bin:/bin"}}});
  }
  void TearDown() override {
    launcher.reset();
    loop.run();
    TempWorkspace::TearDown();
  }
  void tool(const fs::path& path, const std::string& script) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
    fs::permissions(path, fs::perms::owner_all);
  }
  SimulatorTools tools(SimulatorTools::Options options = {}) {
    if (!options.environment) options.environment = EnvironmentMap{};
    return SimulatorTools(CliRunner(*launcher, *clock, options.platform), std::move(options));
  }
  std::string formatErrorOf(SimulatorTools& t, const SimulatorDevice& device) {
    try {
      run(t.screenshot(device));
    } catch (const platform::FormatError& error) {
      return error.message();
    }
    return "<passed>";
  }

  fs::path bin;
  std::unique_ptr<platform::SystemClock> clock;
  std::unique_ptr<ToolchainProcessLauncher> launcher;
};

TEST_F(SimulatorToolsTest, ListsAndroidDevicesAndNoIosOffMac) {
  auto none = tools();
  const auto empty = run(none.devices());
  EXPECT_TRUE(empty.devices.empty());
  EXPECT_TRUE(empty.problems.empty());

  tool(bin / "xcrun", "echo called >> \"$(dirname \"$0\")/xcrun-calls\"; exit 1");
  tool(bin / "adb", R"(test "$1 $2" = "devices -l" || exit 9
printf 'List of devices attached\nemulator-5554 device model:Pixel_8\n')");
  auto t = tools();
  const auto list = run(t.devices());
  ASSERT_EQ(list.devices.size(), 1u);
  EXPECT_EQ(simulatorDeviceLabel(list.devices[0]), "Pixel 8 · Android");
  EXPECT_TRUE(list.problems.empty());
  EXPECT_FALSE(fs::exists(bin / "xcrun-calls"));

  tool(bin / "adb", "echo 'adb: daemon not running\nmore' >&2; exit 1");
  auto failing = tools();
  EXPECT_EQ(run(failing.devices()).problems, std::vector<std::string>{"Android 기기 목록을 읽지 못했어요. adb: daemon not running"});

  auto mac = tools({.isMacOS = true});
  EXPECT_EQ(run(mac.devices()).problems.front(), "iOS 시뮬레이터 목록을 읽지 못했어요. ");
}

TEST_F(SimulatorToolsTest, FindsAdbInTheSdkFolders) {
  const auto sdk = base / "sdk";
  const auto home = base / "home";
  tool(home / "Android" / "Sdk" / "platform-tools" / "adb", "exit 0");
  // ANDROID_HOME without adb: the next candidate is tried.
  auto t = tools({.environment = EnvironmentMap{{"ANDROID_HOME", sdk.string()}, {"HOME", home.string()}}});
  EXPECT_EQ(run(t.adbPath()), (home / "Android" / "Sdk" / "platform-tools" / "adb").string());

  std::vector<std::string> asked;
  auto windows = tools({.platform = DesktopPlatform::windows,
                        .environment = EnvironmentMap{{"USERPROFILE", "C:\\Users\\kim"}, {"LOCALAPPDATA", "C:\\L"}},
                        .fileExists = [&](const std::string& path) {
                          asked.push_back(path);
                          return path == "C:\\L\\Android\\Sdk\\platform-tools\\adb.exe";
                        }});
  EXPECT_EQ(windows.sdkAdb(), "C:\\L\\Android\\Sdk\\platform-tools\\adb.exe");
  EXPECT_EQ(asked, (std::vector<std::string>{"C:\\Users\\kim\\Library\\Android\\sdk\\platform-tools\\adb.exe",
                                             "C:\\Users\\kim\\Android\\Sdk\\platform-tools\\adb.exe",
                                             "C:\\L\\Android\\Sdk\\platform-tools\\adb.exe"}));
  EXPECT_EQ(tools().sdkAdb(), std::nullopt);
}

TEST_F(SimulatorToolsTest, ScreenshotsMustBePng) {
  const AndroidDevice device{"emulator-5554", "Pixel"};
  auto t = tools();
  tool(bin / "adb", R"(test "$*" = "-s emulator-5554 exec-out screencap -p" || exit 9
printf '\211PNG\r\n\032\nIHDR')");
  EXPECT_EQ(run(t.screenshot(device)), std::string("\x89PNG\r\n\x1a\nIHDR"));
  tool(bin / "adb", R"(printf '\211PNG\r\n\032')");
  EXPECT_EQ(formatErrorOf(t, device), "기기가 PNG 이미지를 보내지 않았어요.");
  tool(bin / "adb", R"(printf '\377\330\377\340JFIF')");
  EXPECT_EQ(formatErrorOf(t, device), "기기가 PNG 이미지를 보내지 않았어요.");
  tool(bin / "adb", "echo 'error: device offline' >&2; exit 1");
  EXPECT_THROW(run(t.screenshot(device)), CliProcessException);

  tool(bin / "xcrun", R"(test "$3" = UDID || exit 3; echo "$*" > "$(dirname "$0")/xcrun-args")");
  run(t.overrideStatusBar(IosSimulator{"UDID", "iPhone", "iOS 17"}));
  std::ifstream in(bin / "xcrun-args");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "simctl status_bar UDID override --time 9:41 --batteryState charged --batteryLevel 100 "
                  "--cellularBars 4 --wifiBars 3");
  tool(bin / "xcrun", "echo 'Invalid device' >&2; exit 2");
  try {
    run(t.overrideStatusBar(IosSimulator{"UDID", "iPhone", "iOS 17"}));
    ADD_FAILURE() << "passed";
  } catch (const CliProcessException& error) {
    EXPECT_STREQ(error.what(), "Invalid device");
  }
}

}  // namespace simulator_tools_test
}  // namespace tarvik
