#pragma once

#include "app/editor/editor_stack_page.hpp"
#include "app/editor/web/monaco_surface_core.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

namespace platform::webview {
class WebViewController;
class WebViewFactory;
}  // namespace platform::webview
namespace engine {
class FocusNode;
}

/// Builds the view that shows a web page's frames and passes input to it, given the
/// page's controller and the focus node keys reach it through.
using TarvikWebViewBuilder =
    std::function<engine::WidgetRef(platform::webview::WebViewController& controller, engine::FocusNode* focusNode)>;

/// The web variant of an editor group's body: one page running the code editor shows the
/// group's ready file tabs, one page model each, and keeps them equal to the documents'
/// shared text (see `TarvikMonacoSurfaceCore`).
class TarvikMonacoSurface final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Makes the surface's page; without one the surface stays empty and its readiness
    /// fails.
    platform::webview::WebViewFactory* webViewFactory = nullptr;
    TarvikWebViewBuilder webView{};
    TarvikMonacoHistoryHandoff* historyHandoff = nullptr;
    /// The editor group's id.
    int scope = 0;
    TarvikMonacoInteractionController* interactionController = nullptr;
    engine::FocusNode* focusNode = nullptr;
    std::vector<TarvikMonacoDocument> documents{};
    std::optional<std::string> activePath{};
    std::function<void(const std::string& pathKey)> onSave{};
    /// The page gained keyboard focus.
    std::function<void()> onFocused{};
    std::map<std::string, EditorGutterMarks> diagnostics{};
    double fontSize = 13;
  };
  explicit TarvikMonacoSurface(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// What the web editor body of an editor stack page needs beyond the page's request.
struct TarvikMonacoBodyOptions {
  platform::webview::WebViewFactory* webViewFactory = nullptr;
  TarvikWebViewBuilder webView{};
  TarvikMonacoHistoryHandoff* historyHandoff = nullptr;
  int groupId = 0;
  TarvikMonacoInteractionController* interactionController = nullptr;
  std::function<void(const std::string& pathKey)> onSave{};
  std::function<void()> onActivateGroup{};
};

/// The stack page's web editor body: a `TarvikMonacoSurface` over the page's ready file
/// tabs, font size 13.
WebEditorBodyBuilder tarvikMonacoEditorBody(TarvikMonacoBodyOptions options);

}  // namespace tarvik
