#pragma once

#include "app/store_screenshots/store_screenshots_capture.hpp"
#include "app/store_screenshots/store_screenshots_draft.hpp"
#include "app/store_screenshots/store_screenshots_run.hpp"
#include "app/store_screenshots/store_screenshots_setup.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/task_set.hpp"

#include <functional>
#include <memory>

namespace tarvik {

class ProcessLauncher;

/// The one state holder of the store-screenshots workflow: the user's draft and the
/// setup, capture and run, each made on first access and closed with the controller.
class StoreScreenshotsController {
 public:
  /// What the parts need besides the launcher.
  struct Options {
    boost::asio::any_io_executor executor;
    platform::Clock* clock = nullptr;
    AgentSettingsStore* agentSettings = nullptr;
    TrustLookup trustOf{};
    /// The launcher of one run session, bound to its proxy (contained by the user's settings).
    BuilderSandbox::LauncherFactory runLauncher{};
    /// The capture's device tools; plain ones when absent.
    StoreScreenshotsCapture::ToolsFactory captureTools{};
  };

  /// `launcher` is the application's plain launcher and must outlive the controller.
  StoreScreenshotsController(ProcessLauncher& launcher, Options options);
  ~StoreScreenshotsController();

  StoreScreenshotsSetup& setup();
  StoreScreenshotsCapture& capture();
  StoreScreenshotsRun& run();
  bool hasSetup() const { return setup_ != nullptr; }
  bool hasCapture() const { return capture_ != nullptr; }
  bool hasRun() const { return run_ != nullptr; }

  engine::ValueNotifier<StoreScreenshotsDraft>& draft() { return draft_; }
  ProcessLauncher& launcher() { return launcher_; }
  const boost::asio::any_io_executor& executor() const { return options_.executor; }
  /// Starts an operation a view asked for (a capture, a device refresh, a run's start or
  /// stop). The controller owns it: `close` ends what still runs once the parts are
  /// closed, and destroying the controller cancels it.
  void start(awaitable<void> operation) { operations_.spawn(std::move(operation)); }
  StoreScreenshotsDraft updateDraft(const std::function<StoreScreenshotsDraft(const StoreScreenshotsDraft&)>& change);

  /// Closes the setup, the capture and the run that were made, in that order, then ends
  /// the operations views started.
  awaitable<void> close();

 private:
  ProcessLauncher& launcher_;
  Options options_;
  engine::ValueNotifier<StoreScreenshotsDraft> draft_{StoreScreenshotsDraft()};
  // Before the parts: the closes their ends leave run here, each to its end.
  platform::TaskSet endings_;
  std::unique_ptr<StoreScreenshotsSetup> setup_;
  std::unique_ptr<StoreScreenshotsCapture> capture_;
  std::unique_ptr<StoreScreenshotsRun> run_;
  // Last, so the operations are cancelled before the parts they run on go.
  platform::TaskSet operations_;
};

}  // namespace tarvik
