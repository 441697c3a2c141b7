#pragma once

#include "app/design/core/styles/core_component_size.hpp"
#include "app/design/core/styles/core_focus_outline_style.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/styles/core_outlined_container_style.hpp"
#include "app/design/core/styles/core_radio_group_style.hpp"

#include "engine/painting/color.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <optional>

namespace tarvik::kit {

/// A radio group's look, resolved once per build of the group; lengths carry the theme's
/// scaling.
struct ResolvedRadioGroup {
  /// Diameter of the filled dot of a selected radio; 0 (the kit's value): none.
  double dotSize = 0;
  CoreGapStyle gap{};
  engine::TextStyle labelStyle{};
  engine::TextStyle disabledLabelStyle{};
  engine::TextStyle descriptionStyle{};
  engine::TextStyle disabledDescriptionStyle{};
  platform::Duration dotDuration{};
  platform::Duration duration{};
  CoreOutlinedContainerStyle selectedIndicatorStyle{};
  CoreOutlinedContainerStyle indicatorStyle{};
  CoreOutlinedContainerStyle disabledSelectedIndicatorStyle{};
  CoreOutlinedContainerStyle disabledIndicatorStyle{};
  engine::Color dotColor{};
  engine::Color disabledDotColor{};
  double stateLayerOutset = 0;
  engine::Color stateLayerColor{};
  engine::Color hoverLayerColor{};
  engine::Color pressedLayerColor{};
  engine::EdgeInsets cardPadding{};
  /// `cardPadding` less the selected border's extra width, so a card's content stays put
  /// when its border thickens.
  engine::EdgeInsets selectedCardPadding{};
  CoreOutlinedContainerStyle selectedCardStyle{};
  CoreOutlinedContainerStyle cardStyle{};
  CoreOutlinedContainerStyle disabledSelectedCardStyle{};
  CoreOutlinedContainerStyle disabledCardStyle{};
  CoreFocusOutlineStyle focusOutlineStyle{};
};

/// `radioGroupStyle` over the rows of `variant` and `size` over the kit's values.
ResolvedRadioGroup resolveRadioGroup(engine::BuildContext& context, CoreRadioGroupVariant variant,
                                     CoreComponentSize size,
                                     const std::optional<CoreRadioGroupStyle>& radioGroupStyle);

}  // namespace tarvik::kit
