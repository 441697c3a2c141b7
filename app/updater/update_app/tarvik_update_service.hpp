#pragma once

#include "app/updater/ferrow/ferrow_controller.hpp"
#include "app/updater/update_app/tarvik_update_config.hpp"
#include "app/updater/update_app/tarvik_update_session.hpp"
#include "platform/async/shared_result.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik::platform {
class PreferencesStore;
}

namespace tarvik {

class UpdateRecoveryStore;

/// What the service needs from the application to make its controller.
struct TarvikUpdateServiceDependencies {
  boost::asio::any_io_executor executor;
  /// The native side of the updater channel.
  FerrowPlatform* platform = nullptr;
  /// Where the pending-install marker is kept.
  platform::PreferencesStore* preferences = nullptr;
  UpdateClientEnvironment clientEnvironment;
  ExternalUrlLauncher externalUrlLauncher;
  std::function<Microseconds()> now;
};

/// The application's facade to the updater: opens the one update session of the
/// process (shared by the start-up recovery and every opening of the update dialog),
/// runs the recovery at launch and labels the running version.
class TarvikUpdateService {
 public:
  using VersionSource = std::function<awaitable<std::optional<DesktopVersionInfo>>()>;
  /// Runs the relaunch action after whatever must happen first, completing with it.
  using RestartHook = UpdateRelaunchCallback;

  static constexpr std::string_view kConfigurationUnreadable = "업데이트 설정을 읽지 못했습니다: ";

  /// Without `versionSource` the running version is read from the native side.
  TarvikUpdateService(TarvikUpdateConfig config, DesktopPlatform platform, TarvikUpdateServiceDependencies dependencies,
                      VersionSource versionSource = {});
  ~TarvikUpdateService();

  const TarvikUpdateConfig& config() const { return config_; }
  /// Opens an address outside the application (the update dialog's download page).
  const ExternalUrlLauncher& externalUrlLauncher() const { return dependencies_.externalUrlLauncher; }

  /// The session, opened by the first call; never fails.
  awaitable<std::shared_ptr<TarvikUpdateSession>> openSession();
  /// Opens the session and settles a pending install; never fails.
  awaitable<void> recoverOnLaunch();
  /// "1.4.0 (빌드 57)", or the version alone; none when the version is unknown.
  awaitable<std::optional<std::string>> currentVersionLabel();

  /// Read at the moment of the relaunch, so it may be set before or after the session opens.
  void setRestartHook(RestartHook hook) { restartHook_ = std::move(hook); }

 private:
  awaitable<std::shared_ptr<TarvikUpdateSession>> makeSession();
  awaitable<void> relaunch(std::function<awaitable<void>()> action);

  TarvikUpdateConfig config_;
  DesktopPlatform platform_;
  TarvikUpdateServiceDependencies dependencies_;
  VersionSource versionSource_;
  RestartHook restartHook_;
  std::unique_ptr<UpdateRecoveryStore> recoveryStore_;
  std::optional<platform::SharedResult<std::shared_ptr<TarvikUpdateSession>>> session_;
};

}  // namespace tarvik
