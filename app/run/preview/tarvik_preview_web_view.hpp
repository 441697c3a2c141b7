#pragma once

#include "app/design/core/theme/core_theme_data.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik::platform::webview {
class WebViewController;
class WebViewFactory;
}  // namespace tarvik::platform::webview

namespace tarvik {

/// Builds the view that shows a controller's page (the engine's web view surface).
using PreviewSurfaceBuilder = std::function<engine::WidgetRef(platform::webview::WebViewController& controller)>;

/// Shows the served address of a preview run in an embedded web view and keeps the page
/// bridges alive on it: the preview theme pushed into the page, the measurement guides and
/// safe-area insets of the `TarvikPreviewGuideScope` above it drawn into the page, the page
/// zoomed to fit the framed device of the `TarvikPreviewViewport` above it, and the page's
/// background sampled every second. It reports page loads (`TarvikPreviewLoaded`), the
/// background (`TarvikPreviewBackground`) and whether it shows its load-failure view
/// (`TarvikPreviewRecovery`) as notifications.
class TarvikPreviewWebView final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string url{};
    /// Any change reloads the page.
    int reloadGeneration = 0;
    /// The theme pushed into pages that publish the theme bridge; none pushes nothing.
    std::optional<CoreThemeData> theme{};
    /// Told whether the page accepts the theme bridge, each time that changes.
    std::function<void(bool)> onThemeSupport{};
    /// Makes the view's one controller; must outlive the view.
    platform::webview::WebViewFactory* factory = nullptr;
    PreviewSurfaceBuilder surface{};
  };
  explicit TarvikPreviewWebView(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// A failed load in the user's words: what happened and what to do, and the browser's
/// status code (such as "ERR_CONNECTION_REFUSED") when `message` is one, shown small
/// beneath. Any other text (a browser that would not start) gets words only.
struct PreviewLoadFailureWords {
  std::string sentence;
  std::optional<std::string> code;
  bool operator==(const PreviewLoadFailureWords&) const = default;
};
PreviewLoadFailureWords previewLoadFailureWords(std::string_view message);

/// What the preview shows in place of a page that failed to load, with a retry.
/// `message` is the browser's status name or the failure's own text; the view shows it
/// through `previewLoadFailureWords`, on the theme's surface.
class PreviewLoadFailure final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string message{};
    std::function<void()> onRetry{};
  };
  explicit PreviewLoadFailure(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

namespace detail {

/// The web view itself, at a page zoom its parent measured: owns the controller, the
/// page's life (initialise, load, failure, retry) and the page bridges.
class PreviewWindowsView final : public engine::StatefulWidget {
 public:
  struct Props {
    TarvikPreviewWebView::Props page{};
    double zoom = 1.0;
  };
  explicit PreviewWindowsView(Props p) : StatefulWidget(p.page.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace detail

}  // namespace tarvik
