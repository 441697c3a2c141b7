#include "app/updater/update_app/tarvik_update_session.hpp"

#include "app/updater/ferrow/ferrow_controller.hpp"
#include "app/updater/update_app/update_failure_text.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"

#include <algorithm>

namespace tarvik {

std::optional<double> TarvikUpdateDownloading::fraction() const {
  if (total <= 0) return std::nullopt;
  return std::clamp(static_cast<double>(received) / static_cast<double>(total), 0.0, 1.0);
}

namespace {

TarvikUpdateFailed sessionFailure(UpdateOperation operation, const std::exception_ptr& error) {
  return TarvikUpdateFailed{updateFailureText(operation, error), false, true};
}

}  // namespace

std::optional<TarvikUpdateStatus> tarvikUpdateStatusOfState(const UpdateState& state) {
  // The controller's own failures come from a download, a hand-off or a recovery; the
  // install and the recovery set their own status right after this one.
  if (const auto* failed = std::get_if<UpdateFailed>(&state)) {
    return sessionFailure(UpdateOperation::download, failed->error);
  }
  if (std::holds_alternative<UpdateInstalling>(state)) return TarvikUpdateInstalling{};
  if (const auto* ready = std::get_if<UpdateReadyToInstall>(&state)) return TarvikUpdateReady{ready->mandatory};
  if (const auto* downloading = std::get_if<UpdateDownloading>(&state)) {
    return TarvikUpdateDownloading{downloading->receivedBytes, downloading->totalBytes};
  }
  if (std::holds_alternative<UpdateChecking>(state)) return TarvikUpdateChecking{};
  return std::nullopt;
}

TarvikUpdateStatus tarvikUpdateStatusOfCheck(const ManualUpdateCheckResult& result) {
  if (const auto* failed = std::get_if<ManualUpdateCheckFailed>(&result)) {
    return sessionFailure(UpdateOperation::check, failed->error);
  }
  if (const auto* blocked = std::get_if<ManualUpdateCheckBlockedBySupportPolicy>(&result)) {
    return TarvikUpdateBlocked{blocked->descriptor.version};
  }
  if (const auto* fresh = std::get_if<ManualUpdateCheckFreshInstallRequired>(&result)) {
    return TarvikUpdateFreshInstall{fresh->descriptor.version};
  }
  if (const auto* available = std::get_if<ManualUpdateCheckAvailable>(&result)) {
    return TarvikUpdateAvailable{available->descriptor.version, available->descriptor.buildNumber, available->mandatory};
  }
  return TarvikUpdateUpToDate{};
}

awaitable<void> StaticUpdateSession::check() { co_return; }
awaitable<void> StaticUpdateSession::download() { co_return; }
awaitable<void> StaticUpdateSession::install() { co_return; }
awaitable<void> StaticUpdateSession::openFreshInstall() { co_return; }
awaitable<void> StaticUpdateSession::recoverPendingInstall() { co_return; }

void TarvikUpdateSession::start(const boost::asio::any_io_executor& executor, awaitable<void> operation) {
  if (!started_) started_.emplace(executor, "tarvik.updater");
  started_->spawn(std::move(operation));
}

FerrowUpdateSession::FerrowUpdateSession(boost::asio::any_io_executor executor,
                                         std::shared_ptr<FerrowController> controller, UpdateRelaunchCallback relaunch)
    : executor_(std::move(executor)),
      controller_(std::move(controller)),
      relaunch_(std::move(relaunch)),
      operations_(executor_, "tarvik.updater") {
  subscription_ = controller_->addListener([this] {
    if (auto status = tarvikUpdateStatusOfState(controller_->state())) set(std::move(*status));
  });
}

FerrowUpdateSession::~FerrowUpdateSession() { subscription_.cancel(); }

void FerrowUpdateSession::set(TarvikUpdateStatus status) {
  status_ = std::move(status);
  notifyListeners();
}

awaitable<void> FerrowUpdateSession::once(const std::string& name, Operation operation) {
  platform::SharedResult<void> result;
  if (const auto running = inFlight_.find(name); running != inFlight_.end()) {
    result = running->second;
  } else {
    // Registered before it starts: the operation may run to its end at once.
    inFlight_.emplace(name, result);
    operations_.spawn(runNamed(name, operation, result));
  }
  co_await result.get();
}

awaitable<void> FerrowUpdateSession::runNamed(std::string name, Operation operation, platform::SharedResult<void> result) {
  const auto weak = weak_.weak();
  std::exception_ptr failure;
  try {
    co_await (this->*operation)();
  } catch (...) {
    failure = std::current_exception();
  }
  if (weak) inFlight_.erase(name);
  if (failure) {
    result.fail(failure);
  } else {
    result.set();
  }
}

awaitable<void> FerrowUpdateSession::check() { co_await once("check", &FerrowUpdateSession::runCheck); }
awaitable<void> FerrowUpdateSession::download() { co_await once("download", &FerrowUpdateSession::runDownload); }
awaitable<void> FerrowUpdateSession::install() { co_await once("install", &FerrowUpdateSession::runInstall); }

awaitable<void> FerrowUpdateSession::runCheck() {
  if (recovery_) co_await recovery_->get();
  if (std::holds_alternative<TarvikUpdateInstalling>(status_) || std::holds_alternative<TarvikUpdateReady>(status_) ||
      std::holds_alternative<TarvikUpdateDownloading>(status_)) {
    co_return;
  }
  if (recoveryFailureShown_ && std::holds_alternative<TarvikUpdateFailed>(status_)) {
    // The first check after a failed recovery leaves that failure on screen.
    recoveryFailureShown_ = false;
    co_return;
  }
  set(TarvikUpdateChecking{});
  std::optional<ManualUpdateCheckResult> result;
  std::exception_ptr failure;
  const auto weak = weak_.weak();
  try {
    result = co_await controller_->checkForUpdates();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!weak) co_return;
  set(failure ? TarvikUpdateStatus(sessionFailure(UpdateOperation::check, failure))
              : tarvikUpdateStatusOfCheck(*result));
}

awaitable<void> FerrowUpdateSession::runDownload() {
  const auto weak = weak_.weak();
  std::exception_ptr failure;
  try {
    co_await controller_->downloadUpdate();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && weak) set(sessionFailure(UpdateOperation::download, failure));
}

awaitable<void> FerrowUpdateSession::runInstall() {
  set(TarvikUpdateInstalling{});
  std::function<awaitable<void>()> action = [controller = controller_]() { return controller->restartApp(); };
  const auto weak = weak_.weak();
  std::exception_ptr failure;
  try {
    auto pending = relaunch_(std::move(action));
    co_await std::move(pending);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && weak) set(sessionFailure(UpdateOperation::install, failure));
}

awaitable<void> FerrowUpdateSession::openFreshInstall() {
  std::exception_ptr failure;
  try {
    co_await controller_->openFreshInstallDownload();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) set(sessionFailure(UpdateOperation::openFreshInstall, failure));
}

awaitable<void> FerrowUpdateSession::recoverPendingInstall() {
  if (!recovery_) recovery_ = platform::SharedResult<void>::start(executor_, runRecover());
  const auto recovery = *recovery_;
  co_await recovery.get();
}

void FerrowUpdateSession::showRecoveryFailure(std::string message) {
  recoveryFailureShown_ = true;
  set(TarvikUpdateFailed{std::move(message), true, true});
}

awaitable<void> FerrowUpdateSession::runRecover() {
  std::exception_ptr failure;
  try {
    co_await controller_->recoverPendingInstall();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    showRecoveryFailure(updateFailureText(UpdateOperation::recovery, failure));
    co_return;
  }
  if (const auto* failed = std::get_if<UpdateFailed>(&controller_->state())) {
    showRecoveryFailure(updateFailureText(UpdateOperation::recovery, failed->error));
  } else if (std::holds_alternative<UpdateInstalling>(controller_->state())) {
    set(TarvikUpdateInstalling{});
  }
}

}  // namespace tarvik
