#pragma once

#include "app/store_screenshots/cli_runner.hpp"
#include "app/toolchain/process_launch_request.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvik {

/// A booted iOS simulator.
struct IosSimulator {
  std::string udid;
  std::string name;
  std::string runtime;
  bool operator==(const IosSimulator&) const = default;
};

/// An Android device or emulator that adb lists as ready.
struct AndroidDevice {
  std::string serial;
  std::string model;
  bool operator==(const AndroidDevice&) const = default;
};

/// A device whose screen can be captured.
using SimulatorDevice = std::variant<IosSimulator, AndroidDevice>;

/// Unique among listed devices: "ios:" and the udid, or "android:" and the serial.
std::string simulatorDeviceId(const SimulatorDevice& device);
std::string simulatorDeviceLabel(const SimulatorDevice& device);
/// Booted iPhone and iPad simulators from `simctl list devices booted -j`; throws
/// `FormatError` for output that is not the expected JSON.
std::vector<IosSimulator> iosSimulatorsFromSimctlJson(std::string_view text);
/// Ready devices from `adb devices -l`; never fails.
std::vector<AndroidDevice> androidDevicesFromAdbDevices(std::string_view text);

struct SimulatorDeviceList {
  std::vector<SimulatorDevice> devices;
  /// Why a listing failed, as the user reads it.
  std::vector<std::string> problems;
};

/// Finds capturable devices (iOS simulators only on a macOS host, Android through adb),
/// takes their screenshots and fixes a simulator's status bar.
class SimulatorTools {
 public:
  struct Options {
    bool isMacOS = false;
    DesktopPlatform platform = DesktopPlatform::linuxDesktop;
    /// Where the Android SDK is looked for; our own environment when absent.
    std::optional<EnvironmentMap> environment{};
    /// A plain file test when absent.
    std::function<bool(const std::string&)> fileExists{};
  };

  explicit SimulatorTools(CliRunner runner) : SimulatorTools(std::move(runner), Options{}) {}
  SimulatorTools(CliRunner runner, Options options);

  awaitable<SimulatorDeviceList> devices();
  /// Where adb is: the search path, then the usual SDK folders. Remembered once found.
  awaitable<std::optional<std::string>> adbPath();
  /// The PNG bytes of the device's screen; throws `FormatError` when it sends anything else.
  awaitable<std::string> screenshot(const SimulatorDevice& device);
  awaitable<void> overrideStatusBar(const IosSimulator& simulator);
  /// Runs `xcrun` with `arguments`; a non-zero exit throws `CliProcessException`.
  awaitable<void> succeed(std::vector<std::string> arguments);
  /// The adb of the first usual SDK folder that has one.
  std::optional<std::string> sdkAdb() const;

 private:
  std::optional<std::string> variable(std::string_view name) const;

  CliRunner runner_;
  Options options_;
  std::optional<std::string> adbPath_;
};

}  // namespace tarvik
