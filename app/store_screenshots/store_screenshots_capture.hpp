#pragma once

#include "app/store_screenshots/simulator_tools.hpp"
#include "app/store_screenshots/store_screenshots_draft.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

class ProcessLauncher;

/// A capture's file name: order, kind word, a description, ".png" ("04_phone_store.png").
struct ScreenFileName {
  int order = 0;
  ScreenKind kind = ScreenKind::phone;

  static std::optional<ScreenFileName> tryParse(std::string_view name);
  /// The name after the highest order of `kind` among `names`, numbered per kind.
  static std::string next(const std::vector<std::string>& names, ScreenKind kind);

  bool operator==(const ScreenFileName&) const = default;
};

/// The devices whose screens can be captured, the selected one, and the captures saved as
/// numbered files in the project's "store-assets/screens".
class StoreScreenshotsCapture final : public engine::ChangeNotifier {
 public:
  static constexpr std::string_view kScreensFolder = "store-assets/screens";

  using ToolsFactory = std::function<std::unique_ptr<SimulatorTools>(CliRunner)>;

  struct Options {
    platform::Clock* clock = nullptr;
    std::function<ProcessLauncher&()> launcher{};
    /// Plain `SimulatorTools` (no iOS off a macOS host) when absent.
    ToolsFactory tools{};
  };

  explicit StoreScreenshotsCapture(Options options);
  ~StoreScreenshotsCapture() override;

  awaitable<void> refreshDevices();
  std::string selectDevice(const SimulatorDevice& device);
  std::optional<SimulatorDevice> selectedDevice() const;
  awaitable<void> capture(ScreenKind kind, std::string workspacePath);
  void refreshCaptures(const std::string& workspacePath);
  /// Restores every status bar that a capture fixed.
  awaitable<void> finish();
  awaitable<void> close();

  const std::vector<SimulatorDevice>& devices() const { return devices_; }
  const std::vector<std::string>& problems() const { return problems_; }
  bool loadingDevices() const { return loadingDevices_; }
  const std::optional<std::string>& selectedDeviceId() const { return selectedDeviceId_; }
  const std::vector<std::string>& captures() const { return captures_; }
  bool capturing() const { return capturing_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::optional<std::string>& notice() const { return notice_; }
  bool statusBarOverridden() const { return statusBarOverridden_; }

 private:
  SimulatorTools& tools();

  Options options_;
  std::unique_ptr<SimulatorTools> tools_;
  std::vector<SimulatorDevice> devices_;
  std::vector<std::string> problems_;
  bool loadingDevices_ = false;
  std::optional<std::string> selectedDeviceId_;
  std::vector<std::string> captures_;
  bool capturing_ = false;
  std::optional<std::string> error_;
  std::optional<std::string> notice_;
  bool statusBarOverridden_ = false;
  std::map<std::string, IosSimulator> overridden_;
  bool closed_ = false;
  platform::WeakPtrFactory<StoreScreenshotsCapture> weak_{this};
};

}  // namespace tarvik
