#pragma once

#include "app/design/core/styles/core_clickable_style.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/styles/core_outlined_container_style.hpp"
#include "app/design/core/styles/core_theme_controller_style.hpp"
#include "app/design/core/theme/core_theme_option.hpp"

#include "engine/painting/edge_insets.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::kit {

/// A theme picker's look, resolved once per build.
struct ResolvedThemeController {
  double paletteSize = 0;
  double pressedPaletteSize = 0;  ///< 2 smaller (times the scaling) while pressed
  double spacing = 0;
  double cellMinWidth = 0;
  engine::BorderRadius paletteRadius{};  ///< fully rounded
  CoreOutlinedContainerStyle selectedRing{};
  CoreOutlinedContainerStyle normalRing{};
  CoreOutlinedContainerStyle hoverRing{};
  engine::TextStyle captionStyle{};
  engine::TextStyle selectedCaptionStyle{};
  CoreGapStyle captionGap{};
  CoreClickableStyle clickableStyle{};
};

/// Resolves a theme picker at `context`: `style` over the theme's entry over the size's row.
ResolvedThemeController resolveThemeController(engine::BuildContext& context,
                                                const std::optional<CoreThemeControllerStyle>& style,
                                                CoreThemeControllerSize size);

/// A picker of themes shown as round swatches in a wrapping grid: each option a circle of
/// its one or two colours inside a ring, its name below. Choosing a swatch reports the
/// option's name; the caller applies the theme.
class ThemeController final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<CoreThemeOption> options{};
    /// The name of the current option; none selects nothing.
    std::optional<std::string> value{};
    std::function<void(const std::string&)> onChanged{};
    CoreThemeControllerSize size = CoreThemeControllerSize::md;
  };
  explicit ThemeController(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
