#pragma once

#include "app/preview_inspector/preview_inspect_controller.hpp"
#include "app/terminal/sessions/preview_run_state.hpp"
#include "app/views/preview/tarvik_preview_device.hpp"

#include "app/design/core/styles/core_badge_style.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// Below this width (rounded) the toolbar folds the device switch and the theme picker
/// into its options panel.
inline constexpr double kPreviewToolbarCompactWidth = 400;
/// From this width the device actions sit in the header row.
inline constexpr double kPreviewToolbarActionsWidth = 600;

bool previewToolbarIsCompact(double width);
CoreBadgeTone previewStatusTone(const PreviewRunState& state);
/// The host and port of a showing page; without one, empty when compact and the status
/// label otherwise.
std::string previewToolbarAddress(const PreviewRunState& state, bool compact);

/// The preview's header: status and address, device controls, the inspect toggle and a
/// refresh button on one row, the rest in an options panel the address button opens.
class EditorPreviewToolbar final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    PreviewRunState state{};
    views::TarvikPreviewDevice device{};
    std::function<void(const views::TarvikPreviewDevice&)> onDeviceChanged{};
    engine::WidgetRef themePicker{};
    std::function<void()> onClosePopovers{};
    std::vector<engine::WidgetRef> extraControls{};
    double optionsMaxHeight = 320;
    engine::WidgetRef inspectToggle{};
    std::function<void()> onRefresh{};
  };
  explicit EditorPreviewToolbar(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// Whether the toggle can be pressed: with an attached inspector, and in the unavailable
/// mode only when the app had no isolate yet.
bool previewInspectToggleEnabled(const PreviewInspectMode& mode, bool attached);
std::string previewInspectToggleMessage(const PreviewInspectMode& mode, bool attached);

/// The toolbar button that turns element picking on and off.
class PreviewInspectToggle final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    PreviewInspectMode mode{};
    bool attached = false;
    std::function<void()> onToggle{};
  };
  explicit PreviewInspectToggle(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
