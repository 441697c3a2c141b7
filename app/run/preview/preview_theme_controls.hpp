#pragma once

#include "app/design/core/theme/core_theme_data.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>

namespace tarvik {

/// Lets the user choose the theme the previewed app and its device frame are shown in:
/// light, dark or the computer's setting, a palette or the app's own colours, raised
/// contrast, named presets, single colours, text scale and corner rounding. Every change
/// reaches `onChanged` as a new theme. It does not lay itself out: its four controls go to
/// `builder`, which places them (in the preview toolbar).
class PreviewThemeControls final : public engine::StatefulWidget {
 public:
  struct Controls {
    /// Switches between light and dark.
    engine::WidgetRef brightness;
    /// Closes both popovers.
    std::function<void()> closeAll;
    /// "세부 설정" with the customisation panel's popover.
    engine::WidgetRef customize;
    /// The palette button with the theme picker's popover.
    engine::WidgetRef picker;
  };

  struct Props {
    engine::Key key{};
    /// The theme shown now.
    CoreThemeData theme = CoreThemePresets::light();
    /// The page accepted the theme bridge: changes reach the app, not only the frame.
    bool appConnected = false;
    std::function<void(const CoreThemeData&)> onChanged{};
    std::function<engine::WidgetRef(engine::BuildContext&, const Controls&)> builder{};
  };
  explicit PreviewThemeControls(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
