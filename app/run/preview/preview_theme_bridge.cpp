#include "app/run/preview/preview_theme_bridge.hpp"

#include "app/run/preview/preview_page_scripts.hpp"
#include "platform/base/ignore_failure.hpp"

#include "platform/async/awaitable.hpp"
#include "platform/async/task_set.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace tarvik {

namespace {
constexpr std::chrono::milliseconds kThemeBridgeFirstRetry{500};
constexpr std::chrono::milliseconds kThemeBridgeLongestRetry{4000};
}  // namespace

struct PreviewThemeBridge::Sync {
  PreviewScriptRunner runScript;
  platform::Clock* clock = nullptr;
  boost::asio::any_io_executor executor;
  std::optional<CoreThemeData> theme;
  std::function<void(bool)> onSupport;
  bool current = true;
  std::optional<bool> reported;
  platform::Duration retryDelay = kThemeBridgeFirstRetry;
  platform::Subscription retry;
  /// The attempts. Each holds this state, so a script already sent runs to its end after the
  /// synchronisation was cancelled, and its answer is dropped.
  std::optional<platform::TaskSet> attempts;

  void report(bool supported) {
    if (!current || reported == supported) return;
    reported = supported;
    if (onSupport) onSupport(supported);
  }
};

PreviewThemeBridge::PreviewThemeBridge(PreviewScriptRunner runScript, platform::Clock& clock,
                                       boost::asio::any_io_executor executor)
    : runScript_(std::move(runScript)), clock_(clock), executor_(std::move(executor)) {}

platform::Subscription PreviewThemeBridge::synchronize(std::optional<CoreThemeData> theme,
                                                        std::function<void(bool)> onSupport) {
  auto sync = std::make_shared<Sync>();
  sync->runScript = runScript_;
  sync->clock = &clock_;
  sync->executor = executor_;
  sync->theme = std::move(theme);
  sync->onSupport = std::move(onSupport);
  attempt(sync);
  return platform::Subscription([sync] {
    sync->current = false;
    sync->retry.cancel();
    sync->onSupport = nullptr;
  });
}

void PreviewThemeBridge::attempt(std::shared_ptr<Sync> sync) {
  auto run = [](std::shared_ptr<Sync> sync) -> awaitable<void> {
    bool settled = false;
    try {
      const bool hasBridge = isPageTrue(co_await sync->runScript(std::string(previewThemeProbeScript())));
      if (!sync->current) co_return;
      if (hasBridge && !sync->theme) {
        sync->report(true);
        settled = true;
      } else if (hasBridge) {
        const std::string json = sync->theme->toJson().dump();
        const bool accepted = isPageTrue(co_await sync->runScript(previewThemeApplyScript(json)));
        if (!sync->current) co_return;
        sync->report(accepted);
        settled = true;
      }
    } catch (const std::exception&) {
      platform::ignoreFailure("tarvik.preview", "a page that is loading or went away answers as having no bridge");
    }
    if (settled || !sync->current) co_return;
    sync->report(false);
    const auto delay = sync->retryDelay;
    if (sync->retryDelay < kThemeBridgeLongestRetry) sync->retryDelay *= 2;
    sync->retry = sync->clock->callAfter(delay, [weak = std::weak_ptr<Sync>(sync)] {
      if (auto alive = weak.lock(); alive && alive->current) attempt(alive);
    });
  };
  if (!sync->attempts) sync->attempts.emplace(sync->executor, "tarvik.run.preview.theme");
  auto& attempts = *sync->attempts;
  attempts.spawn(run(std::move(sync)));
}

awaitable<bool> PreviewThemeBridge::supportsTheme() {
  co_return isPageTrue(co_await runScript_(std::string(previewThemeProbeScript())));
}

awaitable<bool> PreviewThemeBridge::apply(const CoreThemeData& theme) {
  co_return isPageTrue(co_await runScript_(previewThemeApplyScript(theme.toJson().dump())));
}

}  // namespace tarvik
