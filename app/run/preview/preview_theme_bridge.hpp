#pragma once

#include "app/design/core/theme/core_theme_data.hpp"
#include "app/run/preview/preview_script_runner.hpp"

#include "platform/async/awaitable_fwd.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/subscription.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <optional>

namespace tarvik {

/// Pushes the preview theme into a page that publishes `window.tarvikPreviewTheme`
/// (`version` 1 and a `setTheme` that answers true when it applied the theme).
class PreviewThemeBridge {
 public:
  PreviewThemeBridge(PreviewScriptRunner runScript, platform::Clock& clock, boost::asio::any_io_executor executor);

  /// Brings the page in line with `theme` (none: only learns whether the page has the
  /// bridge) and tells `onSupport` whether it accepts, each time that answer changes. A
  /// page without the bridge, or one whose script fails, is asked again after 0.5, 1, 2
  /// and 4 s and then every 4 s, since apps publish the bridge once they started; a page
  /// that has the bridge is left alone after one push, accepted or not. Ending the
  /// returned subscription stops the retries and silences every later answer.
  platform::Subscription synchronize(std::optional<CoreThemeData> theme, std::function<void(bool)> onSupport);

  awaitable<bool> supportsTheme();
  awaitable<bool> apply(const CoreThemeData& theme);

 private:
  struct Sync;
  static void attempt(std::shared_ptr<Sync> sync);

  PreviewScriptRunner runScript_;
  platform::Clock& clock_;
  boost::asio::any_io_executor executor_;
};

}  // namespace tarvik
