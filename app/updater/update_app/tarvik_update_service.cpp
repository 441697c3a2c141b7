#include "app/updater/update_app/tarvik_update_service.hpp"

#include "app/updater/update_app/preferences_update_recovery_store.hpp"
#include "app/updater/update_app/update_failure_text.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"

namespace tarvik {

TarvikUpdateService::TarvikUpdateService(TarvikUpdateConfig config, DesktopPlatform platform,
                                         TarvikUpdateServiceDependencies dependencies, VersionSource versionSource)
    : config_(std::move(config)),
      platform_(platform),
      dependencies_(std::move(dependencies)),
      versionSource_(std::move(versionSource)) {
  if (!versionSource_) {
    versionSource_ = [native = dependencies_.platform]() -> awaitable<std::optional<DesktopVersionInfo>> {
      if (native == nullptr) co_return std::nullopt;
      co_return co_await currentVersionInfo(*native);
    };
  }
}

TarvikUpdateService::~TarvikUpdateService() = default;

awaitable<std::shared_ptr<TarvikUpdateSession>> TarvikUpdateService::openSession() {
  if (!session_) session_ = platform::SharedResult<std::shared_ptr<TarvikUpdateSession>>::start(dependencies_.executor, makeSession());
  const auto session = *session_;
  co_return co_await session.get();
}

awaitable<std::shared_ptr<TarvikUpdateSession>> TarvikUpdateService::makeSession() {
  const auto missing = config_.missingOn(platform_);
  if (!missing.empty()) co_return std::make_shared<StaticUpdateSession>(TarvikUpdateNotConfigured{missing});
  try {
    if (dependencies_.preferences == nullptr) throw platform::StateError("No preferences store for the recovery marker.");
    recoveryStore_ = std::make_unique<PreferencesUpdateRecoveryStore>(*dependencies_.preferences);
    FerrowControllerServices services;
    services.platform = dependencies_.platform;
    services.recoveryStore = recoveryStore_.get();
    services.clientEnvironment = dependencies_.clientEnvironment;
    services.clientEnvironment.platformName = std::string(updatePlatformName(platform_));
    services.releasePublicKeys = config_.releasePublicKeys;
    services.externalUrlLauncher = dependencies_.externalUrlLauncher;
    services.now = dependencies_.now;
    auto controller = std::make_shared<FerrowController>(config_.feedUri(), *config_.packageIdOn(platform_),
                                                         std::move(services));
    UpdateRelaunchCallback relaunchCallback = [this](std::function<awaitable<void>()> action) {
      return relaunch(std::move(action));
    };
    co_return std::make_shared<FerrowUpdateSession>(dependencies_.executor, std::move(controller),
                                                    std::move(relaunchCallback));
  } catch (const std::exception&) {
    co_return std::make_shared<StaticUpdateSession>(TarvikUpdateFailed{
        std::string(kConfigurationUnreadable) +
            updateFailureText(UpdateOperation::configuration, std::current_exception()),
        false, false});
  }
}

awaitable<void> TarvikUpdateService::relaunch(std::function<awaitable<void>()> action) {
  if (!restartHook_) {
    co_await action();
    co_return;
  }
  const auto hook = restartHook_;
  auto pending = hook(std::move(action));
  co_await std::move(pending);
}

awaitable<void> TarvikUpdateService::recoverOnLaunch() {
  try {
    const auto session = co_await openSession();
    co_await session->recoverPendingInstall();
  } catch (const std::exception&) {
    platform::ignoreFailure("tarvik.update",
                            "the entry point never hears of recovery failures; the session shows them");
  }
}

awaitable<std::optional<std::string>> TarvikUpdateService::currentVersionLabel() {
  std::optional<DesktopVersionInfo> version;
  try {
    version = co_await versionSource_();
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  if (!version) co_return std::nullopt;
  std::optional<std::string> label = version->normalizedVersion ? version->normalizedVersion : version->versionName;
  if (!label || label->empty()) co_return std::nullopt;
  if (version->buildNumber) *label += " (빌드 " + std::to_string(*version->buildNumber) + ")";
  co_return label;
}

}  // namespace tarvik
