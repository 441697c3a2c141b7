#pragma once

#include "engine/focus/focus_node.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/webview/web_view_controller.hpp"

#include <optional>

namespace tarvik::engine {

/// Shows a web page: the controller's newest frame as an external texture filling the
/// box the parent gives (so the tree around it can clip, fold and overlay it), with
/// pointer, wheel, keys, input method text and focus passed to the page, positions
/// mapped from the view's box to the page's logical pixels.
///
/// Without `deviceMetrics` the page is laid out for the view's own size at the display's
/// scale; with them (a framed device) the page keeps that device and is scaled into the
/// box. The controller is the caller's: it is initialised and disposed by its owner.
class WebView final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    platform::webview::WebViewController* controller = nullptr;
    std::optional<platform::webview::WebViewDeviceMetrics> deviceMetrics{};
    FocusNode* focusNode = nullptr;
    bool autofocus = false;
  };
  explicit WebView(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;
  Props props;
};

/// The page's key for an engine key event (DOM `key`, `code` and the Windows key code),
/// without the text it types: typed text reaches the page through the input method's
/// commits.
platform::webview::WebViewKeyEvent webViewKeyEvent(const KeyEvent& event);

}  // namespace tarvik::engine
