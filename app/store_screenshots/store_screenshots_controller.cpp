#include "app/store_screenshots/store_screenshots_controller.hpp"

#include "app/toolchain/process_launcher.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"

namespace tarvik {

StoreScreenshotsController::StoreScreenshotsController(ProcessLauncher& launcher, Options options)
    : launcher_(launcher),
      options_(std::move(options)),
      endings_(options_.executor, "store.controller"),
      operations_(options_.executor, "store.controller") {
  if (!options_.clock) throw platform::ArgumentError("clock", "must be given");
}

StoreScreenshotsController::~StoreScreenshotsController() = default;

StoreScreenshotsSetup& StoreScreenshotsController::setup() {
  if (!setup_) {
    setup_ = std::make_unique<StoreScreenshotsSetup>(
        StoreScreenshotsSetup::Options{.executor = options_.executor,
                                       .clock = options_.clock,
                                       .launcher = [this]() -> ProcessLauncher& { return launcher_; },
                                       .agentSettings = options_.agentSettings,
                                       .endings = &endings_});
  }
  return *setup_;
}

StoreScreenshotsCapture& StoreScreenshotsController::capture() {
  if (!capture_) {
    capture_ = std::make_unique<StoreScreenshotsCapture>(
        StoreScreenshotsCapture::Options{.clock = options_.clock,
                                         .launcher = [this]() -> ProcessLauncher& { return launcher_; },
                                         .tools = options_.captureTools});
  }
  return *capture_;
}

StoreScreenshotsRun& StoreScreenshotsController::run() {
  if (!run_) {
    run_ = std::make_unique<StoreScreenshotsRun>(StoreScreenshotsRun::Options{.executor = options_.executor,
                                                                              .clock = options_.clock,
                                                                              .trustOf = options_.trustOf,
                                                                              .resolver = {},
                                                                              .makeLauncher = options_.runLauncher,
                                                                              .startProxy = {},
                                                                              .endings = &endings_});
  }
  return *run_;
}

StoreScreenshotsDraft StoreScreenshotsController::updateDraft(
    const std::function<StoreScreenshotsDraft(const StoreScreenshotsDraft&)>& change) {
  auto next = change(draft_.value());
  draft_.setValue(next);
  return next;
}

awaitable<void> StoreScreenshotsController::close() {
  if (setup_) {
    try {
      co_await setup_->close();
    } catch (const std::exception&) {
      platform::ignoreFailure("tarvik.store_screenshots", "each part closes whatever the one before said");
    }
  }
  if (capture_) {
    try {
      co_await capture_->close();
    } catch (const std::exception&) {
      platform::ignoreFailure("tarvik.store_screenshots", "each part closes whatever the one before said");
    }
  }
  if (run_) {
    try {
      co_await run_->close();
    } catch (const std::exception&) {
      platform::ignoreFailure("tarvik.store_screenshots", "each part closes whatever the one before said");
    }
  }
  operations_.cancelAll();
  co_await operations_.drain();
}

}  // namespace tarvik
