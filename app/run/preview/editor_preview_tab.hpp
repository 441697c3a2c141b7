#pragma once

#include "app/preview_inspector/preview_inspect_controller.hpp"
#include "app/run/preview/tarvik_preview_web_view.hpp"
#include "app/run/run_targets.hpp"
#include "app/terminal/flutter_reload_event.hpp"
#include "app/terminal/sessions/preview_run_state.hpp"

#include "app/design/core/component/contracts/mockup/mockup_device_style.hpp"

#include "engine/widgets/framework.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// The screen on which the user made requests; handed with every send and copy.
struct PreviewScreenInfo {
  std::string appName;
  std::string device;
  double width = 0;
  double height = 0;
  /// "다크" or "라이트" while a chosen theme reaches the app; empty otherwise.
  std::string theme;
  bool operator==(const PreviewScreenInfo&) const = default;
};

/// The reload status text of an event ("반영됨 · 1.2초").
std::string previewLabel(const FlutterReloadEvent& event);

/// The phone frame of the preview: the kit's phone screen aspect and proportions.
const CoreMockupDeviceStyle& previewPhoneFrameStyle();

/// The live preview of one folder's chosen run target: the page in its device frame under
/// a header of controls, the inspector's notices, draft card or request list, the reload
/// status, and an empty state with the next step whenever there is no page to show. It owns
/// no process: running, stopping and showing output are the workbench's callbacks.
class EditorPreviewTab final : public engine::StatefulWidget {
 public:
  using InspectorFactory = std::function<std::unique_ptr<PreviewInspector>(const std::string& vmServiceUri)>;
  struct Props {
    engine::Key key{};
    std::vector<RunTarget> targets{};
    /// Said instead of "no app found" when the folder holds a Flutter package that cannot
    /// be previewed yet (what it lacks).
    std::optional<std::string> noTargetReason{};
    std::optional<std::string> selectedTargetId{};
    PreviewRunState state{};
    std::function<void(const std::string&)> onSelectTarget{};
    std::function<void()> onRun{};
    std::function<void()> onShowInDock{};
    std::function<void()> onShowAsTab{};
    std::function<void()> onHide{};
    std::function<void()> onShowOutput{};
    std::function<void()> onStop{};
    bool keepLastGood = true;
    InspectorFactory inspectorFactory{};
    /// Returns an error text, or none once the chat took the requests.
    std::function<std::optional<std::string>(const std::vector<PreviewAnnotation>&, const PreviewScreenInfo&)>
        onSendToChat{};
    std::function<void(const std::vector<PreviewAnnotation>&, const PreviewScreenInfo&)> onCopyAnnotations{};
    std::function<void(const PreviewSourceLocation&)> onOpenSource{};
    PreviewInspectRequests* inspectRequests = nullptr;
    /// The workbench's controller for a target id (kept alive by the workbench); null for
    /// none, in which case the tab makes one of its own.
    std::function<PreviewInspectController*(const std::optional<std::string>&)> inspectControllerFor{};
    /// Makes the page's web view controllers; must outlive the tab.
    platform::webview::WebViewFactory* webViewFactory = nullptr;
    PreviewSurfaceBuilder surface{};
  };
  explicit EditorPreviewTab(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::PreviewScreenInfo> {
  std::size_t operator()(const tarvik::PreviewScreenInfo& info) const noexcept;
};
