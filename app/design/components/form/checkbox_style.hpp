#pragma once

#include "app/design/core/styles/core_checkbox_style.hpp"
#include "app/design/core/styles/core_clickable_style.hpp"
#include "app/design/core/styles/core_component_size.hpp"
#include "app/design/core/styles/core_focus_outline_style.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/styles/core_icon_style.hpp"
#include "app/design/core/styles/core_outlined_container_style.hpp"

#include "engine/painting/color.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <optional>

namespace tarvik::kit {

/// A check box's look, resolved once per build; lengths carry the theme's scaling.
struct ResolvedCheckbox {
  CoreIconStyle iconStyle{};
  CoreIconStyle disabledIconStyle{};
  /// The indeterminate bar's colours.
  engine::Color indicatorColor{};
  engine::Color disabledIndicatorColor{};
  double indicatorWidth = 0;
  double indicatorHeight = 0;
  engine::BorderRadius indicatorRadius{};
  CoreGapStyle gap{};
  CoreClickableStyle clickableStyle{};
  CoreFocusOutlineStyle focusOutlineStyle{};
  platform::Duration duration{};
  CoreOutlinedContainerStyle checkedBoxStyle{};
  CoreOutlinedContainerStyle uncheckedBoxStyle{};
  CoreOutlinedContainerStyle disabledBoxStyle{};
  engine::Color stateLayerColor{};
  engine::Color hoverLayerColor{};
  engine::Color pressedLayerColor{};
  double stateLayerOutset = 0;
  engine::BorderRadius stateLayerRadius{};
  engine::TextStyle labelStyle{};
  engine::TextStyle disabledLabelStyle{};
  engine::TextStyle descriptionStyle{};
  engine::TextStyle disabledDescriptionStyle{};
  CoreGapStyle descriptionGap{};
  double minHeight = 0;
};

/// `style` over the size's row over the kit's values at `context`.
ResolvedCheckbox resolveCheckbox(engine::BuildContext& context, const std::optional<CoreCheckboxStyle>& style,
                                 CoreComponentSize size);

}  // namespace tarvik::kit
